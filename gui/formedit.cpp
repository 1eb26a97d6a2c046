#include "gui/formedit.h"

#include "base/numbers.h"
#include "gui/valuecolours.h"
#include "gui/windowframe.h"
#include "settings/settingstable.h"
#include "shell/configuration.h"
#include "shell/settingscommands.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

FormEdit::FormEdit(MainState& state, Host& host, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint),
      state_(state), host_(host) {
    setObjectName(QStringLiteral("formEdit"));
    setWindowTitle(QStringLiteral(" Edit Value"));
    setModal(true);

    display_ = new QLabel(this);
    display_->setObjectName(QStringLiteral("lblValue"));
    display_->setAlignment(Qt::AlignCenter);
    display_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    display_->setAutoFillBackground(true);
    QPalette pal = display_->palette();
    pal.setColor(QPalette::Window, QColor(255, 255, 192));
    pal.setColor(QPalette::WindowText, ValueTextRgb());
    display_->setPalette(pal);
    QFont big = display_->font();
    big.setBold(true);
    big.setPointSize(20);
    display_->setFont(big);
    display_->setFixedSize(90, 56);
    display_->setToolTip(QStringLiteral(" Current value "));

    slider_ = new QSlider(Qt::Vertical, this);
    slider_->setObjectName(QStringLiteral("sldValue"));
    slider_->setSingleStep(1);
    slider_->setPageStep(1);
    slider_->setFixedHeight(100);

    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("cmdOK"));
    ok_->setToolTip(QStringLiteral(" Click to accept value "));
    ok_->setAutoDefault(false);
    // Return accepts from anywhere in the dialog; Escape aborts (see TrimSystemMenu below).
    ok_->setDefault(true);
    abort_ = new QPushButton(QStringLiteral("Abort"), this);
    abort_->setObjectName(QStringLiteral("cmdAbort"));
    abort_->setToolTip(QStringLiteral(" Click to cancel changes "));
    abort_->setAutoDefault(false);

    auto* top = new QHBoxLayout;
    top->addWidget(display_, 0, Qt::AlignVCenter);
    top->addWidget(slider_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok_);
    buttons->addWidget(abort_);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(top);
    outer->addLayout(buttons);
    outer->setSizeConstraint(QLayout::SetFixedSize);

    placeAtRememberedPosition();

    const int target = state_.settings.editTarget;
    const int maximum = target >= 0 ? NameOfIndex(target).maximum : 0;
    slider_->setRange(0, maximum);
    int start = 0;
    if (target >= 0 && !state_.settings.values[target].text.isEmpty())
        start = std::min(SettingNumber(state_, target), maximum);
    slider_->setValue(start);
    sliderMoved(start);

    connect(slider_, &QSlider::valueChanged, this, &FormEdit::sliderMoved);
    connect(ok_, &QPushButton::clicked, this, &FormEdit::okClicked);
    connect(abort_, &QPushButton::clicked, this, &FormEdit::reject);
    state_.settings.editDialogOpen = true;

    // No close from the title bar, but Escape aborts as Abort does (QDialog's reject).
    TrimSystemMenu(this, EscapeKey::Aborts);
}

void FormEdit::placeAtRememberedPosition() {
    adjustSize();
    const QPoint at(TwipsToPixels(LeadingPosition(state_.shell.editLeft)),
                    TwipsToPixels(LeadingPosition(state_.shell.editTop)));
    // A position from another screen set-up would hide the modal dialog and lock the
    // program: such a dialog opens on the primary screen instead.
    move(VisiblePosition(at, frameGeometry().size()));
}

void FormEdit::sliderMoved(int value) {
    display_->setText(FormatNumber(state_.shell.numMode, value));
}

void FormEdit::okClicked() {
    const int target = state_.settings.editTarget;
    if (target < 0)
        return;
    SettingValue& v = state_.settings.values[target];
    if (v.text == display_->text()) {
        // Nothing to accept: the dialog stays open for another try or Abort.
        v.mark = ChangeMark::Unchanged;
        return;
    }
    v.text = display_->text();
    v.mark = ChangeMark::Accepted;
    host_.refresh(View::Settings);
    accept();
}

void FormEdit::done(int result) {
    rememberPosition();
    // From here on the main window may evaluate the outcome, even if it is activated
    // before exec() has returned.
    state_.settings.editDialogOpen = false;
    closing_ = true;
    QDialog::done(result);
}

void FormEdit::closeEvent(QCloseEvent* event) {
    // The title bar offers no close: only OK and Abort end the dialog.
    if (!closing_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void FormEdit::rememberPosition() {
    // The main window's rule: a position never moved is written back as read.
    state_.shell.editTop =
        PositionText(PositionToStore(pos().y(), LeadingPosition(state_.shell.editTop)));
    state_.shell.editLeft =
        PositionText(PositionToStore(pos().x(), LeadingPosition(state_.shell.editLeft)));
}

void ValueBoxClick(MainState& state, GuiHost& host, int index) {
    if (index < 0 || index >= kSettingsCount)
        return;
    // Where the main window was not activated again after the last dialog closed, its edit
    // is still unsettled: settle it now, before a new edit takes the edit target over.
    EvaluateEditOutcome(state, host);
    if (state.link.target == TargetDevice::Secondary) {
        ShowSecondaryInfo(host);
        return;
    }
    state.settings.editTarget = index;
    state.settings.values[index].colour = BoxColour::Editing;
    host.refresh(View::Settings);
    FormEdit dialog(state, host, host.window());
    host.execDialog(dialog);
    state.settings.editDialogOpen = false;
}
