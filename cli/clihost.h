#pragma once
// The command-line tool's Host: what the window would show in message boxes and status
// messages goes to the error stream as text, and nothing ever waits for an answer.
#include "shell/host.h"
#include "shell/mainstate.h"

#include <QTextStream>
#include <functional>

namespace cli {

class CliHost : public Host, public Prompts {
public:
    // interactive: the error stream is a terminal, so progress is one line redrawn in place
    // ("Reading the EEPROM  [#########...........]  45%") and a beep rings the bell; otherwise
    // progress is one line per ten percent.
    CliHost(MainState& state, QTextStream& err, bool interactive);

    // The terminal's width in columns, asked at each redraw of the progress line (80 until
    // this is set); the line is made to fit it.
    void setColumns(std::function<int()> columns) { columns_ = std::move(columns); }

    // -q: no progress, no waiting texts, no success messages, no note of the backup; boxes
    // (the errors and warnings) are still shown.
    void setQuiet(bool quiet) { quiet_ = quiet; }
    // Told each box's text ("TITLE: text"), for the JSON document's error.
    void setBoxSink(std::function<void(const QString&)> sink) { boxSink_ = std::move(sink); }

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

    // A status message that only tells what is under way or that it went well, which -q
    // leaves out. Any other (an error, something unforeseen) is shown.
    static bool IsChatter(const QString& text);

    // The terminal's progress line: the work under way (the waiting text, without "Please
    // Wait, " and its dots), a bar of 20 and the percentage, in fewer than `columns` characters
    // (so the cursor never wraps): on a narrow terminal the bar shrinks to 10, then the work's
    // name is cut ("..."), then left out, then the bar; the percentage always stays.
    static QString ProgressLine(const QString& message, int percent, int columns = 80);

private:
    MainState& state_;
    QTextStream& err_;
    bool interactive_;
    bool quiet_ = false;
    std::function<void(const QString&)> boxSink_;
    QString lastMessage_;
    bool progressShown_ = false;
    std::function<int()> columns_;
    qsizetype shownLength_ = 0; // of the progress line on the terminal now
    int lastPercent_ = -1;      // of the transfer under way; -1 before its first report
    int lastDecile_ = 0;
};

} // namespace cli
