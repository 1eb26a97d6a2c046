/*
 * Shows and edits the port option code as eight radio-button groups, one per digit, arranged in
 * four areas inside a scroll area, with Accept, Cancel, Defaults, Help and Detect buttons. The
 * code reaches the groups through chooseFromCode, which raises choosingFromCode_ so that the
 * conflict check in pinChosen runs only for choices the user makes. storeChoices turns the checked
 * options back into one ASCII digit per group, stores and decodes that code on the link, and
 * releases the bus. Accept and Defaults both end through it. Detect only fills the groups from a
 * found code, so Accept is still needed to keep it.
 */
#include "gui/formportopts.h"

#include "shell/wiringdetect.h"

#include "gui/windowframe.h"
#include "link/portwiring.h"
#include "shell/portclaim.h"
#include "shell/status.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Fixed text for one digit's group box, looked up by digit in kGroups.
struct GroupText {
    const char* name;    // object name of the group box
    const char* caption; // group caption inside its area
    const char* tooltip;
};

// In digit order.
const GroupText kGroups[PortOptDigitCount] = {
    {"DataOut", "Data (SDA)", " Data line output port pin selection "},
    {"DataOutPol", "Data (SDA)", " Data line output polarity selection "},
    {"ClockOut", "Clock (SCL)", " Clock line output port pin selection "},
    {"ClockOutPol", "Clock (SCL)", " Clock line output polarity selection "},
    {"DataIn", "Data (SDA)", " Data line input port pin selection "},
    {"DataInPol", "Data (SDA)", " Data line input polarity selection "},
    {"ClockIn", "Clock (SCL)", " Clock line input port pin selection "},
    {"ClockInPol", "Clock (SCL)", " Clock line input polarity selection "},
};

// Normal / Inverted tooltips of the polarity groups, by digit.
const char* const kPolarityTips[PortOptDigitCount][2] = {
    {}, {" Interface does not invert data out ", " Interface inverts data out "},
    {}, {" Interface does not invert clock out ", " Interface inverts clock out "},
    {}, {" Interface does not invert data in ", " Interface inverts data in "},
    {}, {" Interface does not invert clock in ", " Interface inverts clock in "},
};

// Captions of the eight output-pin options. The array index is the option index, which is also the
// digit value written to the code.
const char* const kOutputPins[8] = {"b0 (p2)", "b1 (p3)", "b2 (p4)", "b3 (p5)",
                                    "b4 (p6)", "b5 (p7)", "b6 (p8)", "b7 (p9)"};
// Captions of the five input-pin options, in option-index order.
const char* const kInputPins[5] = {"b3 (p15)", "b4 (p13)", "b5 (p12)", "b6 (p10)", "!b7 (p11)"};

// Picks a radio caption by digit and option index. For example, digit 1 with index 1 gives
// "Inverted", and digit 4 with index 4 gives "!b7 (p11)". The caller keeps index below
// PortOptionCount(digit).
QString optionCaption(int digit, int index) {
    if (IsPolarityDigit(digit))
        return index == 0 ? QStringLiteral("Normal") : QStringLiteral("Inverted");
    return QString::fromLatin1(IsOutputPinDigit(digit) ? kOutputPins[index] : kInputPins[index]);
}

} // namespace

