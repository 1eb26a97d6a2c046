#include "gui/formmain.h"

#include "gui/auxwindows.h"
#include "gui/backupswindow.h"
#include "gui/dataeditor.h"
#include "gui/portsetup.h"
#include "gui/settingspages.h"
#include "gui/textlabel.h"
#include "gui/windowframe.h"
#include "link/buskinds.h"
#include "portio/portio.h"
#include "shell/archivecommands.h"
#include "shell/editorcommands.h"
#include "shell/eepcommands.h"
#include "shell/settingscommands.h"
#include "shell/settingstransfer.h"
#include "shell/shellcommands.h"
#include "shell/status.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <utility>

namespace {

// Control positions in the window's client area, in pixels.
constexpr int kTabLeft = 3;
constexpr int kTabTop = 3;
constexpr int kTabWidth = 481;
constexpr int kTabHeight = 318;
constexpr int kButtonTop = 325;
constexpr int kButtonHeight = 27;
constexpr int kPendingLeft = 490;
constexpr int kPendingWidth = 138;
constexpr int kStripLeft = 3;
constexpr int kStripTop = 356;
constexpr int kStripHeight = 16;
constexpr int kBarTop = 373;
constexpr int kBarHeight = 22;
constexpr int kClientHeight = kBarTop + kBarHeight;
constexpr int kModeCaptionLeft = 27;
// Status-bar panel widths: Mode at the left, CRC32 and EEP at the right, the message panel
// takes the rest.
constexpr int kModePanelWidth = 84;
constexpr int kCrcPanelWidth = 85;
constexpr int kEepPanelWidth = 48;

bool gDeferUntilFirstPaint = false;

// The program's style while its window is first made. The menu bar's overflow button (never
// shown in this fixed window) asks for its icon as the bar is made, and that first image
// read loads every image-format plugin; the button gets its icon after the first paint.
class StartupStyle : public QProxyStyle {
public:
    bool starting = true;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option,
                       const QWidget* widget) const override {
        if (starting && icon == SP_ToolBarHorizontalExtensionButton)
            return {};
        return QProxyStyle::standardIcon(icon, option, widget);
    }
};
StartupStyle* gStartupStyle = nullptr;

const char* const kTabCaptions[] = {"Chroma", "Edges", "Global", "Iris", "Picture", "Editor"};

// A status panel whose text may be longer than the panel: the visible part ends in an
// ellipsis, and the whole text stays in the label (text(), its accessible name) and in its
// tooltip, so nothing the program says is lost to a narrow window.
class StatusPanel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        drawFrame(&painter);
        const QRect area = contentsRect().adjusted(indent(), 0, 0, 0);
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
        painter.setPen(palette().color(foregroundRole()));
        painter.drawText(area, int(Qt::AlignLeft | Qt::AlignVCenter), shown);
        const bool cut = shown != text();
        const QString tip = cut ? text() : QString();
        if (toolTip() != tip)
            setToolTip(tip);
    }
};

