/*
 * Builds the I2C interface test dialog. Two pairs of Logic 0/1 radio buttons drive SCL and SDA
 * through the InterfaceTest member test_, and two lamps show the inputs that test_ reads back. A
 * checkable AutoTest button starts a timer whose ticks call autoStep. Every manual drive, every
 * tick and every end of AutoTest is followed by refreshIndicators, which sets both lamps and the
 * status label from test_. The constructor calls test_.begin() before the first refresh. done ends
 * any AutoTest and sets closed_, which RunInterfaceTest checks after the dialog returns.
 */
#include "gui/formtestint.h"

#include "gui/lamp.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>
#include <utility>

const QColor FormTestInt::kLampOff = QColor(95, 0, 0);
const QColor FormTestInt::kLampOn = QColor(255, 0, 0);

namespace {

// Returns a group box holding two radio buttons with ids 0 and 1 and object names such as
// "ClockOutState_0" and "ClockOutState_1". The QButtonGroup is handed back through the reference
// and parented to owner, because a QButtonGroup is not a widget and the box cannot own it.
QGroupBox* levelGroup(const QString& caption, const QString& name, const QString& tip,
                      QButtonGroup*& group, QWidget* owner) {
    auto* box = new QGroupBox(caption);
    box->setObjectName(name);
    box->setToolTip(tip);
    group = new QButtonGroup(owner);
    auto* lay = new QVBoxLayout(box);
    for (int level = 0; level < 2; ++level) {
        auto* opt = new QRadioButton(QStringLiteral("Logic %1").arg(level));
        opt->setObjectName(QStringLiteral("%1_%2").arg(name).arg(level));
        group->addButton(opt, level);
        lay->addWidget(opt);
    }
    // Logic 1 is checked before the constructor calls connectLevels, so this first choice drives
    // no line.
    group->button(1)->setChecked(true);
    return box;
}

} // namespace

FormTestInt::FormTestInt(MainState& state, Host& host, QWidget* parent)
    : QDialog(parent), state_(state), host_(host), test_(state.link) {
    setObjectName(QStringLiteral("formTestInt"));
    setWindowTitle(QStringLiteral("I2C Interface Test"));
    // The title bar's close button is kept; closing that way still goes through done.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);

    // Output Bit State Selection
    auto* outArea = new QGroupBox(QStringLiteral("Output Bit State Selection"));
    auto* outLay = new QHBoxLayout(outArea);
    clockBox_ =
        levelGroup(QStringLiteral("Clock (SCL)"), QStringLiteral("ClockOutState"),
                   QStringLiteral(" Manual clock output bitstate selection "), clockOpts_, this);
    dataBox_ =
        levelGroup(QStringLiteral("Data (SDA)"), QStringLiteral("DataOutState"),
                   QStringLiteral(" Manual data output bitstate selection "), dataOpts_, this);
    outLay->addWidget(clockBox_);
    outLay->addWidget(dataBox_);
    connectLevels(clockOpts_, &FormTestInt::manualClock);
    connectLevels(dataOpts_, &FormTestInt::manualData);

    // Input Bit State Indicator
    auto* inArea = new QGroupBox(QStringLiteral("Input Bit State Indicator"));
    auto* inLay = new QGridLayout(inArea);
    // Each lamp is 22 pixels across and starts at kLampOff until the first refreshIndicators.
    clockLamp_ = new Lamp(22, kLampOff);
    clockLamp_->setObjectName(QStringLiteral("shpClockLED"));
    dataLamp_ = new Lamp(22, kLampOff);
    dataLamp_->setObjectName(QStringLiteral("shpDataLED"));
    inLay->addWidget(clockLamp_, 0, 0, Qt::AlignCenter);
    inLay->addWidget(new QLabel(QStringLiteral("Clock (SCL)")), 0, 1);
    inLay->addWidget(dataLamp_, 1, 0, Qt::AlignCenter);
    inLay->addWidget(new QLabel(QStringLiteral("Data (SDA)")), 1, 1);
    auto* legend = new QGroupBox(QStringLiteral("Bitstate"));
    auto* legLay = new QGridLayout(legend);
    legLay->addWidget(new QLabel(QStringLiteral("Black")), 0, 0);
    legLay->addWidget(new QLabel(QStringLiteral("= 0")), 0, 1);
    auto* red = new QLabel(QStringLiteral("Red"));
    red->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    legLay->addWidget(red, 1, 0);
    legLay->addWidget(new QLabel(QStringLiteral("= 1")), 1, 1);
    // The legend spans both lamp rows in column 2.
    inLay->addWidget(legend, 0, 2, 2, 1);

    auto* autoTest = new QPushButton(QStringLiteral("AutoTest"));
    autoTest->setObjectName(QStringLiteral("cmdAutoTest"));
    autoTest->setToolTip(QStringLiteral(" Starts & ends interface autotest "));
    // Checkable, so the toggled signal carries on and off, and one button both starts and ends the
    // test.
    autoTest->setCheckable(true);
    // Keeps Enter from toggling AutoTest as the dialog's default button.
    autoTest->setAutoDefault(false);
    cmdAutoTest_ = autoTest;
    connect(autoTest, &QAbstractButton::toggled, this, &FormTestInt::autoTestToggled);

    lblResult_ = new QLabel;
    lblResult_->setObjectName(QStringLiteral("lblStatus"));
    lblResult_->setMinimumWidth(70);
    QFont bold = lblResult_->font();
    bold.setBold(true);
    lblResult_->setFont(bold);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(autoTest);
    bottom->addStretch(1);
    bottom->addWidget(new QLabel(QStringLiteral("Status:")));
    bottom->addWidget(lblResult_);

    auto* top = new QVBoxLayout(this);
    top->addWidget(outArea);
    top->addWidget(inArea);
    top->addLayout(bottom);
    // The dialog keeps its layout's size hint and cannot be resized by the user.
    top->setSizeConstraint(QLayout::SetFixedSize);

    timer_ = new QTimer(this);
    timer_->setInterval(kTickMs);
    connect(timer_, &QTimer::timeout, this, &FormTestInt::timerTick);

    // begin runs before the first refresh so that the lamps show what the inputs read from the
    // start.
    test_.begin();
    refreshIndicators();
}

