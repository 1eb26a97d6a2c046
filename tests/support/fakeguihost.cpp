/*
 * Hands modal dialogs to the test's driver; without one, they are rejected.
 */
#include "support/fakeguihost.h"

#include <QDialog>

int FakeGuiHost::execDialog(QDialog& dialog) {
    if (dialogDriver)
        return dialogDriver(dialog);
    return QDialog::Rejected;
}
