#pragma once
// formPortOpts: the "Advanced Port Setup" dialog that edits the port option code.
#include "link/portcoderules.h"
#include "shell/host.h"
#include "shell/mainstate.h"

#include <QDialog>
#include <array>

class QAbstractButton;
class QScrollArea;
class QButtonGroup;

class FormPortOpts : public QDialog {
    Q_OBJECT
public:
    FormPortOpts(MainState& state, Host& host, QWidget* parent = nullptr);

    // The chosen option of a digit's group, -1 when the group has no choice.
    int choice(int digit) const;
    // The option button with this index in a digit's group.
    QAbstractButton* option(int digit, int index) const;
    QAbstractButton* acceptButton() const { return cmdAccept_; }
    QAbstractButton* cancelButton() const { return cmdCancel_; }
    QAbstractButton* defaultsButton() const { return cmdDefaults_; }
    QAbstractButton* helpButton() const { return cmdHelp_; }

    void onAccept();
    void onCancel();
    void onDefaults();
    void onHelp();
    void onDetect();

protected:
    void reject() override; // Esc and the title bar do not close it: the buttons do

private:
    // The options at their full size where the screen has room, scrolling where it has not.
    void fitToScreen(QScrollArea* scroll, QWidget* options);
    void chooseFromCode(const QString& code);
    void setChoice(int digit, int index);
    void pinChosen(int digit, int index);
    bool storeChoices();

    MainState& state_;
    Host& host_;
    std::array<QButtonGroup*, PortOptDigitCount> groups_{};
    QAbstractButton* cmdAccept_ = nullptr;
    QAbstractButton* cmdCancel_ = nullptr;
    QAbstractButton* cmdDefaults_ = nullptr;
    QAbstractButton* cmdHelp_ = nullptr;
    QAbstractButton* cmdDetect_ = nullptr;
    bool choosingFromCode_ = false; // options set from a code, not chosen by the user
};
