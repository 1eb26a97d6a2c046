#pragma once
// Archive File, Backups: the backups kept before writes to the set, newest first, with their
// time, target and CRC32; one can go back onto the set (the fast restore), into the memory
// buffer, or be seen in its folder.
#include "gui/guihost.h"
#include "shell/mainstate.h"

#include <QDialog>

class QPushButton;
class QTreeWidget;

class FormBackups : public QDialog {
    Q_OBJECT
public:
    FormBackups(MainState& state, GuiHost& host, const QString& folder, QWidget* parent = nullptr);

    QTreeWidget* list() const { return list_; }
    QPushButton* restoreButton() const { return restore_; }
    QPushButton* loadButton() const { return load_; }
    QPushButton* folderButton() const { return openFolder_; }
    // The backup chosen in the list; empty when none is.
    QString chosen() const;

private:
    void fill();
    void restoreChosen();
    void loadChosen();

    MainState& state_;
    GuiHost& host_;
    QString folder_;
    QTreeWidget* list_ = nullptr;
    QPushButton* restore_ = nullptr;
    QPushButton* load_ = nullptr;
    QPushButton* openFolder_ = nullptr;
};

void ShowBackups(MainState& state, GuiHost& host);