QLabel* MakePanel(QWidget* parent, const char* name) {
    auto* label = new StatusPanel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setIndent(3);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

formMain::formMain(Prompts* prompts, QWidget* parent)
    : QMainWindow(parent), qtPrompts_(this), prompts_(prompts ? prompts : &qtPrompts_) {
    setObjectName(QStringLiteral("formMain"));
    // Fixed single border with a close box only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setCursor(Qt::ArrowCursor);
    // The window's fixed size is laid out for a small dialog font.
    QFont small = font();
    small.setPointSize(8);
    setFont(small);

    msgTimer_ = new QTimer(this);
    msgTimer_->setObjectName(QStringLiteral("MsgTimer"));
    msgTimer_->setSingleShot(true);
    connect(msgTimer_, &QTimer::timeout, this, &formMain::fireMsgTimer);

    if (gDeferUntilFirstPaint && !gStartupStyle) {
        gStartupStyle = new StartupStyle; // the application owns it
        QApplication::setStyle(gStartupStyle);
    }
    deferred_ = gDeferUntilFirstPaint;
    buildMenus();
    buildControls();

    const portio::Selection& selection = portio::CurrentSelection();
    state_.shell.simulatedSet = selection.simulated;
    state_.shell.simFaults = selection.simFaults;
    refresh(View::Title);
    if (!selection.simFaultsError.isEmpty()) {
        RefuseSimFaults(*this, selection.simFaultsError);
        return;
    }

    startedUp_ = MainStartup(state_, *this);
    if (!startedUp_)
        return;
    // After the configuration: the stored adapter, or VEXATUN_BUS for this run.
    SelectStartupBus(state_, *this, qEnvironmentVariable("VEXATUN_BUS"));
    // And the stored chip, or VEXATUN_CHIP for this run.
    SelectStartupChip(state_, *this, qEnvironmentVariable("VEXATUN_CHIP"));
    // A position no screen shows (a second screen that is gone, a damaged value) would put
    // the window out of reach for good, as Exit stores it again: it opens where it is seen.
    const QPoint at = VisiblePosition(QPoint(state_.shell.mainLeft, state_.shell.mainTop), size());
    state_.shell.mainLeft = at.x();
    state_.shell.mainTop = at.y();
    move(at);
    refresh(View::Tabs);
}

formMain::~formMain() = default;

void formMain::deferUntilFirstPaint(bool defer) {
    gDeferUntilFirstPaint = defer;
}

QWidget* formMain::tabPage(int tab) {
    if (tab != 5)
        return settingsPages_->page(tab);
    if (dataEditorPage_)
        return dataEditorPage_;
    dataEditorPage_ = new DataEditorPage(state_, *this);
    dataEditorPage_->setObjectName(QStringLiteral("dataEditorPage"));
    // The page takes its stand-in's place: same caption, the same tab stays current.
    QWidget* standIn = tabs_->widget(tab);
    const QString text = tabs_->tabText(tab);
    const int current = tabs_->currentIndex();
    const bool wasSetting = std::exchange(settingTab_, true);
    tabs_->removeTab(tab);
    tabs_->insertTab(tab, dataEditorPage_, text);
    tabs_->setCurrentIndex(current);
    settingTab_ = wasSetting;
    delete standIn;
    return dataEditorPage_;
}

void formMain::completeWindow() {
    if (!numModeMenu_) { // the menus' items wait for the first paint
        fillMenus();
        showMenus();
    }
    for (int tab = 0; tab < 6; ++tab)
        tabPage(tab);
    if (!pendingPanel_)
        makePendingPanel();
    if (!testAttribute(Qt::WA_SetWindowIcon)) { // the SVG renderer loads with the icon
        const QIcon icon = ProgramIcon();
        QApplication::setWindowIcon(icon); // and for the dialogs
        setWindowIcon(icon);
    }
    if (gStartupStyle && gStartupStyle->starting) {
        gStartupStyle->starting = false;
        if (auto* overflow = menuBar()->findChild<QToolButton*>(
                QStringLiteral("qt_menubar_ext_button"), Qt::FindDirectChildrenOnly))
            overflow->setIcon(style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton,
                                                    nullptr, menuBar()));
    }
}

PendingPanel* formMain::pendingPanel() {
    if (!pendingPanel_)
        makePendingPanel();
    return pendingPanel_;
}

DataEditorPage* formMain::dataEditorPage() {
    tabPage(5);
    return dataEditorPage_;
}

Prompts& formMain::prompts() {
    return *prompts_;
}

int formMain::execDialog(QDialog& dialog) {
    if (dialogDriver_)
        return dialogDriver_(dialog);
    return dialog.exec();
}

QAction* formMain::addItem(QMenu* menu, const QString& text, const char* name,
                           std::function<void()> command, bool checkable) {
    QAction* item = menu->addAction(text);
    item->setObjectName(QString::fromLatin1(name));
    item->setCheckable(checkable);
    // Check marks follow the state, not the click.
    connect(item, &QAction::triggered, this, [this, command = std::move(command)] {
        command();
        refresh(View::Menus);
    });
    return item;
}

