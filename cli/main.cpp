// vexatun-cli: the command-line companion of VexaTun for scripted backups and diagnostics.
#include "cli/clicommands.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("VexaTun"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    QString error;
    const std::optional<cli::Options> options =
        cli::ParseArguments(QCoreApplication::arguments().mid(1), &error);
    if (!options) {
        err << "vexatun-cli: " << error << '\n';
        return cli::kExitUsage;
    }
    return cli::Run(*options, out, err, isatty(fileno(stderr)) != 0);
}
