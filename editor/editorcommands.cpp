/*
 * Every hook ignores its arguments and returns at once, so calling any of them changes no state.
 */
#include "editor/editorcommands.h"

// Placeholders until the Data Editor exists.
void SetupGrid(MainState&, Host&) {}
void FillGrid(MainState&, Host&) {}
void ConfirmGridChangesMenu(MainState&, Host&) {}
void ConfirmGridChangesTab(MainState&, Host&) {}
void GridNumberModeRedisplay(MainState&, Host&) {}
void WritePendingToEep(MainState&, Host&) {}