void formMain::buildMenus() {
    MainState& s = state_;
    GuiHost& h = *this;
    fileMenu_ = menuBar()->addMenu(QStringLiteral("Archive &File"));
    fileMenu_->setObjectName(QStringLiteral("mnuFile"));
    connect(fileMenu_, &QMenu::aboutToShow, this, [&s, &h] { ConfirmGridChangesMenu(s, h); });
    eepMenu_ = menuBar()->addMenu(QStringLiteral("I2C &Operations"));
    eepMenu_->setObjectName(QStringLiteral("mnuEEP"));
    connect(eepMenu_, &QMenu::aboutToShow, this, [&s, &h] { ConfirmGridChangesMenu(s, h); });
    optionsMenu_ = menuBar()->addMenu(QStringLiteral("Options"));
    optionsMenu_->setObjectName(QStringLiteral("mnuOptions"));
    // The Data Editor switches the number mode menu off and on; show its current state.
    connect(optionsMenu_, &QMenu::aboutToShow, this, [this] { refresh(View::Menus); });
    helpMenu_ = menuBar()->addMenu(QStringLiteral("&Help"));
    helpMenu_->setObjectName(QStringLiteral("mnuHelp"));
    // Their items are unseen until a menu opens: made after the first paint when that waits.
    if (!deferred_)
        fillMenus();
}