FormPortOpts::FormPortOpts(MainState& state, Host& host, QWidget* parent)
    : QDialog(parent), state_(state), host_(host) {
    setObjectName(QStringLiteral("formPortOpts"));
    setWindowTitle(QStringLiteral("Advanced Port Setup"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);

    // Kept until all eight boxes exist, so the area lambda can place two of them side by side.
    QGroupBox* groupBoxes[PortOptDigitCount] = {};
    for (int digit = 0; digit < PortOptDigitCount; ++digit) {
        auto* box = new QGroupBox(QString::fromLatin1(kGroups[digit].caption));
        box->setObjectName(QString::fromLatin1(kGroups[digit].name));
        box->setToolTip(QString::fromLatin1(kGroups[digit].tooltip));
        // The button id equals the option index, so checkedId() yields the digit value directly.
        // The group is parented to its box and is destroyed with it.
        auto* group = new QButtonGroup(box);
        group->setObjectName(box->objectName());
        auto* lay = new QVBoxLayout(box);
        lay->setSpacing(2);
        for (int i = 0; i < PortOptionCount(digit); ++i) {
            auto* opt = new QRadioButton(optionCaption(digit, i));
            // For example, "DataOut_3" is option 3 of the DataOut group.
            opt->setObjectName(QStringLiteral("%1_%2").arg(box->objectName()).arg(i));
            if (IsPolarityDigit(digit))
                opt->setToolTip(QString::fromLatin1(kPolarityTips[digit][i]));
            group->addButton(opt, i);
            lay->addWidget(opt);
        }
        lay->addStretch(1);
        groups_[static_cast<size_t>(digit)] = group;
        groupBoxes[digit] = box;
        // However an option becomes chosen (mouse, keyboard, a screen reader's action),
        // the conflict check runs.
        if (!IsPolarityDigit(digit))
            connect(group, &QButtonGroup::idToggled, this, [this, digit](int id, bool checked) {
                // idToggled also fires for the button being unchecked; only the newly checked one
                // is passed on.
                if (checked && !choosingFromCode_)
                    pinChosen(digit, id);
            });
    }

    // Four areas, each holding the SDA and the SCL group of one register side.
    auto area = [&](const char* caption, int dataDigit, int clockDigit) {
        auto* box = new QGroupBox(QString::fromLatin1(caption));
        auto* lay = new QHBoxLayout(box);
        lay->addWidget(groupBoxes[dataDigit]);
        lay->addWidget(groupBoxes[clockDigit]);
        return box;
    };
    auto* grid = new QGridLayout;
    // Output pins fill column 0 across two rows, the two polarity areas stack in column 1, and
    // input pins fill column 2.
    grid->addWidget(area("Output Pin Assignments", DigitDataOut, DigitClockOut), 0, 0, 2, 1);
    grid->addWidget(area("Output Polarity Sense", DigitDataOutPol, DigitClockOutPol), 0, 1);
    grid->addWidget(area("Input Polarity Sense", DigitDataInPol, DigitClockInPol), 1, 1);
    grid->addWidget(area("Input Pin Assignments", DigitDataIn, DigitClockIn), 0, 2, 2, 1);

    auto button = [this](const char* name, const char* caption, const char* tip) {
        auto* b = new QPushButton(QString::fromLatin1(caption));
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(QString::fromLatin1(tip));
        // Without auto-default, Enter does not press one of these buttons.
        b->setAutoDefault(false);
        return b;
    };
    cmdAccept_ = button("cmdAccept", "Accept", " Click to save current settings ");
    cmdCancel_ = button("cmdCancel", "Cancel", " Click to abort any changes ");
    cmdDefaults_ =
        button("cmdDefaults", "Defaults", " Click to save settings for 'Easy I2C Interface' ");
    cmdHelp_ = button("cmdHelp", "Help", " Click if you have no clue! ");
    connect(cmdAccept_, &QAbstractButton::clicked, this, &FormPortOpts::onAccept);
    connect(cmdCancel_, &QAbstractButton::clicked, this, &FormPortOpts::onCancel);
    connect(cmdDefaults_, &QAbstractButton::clicked, this, &FormPortOpts::onDefaults);
    connect(cmdHelp_, &QAbstractButton::clicked, this, &FormPortOpts::onHelp);
    cmdDetect_ = button("cmdDetect", "Detect",
                        " Click to find the adapter's wiring (the EEPROM is only read) ");
    connect(cmdDetect_, &QAbstractButton::clicked, this, &FormPortOpts::onDetect);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdAccept_);
    buttons->addWidget(cmdCancel_);
    buttons->addWidget(cmdDefaults_);
    buttons->addWidget(cmdHelp_);
    // Beside the options it fills, so the dialog's own row of buttons stays as it was.
    grid->addWidget(cmdDetect_, 2, 0, 1, 3, Qt::AlignLeft);

    // The options scroll where the screen is too small for them (a 1280x1024 screen at a
    // scale factor of 2); the buttons stay in sight below.
    auto* options = new QWidget;
    options->setObjectName(QStringLiteral("portOptions"));
    options->setLayout(grid);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("portOptionsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(options);
    auto* top = new QVBoxLayout(this);
    top->addWidget(scroll);
    top->addLayout(buttons);
    // Runs after the grid is complete, so the size hint covers every group.
    fitToScreen(scroll, options);

    // Needs groups_ filled, so it comes after the loop above.
    chooseFromCode(state_.link.portOptionCode);
    TrimSystemMenu(this);
}

// Sizes the scroll area to the options, or to the screen if that is smaller, and adds a scroll
// bar's width to the other side when one side is cut. For example, with want 500x700, room 600x372
// and a bar of 16, shown is first 500x372. The height is short, so the width becomes min(600, 516)
// = 516.
void FormPortOpts::fitToScreen(QScrollArea* scroll, QWidget* options) {
    const QSize want = options->sizeHint();
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Room for the frame, the title bar and the buttons below the options.
    const QSize room = screen ? screen->availableGeometry().size() - QSize(40, 140) : want;
    const int bar = scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    QSize shown = want.boundedTo(room);
    if (shown.width() < want.width())
        shown.rheight() = std::min(room.height(), shown.height() + bar);
    if (shown.height() < want.height())
        shown.rwidth() = std::min(room.width(), shown.width() + bar);
    scroll->setFixedSize(shown);
    // The dialog then takes its layout's size and cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void FormPortOpts::onDetect() {
    // The search drives the port's lines: it runs on the port of the configured address only.
    const auto claim = ClaimPortForCommand(state_, host_);
    // Without a claim on the port, no line is driven.
    if (!claim)
        return;
    QProgressDialog progress(QStringLiteral("Searching for the adapter's wiring..."),
                             QStringLiteral("Cancel"), 0, int(WiringCodes().size()), this);
    progress.setObjectName(QStringLiteral("detectProgress"));
    progress.setWindowTitle(QStringLiteral("Detect the Wiring"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    const WiringSearch search = DetectWiring(state_.link, [&](int tried, int total) {
        progress.setMaximum(total);
        // Updating every 64 codes keeps the redraws few. setValue on a window-modal progress
        // dialog processes events, which is how a Cancel press is seen. Returning false asks the
        // search to stop.
        if (tried % 64 == 0 || tried == total)
            progress.setValue(tried); // also lets Cancel be pressed
        return !progress.wasCanceled();
    });
    progress.reset();
    // A cancelled search with nothing found ends silently. A cancelled search that found codes
    // still shows the first one.
    if (search.cancelled && search.codes.isEmpty())
        return;
    if (search.codes.isEmpty()) {
        host_.prompts().message(QStringLiteral("I N F O"),
                                QStringLiteral("No EEPROM answered under any wiring code.") +
                                    kCrLf + QStringLiteral("The options above were not changed."),
                                MsgButtons::Ok, MsgIcon::Information);
        return;
    }
    // Shown, not taken: Accept keeps it.
    chooseFromCode(search.codes.first());
    ShowStatus(state_, host_,
               QStringLiteral("Wiring Found: %1 (Accept to Keep It)").arg(search.codes.first()), 5);
}

// Returns null for a digit outside 0..PortOptDigitCount-1, and also when the group has no button
// with that index.
QAbstractButton* FormPortOpts::option(int digit, int index) const {
    if (digit < 0 || digit >= PortOptDigitCount)
        return nullptr;
    return groups_[static_cast<size_t>(digit)]->button(index);
}

// Returns -1 for an out-of-range digit, or when the group has no checked option.
int FormPortOpts::choice(int digit) const {
    if (digit < 0 || digit >= PortOptDigitCount)
        return -1;
    return groups_[static_cast<size_t>(digit)]->checkedId();
}

// Any index with no button, such as -1, empties the group; pinChosen and chooseFromCode rely on
// this. The digit must be in range, because groups_ is indexed unchecked.
void FormPortOpts::setChoice(int digit, int index) {
    QButtonGroup* group = groups_[static_cast<size_t>(digit)];
    if (QAbstractButton* b = group->button(index)) {
        b->setChecked(true);
        return;
    }
    // No such option: leave the group without a choice.
    group->setExclusive(false);
    for (QAbstractButton* b : group->buttons())
        b->setChecked(false);
    group->setExclusive(true);
}

void FormPortOpts::chooseFromCode(const QString& code) {
    // Choices made from a code are not the user's: no conflict check (the defaults never
    // conflict, and a stored code is shown as it is).
    const QScopedValueRollback<bool> quiet(choosingFromCode_, true);
    for (int digit = 0; digit < PortOptDigitCount; ++digit) {
        // Read as the line driver reads it: a missing or non-ASCII-digit character is 0. A
        // digit beyond the group's options leaves the group empty, to be chosen before Accept.
        setChoice(digit, PortOptionDigit(code, digit));
    }
}

// Runs from the idToggled handler. If the digit that OtherLinePinDigit pairs with this one already
// holds the same option index, the new choice is undone and a warning is shown.
void FormPortOpts::pinChosen(int digit, int index) {
    if (choice(OtherLinePinDigit(digit)) != index)
        return;
    // Leaves this group empty, so storeChoices refuses to save until the user chooses again.
    setChoice(digit, -1);
    host_.prompts().message(PortConflictTitle(), SamePinText(digit), MsgButtons::Ok,
                            MsgIcon::Exclamation);
}

// Builds the code digit by digit from the checked options. For example, choices 2,0,3,1,0,0,1,0
// give "20310010". The code is stored only when every group has a choice; otherwise it warns and
// returns false, leaving the link untouched.
bool FormPortOpts::storeChoices() {
    QString code;
    for (int digit = 0; digit < PortOptDigitCount; ++digit) {
        const int c = choice(digit);
        if (c < 0) {
            // A code with a missing digit would decode to other pins than the ones shown.
            host_.prompts().message(PortConflictTitle(), NothingChosenText(digit), MsgButtons::Ok,
                                    MsgIcon::Exclamation);
            return false;
        }
        // Each group has fewer than ten options, so the index fits one character.
        code += QChar(u'0' + c);
    }
    state_.link.portOptionCode = code;
    // The decoded pins are taken from the new code, so this call must follow the assignment.
    DecodePortOptions(state_.link);
    // A line the old code left driven low would otherwise read as bus activity until restart.
    ReleaseBusQuietly(state_.link);
    return true;
}

void FormPortOpts::onAccept() {
    if (!storeChoices())
        return;
    ShowStatus(state_, host_, QStringLiteral("Port Configuration Settings Changed"), 5);
    done(QDialog::Accepted);
}

void FormPortOpts::onCancel() {
    ShowStatus(state_, host_, QStringLiteral("Port Configuration Not Changed"), 5);
    done(QDialog::Rejected);
}

// Shows the default code, then saves it through the same check as Accept. If a group ends up
// empty, the dialog stays open.
void FormPortOpts::onDefaults() {
    chooseFromCode(kDefaultPortOptionCode);
    if (!storeChoices())
        return;
    ShowStatus(state_, host_, QStringLiteral("Port Configuration Settings Changed"), 5);
    ShowStatus(state_, host_, QStringLiteral("Port Configuration Set to Defaults"), 5);
    done(QDialog::Accepted);
}

void FormPortOpts::onHelp() {
    const QStringList lines = {
        QStringLiteral("If you don't know what to do with all these options,"),
        QStringLiteral("please just click the <Cancel> button now."),
        QString(),
        QStringLiteral("Otherwise select the I/O pins and polarity sense"),
        QStringLiteral("as required by your prefered I2C interface."),
        QString(),
        QStringLiteral("The <Default> button sets the options for use with"),
        QStringLiteral("the 'Easy I2C Interface' (See the Help File)."),
        QString(),
        QStringLiteral("Be advised that if you modify settings incorrectly,"),
        QStringLiteral("serious operational problems WILL result."),
    };
    // Joined with CR-LF, with two more CR-LF pairs at the end.
    host_.prompts().message(QStringLiteral("I N F O"), lines.join(kCrLf) + kCrLf + kCrLf,
                            MsgButtons::Ok, MsgIcon::Exclamation);
}

// Escape and the window's close button both go through reject(). With an empty body they leave the
// dialog open, so it is closed only by done() from Accept, Cancel or Defaults.
void FormPortOpts::reject() {}
