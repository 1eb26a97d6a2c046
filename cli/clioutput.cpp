/*
 * Applies vexatun-cli's output rules. Prose goes to stdout or stderr, and text for stdout is
 * swallowed into a scratch string under --json (and success lines also under -q). With --json,
 * finish() writes one indented document: the command's set fields plus command, exit and ok.
 * fail() prints a reason and keeps the first one for the document's error. The width function
 * rereads the terminal only after the SIGWINCH handler raises its flag.
 */
#include "cli/clioutput.h"

#include <QJsonDocument>
#include <csignal>
#include <sys/ioctl.h>
#include <unistd.h>

namespace cli {

namespace {
const QString kTool = QStringLiteral("vexatun-cli");

// Set by the signal handler and cleared by the width function; sig_atomic_t lets both touch it.
volatile std::sig_atomic_t g_resized = 0;

void NoteResize(int) {
    g_resized = 1;
}

int ColumnsOf(int fd) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
        return 80;
    return size.ws_col;
}
} // namespace

std::function<int()> WatchTerminalWidth(int fd) {
    struct sigaction action {};
    action.sa_handler = NoteResize;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART; // a port or bus call in progress goes on
    sigaction(SIGWINCH, &action, nullptr);
    // Cleared before the first read, so an earlier resize does not cause a needless reread.
    g_resized = 0;
    int columns = ColumnsOf(fd);
    return [fd, columns]() mutable {
        if (g_resized != 0) {
            g_resized = 0;
            columns = ColumnsOf(fd);
        }
        return columns;
    };
}

QJsonObject ResultObject(const QString& command, int rc) {
    QJsonObject result;
    if (!command.isEmpty())
        result.insert(QStringLiteral("command"), command);
    result.insert(QStringLiteral("exit"), rc);
    result.insert(QStringLiteral("ok"), rc == 0);
    return result;
}

QJsonObject ErrorObject(const QString& message) {
    return {{QStringLiteral("message"), message}};
}

void WriteJson(QTextStream& out, const QJsonObject& document) {
    // Indented output ends with a line end of its own.
    out << QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Indented));
    out.flush();
}

Output::Output(QTextStream& out, QTextStream& err, bool quiet, bool json)
    : out_(out), err_(err), quiet_(quiet), json_(json) {}

QTextStream& Output::discard() {
    // Flushing and then clearing empties the scratch string, so dropped prose never piles up
    // across calls.
    dropStream_.flush();
    dropped_.clear();
    return dropStream_;
}

void Output::note(const QString& text) {
    if (quiet_)
        return;
    err_ << kTool << ": " << text << '\n';
    err_.flush();
}

void Output::warning(const QString& text) {
    err_ << kTool << ": " << text << '\n';
    err_.flush();
}

int Output::fail(int rc, const QString& text) {
    warning(text);
    recordError(text);
    return rc;
}

void Output::recordError(const QString& text) {
    if (error_.isEmpty())
        error_ = text;
}

int Output::finish(const QString& command, int rc) {
    out_.flush();
    err_.flush();
    if (!json_)
        return rc;
    QJsonObject document = fields_;
    const QJsonObject result = ResultObject(command, rc);
    // These go in after the set fields, so command, exit and ok override any keys of the same
    // name.
    for (auto it = result.begin(); it != result.end(); ++it)
        document.insert(it.key(), it.value());
    if (rc != 0) {
        QString error = error_;
        // With no reason recorded, a code past 128 is read as a signal: 130 gives "stopped by
        // signal 2".
        if (error.isEmpty() && rc > 128)
            error = QStringLiteral("stopped by signal %1").arg(rc - 128);
        if (!error.isEmpty())
            document.insert(QStringLiteral("error"), ErrorObject(error));
    }
    WriteJson(out_, document);
    return rc;
}

} // namespace cli
