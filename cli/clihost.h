#pragma once
// The command-line tool's Host: what the window would show in message boxes and status
// messages goes to the error stream as text, and nothing ever waits for an answer.
#include "shell/host.h"
#include "shell/mainstate.h"

#include <QTextStream>

namespace cli {

class CliHost : public Host, public Prompts {
public:
    // interactive: the error stream is a terminal, so progress is redrawn in place and a
    // beep rings the bell; otherwise progress is one line per ten percent.
    CliHost(MainState& state, QTextStream& err, bool interactive);

    // Host
    Prompts& prompts() override { return *this; }
    void refresh(View view) override;
    void progress(int done, int total) override;
    void progressEnded() override;
    void backupKept(const QString& path, bool reused) override;

    // Prompts. A box is printed as "TITLE: text" on one line. Questions are never agreed
    // to: an OK/Cancel box answers Cancel, a Yes/No box No; nothing is typed or chosen.
    MsgAnswer message(const QString& title, const QString& text, MsgButtons buttons, MsgIcon icon,
                      MsgDefault defaultButton) override;
    std::optional<QString> input(const QString& title, const QString& prompt,
                                 const QString& proposed) override;
    QString openFile(const FileDialogRequest& request) override;
    QString saveFile(const FileDialogRequest& request) override;
    void beep() override;

    // Ends a progress line left on the terminal.
    void finish();

    // A message text on one line: its line breaks become single blanks.
    static QString OneLine(const QString& text);

private:
    MainState& state_;
    QTextStream& err_;
    bool interactive_;
    QString lastMessage_;
    bool progressShown_ = false;
    int lastPercent_ = -1; // of the transfer under way; -1 before its first report
    int lastDecile_ = 0;
};

} // namespace cli
