#include "cli/clihost.h"

#include "shell/eepcommands.h"

#include <QRegularExpression>

namespace cli {

CliHost::CliHost(MainState& state, QTextStream& err, bool interactive)
    : state_(state), err_(err), interactive_(interactive) {}

QString CliHost::OneLine(const QString& text) {
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));
    QString line = text;
    line.replace(breaks, QStringLiteral(" "));
    return line;
}

void CliHost::finish() {
    if (progressShown_ && interactive_) {
        err_ << "\r\033[K";
        err_.flush();
    }
    progressShown_ = false;
    lastDecile_ = 0;
}

void CliHost::refresh(View view) {
    const StatusState& s = state_.status;
    if (view == View::Timer) {
        // A timed status message has just been put up: show it even if it repeats the last.
        if (s.msgTimerEnabled && !s.messagePanel.isEmpty()) {
            finish();
            err_ << OneLine(s.messagePanel) << '\n';
            err_.flush();
            lastMessage_ = s.messagePanel;
        }
        return;
    }
    if (view != View::Panels)
        return;
    if (s.messagePanel != lastMessage_) {
        lastMessage_ = s.messagePanel;
        if (!s.messagePanel.isEmpty()) {
            finish();
            err_ << OneLine(s.messagePanel) << '\n';
            err_.flush();
        }
    }
}

void CliHost::progress(int done, int total) {
    const int percent = TransferPercent(done, total);
    if (percent == lastPercent_)
        return;
    lastPercent_ = percent;
    if (interactive_) {
        err_ << '\r' << percent << '%';
        err_.flush();
        progressShown_ = true;
        return;
    }
    // One line per tenth passed: a link that reports in steps of several percent (an I2C
    // adapter's chunks) shows the same lines as one that reports each byte.
    const int decile = percent / 10;
    if (decile < lastDecile_) // the next transfer has begun
        lastDecile_ = 0;
    while (lastDecile_ < decile) {
        ++lastDecile_;
        err_ << lastDecile_ * 10 << "%\n";
        progressShown_ = true;
    }
    err_.flush();
}

void CliHost::progressEnded() {
    lastPercent_ = -1;
    finish();
}

MsgAnswer CliHost::message(const QString& title, const QString& text, MsgButtons buttons, MsgIcon,
                           MsgDefault) {
    finish();
    err_ << title << ": " << OneLine(text) << '\n';
    err_.flush();
    switch (buttons) {
    case MsgButtons::Ok:
        return MsgAnswer::Ok;
    case MsgButtons::OkCancel:
        return MsgAnswer::Cancel;
    case MsgButtons::YesNo:
        return MsgAnswer::No;
    case MsgButtons::YesNoCancel:
        return MsgAnswer::Cancel;
    }
    return MsgAnswer::Cancel;
}

std::optional<QString> CliHost::input(const QString&, const QString&, const QString&) {
    return std::nullopt;
}

QString CliHost::openFile(const FileDialogRequest&) {
    return {};
}

QString CliHost::saveFile(const FileDialogRequest&) {
    return {};
}

void CliHost::beep() {
    if (interactive_) {
        err_ << '\a';
        err_.flush();
    }
}

} // namespace cli

void cli::CliHost::backupKept(const QString& path, bool reused) {
    progressEnded();
    err_ << "vexatun-cli: the EEPROM's contents are kept in " << path
         << (reused ? " (an earlier backup holding the same contents)\n" : "\n");
    err_.flush();
}
