#pragma once
// Where vexatun-cli's texts go: the answer a command exists to give on stdout, notes, warnings
// and errors on stderr; -q keeps only the answer, the warnings and the errors, and --json puts
// one document on stdout in place of the prose there.
#include <QJsonObject>
#include <QString>
#include <QTextStream>
#include <functional>

namespace cli {

// The width of the terminal on fd in columns, read now and again after each SIGWINCH (a
// resize); 80 when fd is no terminal or tells no width. Installs the SIGWINCH handler.
std::function<int()> WatchTerminalWidth(int fd);

// The fields every JSON document has: {"command": ..., "exit": rc, "ok": rc == 0}.
QJsonObject ResultObject(const QString& command, int rc);
// {"message": ...}
QJsonObject ErrorObject(const QString& message);
// The document, indented, with a line end after it.
void WriteJson(QTextStream& out, const QJsonObject& document);

class Output {
public:
    Output(QTextStream& out, QTextStream& err, bool quiet, bool json);
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    bool quiet() const { return quiet_; }
    bool json() const { return json_; }
    // The answer on stdout (check's code, dump's hex, lists, differences); with --json the
    // document carries it and the prose is dropped.
    QTextStream& answer() { return json_ ? discard() : out_; }
    // Lines that only say a command went well ("the EEPROM matches FILE"): dropped with -q.
    QTextStream& success() { return json_ || quiet_ ? discard() : out_; }
    // stderr as it is, for what is always shown.
    QTextStream& err() { return err_; }
    // "vexatun-cli: TEXT" on stderr: a note is dropped with -q, a warning never.
    void note(const QString& text);
    void warning(const QString& text);
    // A failure's reason: on stderr, and the document's error. Returns rc.
    int fail(int rc, const QString& text);
    // Keeps a failure's reason for the document; the first one said is the one kept.
    void recordError(const QString& text);
    void set(const QString& key, const QJsonValue& value) { fields_.insert(key, value); }
    // Ends the command's output: with --json writes the document (its error only when rc is
    // not 0). Returns rc.
    int finish(const QString& command, int rc);

private:
    QTextStream& discard();

    QTextStream& out_;
    QTextStream& err_;
    bool quiet_;
    bool json_;
    QString dropped_;
    QTextStream dropStream_{&dropped_};
    QJsonObject fields_;
    QString error_;
};

} // namespace cli
