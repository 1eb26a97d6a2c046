// The Data Editor's routines without widgets: fill, commit and range check, the pending
// queue, the grid-changes check, the transfer and the number-mode conversion.
#include "shell/editorcommands.h"
#include "support/fakehost.h"

#include <QtTest>

namespace {

// The two warnings differ only in the space before the line break. Decimal mode's text ends its
// first line with "and " and a trailing space, Hex mode's with "and" alone, so rangeCheck compares
// against the one that matches the mode.
const QString kWarnDecimal = QStringLiteral("The new value was out of range and \r\n"
                                            "has been discarded. Try again.");
const QString kWarnHex = QStringLiteral("The new value was out of range and\r\n"
                                        "has been discarded. Try again.");

} // namespace

// Drives the editor routines directly on a MainState with a FakeHost that records prompts and
// refreshes. Every check reads the state fields the routines write, and no widget is ever made.
class TestEditor : public QObject {
    Q_OBJECT

    MainState state;
    // Rebuilt by ready() after the state is reset, because the host is built with a pointer to
    // state. Recorded prompts and queued answers therefore never carry from one test into the
    // next.
    std::unique_ptr<FakeHost> host;

    // Editor on, the Editor tab shown, the grid filled from a buffer of address-derived bytes.
    void ready(const QString& mode = QStringLiteral("Decimal")) {
        // The state is reset first and the host made afterwards, so the new host starts with no
        // recorded prompts and points at the fresh state.
        state = MainState{};
        host = std::make_unique<FakeHost>(&state);
        // The mode is set before SetupGrid so the row labels and captions are written in it from
        // the start; for example, row 511's label is "8176" in Decimal and "1FF0" in Hex.
        state.shell.numMode = mode;
        // Set before enabling: gridChangesCheck shows that with another tab current the layout
        // stays Small, and the tests here expect Big once the editor is on.
        state.shell.currentTab = 5;
        // Each byte is its address times 7, truncated to 8 bits, so neighbouring cells differ and
        // large products wrap. Address 1 holds 7, address 16 holds 112, address 52 holds 364 - 256
        // = 108, and address 8191 holds 249.
        for (int a = 0; a < kEepSize; ++a)
            state.buffer.memory[static_cast<size_t>(a)] = static_cast<uint8_t>(a * 7);
        // Setup writes only the row labels and captions; the data cells stay empty until FillGrid
        // copies the buffer in, as setupLeavesCellsEmptyUntilFilled checks.
        SetupGrid(state, *host);
        FillGrid(state, *host);
        // Enabling comes last, so the grid is already filled when the editor turns on, and its
        // timed "Data Editor Enabled" message is the one editAddressInMessagePanel finds still
        // timed.
        SetEditorEnabled(state, *host, true);
    }
    // Open the cell at (row, col), type text into the edit box and press a key.
    void edit(int row, int col, const QString& text, EditKey key = EditKey::Enter) {
        // Once the cell is open, writing editText replaces its text wholesale and bypasses
        // FilterEditChar. This is how commitRefusesWhatIsNotANumber brings text to the commit that
        // no key could produce.
        SelectCell(state, *host, row, col);
        OpenCellEditor(state, *host, 0);
        state.editor.editText = text;
        // The key commits or refuses the text and then moves: Enter goes down one row and Tab goes
        // right. Each later edit() call therefore reselects its own cell whatever the previous
        // move did.
        HandleEditKey(state, *host, key);
    }
    // Counts every prompt raised since the host was made, warnings and questions alike.
    int prompts() const { return static_cast<int>(host->fake.prompts.size()); }

private slots:
    // QtTest calls init before each test function, so every test starts from a fresh Decimal grid
    // with the editor on; tests that need Hex call ready again.
    void init() { ready(); }

