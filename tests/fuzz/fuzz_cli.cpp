// vexatun-cli's command line: the input is split at line ends into arguments. Besides crashes
// and sanitizer reports it checks that a number argument is exactly a decimal or 0x-hex text and
// reads the same in either form, that refused arguments say why, that accepted options are
// ones the commands can run with, and that a command's own option comes only with it.
#include "cli/clioptions.h"
#include "fuzzsupport.h"

#include <QRegularExpression>

namespace {

void Number(const QString& text) {
    const std::optional<uint32_t> n = cli::ParseNumber(text);
    static const QRegularExpression form(QStringLiteral("^(?:[0-9]+|0[xX][0-9A-Fa-f]+)$"));
    if (!n)
        return;
    Check(form.match(text).hasMatch());
    Check(cli::ParseNumber(QString::number(*n)) == n);
    Check(cli::ParseNumber(QStringLiteral("0x") + QString::number(*n, 16)) == n);
}

void Arguments(const QStringList& args) {
    QString error;
    const std::optional<cli::Options> o = cli::ParseArguments(args, &error);
    if (!o) {
        Check(!error.isEmpty());
        return;
    }
    if (o->help || o->version)
        return;
    static const QStringList ports = {QString(), QStringLiteral("auto"), QStringLiteral("ppdev"),
                                      QStringLiteral("direct"), QStringLiteral("sim")};
    Check(ports.contains(o->port));
    Check(portio::IsPortBase(o->portAddress.toLongLong()));
    static const QRegularExpression code(QStringLiteral("^[0-9]{8}$"));
    Check(code.match(o->portOptions).hasMatch());
    Check(o->simDir.isEmpty() || o->port.isEmpty() || o->port == QLatin1String("sim"));
    Check(o->bus.isParallelPort() || (o->simDir.isEmpty() && o->port.isEmpty()));
    Check(args.contains(o->command));
    Check(!o->twice || o->command == QLatin1String("read") ||
          !QStringLiteral("check write fill verify dump poke crc settings restore compare detect "
                          "buses backups")
               .split(QLatin1Char(' '))
               .contains(o->command));
    Check(!o->settingsOnly || o->command == QLatin1String("compare") ||
          !QStringLiteral("check read write fill verify dump poke crc settings restore detect "
                          "buses backups")
               .split(QLatin1Char(' '))
               .contains(o->command));
    // Every argument that looks like an option was taken as one, unless "--" came before it.
    if (!args.contains(QStringLiteral("--")))
        for (const QString& a : o->args)
            Check(!a.startsWith(QLatin1Char('-')) || a == QLatin1String("-"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QStringList args = InputText(data, size).split(QLatin1Char('\n'));
    for (const QString& arg : args)
        Number(arg);
    Arguments(args);
    return 0;
}
