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
    QString proposed;     // input box proposal
    FileDialogRequest file;  // file dialogs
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

private:
    QString fileDialog(RecordedPrompt::Kind kind, const FileDialogRequest& request);
};

class FakeHost : public Host {
public:
    explicit FakeHost(MainState* state = nullptr);
    FakePrompts fake;
    MainState* state = nullptr;
    // History of panel texts, recorded at each refresh(View::Panels) when they changed.
    QStringList messageHistory;
    QStringList eepHistory;
    QStringList crcHistory;
    std::vector<View> refreshes;
    // Drives a modal dialog instead of running its event loop; default rejects it.
    std::function<int(QDialog&)> dialogDriver;
    QWidget* parent = nullptr;

    Prompts& prompts() override { return fake; }
    void refresh(View view) override;
    QWidget* window() override { return parent; }
    int execDialog(QDialog& dialog) override;

    int refreshCount(View v) const;
};
