#pragma once
// A recording, scripted Host for headless tests: every prompt is recorded with its exact
// title, text, buttons, icon and default, and answered from a script.
#include "shell/host.h"
#include "shell/mainstate.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

struct RecordedPrompt {
    enum Kind { Message, Input, OpenFile, SaveFile } kind = Message;
    QString title;
    QString text; // message text or input prompt
    MsgButtons buttons = MsgButtons::Ok;
    MsgIcon icon = MsgIcon::None;
    MsgDefault defaultButton = MsgDefault::First;
    QString proposed;       // input box proposal
    FileDialogRequest file; // file dialogs
    // State of the message panel when the prompt appeared.
    QString messagePanelThen;
};

class FakePrompts : public Prompts {
public:
    // Scripted answers, consumed in order. When empty: messages answer with their first
    // button (Ok / Yes), input boxes are cancelled, file dialogs cancelled.
    std::deque<MsgAnswer> messageAnswers;
    std::deque<std::optional<QString>> inputAnswers;
    std::deque<QString> fileAnswers;
    std::vector<RecordedPrompt> prompts;
    int beeps = 0;
    // Called with each message as it appears (e.g. to look at the state then).
    std::function<void(const RecordedPrompt&)> onPrompt;
    const MainState* state = nullptr; // for messagePanelThen

    MsgAnswer message(const QString& title, const QString& text, MsgButtons buttons, MsgIcon icon,
                      MsgDefault defaultButton) override;
    std::optional<QString> input(const QString& title, const QString& prompt,
                                 const QString& proposed) override;
    QString openFile(const FileDialogRequest& request) override;
    QString saveFile(const FileDialogRequest& request) override;
    void beep() override;

    const RecordedPrompt& last() const { return prompts.back(); }
    // The titles of the prompts so far, in order.
    QStringList titles() const {
        QStringList t;
        for (const RecordedPrompt& p : prompts)
            t << p.title;
        return t;
    }

private:
    QString fileDialog(RecordedPrompt::Kind kind, const FileDialogRequest& request);
};

// What the fake hosts record: the prompts and the panel texts at every refresh.
struct HostRecorder {
    explicit HostRecorder(MainState* s);
    FakePrompts fake;
    MainState* state = nullptr;
    // History of panel texts, recorded at each refresh(View::Panels) when they changed.
    QStringList messageHistory;
    QStringList eepHistory;
    QStringList crcHistory;
    std::vector<View> refreshes;
    // Host::progress() and progressEnded() calls in order, with the EEP panel at the time.
    struct ProgressCall {
        int done = -1; // -1: progressEnded()
        int total = 0;
        QString eepPanel;
        bool ended() const { return done < 0; }
    };
    std::vector<ProgressCall> progressCalls;

    void record(View view);
    int refreshCount(View v) const;
};

class FakeHost : public Host, public HostRecorder {
public:
    explicit FakeHost(MainState* s = nullptr) : HostRecorder(s) {}
    Prompts& prompts() override { return fake; }
    void refresh(View view) override { record(view); }
    void progress(int done, int total) override {
        progressCalls.push_back({done, total, state ? state->status.eepPanel : QString()});
    }
    void progressEnded() override {
        progressCalls.push_back({-1, 0, state ? state->status.eepPanel : QString()});
    }
};
