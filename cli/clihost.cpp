#include "cli/clihost.h"

#include "shell/status.h"

#include <QRegularExpression>
#include <algorithm>

namespace cli {

CliHost::CliHost(MainState& state, QTextStream& err, bool interactive)
    : state_(state), err_(err), interactive_(interactive) {}

QString CliHost::OneLine(const QString& text) {
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));
    QString line = text;
    line.replace(breaks, QStringLiteral(" "));
    return line;
}

bool CliHost::IsChatter(const QString& text) {
    // A waiting text ("Please Wait, Reading the EEPROM...", "EEP Write Complete, Now Verifing
    // Data...") ends in dots; the success messages are the window's own.
    return text.endsWith(QLatin1String("...")) ||
           text.startsWith(QLatin1String("EEP Verified OK")) ||
           text.endsWith(QLatin1String("EEProm Data Read Into Memory"));
}

QString CliHost::ProgressLine(const QString& message, int percent, int columns) {
    constexpr int kBar = 20;
    constexpr int kShortBar = 10;
    constexpr int kBarExtra = 7; // "[", "] " and "NNN%"
    constexpr int kShortestWork = 8;
    // The last column is left free: a character there leaves some terminals' cursor waiting to
    // wrap, and the next carriage return would then redraw on a new line.
    const int room = std::max(columns, 1) - 1;
    const QString figure = QStringLiteral("%1%").arg(percent, 3);
    const auto bar = [&](int width) {
        const int filled = std::clamp(percent, 0, 100) * width / 100;
        return QStringLiteral("[%1%2] ").arg(QString(filled, QLatin1Char('#')),
                                             QString(width - filled, QLatin1Char('.'))) +
               figure;
    };
    QString work;
    if (message.endsWith(QLatin1String("..."))) { // a waiting text names the work
        work = message;
        if (work.startsWith(QLatin1String("Please Wait, ")))
            work = work.mid(13);
        while (work.endsWith(QLatin1Char('.')))
            work.chop(1);
    }
    if (!work.isEmpty()) {
        const int left = room - 2 - kBarExtra - static_cast<int>(work.size());
        if (left >= kShortBar)
            return work + QStringLiteral("  ") + bar(std::min(left, kBar));
        const int workRoom = room - 2 - kBarExtra - kShortBar;
        if (workRoom >= kShortestWork)
            return work.left(workRoom - 3) + QStringLiteral("...  ") + bar(kShortBar);
    }
    if (room >= kBarExtra + kShortBar)
        return bar(std::min(room - kBarExtra, kBar));
    return figure;
}

void CliHost::finish() {
    if (progressShown_ && interactive_) {
        err_ << '\n';
        err_.flush();
    }
    progressShown_ = false;
    shownLength_ = 0;
    lastDecile_ = 0;
}

void CliHost::refresh(View view) {
    const StatusState& s = state_.status;
    if (view == View::Timer) {
        // A timed status message has just been put up: show it even if it repeats the last.
        if (s.msgTimerEnabled && !s.messagePanel.isEmpty() &&
            !(quiet_ && IsChatter(s.messagePanel))) {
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
        if (!s.messagePanel.isEmpty() && !(quiet_ && IsChatter(s.messagePanel))) {
            finish();
            err_ << OneLine(s.messagePanel) << '\n';
            err_.flush();
        }
    }
}

void CliHost::progress(int done, int total) {
    const int percent = TransferPercent(done, total);
    if (quiet_ || percent == lastPercent_)
        return;
    lastPercent_ = percent;
    if (interactive_) {
        const int columns = columns_ ? columns_() : 80;
        const QString line = ProgressLine(state_.status.messagePanel, percent, columns);
        // A terminal made narrower since the last redraw gets a shorter line: blanks cover the
        // rest of the longer one.
        const qsizetype cover =
            std::min<qsizetype>(shownLength_, std::max(columns, 1) - 1) - line.size();
        err_ << '\r' << line;
        if (cover > 0)
            err_ << QString(cover, QLatin1Char(' '));
        err_.flush();
        shownLength_ = line.size();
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
    const QString line = title + QStringLiteral(": ") + OneLine(text);
    err_ << line << '\n';
    err_.flush();
    if (boxSink_)
        boxSink_(line);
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
    if (quiet_)
        return;
    err_ << "vexatun-cli: the EEPROM's contents are kept in " << path
         << (reused ? " (an earlier backup holding the same contents)\n" : "\n");
    err_.flush();
}
