// Pending EEP writes against the simulated set: questions, verified writes, a wrong bit in
// the device, a silent bus and a device that stops answering.
#include "link/portwiring.h"
#include "portio/sim/simset.h"
#include "shell/editorcommands.h"
#include "shell/eepcommands.h"
#include "support/fakehost.h"
#include "support/simfixture.h"

#include <QtTest>

using portio::sim::SimSet;

class TestPendingWrites : public QObject {
    Q_OBJECT

    SimSet* sim = nullptr;
    MainState state;
    std::unique_ptr<FakeHost> host;

    // Rebuilds the whole fixture: a fresh simulated set, a blank MainState, and a FakeHost bound
    // to that state. Each edit row is address row*16 + col - 1, traced from the tests' own notes:
    // (100,3) is 1602 and (511,16) is 8191. The grid is filled and the editor enabled before the
    // prompt record is cleared, so setup prompts never show up in titles().
    void ready(const QString& mode = QStringLiteral("Decimal")) {
        // The reference stays valid for the whole test, so sim can be read after each call to see
        // what reached the device.
        sim = &InstallFreshSim(std::chrono::microseconds(500));
        state = MainState{};
        host = std::make_unique<FakeHost>(&state);
        ReadyLink(state.link);
        state.shell.numMode = mode;
        state.shell.currentTab = 5;
        // Contents that do not repeat every 256 bytes, which would read as a 24C02's, nor are
        // each 256 bytes the ones before shifted by one, as a 24C16 reads over i2c-dev.
        for (int a = 0; a < kEepSize; ++a)
            state.buffer.memory[static_cast<size_t>(a)] = static_cast<uint8_t>(a + 3 * (a / 256));
        // Device 0 starts byte-for-byte equal to the buffer, so any later difference between the
        // two comes from the write under test.
        sim->device(0).memory() = state.buffer.memory;
        SetupGrid(state, *host);
        FillGrid(state, *host);
        SetEditorEnabled(state, *host, true);
        host->fake.prompts.clear();
    }
    // Commits one cell the way a user would: select it, open the editor, replace the text, leave
    // with Tab. Any queueing or "Write Changes?" prompt that a full queue triggers happens inside
    // this call.
    void edit(int row, int col, const QString& text) {
        SelectCell(state, *host, row, col);
        OpenCellEditor(state, *host, 0);
        state.editor.editText = text;
        HandleEditKey(state, *host, EditKey::Tab);
    }
    // Returns a live reference into device 0's memory, so it always reflects the latest writes.
    const std::array<uint8_t, 8192>& device() { return sim->device(0).memory(); }
    QStringList titles() const { return host->fake.titles(); }
    // Queue, grid, buffer and device as they stand.
    struct Snapshot {
        int count;
        std::array<PendingRow, kPendingRows> rows;
        std::vector<QString> cells;
        EepImage memory;
        std::array<uint8_t, 8192> device;
        // Pending rows are compared only by addr and newValue, so other PendingRow fields do not
        // affect equality.
        bool operator==(const Snapshot& o) const {
            if (count != o.count || cells != o.cells || memory != o.memory || device != o.device)
                return false;
            for (size_t i = 0; i < rows.size(); ++i)
                if (rows[i].addr != o.rows[i].addr || rows[i].newValue != o.rows[i].newValue)
                    return false;
            return true;
        }
    };
    // Copies device() by value, so a later change to the simulated memory shows up as a mismatch
    // against an earlier snapshot.
    Snapshot snapshot() {
        return {state.editor.pendingCount, state.editor.pending, state.editor.cells,
                state.buffer.memory, device()};
    }

private slots:
    // Runs before every test function, so each starts in Decimal mode with an empty queue and
    // fresh device contents.
    void init() { ready(); }

