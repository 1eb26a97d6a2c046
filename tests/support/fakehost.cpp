/*
 * Implements the scripted prompts and the refresh recorder. Each prompt is appended to prompts and
 * passed to onPrompt, then answered from the front of its own queue or with a default. record
 * keeps every refresh. For Panels refreshes with a state, it also adds each panel text to its
 * history when that text differs from the history's last entry.
 */
#include "support/fakehost.h"

MsgAnswer FakePrompts::message(const QString& title, const QString& text, MsgButtons buttons,
                               MsgIcon icon, MsgDefault defaultButton) {
    RecordedPrompt p;
    p.kind = RecordedPrompt::Message;
    p.title = title;
    p.text = text;
    p.buttons = buttons;
    p.icon = icon;
    p.defaultButton = defaultButton;
    // The panel is read before onPrompt runs, so it shows the panel as the prompt appeared.
    if (state)
        p.messagePanelThen = state->status.messagePanel;
    prompts.push_back(p);
    if (onPrompt)
        onPrompt(p);
    if (!messageAnswers.empty()) {
        const MsgAnswer a = messageAnswers.front();
        messageAnswers.pop_front();
        return a;
    }
    return buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel ? MsgAnswer::Yes
                                                                              : MsgAnswer::Ok;
}

std::optional<QString> FakePrompts::input(const QString& title, const QString& prompt,
                                          const QString& proposed) {
    RecordedPrompt p;
    p.kind = RecordedPrompt::Input;
    p.title = title;
    p.text = prompt;
    p.proposed = proposed;
    prompts.push_back(p);
    if (onPrompt)
        onPrompt(p);
    if (!inputAnswers.empty()) {
        std::optional<QString> a;
        // swap moves the scripted answer out, including a scripted nullopt that cancels the box.
        a.swap(inputAnswers.front());
        inputAnswers.pop_front();
        return a;
    }
    return std::nullopt;
}

QString FakePrompts::fileDialog(RecordedPrompt::Kind kind, const FileDialogRequest& request) {
    RecordedPrompt p;
    p.kind = kind;
    p.title = request.title;
    p.file = request;
    prompts.push_back(p);
    if (onPrompt)
        onPrompt(p);
    if (fileAnswers.empty())
        return {};
    QString a = fileAnswers.front();
    fileAnswers.pop_front();
    return a;
}

QString FakePrompts::openFile(const FileDialogRequest& request) {
    return fileDialog(RecordedPrompt::OpenFile, request);
}

QString FakePrompts::saveFile(const FileDialogRequest& request) {
    return fileDialog(RecordedPrompt::SaveFile, request);
}

void FakePrompts::beep() {
    ++beeps;
}

HostRecorder::HostRecorder(MainState* s) : state(s) {
    // The prompts share the state so message() can capture the message panel.
    fake.state = s;
}

void HostRecorder::record(View view) {
    refreshes.push_back(view);
    // Only Panels refreshes with a state feed the histories; other refreshes are only counted.
    if (view != View::Panels || !state)
        return;
    // Only the last entry is compared: texts A, B, A give three entries, while A, A gives one.
    if (messageHistory.isEmpty() || messageHistory.back() != state->status.messagePanel)
        messageHistory << state->status.messagePanel;
    if (eepHistory.isEmpty() || eepHistory.back() != state->status.eepPanel)
        eepHistory << state->status.eepPanel;
    if (crcHistory.isEmpty() || crcHistory.back() != state->status.crcPanel)
        crcHistory << state->status.crcPanel;
}

// Every matching entry counts, so two refreshes of the same view give 2.
int HostRecorder::refreshCount(View v) const {
    int n = 0;
    for (View r : refreshes)
        n += (r == v);
    return n;
}