void formMain::fillMenus() {
    MainState& s = state_;
    GuiHost& h = *this;

    QMenu* load = fileMenu_->addMenu(QStringLiteral("&Load"));
    load->setObjectName(QStringLiteral("mnuFileLoad"));
    load->menuAction()->setObjectName(QStringLiteral("mnuFileLoadItem"));
    load->setToolTipsVisible(true); // why the settings items are off for another chip
    addItem(load, QStringLiteral("EEP &Image"), "mnuFileLoadImage",
            [&s, &h] { LoadEepImage(s, h); });
    addItem(load, QStringLiteral("&Settings"), "mnuFileLoadValues",
            [&s, &h] { LoadSettings(s, h); });
    QMenu* save = fileMenu_->addMenu(QStringLiteral("&Save"));
    save->setObjectName(QStringLiteral("mnuFileSave"));
    save->menuAction()->setObjectName(QStringLiteral("mnuFileSaveItem"));
    save->setToolTipsVisible(true);
    addItem(save, QStringLiteral("EEP &Image"), "mnuFileSaveImage",
            [&s, &h] { SaveEepImage(s, h); });
    addItem(save, QStringLiteral("&Settings"), "mnuFileSaveValues",
            [&s, &h] { SaveSettings(s, h); });
    addItem(fileMenu_, QStringLiteral("&Backups..."), "mnuFileBackups",
            [&s, &h] { ShowBackups(s, h); });
    addItem(fileMenu_, QStringLiteral("&Compare with Image Archive..."), "mnuFileCompare",
            [&s, &h] { CompareWithImageArchive(s, h); });
    fileMenu_->addSeparator()->setObjectName(QStringLiteral("mnuFileSep"));
    addItem(fileMenu_, QStringLiteral("E&xit"), "mnuFileExit", [this] { close(); });

    addItem(eepMenu_, QStringLiteral("&Read Entire EEP"), "mnuEEPRead",
            [&s, &h] { ReadEntireEep(s, h); });
    addItem(eepMenu_, QStringLiteral("&Write Entire EEP"), "mnuEEPWrite",
            [&s, &h] { WriteEntireEep(s, h); });
    addItem(eepMenu_, QStringLiteral("&Fill Entire EEP"), "mnuEEPFill",
            [&s, &h] { FillEntireEep(s, h); });
    eepMenu_->addSeparator()->setObjectName(QStringLiteral("mnuEEPSep"));
    QMenu* select = eepMenu_->addMenu(QStringLiteral("&Select EEPROM"));
    select->setObjectName(QStringLiteral("mnuEEPSelect"));
    select->menuAction()->setObjectName(QStringLiteral("mnuEEPSelectItem"));
    select->setToolTipsVisible(true); // why Secondary is off for some chips
    addItem(
        select, QStringLiteral("&Primary (Color Values)"), "mnuEEPSelPri",
        [&s, &h] { SelectEeprom(s, h, TargetDevice::Primary); }, true);
    addItem(
        select, QStringLiteral("&Secondary (Unknown)"), "mnuEEPSelSec",
        [&s, &h] { SelectEeprom(s, h, TargetDevice::Secondary); }, true);

    eepMenu_->addSeparator()->setObjectName(QStringLiteral("mnuEEPSep2"));
    addItem(eepMenu_, QStringLiteral("Restore from Image &Archive..."), "mnuEEPRestore",
            [&s, &h] { RestoreFromImageArchive(s, h); });
    addItem(
        eepMenu_, QStringLiteral("Read &Twice and Compare"), "mnuEEPReadTwice",
        [&s, &h] {
            s.shell.readTwice = !s.shell.readTwice;
            h.refresh(View::Menus);
        },
        true);

    numModeMenu_ = optionsMenu_->addMenu(QStringLiteral("Number &Mode"));
    numModeMenu_->setObjectName(QStringLiteral("mnuNumMode"));
    numModeMenu_->menuAction()->setObjectName(QStringLiteral("mnuNumModeItem"));
    addItem(
        numModeMenu_, QStringLiteral("&Decimal"), "mnuNumDec",
        [&s, &h] { ChangeNumberMode(s, h, QStringLiteral("Decimal")); }, true);
    addItem(
        numModeMenu_, QStringLiteral("&Hex"), "mnuNumHex",
        [&s, &h] { ChangeNumberMode(s, h, QStringLiteral("Hex")); }, true);
    QMenu* port = optionsMenu_->addMenu(QStringLiteral("&Parallel Port"));
    port->setObjectName(QStringLiteral("mnuPort"));
    port->menuAction()->setObjectName(QStringLiteral("mnuPortItem"));
    addItem(
        port, QStringLiteral("LPT&1 (378 h)"), "mnuLPT1", [&s, &h] { SelectParallelPort(s, h, 1); },
        true);
    addItem(
        port, QStringLiteral("LPT&2 (278 h)"), "mnuLPT2", [&s, &h] { SelectParallelPort(s, h, 2); },
        true);
    addItem(
        port, QStringLiteral("LPT&3 (3BC h)"), "mnuLPT3", [&s, &h] { SelectParallelPort(s, h, 3); },
        true);
    port->addSeparator()->setObjectName(QStringLiteral("mnuPortSep"));
    addItem(port, QStringLiteral("&Advanced Setup"), "mnuPortOpts",
            [&s, &h] { ShowAdvancedPortSetup(s, h); });
    // The adapters the system has right now: listed afresh each time the menu opens.
    QMenu* adapters = optionsMenu_->addMenu(QStringLiteral("&Adapter"));
    adapters->setObjectName(QStringLiteral("mnuAdapter"));
    adapters->menuAction()->setObjectName(QStringLiteral("mnuAdapterItem"));
    connect(adapters, &QMenu::aboutToShow, this, [this] { fillAdapterMenu(true); });
    // At start-up nothing is searched (no USB or sysfs scan before the window is up): the
    // menu holds the parallel port and the choice in use until it is opened.
    fillAdapterMenu(false);
    QMenu* chips = optionsMenu_->addMenu(QStringLiteral("&Chip"));
    chips->setObjectName(QStringLiteral("mnuChip"));
    chips->menuAction()->setObjectName(QStringLiteral("mnuChipItem"));
    for (const ChipInfo& chip : kChips) {
        const QString name = ChipName(chip);
        const QByteArray objectName = "mnuChip" + name.toLatin1();
        addItem(
            chips, name, objectName.constData(), [&s, &h, &chip] { SelectChip(s, h, chip); }, true);
    }
    QMenu* speed = optionsMenu_->addMenu(QStringLiteral("Bus &Speed"));
    speed->setObjectName(QStringLiteral("mnuSpeed"));
    speed->menuAction()->setObjectName(QStringLiteral("mnuSpeedItem"));
    addItem(
        speed, QStringLiteral("&Standard (100 kHz)"), "mnuSpeedStd",
        [&s, &h] { SelectBusSpeed(s, h, portio::BusSpeed::Standard); }, true);
    addItem(
        speed, QStringLiteral("&Fast (400 kHz)"), "mnuSpeedFast",
        [&s, &h] { SelectBusSpeed(s, h, portio::BusSpeed::Fast); }, true);
    optionsMenu_->addSeparator()->setObjectName(QStringLiteral("mnuOptionsSep"));
    addItem(optionsMenu_, QStringLiteral("I2C Interface &Test"), "mnuTestInt",
            [&s, &h] { RunInterfaceTest(s, h); });
    QAction* driverSeparator = optionsMenu_->addSeparator();
    driverSeparator->setObjectName(QStringLiteral("mnuDriverSep"));
    driverSeparator->setVisible(false);
    addItem(optionsMenu_, QStringLiteral("DLPortIO Service"), "mnuDriver", [&s, &h] {
        ShowDriverService(s, h);
    })->setVisible(false);

    addItem(helpMenu_, QStringLiteral("Help &Topics"), "mnuHelpTopics",
            [&s, &h] { ShowHelpTopics(s, h); });
    helpMenu_->addSeparator()->setObjectName(QStringLiteral("mnuHelpSep"));
    addItem(helpMenu_, QStringLiteral("Release &History"), "mnuHistory",
            [&s, &h] { ShowReleaseHistory(s, h); });
    addItem(helpMenu_, QStringLiteral("About &Vexa-Tun 2"), "mnuAbout",
            [&s, &h] { ShowAbout(s, h); });
}

