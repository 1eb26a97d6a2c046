// vexatun-cli: the command-line companion of VexaTun for scripted backups and diagnostics.
#include "cli/clicommands.h"
#include "cli/clioutput.h"
#include "settings/demoimage.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("VexaTun"));
    InstallDemoImage();
    QTextStream out(stdout);
    QTextStream err(stderr);
    QString error;
    const QStringList args = QCoreApplication::arguments().mid(1);
    const std::optional<cli::Options> options = cli::ParseArguments(args, &error);
    if (!options)
        return cli::RefuseArguments(args, error, out, err);
    cli::Options o = *options;
    // Without --bus, --port or --sim-dir the environment decides, as for the window.
    if (!cli::ApplyEnvironment(o, &error))
        return cli::RefuseArguments(args, error, out, err);
    // Progress goes to stderr: on a terminal it is one line redrawn in place, as wide as the
    // terminal is.
    const bool terminal = isatty(fileno(stderr)) != 0;
    return cli::Run(o, out, err, terminal,
                    terminal ? cli::WatchTerminalWidth(fileno(stderr)) : std::function<int()>{});
}
