#pragma once
// Runs vexatun-cli's commands in-process, as the tool's main() does, for the tests of the
// command-line tool.
#include "cli/clicommands.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTextStream>
#include <QtTest>

struct Outcome {
    int rc = -1;
    QString out;
    QString err;
    QStringList errLines() const { return err.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
};

// system: where the tool looks for the kernel's parallel ports (a fake tree), when given.
inline Outcome RunCli(const QStringList& args, const portio::OpenOptions* system = nullptr) {
    Outcome o;
    QString error;
    std::optional<cli::Options> options = cli::ParseArguments(args, &error);
    if (!options) {
        o.rc = cli::kExitUsage;
        o.err = error;
        return o;
    }
    if (system)
        options->system = *system;
    QTextStream out(&o.out);
    QTextStream err(&o.err);
    o.rc = cli::Run(*options, out, err, false);
    out.flush();
    err.flush();
    return o;
}

inline QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}