void formMain::fillAdapterMenu(bool scan) {
    auto* menu = findChild<QMenu*>(QStringLiteral("mnuAdapter"));
    menu->clear();
    const bool fromEnvironment = state_.shell.busFromEnvironment;
    std::vector<AdapterChoice> choices{{QString(), QStringLiteral("Parallel Port Adapter")}};
    if (scan)
        choices = ListAdapters();
    else if (!state_.shell.busSetting.isEmpty())
        choices.push_back({state_.shell.busSetting, state_.shell.busTitle});
    for (const AdapterChoice& choice : choices) {
        QAction* a = menu->addAction(choice.label);
        a->setObjectName(QStringLiteral("mnuAdapterChoice"));
        a->setCheckable(true);
        a->setChecked(!fromEnvironment && choice.setting == state_.shell.busSetting);
        const QString setting = choice.setting;
        connect(a, &QAction::triggered, this,
                [this, setting] { SelectAdapter(state_, *this, setting); });
    }
    menu->addSeparator();
    QAction* refresh = menu->addAction(QStringLiteral("&Refresh List"));
    refresh->setObjectName(QStringLiteral("mnuAdapterRefresh"));
    // Queued: the list is rebuilt after this action (one of its items) has done its work.
    connect(
        refresh, &QAction::triggered, this, [this] { fillAdapterMenu(true); },
        Qt::QueuedConnection);
}

