#pragma once
// formEdit: the value edit dialog with its slider.
#include "gui/guihost.h"
#include "shell/mainstate.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QSlider;

class FormEdit : public QDialog {
    Q_OBJECT
public:
    // Opens on state.settings.editTarget at the remembered position.
    FormEdit(MainState& state, Host& host, QWidget* parent = nullptr);

    QSlider* slider() const { return slider_; }
    QLabel* display() const { return display_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* abortButton() const { return abort_; }

    // Every end of the dialog (OK with a change, Abort, Escape) remembers its position.
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void sliderMoved(int value);
    void okClicked();
    void rememberPosition();
    void placeAtRememberedPosition();

    MainState& state_;
    Host& host_;
    QLabel* display_;
    QSlider* slider_;
    QPushButton* ok_;
    QPushButton* abort_;
    bool closing_ = false; // done() runs: a close is allowed
};

// A click on the value box of a setting index: refused while the secondary EEPROM is the
// target, otherwise the edit dialog opens on it. The outcome is evaluated at the next
// activation of the main window (EvaluateEditOutcome).
void ValueBoxClick(MainState& state, GuiHost& host, int index);