    void cancelledAtTheQuestion_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("question");
        QTest::newRow("one")
            << 1 << "Write 1 new value to the EEP?\r\n\r\nTarget Device: Primary EEProm";
        QTest::newRow("three")
            << 3 << "Write 3 new values to the EEP?\r\n\r\nTarget Device: Primary EEProm";
    }
    // Answering No at the "V E R I F Y" question must leave the queue, grid, buffer and device
    // exactly as they were. The question's text uses the singular "value" for one change and the
    // plural for three.
    void cancelledAtTheQuestion() {
        QFETCH(int, count);
        QFETCH(QString, question);
        for (int i = 0; i < count; ++i)
            edit(1, i + 1, QStringLiteral("200"));
        const Snapshot before = snapshot();
        // messageAnswers is consumed in order, one answer per message box, so this single No goes
        // to the verify question.
        host->fake.messageAnswers = {MsgAnswer::No};
        WritePendingToEep(state, *host);
        QCOMPARE(titles(), QStringList{QStringLiteral("V E R I F Y")});
        QCOMPARE(host->fake.last().text, question);
        QCOMPARE(host->fake.last().buttons, MsgButtons::YesNo);
        QCOMPARE(host->fake.last().icon, MsgIcon::Question);
        QCOMPARE(state.status.messagePanel, QStringLiteral("EEProm Write Cancelled"));
        QVERIFY(snapshot() == before);
        // writesCompleted of zero shows that the device received no write at all, not just that
        // its bytes ended up unchanged.
        QCOMPARE(sim->device(0).writesCompleted, 0);
    }

    void verifiedWrite_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("Decimal") << "Decimal"
                                 << "10"
                                 << "20";
        QTest::newRow("Hex") << "Hex"
                             << "A"
                             << "14";
    }
    // Runs the same scenario in both number modes: "A" then "14" in Hex are 10 then 20, the same
    // bytes as the Decimal row.
    void verifiedWrite() {
        QFETCH(QString, mode);
        QFETCH(QString, first);
        QFETCH(QString, second);
        // Calls ready() again because init() always sets up Decimal mode.
        ready(mode);
        // The same cell twice: two rows, the second decides the device's byte.
        edit(100, 3, first); // address 1602
        edit(100, 3, second);
        // Address 8191 is the last byte of the 8192-byte device, so the write reaches the top of
        // the address range.
        edit(511, 16, QString()); // address 8191, empty reads as 0
        QCOMPARE(state.editor.pendingCount, 3);
        QCOMPARE(state.editor.pending[0].addr, state.editor.pending[1].addr);
        QVERIFY(state.editor.gridChangedFlag);

        WritePendingToEep(state, *host);
        QCOMPARE(titles(), QStringList{QStringLiteral("V E R I F Y")});
        QCOMPARE(device()[1602], uint8_t{20});
        QCOMPARE(device()[8191], uint8_t{0});
        // Both rows for 1602 are sent in queue order, so the device ends with the second value,
        // 20.
        QCOMPARE(sim->device(0).writtenAddresses, (std::vector<int>{1602, 1602, 8191}));
        // After a verified write, the buffer takes on the device's contents in full.
        QCOMPARE(state.buffer.memory, device());
        QCOMPARE(state.editor.cell(100, 3), second);
        QCOMPARE(state.editor.pendingCount, 0);
        QVERIFY(!state.editor.gridChangedFlag); // "Editor" again
        QVERIFY(state.buffer.bufferChangedFlag);
        // The CRC panel is recomputed from the new contents, not left at its previous value.
        QCOMPARE(state.status.crcPanel, BufferCrcText(device()));
        QCOMPARE(state.status.messagePanel,
                 QStringLiteral("EEP Verified OK; New Data Written to EEProm"));
        QCOMPARE(state.status.msgTimerPeriodMs, 5000);
    }

    // Committing the tenth edit triggers the write on the spot: "Write Changes?" is answered Yes,
    // then "V E R I F Y" is answered Yes, all inside edit(). Row 2 covers addresses 32 to 41,
    // which receive 240 to 249.
    void tenthChangeWrittenAtOnce() {
        host->fake.messageAnswers = {MsgAnswer::Yes, MsgAnswer::Yes};
        for (int i = 0; i < 10; ++i)
            edit(2, i + 1, QStringLiteral("%1").arg(240 + i));
        QCOMPARE(titles(),
                 (QStringList{QStringLiteral("Write Changes?"), QStringLiteral("V E R I F Y")}));
        QCOMPARE(
            host->fake.last().text,
            QStringLiteral("Write 10 new values to the EEP?\r\n\r\nTarget Device: Primary EEProm"));
        for (int i = 0; i < 10; ++i) {
            QCOMPARE(device()[static_cast<size_t>(32 + i)], uint8_t(240 + i));
            QCOMPARE(state.buffer.memory[static_cast<size_t>(32 + i)], uint8_t(240 + i));
        }
        QCOMPARE(state.editor.pendingCount, 0);
        QVERIFY(!state.editor.gridChangedFlag);
        QCOMPARE(state.status.crcPanel, BufferCrcText(state.buffer.memory));
    }

    // Bit 0x04 at address 17 reads back set, so writing 1 leaves 5 in the device and verification
    // fails. After a failure, the queue, grid and buffer are all kept so the user can try again.
    void wrongBitKeepsTheQueue() {
        sim->setWrongBit(0, 17, 0x04);
        edit(1, 2, QStringLiteral("1")); // address 17: stored as 5
        edit(1, 3, QStringLiteral("2")); // address 18, after the failing row
        const Snapshot before = snapshot();
        // The checks run while the error box is open. At that moment the message panel, the
        // 30-second timer and the single beep must already be set. Once the box is dismissed, the
        // panel is empty, as checked below.
        host->fake.onPrompt = [this](const RecordedPrompt& p) {
            if (p.title == QLatin1String("E R R O R - Verify Failed")) {
                QCOMPARE(state.status.messagePanel,
                         QStringLiteral("ERROR: EEProm and New Data Do Not Match!"));
                QCOMPARE(state.status.msgTimerPeriodMs, 30000);
                QCOMPARE(host->fake.beeps, 1);
            }
        };
        WritePendingToEep(state, *host);
        QCOMPARE(titles(), (QStringList{QStringLiteral("V E R I F Y"),
                                        QStringLiteral("E R R O R - Verify Failed")}));
        const RecordedPrompt& box = host->fake.last();
        // The message names state.backup.last, so the backup of the previous contents must already
        // exist when verification fails.
        QCOMPARE(box.text, QStringLiteral("Verification of the EEProm failed;\r\n"
                                          "The EEProm was not programmed correctly, try again.\r\n"
                                          "The EEPROM's previous contents are in the backup ") +
                               state.backup.last +
                               ".\r\nTo put them back: Archive File, Backups, select the backup, "
                               "Restore Selected.");
        QCOMPARE(box.buttons, MsgButtons::Ok);
        QCOMPARE(box.icon, MsgIcon::Critical);
        QVERIFY(state.status.messagePanel.isEmpty());
        QCOMPARE(state.editor.pendingCount, before.count);
        QCOMPARE(state.editor.cells, before.cells);
        QCOMPARE(state.buffer.memory, before.memory);
        QVERIFY(state.editor.gridChangedFlag);
        // Every row was written, also the one after the mismatch.
        QCOMPARE(device()[17], uint8_t{5});
        QCOMPARE(device()[18], uint8_t{2});
    }

    // With SCL held low, the bus check fails before any question about writing is asked, so only
    // the check's own error box appears and the device receives no write.
    void busNotReadyWritesNothing() {
        edit(0, 5, QStringLiteral("99"));
        const Snapshot before = snapshot();
        sim->holdSclLow(true);
        WritePendingToEep(state, *host);
        QCOMPARE(titles(), QStringList{QStringLiteral("E R R O R")}); // the bus check's own box
        QCOMPARE(state.status.messagePanel, QStringLiteral("I2C Operation Aborted"));
        QVERIFY(snapshot() == before);
        QCOMPARE(sim->device(0).writesCompleted, 0);
    }

    // The device stops acknowledging partway through the first write. The error box names address
    // 4, the cell at row 0, column 5. Everything is rolled back to the snapshot, including the
    // second queued change, which was never attempted.
    void silentDeviceStopsTheWrite() {
        edit(0, 5, QStringLiteral("99"));
        edit(0, 6, QStringLiteral("98"));
        const Snapshot before = snapshot();
        // The bus check's control byte, the backup's whole read, then the write's control byte
        // and high address byte.
        sim->stopAnsweringAfter(0, 1 + 8198 + 2);
        WritePendingToEep(state, *host);
        QCOMPARE(titles(),
                 (QStringList{QStringLiteral("V E R I F Y"), QStringLiteral("E R R O R")}));
        QVERIFY(host->fake.last().text.contains(QStringLiteral("address 4")));
        QVERIFY(snapshot() == before);
    }

    // The first ten edits fill row 3, addresses 48 to 57. The tenth triggers the write, which is
    // then cancelled at "V E R I F Y", so all ten stay queued.
    void eleventhChangeIsKeptButNotQueued() {
        // Ten-writes question Yes, then the write cancelled: the queue stays full.
        host->fake.messageAnswers = {MsgAnswer::Yes, MsgAnswer::No};
        for (int i = 0; i < 10; ++i)
            edit(3, i + 1, QStringLiteral("7"));
        QCOMPARE(state.editor.pendingCount, 10);
        host->fake.prompts.clear();
        // Address 64 is the eleventh change. It lands in the grid but only raises an information
        // box, and the queue stays at ten.
        edit(4, 1, QStringLiteral("8"));
        QCOMPARE(titles(), QStringList{QStringLiteral("I N F O")});
        QCOMPARE(host->fake.last().icon, MsgIcon::Information);
        QCOMPARE(state.editor.pendingCount, 10);
        // The addr field holds text, and the last queued row is still address 57.
        QCOMPARE(state.editor.pending[9].addr, QStringLiteral("57"));
        QCOMPARE(state.editor.cell(4, 1), QStringLiteral("8"));
        QVERIFY(state.editor.gridChangedFlag);
        // Writing the ten puts them into the buffer; the eleventh never reached the set, so
        // it stays a grid change ("Editor !") and the buffer keeps the byte the set holds.
        host->fake.messageAnswers = {MsgAnswer::Yes};
        WritePendingToEep(state, *host);
        QCOMPARE(device()[57], uint8_t{7});
        QCOMPARE(state.buffer.memory[57], uint8_t{7});
        // Address 64 still holds its fill value: 64 + 3*(64/256) = 64, because the eleventh change
        // was never sent.
        QCOMPARE(device()[64], uint8_t{64});
        QCOMPARE(state.buffer.memory[64], uint8_t{64});
        QCOMPARE(state.editor.cell(4, 1), QStringLiteral("8"));
        QVERIFY(state.editor.gridChangedFlag);
        QCOMPARE(state.status.crcPanel, BufferCrcText(state.buffer.memory));
    }

    // A queued write survives Read Entire EEP, which refills the grid from the set; writing it
    // afterwards leaves the set, the grid and the buffer agreeing on its address.
    void queuedWriteAfterReadEntireEep() {
        edit(1, 2, QStringLiteral("99")); // address 17
        edit(1, 3, QStringLiteral("98")); // address 18
        // The re-read puts the device's byte 17 back into the grid in place of 99, but the queue
        // keeps both rows.
        ReadEntireEep(state, *host);
        QCOMPARE(state.editor.cell(1, 2), QStringLiteral("17"));
        QCOMPARE(state.editor.pendingCount, 2);
        host->fake.prompts.clear();
        WritePendingToEep(state, *host);
        QCOMPARE(device()[17], uint8_t{99});
        QCOMPARE(state.buffer.memory[17], uint8_t{99});
        // Writing the queue puts the queued values back into the grid cells as well as the buffer.
        QCOMPARE(state.editor.cell(1, 2), QStringLiteral("99"));
        QCOMPARE(state.buffer.memory[18], uint8_t{98});
        QCOMPARE(state.editor.cell(1, 3), QStringLiteral("98"));
        QCOMPARE(state.buffer.memory, device());
        QCOMPARE(state.status.crcPanel, BufferCrcText(device()));
        QVERIFY(!state.editor.gridChangedFlag);
        QCOMPARE(state.editor.pendingCount, 0);
    }

    // Queued writes belong to the EEPROM that was the target when they were queued: changing
    // the target asks first.
    void targetChangeWithWritesQueued_data() {
        QTest::addColumn<bool>("toSecondary");
        QTest::addColumn<int>("answer"); // to the pending-writes question
        for (bool toSecondary : {true, false})
            for (MsgAnswer a : {MsgAnswer::Yes, MsgAnswer::No, MsgAnswer::Cancel})
                QTest::newRow(QByteArray(toSecondary ? "to secondary, " : "to primary, ") +
                              (a == MsgAnswer::Yes  ? "write"
                               : a == MsgAnswer::No ? "drop"
                                                    : "keep target"))
                    << toSecondary << int(a);
    }
    // When switching from Secondary, the test first sets the target and the panel text directly,
    // so that Secondary is the target when the change is queued.
    void targetChangeWithWritesQueued() {
        QFETCH(bool, toSecondary);
        QFETCH(int, answer);
        const auto a = MsgAnswer(answer);
        if (!toSecondary) {
            state.link.target = TargetDevice::Secondary;
            state.status.eepPanel = QStringLiteral("Sec");
        }
        const int from = toSecondary ? 0 : 1;
        const int to = toSecondary ? 1 : 0;
        // Copies of both devices' memory, taken before the edit, so the test can later check that
        // neither device changed unexpectedly.
        const auto fromBefore = sim->device(from).memory();
        const auto toBefore = sim->device(to).memory();
        edit(0, 4, QStringLiteral("77")); // address 3
        const QString fromName =
            toSecondary ? QStringLiteral("Primary EEProm") : QStringLiteral("Secondary EEProm");
        host->fake.prompts.clear();
        host->fake.messageAnswers.clear();
        // Switching to Secondary shows one box before the pending-writes question. This shifts the
        // question to prompt index 1 and adds the extra Ok answer at the front of the queue.
        if (toSecondary)
            host->fake.messageAnswers.push_back(MsgAnswer::Ok); // "B E   C A R E F U L !"
        host->fake.messageAnswers.push_back(a);
        // The Yes for "V E R I F Y" is consumed only when the answer is Yes; for the other answers
        // it is queued but never used.
        host->fake.messageAnswers.push_back(MsgAnswer::Yes); // "V E R I F Y"
        SelectEeprom(state, *host, toSecondary ? TargetDevice::Secondary : TargetDevice::Primary);

        QVERIFY(host->fake.prompts.size() > (toSecondary ? 1u : 0u));
        const RecordedPrompt& q = host->fake.prompts[toSecondary ? 1 : 0];
        QCOMPARE(q.title, QStringLiteral("Write Changes?"));
        QCOMPARE(q.text, QStringLiteral("There are pending EEP changes for the %1.\r\n\r\n"
                                        "Click <Yes> to write the EEP changes to the %1 now,\r\n"
                                        "click <No> to discard them (the Data Grid keeps the new "
                                        "values),\r\n"
                                        "or click <Cancel> to keep the %1 as the target device.")
                             .arg(fromName));
        QCOMPARE(q.buttons, MsgButtons::YesNoCancel);
        QCOMPARE(q.icon, MsgIcon::Question);
        // The newly selected device is never written, whatever the answer, because queued writes
        // go to the device that was the target when they were queued.
        QCOMPARE(sim->device(to).memory(), toBefore);
        if (a == MsgAnswer::Yes) {
            QCOMPARE(host->fake.last().title, QStringLiteral("V E R I F Y"));
            QCOMPARE(host->fake.last().text,
                     QStringLiteral("Write 1 new value to the EEP?\r\n\r\nTarget Device: ") +
                         fromName);
            QCOMPARE(sim->device(from).memory()[3], uint8_t{77});
            QCOMPARE(state.buffer.memory[3], uint8_t{77});
        } else {
            // Both No and Cancel leave the old device untouched.
            QCOMPARE(sim->device(from).memory(), fromBefore);
        }
        QCOMPARE(state.editor.cell(0, 4), QStringLiteral("77"));
        // Cancel keeps the old target, the queued row, and a status message naming the device that
        // is still selected.
        if (a == MsgAnswer::Cancel) {
            QCOMPARE(state.link.target,
                     toSecondary ? TargetDevice::Primary : TargetDevice::Secondary);
            QCOMPARE(state.editor.pendingCount, 1);
            QCOMPARE(
                state.status.messagePanel,
                toSecondary
                    ? QStringLiteral("Target EEProm Not Changed - Primary EEP Still Selected")
                    : QStringLiteral("Target EEProm Not Changed - Secondary EEP Still Selected"));
            return;
        }
        QCOMPARE(state.link.target, toSecondary ? TargetDevice::Secondary : TargetDevice::Primary);
        QCOMPARE(state.editor.pendingCount, 0);
        // Dropped: the change stays in the grid, still to be merged or discarded.
        QCOMPARE(state.editor.gridChangedFlag, a == MsgAnswer::No);
    }

    // Selecting the target that is already selected, or changing it with nothing queued, asks
    // nothing about pending writes.
    void targetChangeWithNothingQueuedAsksNothing() {
        // Primary is already the target, so selecting it again asks nothing, both before and after
        // a change is queued.
        SelectEeprom(state, *host, TargetDevice::Primary);
        edit(0, 4, QStringLiteral("77"));
        SelectEeprom(state, *host, TargetDevice::Primary);
        QVERIFY(host->fake.prompts.empty());
        QCOMPARE(state.editor.pendingCount, 1);
        // With the queue emptied, switching to Secondary shows only its usual warning and takes
        // effect straight away.
        ClearPendingWrites(state, *host);
        SelectEeprom(state, *host, TargetDevice::Secondary);
        QCOMPARE(titles(), QStringList{QStringLiteral("W A R N I N G")});
        QCOMPARE(state.link.target, TargetDevice::Secondary);
    }
};

// Runs the tests with a non-GUI Qt application object; all message boxes go through FakeHost.
QTEST_GUILESS_MAIN(TestPendingWrites)
#include "tst_pendingwrites.moc"