void formMain::buildControls() {
    MainState& s = state_;
    GuiHost& h = *this;
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    tabs_ = new QTabWidget(client);
    tabs_->setObjectName(QStringLiteral("tabMain"));
    tabs_->setGeometry(kTabLeft, kTabTop, kTabWidth, kTabHeight);
    settingsPages_ = new SettingsPages(s, h, this);
    // The settings pages' contents and the Data Editor (a stand-in holds its tab) are made in
    // tabPage(): all now, unless those not shown wait for the first paint.
    for (int tab = 0; tab < 5; ++tab)
        tabs_->addTab(settingsPages_->pageShell(tab), QString::fromLatin1(kTabCaptions[tab]));
    tabs_->addTab(new QWidget, QString::fromLatin1(kTabCaptions[5]));
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int tab) {
        if (tab >= 0 && !settingTab_)
            tabPage(tab);
        if (!settingTab_)
            TabSelected(state_, *this, tab);
    });

    struct ButtonInfo {
        const char* name;
        const char* caption;
        const char* tip;
        void (*command)(MainState&, Host&);
        QRect geometry;
    };
    const ButtonInfo buttons[] = {
        {"cmdReadSettings", "Read Settings from EEP", " Read settings values from the EEP ",
         ReadSettingsFromEep, QRect(3, kButtonTop, 157, kButtonHeight)},
        {"cmdMergeSettings", "Merge Settings with Buffer",
         " Merge the settings values with the Vexa-Tun buffer ", MergeSettingsWithBuffer,
         QRect(163, kButtonTop, 158, kButtonHeight)},
        {"cmdWriteSettings", "Write Settings to EEP", " Write settings values to the EEP ",
         WriteSettingsToEep, QRect(324, kButtonTop, 160, kButtonHeight)},
        {"cmdWriteData", "Write Pending to EEP", " Write pending Data Editor changes to the EEP ",
         WritePendingToEep, QRect(kPendingLeft, kButtonTop, kPendingWidth, kButtonHeight)},
    };
    for (const ButtonInfo& request : buttons) {
        auto* button = new QPushButton(QString::fromLatin1(request.caption), client);
        button->setObjectName(QString::fromLatin1(request.name));
        button->setToolTip(QString::fromLatin1(request.tip));
        button->setGeometry(request.geometry);
        button->setAutoDefault(false);
        const auto command = request.command;
        connect(button, &QPushButton::clicked, this, [this, command] { command(state_, *this); });
    }

    // Beside the narrow window, seen only with the Data Editor on: made after the first paint
    // when that waits.
    if (!deferred_)
        makePendingPanel();

    // The caption strip above the status bar.
    strip_ = new QWidget(client);
    strip_->setObjectName(QStringLiteral("lblSBinfo"));
    strip_->setAutoFillBackground(true);
    QPalette stripPalette = strip_->palette();
    stripPalette.setColor(QPalette::Window, QColor(239, 219, 137));
    strip_->setPalette(stripPalette);
    const char* const captionNames[] = {"lblSBMode", "lblSBStatus", "lblSBCrc", "lblSBEep"};
    const char* const captionTexts[] = {"Mode", "Status", "CRC32", "EEP"};
    for (int i = 0; i < 4; ++i) {
        auto* caption = new TextLabel(QString::fromLatin1(captionTexts[i]), client);
        caption->setObjectName(QString::fromLatin1(captionNames[i]));
        QPalette p = caption->palette();
        p.setColor(QPalette::WindowText, Qt::blue);
        caption->setPalette(p);
        caption->adjustSize();
        caption->setFixedHeight(kStripHeight);
        caption->installEventFilter(this);
        captions_[i] = caption;
    }
    captions_[0]->setToolTip(QStringLiteral(" Easter Egg! "));
    // The credits from the keyboard as well as by a double click on a caption.
    auto* credits = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), this);
    credits->setObjectName(QStringLiteral("scCredits"));
    connect(credits, &QShortcut::activated, this, [this] { StartCredits(state_, *this); });

    statusBar_ = new QWidget(client);
    statusBar_->setObjectName(QStringLiteral("sbMain"));
    statusBar_->setToolTip(QStringLiteral(" Status Bar "));
    const char* const panelNames[] = {"sbMode", "sbStatus", "sbCrc", "sbEep"};
    for (int i = 0; i < 4; ++i)
        panels_[i] = MakePanel(statusBar_, panelNames[i]);

    clientHeight_ = kClientHeight;
    refresh(View::Layout);
    refresh(View::Panels);
    showSettingsAvailable();
    if (!deferred_)
        completeWindow();
}

void formMain::makePendingPanel() {
    pendingPanel_ = new PendingPanel(state_, *this, centralWidget());
    pendingPanel_->setObjectName(QStringLiteral("pendingPanel"));
    pendingPanel_->setGeometry(kPendingLeft, kTabTop, kPendingWidth, kTabHeight);
    if (strip_) { // made later: in its place among its siblings, as the window shows them
        pendingPanel_->stackUnder(strip_);
        pendingPanel_->setVisible(centralWidget()->isVisible());
    }
}

QAction* formMain::action(const char* objectName) const {
    return findChild<QAction*>(QString::fromLatin1(objectName));
}

QPushButton* formMain::button(const char* objectName) const {
    return findChild<QPushButton*>(QString::fromLatin1(objectName));
}

void formMain::fireMsgTimer() {
    MsgTimerFired(state_, *this);
}

