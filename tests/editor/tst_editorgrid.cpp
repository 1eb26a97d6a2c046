// The real Data Editor page and Pending EEP Writes panel, driven offscreen with key and
// mouse events.
#include "gui/dataeditor.h"
#include "shell/editorcommands.h"
#include "support/fakehost.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QtTest>

namespace {

// Shows what the routines change, as the main window does.
class GuiHost : public FakeHost {
public:
    using FakeHost::FakeHost;
    // Null until ready() assigns them; until then a refresh is only recorded by FakeHost.
    DataEditorPage* page = nullptr;
    PendingPanel* panel = nullptr;
    // Each refresh is recorded through FakeHost first, so refreshCount keeps working. Then the
    // widget showing that view is redrawn: the grid for View::Grid and the pending panel for
    // View::Pending.
    void refresh(View view) override {
        FakeHost::refresh(view);
        if (view == View::Grid && page)
            page->refreshGrid();
        if (view == View::Pending && panel)
            panel->refreshPending();
    }
};

} // namespace

// Runs the real DataEditorPage and PendingPanel in one window. GuiHost passes the routines'
// refreshes on to them, and each test checks both the widgets and the state they show.
class TestEditorGrid : public QObject {
    Q_OBJECT

    MainState state;
    std::unique_ptr<GuiHost> host;
    // Owns the page and panel through Qt parenting, so destroying it destroys both; page and panel
    // are borrowed pointers into it.
    std::unique_ptr<QWidget> window;
    DataEditorPage* page = nullptr;
    PendingPanel* panel = nullptr;

    void ready(const QString& mode = QStringLiteral("Decimal"), bool on = true) {
        // The page pointer is cleared before the window that owns the page is destroyed. The state
        // and host are then rebuilt for the new widgets.
        page = nullptr;
        window.reset();
        state = MainState{};
        state.shell.numMode = mode;
        state.shell.currentTab = 5;
        host = std::make_unique<GuiHost>(&state);
        window = std::make_unique<QWidget>();
        // Both widgets are children of the window and share the same state and host, so the
        // window's destruction frees them.
        page = new DataEditorPage(state, *host, window.get());
        panel = new PendingPanel(state, *host, window.get());
        // The panel is placed to the right of the page, and the window is sized to fit both side
        // by side.
        panel->move(page->minimumWidth(), 0);
        panel->resize(panel->sizeHint());
        host->page = page;
        host->panel = panel;
        window->resize(page->minimumWidth() + panel->sizeHint().width(),
                       std::max(page->minimumHeight(), panel->sizeHint().height()));
        // Here each byte is its own address truncated to 8 bits, so a cell shows its address mod
        // 256. Cell (3, 3) holds 50, (2, 2) holds 33, (1, 1) holds 16 and (3, 8) holds 55.
        for (int a = 0; a < kEepSize; ++a)
            state.buffer.memory[static_cast<size_t>(a)] = static_cast<uint8_t>(a);
        SetupGrid(state, *host);
        FillGrid(state, *host);
        window->show();
        // Key and focus checks need an active window, so the test fails here if the window never
        // becomes active.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // The editor is turned on by a real mouse click on the toggle, so the widget's own handler
        // runs just as it does for a user's click.
        if (on)
            QTest::mouseClick(page->toggle(), Qt::LeftButton);
    }
    QTableView* grid() const { return page->grid(); }
    QLineEdit* box() const { return page->editBox(); }
    // visualRect is in viewport coordinates, which is why click() sends to the viewport and
    // verifyOpenAt compares the box's geometry with it.
    QRect cellRect(int row, int col) const {
        return grid()->visualRect(grid()->model()->index(row, col));
    }
    void click(int row, int col) {
        // Scrolling the row into view first keeps the rectangle inside the viewport, so the click
        // lands on the cell.
        grid()->scrollTo(grid()->model()->index(row, col));
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, cellRect(row, col).center());
    }
    // The edit box stands open over the current cell with the focus.
    void verifyOpenAt(int row, int col) {
        QCOMPARE(state.editor.currentRow, row);
        QCOMPARE(state.editor.currentCol, col);
        QVERIFY(box()->isVisible());
        QCOMPARE(box()->geometry(), cellRect(row, col));
        QVERIFY(box()->hasFocus());
        // The status line shows the cell's address in the current mode as row * 16 + col - 1; for
        // example, (31, 16) gives 511, which is 1FF in Hex.
        QCOMPARE(state.status.messagePanel,
                 QStringLiteral("Editing EEPROM Address: ") +
                     GridNumberText(state.shell.numMode, row * 16 + col - 1));
    }