// However a level becomes chosen (mouse, keyboard, a screen reader's action), the line follows
// it once: a click that checks an option also toggles it, so only toggled drives then. A
// click on the level already chosen toggles nothing and drives it again (after AutoTest the
// lines stand at 1 whatever is chosen); the press before it tells which click that is.
void FormTestInt::connectLevels(QButtonGroup* group, void (FormTestInt::*drive)(int)) {
    connect(group, &QButtonGroup::idToggled, this, [this, drive](int level, bool checked) {
        if (checked)
            (this->*drive)(level);
    });
    // Shared between the two lambdas below and kept alive by their connections. Example: Logic 1
    // is chosen and is clicked again; the press sets true, nothing toggles, and the click drives
    // 1. Clicking Logic 0 instead: the press sets false, toggled(0, true) drives 0, and the click
    // drives nothing.
    auto pressedChosen = std::make_shared<bool>(false);
    connect(group, &QButtonGroup::idPressed, this, [group, pressedChosen](int level) {
        *pressedChosen = group->button(level)->isChecked();
    });
    connect(group, &QButtonGroup::idClicked, this, [this, drive, pressedChosen](int level) {
        // exchange clears the flag, so a later click counts only after its own press.
        if (std::exchange(*pressedChosen, false))
            (this->*drive)(level);
    });
}

QColor FormTestInt::clockLamp() const {
    return clockLamp_->color();
}
QColor FormTestInt::dataLamp() const {
    return dataLamp_->color();
}
QString FormTestInt::resultText() const {
    return lblResult_->text();
}
QAbstractButton* FormTestInt::clockOption(int level) const {
    return clockOpts_->button(level);
}
QAbstractButton* FormTestInt::dataOption(int level) const {
    return dataOpts_->button(level);
}

void FormTestInt::refreshIndicators() {
    clockLamp_->setColor(test_.clockInput() ? kLampOn : kLampOff);
    dataLamp_->setColor(test_.dataInput() ? kLampOn : kLampOff);
    lblResult_->setText(test_.result());
}

void FormTestInt::manualClock(int level) {
    test_.driveClock(level);
    refreshIndicators();
}

void FormTestInt::manualData(int level) {
    test_.driveData(level);
    refreshIndicators();
}

void FormTestInt::autoTestToggled(bool on) {
    if (!on) {
        endAutoTest();
        return;
    }
    test_.startAutoTest();
    timer_->start();
    // The manual choices are disabled while the timer drives the lines, so that no manual drive
    // interleaves with autoStep.
    clockBox_->setEnabled(false);
    dataBox_->setEnabled(false);
}

void FormTestInt::timerTick() {
    test_.autoStep();
    refreshIndicators();
}

void FormTestInt::endAutoTest() {
    // The timer stops first, so no tick calls autoStep after the test has ended.
    timer_->stop();
    test_.endAutoTest();
    clockBox_->setEnabled(true);
    dataBox_->setEnabled(true);
    refreshIndicators();
}

void FormTestInt::done(int r) {
    // The blocker keeps the unchecking from emitting toggled, which would call endAutoTest;
    // endAutoTest then runs exactly once below, whether or not AutoTest was on.
    if (cmdAutoTest_->isChecked()) {
        const QSignalBlocker block(cmdAutoTest_);
        cmdAutoTest_->setChecked(false);
    }
    endAutoTest();
    // Lets RunInterfaceTest see that the dialog already went through done and need not call it
    // again.
    closed_ = true;
    QDialog::done(r);
}