void formMain::announceSimulatedSet() {
    if (announced_)
        return;
    announced_ = true;
    const portio::Selection& selection = portio::CurrentSelection();
    if (selection.fellBack && KindOf(state_.link.bus).hasLines) // no port is used on an I2C bus
        AnnounceSimulatedSet(state_, *this, selection.reason, selection.storageError);
}

void formMain::refresh(View view) {
    switch (view) {
    case View::Panels:
        showPanels();
        break;
    case View::Timer:
        syncTimer();
        break;
    case View::Settings:
        settingsPages_->refresh();
        showSettingsAvailable();
        break;
    case View::Grid:
        if (dataEditorPage_) // one made later shows the state as it is then
            dataEditorPage_->refreshGrid();
        break;
    case View::Pending:
        if (pendingPanel_) // one made later shows the state as it is then
            pendingPanel_->refreshPending();
        break;
    case View::Menus:
        showMenus();
        break;
    case View::Layout:
        showLayout();
        break;
    case View::Tabs:
        showTabs();
        break;
    case View::Title:
        setWindowTitle(MainTitle(state_));
        break;
    }
}

void formMain::showPanels() {
    const QString texts[] = {state_.shell.numMode, state_.status.messagePanel,
                             state_.status.crcPanel, state_.status.eepPanel};
    for (int i = 0; i < 4; ++i) {
        if (panels_[i]->text() == texts[i])
            continue;
        panels_[i]->setText(texts[i]);
        panels_[i]->setAccessibleName(texts[i]);
        // Commands run without returning to the event loop; paint now so that progress and
        // waiting texts are seen while they run. No input is handled by this.
        if (panels_[i]->isVisible())
            panels_[i]->repaint();
    }
}

void formMain::syncTimer() {
    if (!state_.status.msgTimerEnabled) {
        msgTimer_->stop();
        return;
    }
    msgTimer_->start(std::max(1, state_.status.msgTimerPeriodMs));
}

void formMain::showMenus() {
    if (!numModeMenu_) // the items are not made yet: completeWindow() shows them
        return;
    const QString& port = state_.link.portAddress;
    const char* const lptItems[] = {"mnuLPT1", "mnuLPT2", "mnuLPT3"};
    for (size_t lpt = 0; lpt < portio::kPortBases.size(); ++lpt)
        action(lptItems[lpt])->setChecked(port == QString::number(portio::kPortBases[lpt]));
    action("mnuEEPReadTwice")->setChecked(state_.shell.readTwice);
    action("mnuSpeedStd")->setChecked(state_.link.speed == portio::BusSpeed::Standard);
    action("mnuSpeedFast")->setChecked(state_.link.speed == portio::BusSpeed::Fast);
    action("mnuNumDec")->setChecked(state_.shell.numMode == QLatin1String("Decimal"));
    action("mnuNumHex")->setChecked(state_.shell.numMode == QLatin1String("Hex"));
    action("mnuEEPSelPri")->setChecked(state_.link.target == TargetDevice::Primary);
    action("mnuEEPSelSec")->setChecked(state_.link.target == TargetDevice::Secondary);
    // A chip that takes the select bits as address bits has no secondary EEPROM.
    const QString noSecondary = NoSecondaryText(*state_.link.chip);
    action("mnuEEPSelSec")->setEnabled(noSecondary.isEmpty());
    action("mnuEEPSelSec")->setToolTip(noSecondary);
    for (const ChipInfo& chip : kChips)
        action(("mnuChip" + ChipName(chip).toLatin1()).constData())
            ->setChecked(&chip == state_.link.chip);
    // The picture settings exist in the 24C64's layout only.
    const bool settings = SettingsLayoutPresent(state_);
    const QString noSettings = settings ? QString() : NoSettingsText(state_);
    for (const char* item : {"mnuFileLoadValues", "mnuFileSaveValues"}) {
        action(item)->setEnabled(settings);
        action(item)->setToolTip(noSettings);
    }
    action("mnuEEPFill")->setVisible(state_.shell.fillItemVisible);
    numModeMenu_->setEnabled(!state_.editor.editorEnabled);
    numModeMenu_->menuAction()->setEnabled(!state_.editor.editorEnabled);
    const bool driverItem =
        !state_.shell.osFamily.isEmpty() && state_.shell.osFamily != QLatin1String("Win9x");
    action("mnuDriverSep")->setVisible(driverItem);
    action("mnuDriver")->setVisible(driverItem);
}

