// Renders each settings page, as the main window's tab area shows it, to
// <dir>/settings-<page>.png, and the value edit dialog to <dir>/settings-edit.png.
#include "gui/formedit.h"
#include "gui/settingspages.h"
#include "portio/sim/simset.h"
#include "settings/demoimage.h"
#include "shell/settingscommands.h"
#include "support/fakeguihost.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <algorithm>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // With no argument the images go to a "docs" directory relative to the working directory;
    // mkpath creates any missing parent directories and also succeeds when the directory already
    // exists.
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs");
    QDir().mkpath(dir);

    MainState state;
    FakeGuiHost host(&state);
    // The simulated set's demo image holds plausible settings.
    const auto demo = DemoImage();
    // Decoding fills each setting's text from the copied bytes and leaves marks and colours alone,
    // so the two colours set just below survive into the pictures.
    std::copy(demo.begin(), demo.end(), state.buffer.memory.begin());
    DecodeSettingsFromBuffer(state, host);
    // Two boxes in different states, so the screenshots show both the accepted-edit and the
    // being-edited colours next to the normal ones.
    state.settings.values[2].colour = BoxColour::Changed; // one accepted edit
    state.settings.values[20].colour = BoxColour::Editing;

    SettingsPages pages(state, host);
    QTabWidget tabs;
    const char* const captions[] = {"Chroma", "Edges", "Global", "Iris", "Picture", "Editor"};
    // Only five pages come from SettingsPages; the sixth tab is an empty widget, so the tab bar
    // still shows all six captions.
    for (int t = 0; t < 5; ++t)
        tabs.addTab(pages.page(t), QLatin1String(captions[t]));
    tabs.addTab(new QWidget, QLatin1String(captions[5]));
    // The size matches the main window's tab area, so each picture has the same proportions as the
    // real window.
    tabs.resize(481, 318); // the tab area of the main window
    tabs.show();
    pages.refresh();
    const char* const files[] = {"chroma", "edges", "global", "iris", "picture"};
    for (int t = 0; t < 5; ++t) {
        tabs.setCurrentIndex(t);
        // The events are processed after each tab switch so the newly current page is laid out and
        // painted before grab() renders it.
        QApplication::processEvents();
        const QString path = dir + QStringLiteral("/settings-%1.png").arg(QLatin1String(files[t]));
        // On the first failed save the program stops with status 1; any images written before it
        // stay on disk.
        if (!tabs.grab().save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("%s\n", qPrintable(path));
    }

    // editTarget holds the setting index the dialog works on; index 0 is the one the table tests
    // name 480i CR02.
    state.settings.editTarget = 0;
    FormEdit dialog(state, host);
    dialog.show();
    QApplication::processEvents();
    const QString path = dir + QStringLiteral("/settings-edit.png");
    if (!dialog.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    std::printf("%s\n", qPrintable(path));
    return 0;
}