    void setupLeavesCellsEmptyUntilFilled() {
        state = MainState{};
        // A local host is used because the test needs the state after SetupGrid alone, without the
        // fill and enable that ready performs.
        FakeHost h(&state);
        SetupGrid(state, h);
        // Column 0 holds the row's first address, row times 16, so row 511 starts at 8176.
        QCOMPARE(state.editor.cell(0, 0), QStringLiteral("0"));
        QCOMPARE(state.editor.cell(511, 0), QStringLiteral("8176"));
        QCOMPARE(state.editor.captions[15], QStringLiteral("15"));
        QVERIFY(state.editor.cell(0, 1).isEmpty());
        QVERIFY(state.editor.cell(511, 16).isEmpty());
        // A number-mode change before any fill writes 0 into every data cell.
        state.shell.numMode = QStringLiteral("Hex");
        // The redisplay rereads every cell's text and writes it in the new mode, and an empty text
        // reads as 0. The never-filled data cells therefore become "0" while the labels and
        // captions turn hex.
        GridNumberModeRedisplay(state, h);
        QCOMPARE(state.editor.cell(511, 0), QStringLiteral("1FF0"));
        QCOMPARE(state.editor.captions[15], QStringLiteral("F"));
        QCOMPARE(state.editor.cell(0, 1), QStringLiteral("0"));
        QCOMPARE(state.editor.cell(511, 16), QStringLiteral("0"));
    }