void formMain::showSettingsAvailable() {
    if (!settingsPages_ || !tabs_)
        return;
    const bool settings = SettingsLayoutPresent(state_);
    const QString noSettings = settings ? QString() : NoSettingsText(state_);
    // Disabled, a page and its boxes take neither the mouse, the keyboard nor the focus.
    for (int tab = 0; tab < 5; ++tab) {
        settingsPages_->pageShell(tab)->setEnabled(settings);
        tabs_->setTabToolTip(tab, noSettings);
    }
    for (const char* name : {"cmdReadSettings", "cmdMergeSettings", "cmdWriteSettings"}) {
        QPushButton* b = button(name);
        if (!b) // not made yet: made, they are shown again
            continue;
        if (!b->property("settingsTip").isValid())
            b->setProperty("settingsTip", b->toolTip());
        b->setEnabled(settings);
        b->setToolTip(settings ? b->property("settingsTip").toString() : noSettings);
    }
}

void formMain::showLayout() {
    const LayoutGeometry g = GeometryOf(state_.shell.layout);
    setFixedSize(g.windowWidth, menuBar()->sizeHint().height() + clientHeight_);
    strip_->setGeometry(kStripLeft, kStripTop, g.stripWidth, kStripHeight);
    const int lefts[] = {kModeCaptionLeft, g.statusCaptionLeft, g.crcCaptionLeft, g.eepCaptionLeft};
    for (int i = 0; i < 4; ++i) {
        captions_[i]->move(lefts[i], kStripTop);
        captions_[i]->raise();
    }
    const int w = g.windowWidth;
    statusBar_->setGeometry(0, kBarTop, w, kBarHeight);
    const int crcLeft = w - kCrcPanelWidth - kEepPanelWidth;
    panels_[0]->setGeometry(0, 0, kModePanelWidth, kBarHeight);
    panels_[1]->setGeometry(kModePanelWidth, 0, crcLeft - kModePanelWidth, kBarHeight);
    panels_[2]->setGeometry(crcLeft, 0, kCrcPanelWidth, kBarHeight);
    panels_[3]->setGeometry(w - kEepPanelWidth, 0, kEepPanelWidth, kBarHeight);
}

void formMain::showTabs() {
    tabs_->setTabText(5, state_.editor.gridChangedFlag ? QStringLiteral("Editor !")
                                                       : QStringLiteral("Editor"));
    tabPage(state_.shell.currentTab); // the page shown is never a stand-in
    if (tabs_->currentIndex() != state_.shell.currentTab) {
        settingTab_ = true;
        tabs_->setCurrentIndex(state_.shell.currentTab);
        settingTab_ = false;
    }
}

bool formMain::event(QEvent* e) {
    // After the first paint the pages not shown are made, once the paint is on the screen.
    if (e->type() == QEvent::Paint && deferred_ && isVisible()) {
        deferred_ = false;
        QTimer::singleShot(0, this, &formMain::completeWindow);
    }
    // Each return to the main window, also from a modal dialog, settles a value edit that
    // has just ended.
    if (e->type() == QEvent::WindowActivate && startedUp_)
        EvaluateEditOutcome(state_, *this);
    return QMainWindow::event(e);
}

void formMain::closeEvent(QCloseEvent* e) {
    state_.shell.mainLeft = x();
    state_.shell.mainTop = y();
    const bool mayEnd = ConfirmExit(state_, *this);
    if (state_.shell.mainTop != y())
        move(state_.shell.mainLeft, state_.shell.mainTop);
    if (mayEnd)
        e->accept();
    else
        e->ignore();
}

bool formMain::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::MouseButtonDblClick) {
        for (QLabel* caption : captions_) {
            if (watched == caption) {
                StartCredits(state_, *this);
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, e);
}
