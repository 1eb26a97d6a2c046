/*
 * Holds the entry points the menus call for the auxiliary windows, and TrimSystemMenu, which
 * removes a window's close button and ignores a null window.
 */
#include "shell/auxwindows.h"

#include <QWidget>

// Placeholders until the auxiliary windows exist.
void ShowDataEditorWarning(MainState&, Host&) {}
void ShowHelpTopics(MainState&, Host&) {}
void ShowReleaseHistory(MainState&, Host&) {}
void ShowAbout(MainState&, Host&) {}
void ShowDriverService(MainState&, Host&) {}
void StartCredits(MainState&, Host&) {}

void TrimSystemMenu(QWidget* window) {
    if (!window)
        return;
    window->setWindowFlag(Qt::WindowCloseButtonHint, false);
}
