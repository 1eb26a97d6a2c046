#pragma once
// Runs vexatun-cli's commands in-process, as the tool's main() does, for the tests of the
// command-line tool.
#include "cli/clicommands.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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
    QTextStream out(&o.out);
    QTextStream err(&o.err);
    if (!options) {
        o.rc = cli::RefuseArguments(args, error, out, err);
        out.flush();
        return o;
    }
    if (system)
        options->system = *system;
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

// What a --json run printed, which must be exactly one JSON object; an empty object otherwise
// (with the parser's complaint as a test warning).
inline QJsonObject JsonOutput(const QString& out) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(out.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qWarning("not one JSON object (%s): %s", qPrintable(error.errorString()),
                 qPrintable(out.left(400)));
        return {};
    }
    return doc.object();
}

// The value at a dotted path ("differences.0.setting.name") as text: a string as it is, a
// number or bool as JSON writes it, an array or object compact; "<absent>" where there is none.
inline QString JsonAt(const QJsonObject& document, const QString& path) {
    QJsonValue value = document;
    for (const QString& key : path.split(QLatin1Char('.'))) {
        bool index = false;
        const int n = key.toInt(&index);
        value = index && value.isArray() ? value.toArray().at(n) : value.toObject().value(key);
        if (value.isUndefined())
            return QStringLiteral("<absent>");
    }
    if (value.isString())
        return value.toString();
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(1).chopped(1)); // inside its [ ]
}

// Each "path=value" of facts holds in the document.
inline void CompareJson(const QJsonObject& document, const QStringList& facts) {
    for (const QString& fact : facts) {
        const qsizetype eq = fact.indexOf(QLatin1Char('='));
        const QString path = fact.left(eq);
        QCOMPARE(path + QLatin1Char('=') + JsonAt(document, path), fact);
    }
}