    void fillWritesEveryByte_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("lastAddr");
        QTest::addColumn<QString>("byte1");
        QTest::addColumn<QString>("lastByte");
        // byte at 1: 7; byte at 8191: 8191*7 mod 256 = 249
        QTest::newRow("Decimal") << "Decimal"
                                 << "8176"
                                 << "7"
                                 << "249";
        QTest::newRow("Hex") << "Hex"
                             << "1FF0"
                             << "7"
                             << "F9";
    }
    void fillWritesEveryByte() {
        QFETCH(QString, mode);
        QFETCH(QString, lastAddr);
        QFETCH(QString, byte1);
        QFETCH(QString, lastByte);
        ready(mode);
        QCOMPARE(state.editor.cell(511, 0), lastAddr);
        // A data cell at (row, col) holds address row * 16 + col - 1, so cell (0, 2) is address 1,
        // and its 7 reads the same in both modes.
        QCOMPARE(state.editor.cell(0, 2), byte1);
        // Cell (511, 16) is address 511 * 16 + 15 = 8191, the last byte.
        QCOMPARE(state.editor.cell(511, 16), lastByte);
        QCOMPARE(state.editor.cell(0, 1), QStringLiteral("0"));
        // Fill keeps the flag and the queue.
        edit(0, 1, QStringLiteral("1"));
        // The fill rewrites cell (0, 1) from the buffer, hiding the committed "1". The pending row
        // and the changed flag survive it, so a fill alone never loses a queued write.
        FillGrid(state, *host);
        QVERIFY(state.editor.gridChangedFlag);
        QCOMPARE(state.editor.pendingCount, 1);
        QCOMPARE(state.editor.cell(0, 1), QStringLiteral("0"));
    }

    // Each mode's largest byte is accepted and the next value refused. 99999999999, beyond a
    // 32-bit integer, still gets the range warning rather than any other failure.
    void rangeCheck_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("warning");
        QTest::newRow("255 Decimal") << "Decimal"
                                     << "255" << true << "";
        QTest::newRow("256 Decimal") << "Decimal"
                                     << "256" << false << kWarnDecimal;
        QTest::newRow("99999999999 Decimal") << "Decimal"
                                             << "99999999999" << false << kWarnDecimal;
        QTest::newRow("FF Hex") << "Hex"
                                << "FF" << true << "";
        QTest::newRow("100 Hex") << "Hex"
                                 << "100" << false << kWarnHex;
        // Nine hex digits cannot be read: refused rather than taken as 0.
        QTest::newRow("nine digits Hex") << "Hex"
                                         << "000000001" << false << kWarnHex;
        // An empty text passes the range check; transferGridToBuffer shows that it is later
        // written to the buffer as 0.
        QTest::newRow("empty Decimal") << "Decimal"
                                       << "" << true << "";
        QTest::newRow("empty Hex") << "Hex"
                                   << "" << true << "";
    }
    void rangeCheck() {
        QFETCH(QString, mode);
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(QString, warning);
        ready(mode);
        // Cell (3, 5) is address 3 * 16 + 5 - 1 = 52, which is 34 in hex; that is the address the
        // pending row must show in each mode.
        const QString old = state.editor.cell(3, 5); // address 52
        edit(3, 5, text);
        QVERIFY(state.editor.gridChangedFlag); // set also by a refused value
        if (accepted) {
            QCOMPARE(prompts(), 0);
            // An accepted text is stored exactly as typed and queued once, with the cell's former
            // text as the old value.
            QCOMPARE(state.editor.cell(3, 5), text);
            QCOMPARE(state.editor.pendingCount, 1);
            const PendingRow& row = state.editor.pending[0];
            QCOMPARE(row.addr, mode == "Hex" ? QStringLiteral("34") : QStringLiteral("52"));
            QCOMPARE(row.oldValue, old);
            QCOMPARE(row.newValue, text);
        } else {
            // A refused value raises exactly one OK-only warning and leaves both the cell and the
            // queue as they were.
            QCOMPARE(prompts(), 1);
            const RecordedPrompt& p = host->fake.last();
            QCOMPARE(p.title, QStringLiteral("W A R N I N G"));
            QCOMPARE(p.text, warning);
            QCOMPARE(p.buttons, MsgButtons::Ok);
            QCOMPARE(p.icon, MsgIcon::Exclamation);
            QCOMPARE(state.editor.cell(3, 5), old);
            QCOMPARE(state.editor.pendingCount, 0);
        }
        // The move after the commit opened the next row's cell.
        QCOMPARE(state.editor.currentRow, 4);
        // The new edit starts from the next cell's own text, so nothing of the committed or
        // refused text carries into it.
        QCOMPARE(state.editor.editText, state.editor.cell(4, 5));
    }

    void sameTextTwiceAddsNothing() {
        edit(2, 2, QStringLiteral("9"));
        QCOMPARE(state.editor.pendingCount, 1);
        // The flag is cleared by hand so the second commit can show whether it sets the flag
        // again. An unchanged text must neither queue a row nor mark the grid changed.
        state.editor.gridChangedFlag = false;
        edit(2, 2, QStringLiteral("9"));
        QCOMPARE(state.editor.pendingCount, 1);
        QVERIFY(!state.editor.gridChangedFlag);
        // Opening and leaving a cell unchanged commits nothing either.
        edit(5, 5, state.editor.cell(5, 5), EditKey::Tab);
        QCOMPARE(state.editor.pendingCount, 1);
    }

    void emptyTextCommitsOnlyThroughTheKeys() {
        // Backspace to empty, then Enter: an empty cell text is committed.
        SelectCell(state, *host, 1, 1);
        // Cell (1, 1) is address 16, whose byte is 16 * 7 = 112; it has three characters, hence
        // three Backspaces.
        const QString old = state.editor.cell(1, 1); // "112"
        for (int i = 0; i < 3; ++i)
            HandleEditKey(state, *host, EditKey::Backspace);
        QVERIFY(state.editor.editText.isEmpty());
        // Enter commits even an empty text; the queued row keeps the old "112" with an empty new
        // value.
        HandleEditKey(state, *host, EditKey::Enter);
        QVERIFY(state.editor.cell(1, 1).isEmpty());
        QCOMPARE(state.editor.pendingCount, 1);
        QCOMPARE(state.editor.pending[0].oldValue, old);
        QVERIFY(state.editor.pending[0].newValue.isEmpty());
        // Backspace to empty, then another cell made current (a click): nothing committed.
        SelectCell(state, *host, 7, 7);
        const QString kept = state.editor.cell(7, 7);
        while (!state.editor.editText.isEmpty())
            HandleEditKey(state, *host, EditKey::Backspace);
        // A click moves the current cell but does not commit an emptied box, so cell (7, 7) keeps
        // its text and the queue stays at one.
        GridClicked(state, *host, 9, 9);
        QCOMPARE(state.editor.cell(7, 7), kept);
        QCOMPARE(state.editor.pendingCount, 1);
        QCOMPARE(state.editor.currentRow, 9);
    }

    void editAddressInMessagePanel_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("address");
        QTest::newRow("Hex") << "Hex"
                             << "1FF";
        QTest::newRow("Decimal") << "Decimal"
                                 << "511";
    }
    void editAddressInMessagePanel() {
        QFETCH(QString, mode);
        QFETCH(QString, address);
        ready(mode);
        QVERIFY(state.status.msgTimerEnabled); // "Data Editor Enabled" is timed
        // Cell (31, 16) is address 31 * 16 + 15 = 511, shown as 1FF in Hex and 511 in Decimal.
        SelectCell(state, *host, 31, 16);
        QCOMPARE(state.editor.editAddress, address);
        QCOMPARE(state.status.messagePanel, QStringLiteral("Editing EEPROM Address: ") + address);
        QVERIFY(!state.status.msgTimerEnabled); // stays until the next status message
    }

    void staleEditBoxIsNeverCommitted() {
        // Esc drops the edit; a fill then changes the cell under the hidden box. Moving on
        // must not write the former value back.
        SelectCell(state, *host, 0, 3);
        // Escape hides the box without committing. Cell (0, 3) is address 2, which held 14 before
        // the buffer is changed below.
        HandleEditKey(state, *host, EditKey::Escape);
        QVERIFY(!state.editor.editVisible);
        state.buffer.memory[2] = 200;
        FillGrid(state, *host);
        // Moving away must not commit anything: the cell shows the buffer's new 200, and the grid
        // is still not marked changed.
        GridClicked(state, *host, 4, 4);
        QCOMPARE(state.editor.cell(0, 3), QStringLiteral("200"));
        QVERIFY(!state.editor.gridChangedFlag);
        // An open, untouched box follows its cell through a fill.
        state.buffer.memory[4 * 16 + 3] = 201;
        FillGrid(state, *host);
        QCOMPARE(state.editor.editText, QStringLiteral("201"));
        // The box now equals its cell, so Enter commits nothing and leaves the flag clear.
        HandleEditKey(state, *host, EditKey::Enter);
        QVERIFY(!state.editor.gridChangedFlag);
        QCOMPARE(state.editor.pendingCount, 0);
    }

    void toggleAppliesLayoutStatusAndKeepsEdits() {
        // One committed change at (0, 1) and an uncommitted "77" at (2, 2) let the toggle's effect
        // on queued work be told apart from its effect on an edit in progress.
        edit(0, 1, QStringLiteral("5"));
        SelectCell(state, *host, 2, 2);
        state.editor.editText = QStringLiteral("77"); // an edit in progress
        QCOMPARE(state.shell.layout, Layout::Big);
        // Turning off drops the open edit: the box is hidden and its text reset to the cell's.
        // Committed cells, the queue and the changed flag are all kept.
        SetEditorEnabled(state, *host, false);
        QCOMPARE(state.shell.layout, Layout::Small);
        QCOMPARE(state.status.messagePanel, QStringLiteral("Data Editor Disabled"));
        QVERIFY(!state.editor.editVisible);
        QCOMPARE(state.editor.editText, state.editor.cell(2, 2)); // dropped, not committed
        QCOMPARE(state.editor.pendingCount, 1);
        QVERIFY(state.editor.gridChangedFlag);
        QCOMPARE(state.editor.cell(0, 1), QStringLiteral("5"));
        // There are at least two menu refreshes, one from enabling in ready and one from this
        // disable.
        QVERIFY(host->refreshCount(View::Menus) >= 2);
        // Grid events are ignored while off.
        GridClicked(state, *host, 8, 8);
        GridCharTyped(state, *host, QLatin1Char('4'));
        // The click is ignored, so the current row is still the 2 selected before the toggle.
        QCOMPARE(state.editor.currentRow, 2);
        QVERIFY(!state.editor.editVisible);
        // Turning back on restores the Big layout and the enabled message.
        SetEditorEnabled(state, *host, true);
        QCOMPARE(state.shell.layout, Layout::Big);
        QCOMPARE(state.status.messagePanel, QStringLiteral("Data Editor Enabled"));
    }

    // A character typed on the grid goes through the edit box's filter: what the number mode
    // does not allow opens no edit at all.
    void charTypedOnGridIsFiltered_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QChar>("typed");
        QTest::addColumn<QString>("opened"); // empty: no edit
        QTest::newRow("Decimal letter") << "Decimal" << QChar(u'z') << "";
        QTest::newRow("Decimal digit") << "Decimal" << QChar(u'9') << "9";
        // The full-width digit counts as a digit in Unicode, yet the filter refuses it, so Decimal
        // accepts only the plain digits 0 to 9.
        QTest::newRow("Decimal full-width digit") << "Decimal" << QChar(0xFF17) << "";
        QTest::newRow("Hex small letter") << "Hex" << QChar(u'e') << "E";
        QTest::newRow("Hex beyond F") << "Hex" << QChar(u'q') << "";
    }
    void charTypedOnGridIsFiltered() {
        QFETCH(QString, mode);
        QFETCH(QChar, typed);
        QFETCH(QString, opened);
        ready(mode);
        SelectCell(state, *host, 0, 2);
        // Escape closes the box that SelectCell opened, so the typed character alone decides
        // whether an edit opens.
        HandleEditKey(state, *host, EditKey::Escape);
        const QString old = state.editor.cell(0, 2);
        GridCharTyped(state, *host, typed);
        QCOMPARE(state.editor.editVisible, !opened.isEmpty());
        if (opened.isEmpty()) {
            // A refused character leaves the box closed, with its text still the cell's.
            QCOMPARE(state.editor.editText, old);
            return;
        }
        QCOMPARE(state.editor.editText, opened);
        // The opened edit holds the filtered character, for example "E" for a typed "e" in Hex,
        // and Enter commits that as the cell text.
        HandleEditKey(state, *host, EditKey::Enter);
        QCOMPARE(state.editor.cell(0, 2), opened);
        QCOMPARE(state.editor.pendingCount, 1);
    }

    void charTypedOnGridControlKeysOpenTheCell() {
        SelectCell(state, *host, 0, 2);
        HandleEditKey(state, *host, EditKey::Escape);
        // Control keys and space open the cell's own text.
        GridCharTyped(state, *host, QLatin1Char(' '));
        QVERIFY(state.editor.editVisible);
        QCOMPARE(state.editor.editText, state.editor.cell(0, 2));
    }

    // The last guard: a text that is not a number in the mode (it can only come from outside
    // the keyboard, e.g. an assistive tool setting the box's text) is refused at the commit.
    void commitRefusesWhatIsNotANumber_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("firstLine");
        // Each mode has its own first line, with a trailing space in Decimal and none in Hex, like
        // the range warnings.
        QTest::newRow("Decimal letters") << "Decimal"
                                         << "gk"
                                         << "The new value was not a number and ";
        // A sign makes the text "not a number" rather than out of range.
        QTest::newRow("Decimal sign") << "Decimal"
                                      << "-5"
                                      << "The new value was not a number and ";
        // Small hex letters are refused at the commit even though the key filter would turn them
        // into capitals, so the commit takes hex letters only as capitals.
        QTest::newRow("Hex small letters") << "Hex"
                                           << "ab"
                                           << "The new value was not a number and";
        QTest::newRow("Hex full-width digit")
            << "Hex" << QString(QChar(0xFF11)) << "The new value was not a number and";
    }
    void commitRefusesWhatIsNotANumber() {
        QFETCH(QString, mode);
        QFETCH(QString, text);
        QFETCH(QString, firstLine);
        ready(mode);
        const QString old = state.editor.cell(2, 3);
        // edit() writes the text straight into editText and skips the filter, which is the only
        // way such text reaches the commit here.
        edit(2, 3, text);
        QCOMPARE(state.editor.cell(2, 3), old);
        QCOMPARE(state.editor.pendingCount, 0);
        // There is a single warning and no second prompt, and the cell and queue stay untouched.
        QCOMPARE(host->fake.prompts.size(), size_t(1));
        QCOMPARE(host->fake.last().title, QStringLiteral("W A R N I N G"));
        QCOMPARE(host->fake.last().text,
                 firstLine + QStringLiteral("\r\nhas been discarded. Try again."));
        QCOMPARE(host->fake.last().icon, MsgIcon::Exclamation);
    }

    void filter_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("passed");
        QTest::newRow("Decimal digits") << "Decimal"
                                        << "0123456789"
                                        << "0123456789";
        QTest::newRow("Decimal letters") << "Decimal"
                                         << "aAfFgz"
                                         << "";
        QTest::newRow("Decimal controls") << "Decimal"
                                          << "\b\r\x1b -+."
                                          << "";
        QTest::newRow("Hex digits and capitals") << "Hex"
                                                 << "09AF"
                                                 << "09AF";
        QTest::newRow("Hex small letters") << "Hex"
                                           << "abcdef"
                                           << "ABCDEF";
        QTest::newRow("Hex beyond F") << "Hex"
                                      << "gGzZ \b"
                                      << "";
    }
    void filter() {
        QFETCH(QString, mode);
        QFETCH(QString, typed);
        QFETCH(QString, passed);
        QString out;
        // FilterEditChar returns an empty result for a refused character, and otherwise the
        // character to insert. That may differ from the one typed: small hex letters come back as
        // capitals.
        for (const QChar c : typed)
            if (const auto p = FilterEditChar(mode, c))
                out += *p;
        QCOMPARE(out, passed);
    }

    void tenWritesQuestionAnsweredNo() {
        // The single queued No answers the question that the tenth commit raises.
        host->fake.messageAnswers = {MsgAnswer::No};
        for (int i = 0; i < 10; ++i)
            edit(0, i + 1, QStringLiteral("%1").arg(100 + i), EditKey::Tab);
        // Only the tenth commit asks; the first nine queue without a prompt.
        QCOMPARE(prompts(), 1);
        const RecordedPrompt& p = host->fake.last();
        QCOMPARE(p.title, QStringLiteral("Write Changes?"));
        QCOMPARE(p.text,
                 QStringLiteral(
                     "There are now ten pending EEP changes. Click <Yes> to write the EEP changes "
                     "now\r\nor click <No> to postpone the pending EEP write until later.\r\n\r\n"
                     "If <No> is clicked, the entire EEP must be written later to save these "
                     "changes.\r\n\r\nDo you want to write the EEP changes now?"));
        QCOMPARE(p.buttons, MsgButtons::YesNo);
        QCOMPARE(p.icon, MsgIcon::Question);
        // Answering No empties the queue: the count returns to 0 and every row's address and new
        // value are cleared. The grid keeps its ten values and stays marked changed.
        QCOMPARE(state.editor.pendingCount, 0);
        for (const PendingRow& row : state.editor.pending)
            QVERIFY(row.addr.isEmpty() && row.newValue.isEmpty());
        for (int i = 0; i < 10; ++i)
            QCOMPARE(state.editor.cell(0, i + 1), QStringLiteral("%1").arg(100 + i));
        QVERIFY(state.editor.gridChangedFlag);
    }

    void noPendingWrites() {
        // A fresh state has an empty queue, so the routine only posts a status message on a
        // five-second timer and asks nothing.
        WritePendingToEep(state, *host);
        QCOMPARE(prompts(), 0);
        QCOMPARE(state.status.messagePanel, QStringLiteral("There Are No Pending EEP Writes"));
        QCOMPARE(state.status.msgTimerPeriodMs, 5000);
    }

    void transferGridToBuffer() {
        // Cleared first, so the assertion below proves that the transfer itself sets it.
        state.buffer.bufferChangedFlag = false;
        edit(0, 1, QStringLiteral("255"));
        // Cell (511, 16) is address 8191; its empty text is written to the buffer as 0.
        edit(511, 16, QStringLiteral(""), EditKey::Tab); // empty reads as 0
        TransferGridToBuffer(state, *host);
        QCOMPARE(state.buffer.memory[0], uint8_t{255});
        QCOMPARE(state.buffer.memory[8191], uint8_t{0});
        QCOMPARE(state.buffer.memory[1], uint8_t{7}); // untouched cells keep their bytes
        // The transfer clears the grid-changed flag, marks the buffer changed and recomputes the
        // CRC panel from the new bytes, while the pending queue stays as it was.
        QVERIFY(!state.editor.gridChangedFlag);
        QVERIFY(state.buffer.bufferChangedFlag);
        QCOMPARE(state.status.crcPanel, BufferCrcText(state.buffer.memory));
        QCOMPARE(state.status.messagePanel,
                 QStringLiteral("Data Grid Values Transfered to Memory Buffer"));
        QCOMPARE(state.editor.pendingCount, 2); // the queue is not touched
    }

    void gridChangesCheck_data() {
        QTest::addColumn<bool>("menu");
        QTest::addColumn<QList<int>>("answers"); // MsgAnswer values
        QTest::addColumn<QString>("outcome");    // "merged", "discarded", "kept"
        const QList<int> yes{int(MsgAnswer::Yes)};
        const QList<int> noYes{int(MsgAnswer::No), int(MsgAnswer::Yes)};
        const QList<int> noNo{int(MsgAnswer::No), int(MsgAnswer::No)};
        QTest::newRow("menu Yes") << true << yes << "merged";
        QTest::newRow("menu No Yes") << true << noYes << "discarded";
        QTest::newRow("menu No No") << true << noNo << "kept";
        QTest::newRow("tab Yes") << false << yes << "merged";
        QTest::newRow("tab No Yes") << false << noYes << "discarded";
        QTest::newRow("tab No No") << false << noNo << "kept";
    }
    void gridChangesCheck() {
        QFETCH(bool, menu);
        QFETCH(QList<int>, answers);
        QFETCH(QString, outcome);
        // Nothing is asked while the grid matches the buffer.
        menu ? ConfirmGridChangesMenu(state, *host) : ConfirmGridChangesTab(state, *host);
        QCOMPARE(prompts(), 0);

        // These are addresses 0 and 1, whose buffer bytes are 0 and 7.
        edit(0, 1, QStringLiteral("42"));
        edit(0, 2, QStringLiteral("43"));
        // The snapshot is taken after the edits, which touched only the grid, so the unmerged
        // outcomes can prove the buffer did not change.
        const EepImage before = state.buffer.memory;
        // The answers are used in order, one per prompt. A Yes ends after the first question and a
        // No leads to the caution question, so the prompt count equals the number of answers.
        for (int a : answers)
            host->fake.messageAnswers.push_back(MsgAnswer(a));
        // Another tab is shown: the menu was opened there, or the tab form runs after the
        // new tab is shown.
        state.shell.currentTab = 0;
        state.shell.layout = Layout::Small;
        menu ? ConfirmGridChangesMenu(state, *host) : ConfirmGridChangesTab(state, *host);

        QCOMPARE(prompts(), answers.size());
        const RecordedPrompt& first = host->fake.prompts[0];
        // The first question names its form: the menu form asks to merge, the tab form to copy.
        QCOMPARE(first.title,
                 menu ? QStringLiteral("D A T A - Changed") : QStringLiteral("Data Modified"));
        QCOMPARE(first.text,
                 QStringLiteral("Values in the Data Grid have been modified.\r\n\r\n") +
                     (menu ? QStringLiteral("Merge the changes with the Memory Buffer?")
                           : QStringLiteral("Copy changes to the Vexa-Tun Memory Buffer?")));
        QCOMPARE(first.buttons, MsgButtons::YesNo);
        QCOMPARE(first.icon, MsgIcon::Question);
        // A second prompt appears only after a first No.
        if (answers.size() > 1) {
            const RecordedPrompt& second = host->fake.prompts[1];
            QCOMPARE(second.title, QStringLiteral("C A U T I O N"));
            QCOMPARE(second.text, QStringLiteral("Really discard the Data Grid changes?"));
            QCOMPARE(second.icon, MsgIcon::Exclamation);
        }
        if (outcome == "merged") {
            // Yes merges: the grid's texts reach the buffer, the flag clears and the queue is
            // kept.
            QCOMPARE(state.buffer.memory[0], uint8_t{42});
            QCOMPARE(state.buffer.memory[1], uint8_t{43});
            QVERIFY(!state.editor.gridChangedFlag);
            QCOMPARE(state.editor.pendingCount, 2);
        } else if (outcome == "discarded") {
            // No then Yes discards: the grid is refilled from the buffer (0 and 7 return), the
            // flag clears, the queue is emptied, and the edit box is closed and emptied.
            QCOMPARE(state.buffer.memory, before);
            QCOMPARE(state.editor.cell(0, 1), QStringLiteral("0"));
            QCOMPARE(state.editor.cell(0, 2), QStringLiteral("7"));
            QVERIFY(!state.editor.gridChangedFlag);
            QCOMPARE(state.editor.pendingCount, 0);
            QVERIFY(!state.editor.editVisible);
            QVERIFY(state.editor.editText.isEmpty());
            // The toggle's handler ran again for its state, which is kept; the Big layout
            // belongs to the Editor tab only.
            QVERIFY(state.editor.editorEnabled);
            QCOMPARE(state.status.messagePanel, QStringLiteral("Data Editor Enabled"));
            QCOMPARE(state.shell.layout, Layout::Small);
        } else {
            // No then No keeps everything as it was, still marked changed.
            QCOMPARE(state.buffer.memory, before);
            QCOMPARE(state.editor.cell(0, 1), QStringLiteral("42"));
            QVERIFY(state.editor.gridChangedFlag);
            QCOMPARE(state.editor.pendingCount, 2);
        }
    }

    void numberModeWithTwoRowsQueued() {
        // Cell (1, 1) is address 16, whose old byte is 112; cell (32, 16) is address 32 * 16 + 15
        // = 527.
        edit(1, 1, QStringLiteral("255")); // address 16
        edit(32, 16, QStringLiteral(""));  // address 527
        SetEditorEnabled(state, *host, false);
        state.shell.numMode = QStringLiteral("Hex");
        GridNumberModeRedisplay(state, *host);
        const auto& p = state.editor.pending;
        // Queued texts are read in the old mode and rewritten in the new one: 16 becomes 10, 112
        // becomes 70, 255 becomes FF, 527 becomes 20F, and the empty new value becomes 0.
        QCOMPARE(p[0].addr, QStringLiteral("10"));
        QCOMPARE(p[0].oldValue, QStringLiteral("70")); // 112
        QCOMPARE(p[0].newValue, QStringLiteral("FF"));
        QCOMPARE(p[1].addr, QStringLiteral("20F"));
        QCOMPARE(p[1].newValue, QStringLiteral("0"));
        // Unused queue rows held empty texts, which read as 0, so all their fields now show "0"
        // while the count stays 2.
        for (int r = 2; r < kPendingRows; ++r) {
            QCOMPARE(p[static_cast<size_t>(r)].addr, QStringLiteral("0"));
            QCOMPARE(p[static_cast<size_t>(r)].oldValue, QStringLiteral("0"));
            QCOMPARE(p[static_cast<size_t>(r)].newValue, QStringLiteral("0"));
        }
        QCOMPARE(state.editor.pendingCount, 2);
        QCOMPARE(state.editor.cell(1, 1), QStringLiteral("FF"));
        QCOMPARE(state.editor.cell(32, 16), QStringLiteral("0"));
        QCOMPARE(state.editor.cell(0, 2), QStringLiteral("7"));
        // Untouched cells and labels convert too: 249 becomes F9 and 8176 becomes 1FF0.
        QCOMPARE(state.editor.cell(511, 16), QStringLiteral("F9"));
        QCOMPARE(state.editor.cell(511, 0), QStringLiteral("1FF0"));
        QCOMPARE(state.editor.captions[10], QStringLiteral("A"));
        // A mode change leaves the grid marked changed.
        QVERIFY(state.editor.gridChangedFlag);
        // And back: every text is read as hex and written in decimal.
        state.shell.numMode = QStringLiteral("Decimal");
        // Back in Decimal, 10 returns to 16, FF to 255, 20F to 527 and F9 to 249, so the round
        // trip restores every nonempty text.
        GridNumberModeRedisplay(state, *host);
        QCOMPARE(p[0].addr, QStringLiteral("16"));
        QCOMPARE(p[0].newValue, QStringLiteral("255"));
        QCOMPARE(p[1].addr, QStringLiteral("527"));
        QCOMPARE(state.editor.cell(511, 16), QStringLiteral("249"));
        QCOMPARE(state.editor.cell(511, 0), QStringLiteral("8176"));
    }

    void numberModeConvertsEditBoxText_data() {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("to Hex") << "Hex"
                                << "255"
                                << "FF";
        QTest::newRow("to Decimal") << "Decimal"
                                    << "FF"
                                    << "255";
        // An empty box converts to "0", just as empty cells do.
        QTest::newRow("empty to Hex") << "Hex"
                                      << ""
                                      << "0";
    }
    void numberModeConvertsEditBoxText() {
        QFETCH(QString, to);
        QFETCH(QString, before);
        QFETCH(QString, after);
        // Only the box's text and the mode are set; the redisplay converts the box's text like a
        // cell's, reading it in the other mode.
        state.editor.editText = before;
        state.shell.numMode = to;
        GridNumberModeRedisplay(state, *host);
        QCOMPARE(state.editor.editText, after);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, which suffices because these
// routines create no widgets.
QTEST_GUILESS_MAIN(TestEditor)
#include "tst_editor.moc"