private slots:
    // init runs before each test and cleanup after it, so every test begins with a new window and
    // a Decimal grid whose editor is on.
    void init() { ready(); }
    void cleanup() {
        page = nullptr;
        // As in ready, the page pointer is cleared before the window that owns it is destroyed.
        window.reset();
    }

    void looksAsSetUp() {
        // Hex with the editor off, to check the look before any toggle.
        ready(QStringLiteral("Hex"), false);
        QCOMPARE(grid()->size(), QSize(451, 161));
        QCOMPARE(grid()->columnWidth(0), 32);
        QCOMPARE(grid()->columnWidth(16), 25);
        // Row 511's label is 511 * 16 = 8176, or 1FF0; its last cell is address 8191, whose byte
        // 8191 mod 256 = 255 shows as FF.
        QCOMPARE(grid()->model()->index(511, 0).data().toString(), QStringLiteral("1FF0"));
        QCOMPARE(grid()->model()->index(511, 16).data().toString(), QStringLiteral("FF"));
        QCOMPARE(page->caption(15)->text(), QStringLiteral("F"));
        QCOMPARE(page->caption(0)->palette().color(QPalette::Window), QColor(239, 219, 137));
        QCOMPARE(page->toggle()->text(), QStringLiteral("OFF"));
        QCOMPARE(page->toggle()->toolTip(), QStringLiteral(" Click to toggle the Data Editor "));
        QCOMPARE(page->led()->color(), QColor(255, 0, 0));
        QVERIFY(!box()->isVisible());
        QCOMPARE(box()->palette().color(QPalette::Base), QColor(255, 192, 192));
        // Row numbers 1 to 9 get a leading space so they match the width of "10".
        QCOMPARE(panel->rowNumber(0)->text(), QStringLiteral(" 1"));
        QCOMPARE(panel->rowNumber(8)->text(), QStringLiteral(" 9"));
        QCOMPARE(panel->rowNumber(9)->text(), QStringLiteral("10"));
        // The panel's address column and its new-value column have different backgrounds.
        QCOMPARE(panel->cell(0, 0)->palette().color(QPalette::Window), QColor(239, 219, 137));
        QCOMPARE(panel->cell(0, 2)->palette().color(QPalette::Window), QColor(255, 255, 192));
        // While off the grid is only a view.
        click(2, 2);
        QVERIFY(!box()->isVisible());
        QCOMPARE(state.editor.currentRow, 0);
    }

    void toggle() {
        QCOMPARE(page->toggle()->text(), QStringLiteral("ON"));
        QCOMPARE(page->led()->color(), QColor(0, 255, 0));
        QVERIFY(state.editor.editorEnabled);
        QCOMPARE(state.shell.layout, Layout::Big);
        // Turning on gives the grid the focus, so keys reach it at once.
        QVERIFY(grid()->hasFocus());
        click(3, 3);
        QTest::keyClicks(box(), QStringLiteral("9"));
        // Toggling off with "9" typed into cell (3, 3) drops the edit: the cell keeps 50 (address
        // 50) and the grid is not marked changed.
        QTest::mouseClick(page->toggle(), Qt::LeftButton);
        QCOMPARE(page->toggle()->text(), QStringLiteral("OFF"));
        QCOMPARE(page->led()->color(), QColor(255, 0, 0));
        QCOMPARE(state.shell.layout, Layout::Small);
        QVERIFY(!box()->isVisible());
        QCOMPARE(state.editor.cell(3, 3), QStringLiteral("50")); // the edit was dropped
        QVERIFY(!state.editor.gridChangedFlag);
    }

    // However the switch is worked, it turns the editor on and off, each time once.
    void toggleEveryWay_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("mouse") << "mouse";
        QTest::newRow("Space") << "keys";
        QTest::newRow("accessibility toggle") << "accessibility";
    }
    void toggleEveryWay() {
        QFETCH(QString, way);
        ready(QStringLiteral("Decimal"), false);
        QAbstractButton* toggle = page->toggle();
        const auto work = [&] {
            if (way == QLatin1String("mouse")) {
                QTest::mouseClick(toggle, Qt::LeftButton);
            } else if (way == QLatin1String("keys")) {
                // A Space press reaches the button only while it has the focus.
                toggle->setFocus();
                QTest::keyClick(toggle, Qt::Key_Space);
            } else {
                // The accessibility path triggers the button's toggle action, as an assistive tool
                // would, without any key or mouse event.
                QAccessibleInterface* a = QAccessible::queryAccessibleInterface(toggle);
                QVERIFY(a && a->actionInterface());
                const QString action = QAccessibleActionInterface::toggleAction();
                QVERIFY(a->actionInterface()->actionNames().contains(action));
                a->actionInterface()->doAction(action);
            }
        };
        for (const bool on : {true, false}) {
            // The menu refresh count must rise by exactly one per flip, showing that the toggle's
            // handler ran once whichever way the switch was worked.
            const int runs = host->refreshCount(View::Menus);
            work();
            QCOMPARE(state.editor.editorEnabled, on);
            QCOMPARE(toggle->isChecked(), on);
            QCOMPARE(toggle->text(), on ? QStringLiteral("ON") : QStringLiteral("OFF"));
            QCOMPARE(page->led()->color(), on ? QColor(0, 255, 0) : QColor(255, 0, 0));
            QCOMPARE(state.shell.layout, on ? Layout::Big : Layout::Small);
            QCOMPARE(host->refreshCount(View::Menus), runs + 1); // the handler ran once
        }
    }

    void hiddenPageTakesNoFocus() {
        auto* other = new QLineEdit(window.get());
        other->show();
        page->hide(); // as when another tab is shown
        other->setFocus();
        // The handler, run while the page is hidden, must not take the focus from the other
        // widget.
        ApplyEditorToggle(state, *host); // the grid-changes discard re-runs the toggle
        QVERIFY(other->hasFocus());
    }

    void keyTable_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mods");
        QTest::addColumn<int>("endRow");
        QTest::addColumn<int>("endCol");
        QTest::addColumn<bool>("commits");
        // The modifiers are stored as int in the data table and converted back when the key is
        // sent.
        const int none = Qt::NoModifier;
        const int shift = Qt::ShiftModifier;
        // Tab steps right and wraps to column 1 of the next row; from the last cell, (511, 16), it
        // wraps to (0, 1). Right wraps the same way at a row's end.
        QTest::newRow("Tab") << 5 << 4 << int(Qt::Key_Tab) << none << 5 << 5 << true;
        QTest::newRow("Tab wraps row") << 5 << 16 << int(Qt::Key_Tab) << none << 6 << 1 << true;
        QTest::newRow("Tab wraps to 0") << 511 << 16 << int(Qt::Key_Tab) << none << 0 << 1 << true;
        QTest::newRow("Right wraps row") << 0 << 16 << int(Qt::Key_Right) << none << 1 << 1 << true;
        // Shift+Tab arrives as Key_Backtab with Shift. It steps left and wraps to column 16 of the
        // previous row, and from (0, 1) it goes to (511, 16).
        QTest::newRow("Shift+Tab") << 5 << 4 << int(Qt::Key_Backtab) << shift << 5 << 3 << true;
        QTest::newRow("Shift+Tab wraps row")
            << 5 << 1 << int(Qt::Key_Backtab) << shift << 4 << 16 << true;
        QTest::newRow("Shift+Tab wraps to 511")
            << 0 << 1 << int(Qt::Key_Backtab) << shift << 511 << 16 << true;
        // Enter and Down step down but stay on row 511, Left stops at column 1, the first data
        // column, and Up stops at row 0. Even a key that cannot move still commits.
        QTest::newRow("Enter") << 7 << 2 << int(Qt::Key_Return) << none << 8 << 2 << true;
        QTest::newRow("Enter stays on 511")
            << 511 << 2 << int(Qt::Key_Return) << none << 511 << 2 << true;
        QTest::newRow("Down") << 20 << 9 << int(Qt::Key_Down) << none << 21 << 9 << true;
        QTest::newRow("Down stays on 511")
            << 511 << 9 << int(Qt::Key_Down) << none << 511 << 9 << true;
        QTest::newRow("Left") << 4 << 5 << int(Qt::Key_Left) << none << 4 << 4 << true;
        QTest::newRow("Left stays on 1") << 4 << 1 << int(Qt::Key_Left) << none << 4 << 1 << true;
        QTest::newRow("Up to address 0") << 1 << 1 << int(Qt::Key_Up) << none << 0 << 1 << true;
        QTest::newRow("Up stays on 0") << 0 << 7 << int(Qt::Key_Up) << none << 0 << 7 << true;
        // Arrow keys with Ctrl or Alt neither move nor commit, so the typed 7 stays uncommitted in
        // the open box.
        QTest::newRow("Ctrl+Right does nothing")
            << 4 << 5 << int(Qt::Key_Right) << int(Qt::ControlModifier) << 4 << 5 << false;
        QTest::newRow("Alt+Down does nothing")
            << 4 << 5 << int(Qt::Key_Down) << int(Qt::AltModifier) << 4 << 5 << false;
    }
    void keyTable() {
        QFETCH(int, row);
        QFETCH(int, col);
        QFETCH(int, key);
        QFETCH(int, mods);
        QFETCH(int, endRow);
        QFETCH(int, endCol);
        QFETCH(bool, commits);
        // The routine opens the start cell directly, without a mouse click.
        GridClicked(state, *host, row, col);
        verifyOpenAt(row, col);
        // The opened cell's text is replaced by this "7", as the committed cases show.
        QTest::keyClicks(box(), QStringLiteral("7"));
        QTest::keyClick(box(), Qt::Key(key), Qt::KeyboardModifiers(mods));
        verifyOpenAt(endRow, endCol);
        // Only a committing key carries the 7 into the cell and adds one pending row.
        QCOMPARE(state.editor.cell(row, col) == QStringLiteral("7"), commits);
        QCOMPARE(state.editor.pendingCount, commits ? 1 : 0);
        // After a move, the box holds the new cell's text rather than the typed 7.
        if (endRow != row || endCol != col)
            QCOMPARE(box()->text(), state.editor.cell(endRow, endCol));
    }

    void escapeGivesTheGridFocus() {
        click(2, 2);
        QTest::keyClicks(box(), QStringLiteral("5"));
        // Escape with Shift still cancels: the box hides, the grid takes the focus and the box's
        // text returns to the cell's 33 (address 33).
        QTest::keyClick(box(), Qt::Key_Escape, Qt::ShiftModifier);
        QVERIFY(!box()->isVisible());
        QVERIFY(grid()->hasFocus());
        QCOMPARE(state.editor.cell(2, 2), QStringLiteral("33"));
        QCOMPARE(box()->text(), QStringLiteral("33"));
        // A character typed on the grid starts the edit with it.
        QTest::keyClick(grid(), Qt::Key_Delete); // types nothing
        QVERIFY(!box()->isVisible());
        // A digit typed on the grid opens the current cell with that digit as its whole text.
        QTest::keyClick(grid(), Qt::Key_9, Qt::NoModifier);
        verifyOpenAt(2, 2);
        QCOMPARE(box()->text(), QStringLiteral("9"));
        // The caret stands after it, so the next digit adds to it: "92", not "2".
        QVERIFY(!box()->hasSelectedText());
        // The edit box holds the focus here, so the keystroke goes where a real one would.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2"));
        QCOMPARE(box()->text(), QStringLiteral("92"));
        // Arrow keys on the grid move the current cell and open it.
        QTest::keyClick(box(), Qt::Key_Escape);
        // Down on the grid moves to (3, 2) and opens it; the Escape before it committed nothing,
        // so the queue stays empty.
        QTest::keyClick(grid(), Qt::Key_Down);
        verifyOpenAt(3, 2);
        QCOMPARE(state.editor.pendingCount, 0);
    }

    void typing_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // Decimal keeps only digits. Hex keeps 0 to 9 and A to F, turns small letters into
        // capitals and drops everything else.
        QTest::newRow("Decimal 1 then 2") << "Decimal"
                                          << "12"
                                          << "12";
        QTest::newRow("Decimal letters swallowed") << "Decimal"
                                                   << "1aF-2 "
                                                   << "12";
        QTest::newRow("Hex small a") << "Hex"
                                     << "a"
                                     << "A";
        QTest::newRow("Hex small g swallowed") << "Hex"
                                               << "1g"
                                               << "1";
        QTest::newRow("Hex mixed") << "Hex"
                                   << "fE"
                                   << "FE";
    }
    void typing() {
        QFETCH(QString, mode);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        ready(mode);
        click(4, 4);
        QVERIFY(box()->hasSelectedText()); // the first character replaces the cell's text
        QTest::keyClicks(box(), typed);
        QCOMPARE(box()->text(), shown);
        // The state's editText follows the box after every keystroke.
        QCOMPARE(state.editor.editText, shown);
    }

    // However a character arrives, only what the number mode allows reaches a cell or the
    // pending list.
    void charactersOnlyAsTheModeAllows_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("way"); // altKeys, gridKeys, boxIme, gridIme
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("cell"); // empty: the cell keeps its text
        // Alt+letters go through the box's filter like plain keys: refused letters leave the cell
        // as it was, and accepted hex letters become capitals.
        QTest::newRow("Alt+letters in the box") << "Decimal"
                                                << "altKeys"
                                                << "gk"
                                                << "";
        QTest::newRow("Alt+small hex letter in the box") << "Hex"
                                                         << "altKeys"
                                                         << "b"
                                                         << "B";
        QTest::newRow("letter typed on the grid") << "Decimal"
                                                  << "gridKeys"
                                                  << "q"
                                                  << "";
        QTest::newRow("hex letter beyond F on the grid") << "Hex"
                                                         << "gridKeys"
                                                         << "g"
                                                         << "";
        QTest::newRow("small hex letter on the grid") << "Hex"
                                                      << "gridKeys"
                                                      << "c"
                                                      << "C";
        // An input method's committed string is filtered character by character, so "q7" becomes
        // "7" in the box and "x4q2" on the grid becomes "42".
        QTest::newRow("input method into the box") << "Decimal"
                                                   << "boxIme"
                                                   << "q7"
                                                   << "7";
        QTest::newRow("input method digits into the box") << "Decimal"
                                                          << "boxIme"
                                                          << "42"
                                                          << "42";
        // The full-width digit is dropped when it comes from an input method, just as when it is
        // typed.
        QTest::newRow("full-width digit by input method")
            << "Decimal"
            << "boxIme" << QString(QChar(0xFF17)) << "";
        QTest::newRow("input method on the grid") << "Decimal"
                                                  << "gridIme"
                                                  << "x"
                                                  << "";
        QTest::newRow("input method digits on the grid") << "Decimal"
                                                         << "gridIme"
                                                         << "42"
                                                         << "42";
        QTest::newRow("input method on the grid, filtered") << "Decimal"
                                                            << "gridIme"
                                                            << "x4q2"
                                                            << "42";
        QTest::newRow("input method hex on the grid") << "Hex"
                                                      << "gridIme"
                                                      << "a1g"
                                                      << "A1";
    }
    void charactersOnlyAsTheModeAllows() {
        QFETCH(QString, mode);
        QFETCH(QString, way);
        QFETCH(QString, input);
        QFETCH(QString, cell);
        ready(mode);
        // Cell (4, 4) is address 67, which holds 67.
        click(4, 4);
        const QString old = state.editor.cell(4, 4);
        // For the grid ways the box is closed first, so the input reaches the grid, which decides
        // whether to open the cell.
        if (way.startsWith(QLatin1String("grid")))
            QTest::keyClick(box(), Qt::Key_Escape);
        if (way == QLatin1String("altKeys")) {
            for (const QChar c : input)
                QTest::keyClick(box(), c.toLatin1(), Qt::AltModifier);
        } else if (way == QLatin1String("gridKeys")) {
            QVERIFY(grid()->hasFocus());
            QTest::keyClicks(grid(), input);
        } else {
            // An input-method event carrying only a commit string inserts text as an input method
            // would, with no key events.
            QInputMethodEvent ime;
            ime.setCommitString(input);
            QApplication::sendEvent(
                way == QLatin1String("boxIme") ? static_cast<QWidget*>(box()) : grid(), &ime);
        }
        // Return goes to whichever widget holds the edit: the box if it opened, otherwise the
        // grid.
        if (box()->isVisible())
            QTest::keyClick(box(), Qt::Key_Return);
        else
            QTest::keyClick(grid(), Qt::Key_Return);
        const bool changed = !cell.isEmpty();
        QCOMPARE(state.editor.cell(4, 4), changed ? cell : old);
        QCOMPARE(state.editor.pendingCount, changed ? 1 : 0);
        // Panel cell (0, 2) is the first pending row's new value, which stays empty while nothing
        // is queued.
        QCOMPARE(panel->cell(0, 2)->text(), changed ? cell : QString());
        // No prompt appears at all, because refused characters never reach the commit's checks.
        QVERIFY(host->fake.prompts.empty());
    }

    void pastingBypassesNoFilter() {
        click(4, 4);
        QGuiApplication::clipboard()->setText(QStringLiteral("x999"));
        // Both paste shortcuts are tried. Neither inserts anything, not even the digits of "x999",
        // so the box and editText keep the cell's text.
        QTest::keyClick(box(), Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(box(), Qt::Key_Insert, Qt::ShiftModifier);
        QCOMPARE(box()->text(), state.editor.cell(4, 4));
        QCOMPARE(state.editor.editText, state.editor.cell(4, 4));
    }

    void outOfRangeThroughTheKeys_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("256") << "Decimal"
                             << "256" << false;
        QTest::newRow("255") << "Decimal"
                             << "255" << true;
        QTest::newRow("100 Hex") << "Hex"
                                 << "100" << false;
        QTest::newRow("FF") << "Hex"
                            << "ff" << true;
    }
    void outOfRangeThroughTheKeys() {
        QFETCH(QString, mode);
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        ready(mode);
        click(6, 6);
        const QString old = state.editor.cell(6, 6);
        // The typed keys pass the filter, so "ff" shows as "FF", which is why the expected text is
        // upper-cased.
        QTest::keyClicks(box(), typed);
        QTest::keyClick(box(), Qt::Key_Return);
        // A refused value gives one warning; an accepted one gives none.
        QCOMPARE(host->fake.prompts.size(), size_t(accepted ? 0 : 1));
        QCOMPARE(state.editor.cell(6, 6), accepted ? typed.toUpper() : old);
        // The grid's model reads its text from the state, so after the commit the view and the
        // state agree.
        QCOMPARE(grid()->model()->index(6, 6).data().toString(), state.editor.cell(6, 6));
        QCOMPARE(panel->cell(0, 2)->text(), accepted ? typed.toUpper() : QString());
        // A refused value sets the flag too, as it does in rangeCheck.
        QVERIFY(state.editor.gridChangedFlag);
        // Accepted or refused, Enter moves down and opens (7, 6).
        verifyOpenAt(7, 6);
    }

    void backspace() {
        click(1, 1); // "16"
        // The caret is put at the start, yet Backspace turns "16" into "1" with the caret at 1.
        // Backspace therefore removes the last character wherever the caret stands.
        box()->setCursorPosition(0);
        QTest::keyClick(box(), Qt::Key_Backspace);
        QCOMPARE(box()->text(), QStringLiteral("1"));
        QCOMPARE(box()->cursorPosition(), 1);
        QTest::keyClick(box(), Qt::Key_Backspace);
        QTest::keyClick(box(), Qt::Key_Backspace);
        QVERIFY(box()->text().isEmpty());
        // Cleared, then a click on another cell: nothing is committed.
        click(2, 1);
        QCOMPARE(state.editor.cell(1, 1), QStringLiteral("16"));
        QCOMPARE(state.editor.pendingCount, 0);
        verifyOpenAt(2, 1);
        // Cleared, then Enter: the empty text is committed.
        QTest::keyClick(box(), Qt::Key_Backspace);
        QTest::keyClick(box(), Qt::Key_Backspace);
        // Enter commits the empty text, so the panel's first row shows address 32, old value 32
        // and an empty new value.
        QTest::keyClick(box(), Qt::Key_Return);
        QVERIFY(state.editor.cell(2, 1).isEmpty());
        QCOMPARE(state.editor.pendingCount, 1);
        QCOMPARE(panel->cell(0, 0)->text(), QStringLiteral("32"));
        QCOMPARE(panel->cell(0, 1)->text(), QStringLiteral("32"));
        QVERIFY(panel->cell(0, 2)->text().isEmpty());
    }

    void scrollingDropsTheEdit() {
        click(3, 8);
        QTest::keyClicks(box(), QStringLiteral("4"));
        // Scrolling by a page hides the box and drops the typed 4, so its text returns to the
        // cell's 55 (address 55).
        grid()->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QVERIFY(!box()->isVisible());
        QCOMPARE(box()->text(), QStringLiteral("55"));
        // The later click commits nothing, so cell (3, 8) keeps 55 and the grid stays unchanged.
        click(10, 8);
        QCOMPARE(state.editor.cell(3, 8), QStringLiteral("55"));
        QVERIFY(!state.editor.gridChangedFlag);
        // Keys that carry the edit out of view scroll the grid without dropping it.
        for (int i = 0; i < 20; ++i)
            QTest::keyClick(box(), Qt::Key_Down);
        // Twenty Down keys from row 10 end on row 30 with the box still open over its cell.
        verifyOpenAt(30, 8);
    }

    void tenthChangeAnsweredNoEmptiesThePanel() {
        // One No is queued for the question that the tenth commit raises.
        host->fake.messageAnswers = {MsgAnswer::No};
        click(0, 1);
        for (int i = 0; i < 10; ++i) {
            // Each "99" replaces the opened cell's text, and Tab commits it and moves right along
            // row 0 through columns 1 to 10.
            QTest::keyClicks(box(), QStringLiteral("99"));
            QTest::keyClick(box(), Qt::Key_Tab);
            // After the second commit, the panel's second row shows address 1, which is cell (0,
            // 2).
            if (i == 1)
                QCOMPARE(panel->cell(1, 0)->text(), QStringLiteral("1"));
        }
        QCOMPARE(host->fake.last().title, QStringLiteral("Write Changes?"));
        // Answering No empties every address cell in the panel, while the grid keeps its 99s and
        // stays marked changed.
        for (int r = 0; r < kPendingRows; ++r)
            QVERIFY(panel->cell(r, 0)->text().isEmpty());
        QCOMPARE(grid()->model()->index(0, 10).data().toString(), QStringLiteral("99"));
        QVERIFY(state.editor.gridChangedFlag);
    }

    void numberModeShowsZeroInUnusedRows() {
        click(1, 1);
        // 255 is committed at (1, 1), address 16, and 10 at (1, 2), address 17; the second Tab
        // leaves (1, 3) open.
        QTest::keyClicks(box(), QStringLiteral("255"));
        QTest::keyClick(box(), Qt::Key_Tab);
        QTest::keyClicks(box(), QStringLiteral("10"));
        QTest::keyClick(box(), Qt::Key_Tab);
        QTest::mouseClick(page->toggle(), Qt::LeftButton);
        state.shell.numMode = QStringLiteral("Hex");
        GridNumberModeRedisplay(state, *host);
        // The queued rows are converted: addresses 16 and 17 show as 10 and 11, and their new
        // values as FF and A.
        QCOMPARE(panel->cell(0, 0)->text(), QStringLiteral("10"));
        QCOMPARE(panel->cell(0, 2)->text(), QStringLiteral("FF"));
        QCOMPARE(panel->cell(1, 0)->text(), QStringLiteral("11"));
        QCOMPARE(panel->cell(1, 2)->text(), QStringLiteral("A"));
        // After the redisplay, unused rows show 0 in all three columns, unlike the empty rows of a
        // panel with nothing queued.
        for (int r = 2; r < kPendingRows; ++r)
            for (int c = 0; c < 3; ++c)
                QCOMPARE(panel->cell(r, c)->text(), QStringLiteral("0"));
        QCOMPARE(page->caption(10)->text(), QStringLiteral("A"));
        // Row 1's label, 16, shows as 10.
        QCOMPARE(grid()->model()->index(1, 0).data().toString(), QStringLiteral("10"));
        QCOMPARE(grid()->model()->index(1, 1).data().toString(), QStringLiteral("FF"));
        QCOMPARE(box()->text(), state.editor.cell(1, 3)); // converted with the cells
    }
};

// Unlike the GUI-less form, QTEST_MAIN sets up an application that can show the widgets these
// tests create.
QTEST_MAIN(TestEditorGrid)
#include "tst_editorgrid.moc"
