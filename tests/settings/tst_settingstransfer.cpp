// Read Settings from EEP, Merge and Write Settings to EEP against the simulated set.
#include "link/portwiring.h"
#include "portio/portio.h"
#include "portio/sim/simset.h"
#include "settings/settingstable.h"
#include "shell/settingscommands.h"
#include "shell/settingstransfer.h"
#include "support/fakehost.h"
#include "support/simfixture.h"

#include <QtTest>
#include <memory>

using namespace std::chrono_literals;
using portio::sim::SimSet;

// Drives the settings transfer routines directly on a MainState and a FakeHost, with no window.
// Each test starts from init's fresh simulated set, whose first device holds a known pattern.
class TestSettingsTransfer : public QObject {
    Q_OBJECT

    SimSet* sim = nullptr;
    MainState state;
    std::unique_ptr<FakeHost> host;

    // The first simulated device's memory, read and changed in place. Tests write bytes here to
    // set what the reads will find and what the writes must change.
    std::array<uint8_t, portio::sim::Eeprom::kSize>& device() { return sim->device(0).memory(); }

    // The settings values shown as the device holds them, nothing marked.
    void showDeviceValues() {
        // Goes through every settings group, so each setting index firstIndex + j shows the byte
        // at baseAddress + j decoded with the group's shift. State then matches the device as a
        // fresh read would leave it, but with no status text.
        for (const SettingsGroup& g : kSettingsGroups)
            for (int j = 0; j < g.count; ++j)
                ShowValue(state, g.firstIndex + j, Decode(device()[g.baseAddress + j], g.shift));
    }
    // Puts a value in a box as an edit would leave it: shown, marked Pending and coloured Changed.
    // The write and merge routines look for exactly this.
    void setPending(int index, int value) {
        ShowValue(state, index, value);
        state.settings.values[index].mark = ChangeMark::Pending;
        state.settings.values[index].colour = BoxColour::Changed;
    }
    QStringList titles() const { return host->fake.titles(); }
    // The addresses the simulated device has written since init cleared the list, in the order
    // written. The write tests compare whole lists, so a stray or repeated write fails them.
    QList<int> written() const {
        const auto& a = sim->device(0).writtenAddresses;
        return QList<int>(a.begin(), a.end());
    }

private slots:
    void init() {
        // A fresh set per test, so a wrong bit, a held line or a silent device set by one test
        // never reaches the next.
        sim = &InstallFreshSim(200us);
        state = MainState{};
        host = std::make_unique<FakeHost>(&state);
        ReadyLink(state.link);
        // Every byte gets a value computed from its address, so the copy taken before a write has
        // known bytes to compare each address against.
        for (int a = 0; a < kEepSize; ++a)
            device()[a] = static_cast<uint8_t>(a * 13 + 5);
        // Cleared after the fill, so written() holds only what the test's own transfers write.
        sim->device(0).writtenAddresses.clear();
    }

    // A read replaces only the shown texts. Marks and colours already set, the memory buffer and
    // its changed flag stay as they were, nothing is asked and nothing is written.
    void readLeavesMarksAndBuffer() {
        setPending(2, 9);
        // A colour alone, without a Pending mark, on a setting nothing else touches: this shows
        // the read keeps colours too.
        state.settings.values[40].colour = BoxColour::Changed;
        state.buffer.memory.fill(0x42);
        ReadSettingsFromEep(state, *host);
        // Every text equals the device byte decoded with its group's shift. This includes index 2,
        // whose Pending value 9 the read replaced while keeping its mark.
        for (const SettingsGroup& g : kSettingsGroups)
            for (int j = 0; j < g.count; ++j)
                QCOMPARE(state.settings.values[g.firstIndex + j].text,
                         QString::number(Decode(device()[g.baseAddress + j], g.shift)));
        QCOMPARE(state.settings.values[2].mark, ChangeMark::Pending);
        QCOMPARE(state.settings.values[2].colour, BoxColour::Changed);
        QCOMPARE(state.settings.values[40].colour, BoxColour::Changed);
        QCOMPARE(state.status.messagePanel, QStringLiteral("Settings Values Read from EEPROM"));
        QCOMPARE(state.status.msgTimerPeriodMs, 5000);
        // The 0x42 filled in before the read is still there, so the read did not copy into the
        // buffer.
        QCOMPARE(int(state.buffer.memory[0x93B]), 0x42);
        QVERIFY(!state.buffer.bufferChangedFlag);
        QVERIFY(host->fake.prompts.empty());
        QVERIFY(written().isEmpty());
    }

    // When the device stops answering partway, the read shows one error box and keeps every
    // earlier text. The device is zeroed after the texts were shown, so a partial copy would show
    // up as a differing text.
    void readFromSilentDeviceChangesNothing() {
        showDeviceValues();
        const auto before = state.settings.values;
        device().fill(0x00);
        sim->stopAnsweringAfter(0, 20); // past the bus check, a few bytes into the reads
        ReadSettingsFromEep(state, *host);
        QCOMPARE(host->fake.prompts.size(), size_t(1));
        QCOMPARE(host->fake.last().title, QStringLiteral("E R R O R"));
        QVERIFY(host->fake.last().text.contains(QStringLiteral("reading")));
        for (int i = 0; i < kSettingsCount; ++i)
            QCOMPARE(state.settings.values[i].text, before[i].text);
        QVERIFY(state.status.messagePanel != QStringLiteral("Settings Values Read from EEPROM"));
    }

    // Each row sets one pending value over a chosen device byte; expected is that byte after the
    // write. A shifted setting keeps the device's bits below its shift: TINT 10 with shift 2 is
    // 0x28, and 0xA7's low bits 0b11 make it 0x2B. SHPM 5 with shift 4 is 0x50, and 0x3C's low
    // nibble 0xC makes it 0x5C. The two unshifted rows replace the byte whole.
    void writeOnlyWhatIsPending_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("deviceByte");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("expected");
        QTest::newRow("480i R-YR 12") << 2 << 12 << 0x77 << 0x93D << 0x0C;
        QTest::newRow("TINT 10 into A7") << 32 << 10 << 0xA7 << 0x825 << 0x2B;
        QTest::newRow("SHPM 5 into 3C") << 71 << 5 << 0x3C << 0x8B4 << 0x5C;
        QTest::newRow("1080i CLP 15") << 70 << 15 << 0x00 << 0x9F5 << 0x0F;
    }
    void writeOnlyWhatIsPending() {
        QFETCH(int, index);
        QFETCH(int, value);
        QFETCH(int, deviceByte);
        QFETCH(int, address);
        QFETCH(int, expected);
        // The chosen byte goes in before the values are shown, so the box starts from it and only
        // the pending value differs.
        device()[address] = static_cast<uint8_t>(deviceByte);
        showDeviceValues();
        setPending(index, value);
        // A copy of the device before the write; every address but the written one must still
        // match it afterwards.
        const auto image = device();
        const EepImage buffer = state.buffer.memory;
        // A marker text. With no merge the panel must keep it, because the buffer's CRC is not
        // recomputed.
        state.status.crcPanel = QStringLiteral("CAFE");

        WriteSettingsToEep(state, *host);

        QCOMPARE(host->fake.prompts.size(), size_t(1));
        const RecordedPrompt& q = host->fake.prompts[0];
        QCOMPARE(q.title, QStringLiteral("V E R I F Y"));
        QCOMPARE(q.text, QStringLiteral("Write settings values to EEPROM?"));
        QCOMPARE(q.buttons, MsgButtons::YesNo);
        QCOMPARE(q.icon, MsgIcon::Question);
        // Exactly one address is written: the pending setting's, not those of the settings that
        // are only shown.
        QCOMPARE(written(), QList<int>{address});
        QCOMPARE(int(device()[address]), expected);
        for (int a = 0; a < kEepSize; ++a)
            if (a != address)
                QCOMPARE(device()[a], image[a]);
        // After a verified write, the mark returns to Unchanged and the colour to Normal.
        QCOMPARE(state.settings.values[index].mark, ChangeMark::Unchanged);
        QCOMPARE(state.settings.values[index].colour, BoxColour::Normal);
        QCOMPARE(state.status.messagePanel,
                 QStringLiteral("EEP Verified OK; Settings Values Written to EEProm"));
        // Neither buffer flag: no merge.
        QVERIFY(state.buffer.memory == buffer);
        QCOMPARE(state.status.crcPanel, QStringLiteral("CAFE"));
        QVERIFY(!state.buffer.bufferChangedFlag);
    }

    // With eepReadFlag set, a verified write also merges into the buffer. Both pending values land
    // there with their shifted bits, so buffer and device end equal. eepReadFlag gives way to
    // bufferChangedFlag, and the CRC panel follows the buffer.
    void writeAfterReadMergesIntoBuffer() {
        state.buffer.memory = device(); // as Read Entire EEP left it
        state.buffer.eepReadFlag = true;
        showDeviceValues();
        setPending(32, 10);
        setPending(60, 200);
        // The merge leaves the colours of settings it did not write as they were.
        state.settings.values[5].colour = BoxColour::Changed; // an earlier merge left it so
        WriteSettingsToEep(state, *host);
        // Written in settings table order: index 32 at 0x825 before index 60 at 0x998.
        QCOMPARE(written(), (QList<int>{0x825, 0x998}));
        QCOMPARE(Decode(state.buffer.memory[0x825], 2), 10);
        // In the buffer, only TINT's bits above shift 2 change; the low two bits stay those of the
        // device byte.
        QCOMPARE(int(state.buffer.memory[0x825] & 3), device()[0x825] & 3);
        QCOMPARE(int(state.buffer.memory[0x998]), 200);
        QVERIFY(state.buffer.memory == device());
        QVERIFY(state.buffer.bufferChangedFlag);
        QVERIFY(!state.buffer.eepReadFlag);
        QCOMPARE(state.status.crcPanel, BufferCrcText(state.buffer.memory));
        QCOMPARE(state.status.messagePanel,
                 QStringLiteral("EEP Verified OK; Settings Values Written to EEProm"));
        QVERIFY(host->messageHistory.contains(
            QStringLiteral("Settings Values Merged Into Memory Buffer")));
        QCOMPARE(state.settings.values[5].colour, BoxColour::Changed);
        QVERIFY(!AnySettingPending(state));
    }

    // Setting 2's byte comes back from the device with a wrong bit, so its verify fails, but
    // setting 8 after it is still written. The failure beeps once and names the backup. The failed
    // value goes back to Unchanged but keeps its text, the good one is left Written, and nothing
    // is merged: the buffer and eepReadFlag stay.
    void verifyFailureFromAWrongBit() {
        state.buffer.eepReadFlag = true;
        const EepImage buffer = state.buffer.memory;
        showDeviceValues();
        setPending(2, 12); // fails
        setPending(8, 3);  // after it in table order
        sim->setWrongBit(0, 0x93D, 0x10);
        QString panelAtBox;
        // The status panel is read while the error box is up, because by the time the routine
        // returns it is empty.
        host->fake.onPrompt = [&](const RecordedPrompt& p) {
            if (p.title.startsWith(QStringLiteral("E R R O R")))
                panelAtBox = state.status.messagePanel;
        };
        WriteSettingsToEep(state, *host);
        QCOMPARE(written(), (QList<int>{0x93D, 0x961}));
        QCOMPARE(host->fake.beeps, 1);
        const RecordedPrompt& box = host->fake.last();
        QCOMPARE(box.title, QStringLiteral("E R R O R - Verify Failed"));
        QCOMPARE(box.text, QStringLiteral("Verification of the EEProm settings values failed;\r\n"
                                          "The EEProm was not programmed correctly, try again.\r\n"
                                          "The EEPROM's previous contents are in the backup ") +
                               state.backup.last +
                               ".\r\nTo put them back: Archive File, Backups, select the backup, "
                               "Restore Selected.");
        QCOMPARE(box.icon, MsgIcon::Critical);
        QCOMPARE(box.buttons, MsgButtons::Ok);
        QCOMPARE(panelAtBox, QStringLiteral("ERROR: EEProm and Settings Values Do Not Match!"));
        QVERIFY(state.status.messagePanel.isEmpty());
        QCOMPARE(state.settings.values[2].mark, ChangeMark::Unchanged);
        QCOMPARE(state.settings.values[8].mark, ChangeMark::Written);
        QCOMPARE(state.settings.values[2].text, QStringLiteral("12"));
        QVERIFY(state.buffer.memory == buffer);
        QVERIFY(state.buffer.eepReadFlag);

        // The next write that writes anything checks the left-over value again.
        sim->setWrongBit(0, 0, 0);
        host->fake.prompts.clear();
        setPending(20, 4);
        WriteSettingsToEep(state, *host);
        QCOMPARE(state.settings.values[8].mark, ChangeMark::Unchanged);
        QCOMPARE(written(), (QList<int>{0x93D, 0x961, 0x9A9}));
        QCOMPARE(state.status.messagePanel,
                 QStringLiteral("EEP Verified OK; Settings Values Written to EEProm"));
    }

    // Secondary and back to Primary blanks every box; number-mode switches in between must
    // not turn the blanks into values that Write or Merge would then store.
    void blanksSurviveNumberModeSwitches_data() {
        QTest::addColumn<bool>("merge");
        QTest::newRow("write") << false;
        QTest::newRow("merge") << true;
    }
    // Runs Write or Merge on a state whose every box is blank. Neither may touch the device or the
    // buffer, and Write refuses with an error and keeps the Pending mark set before the blanking.
    void blanksSurviveNumberModeSwitches() {
        QFETCH(bool, merge);
        state.buffer.memory = device();
        state.buffer.eepReadFlag = true;
        showDeviceValues();
        setPending(2, 9);
        state.link.target = TargetDevice::Secondary;
        BlankSettingsValues(state, *host);
        state.link.target = TargetDevice::Primary;
        // Hex, Decimal, Hex: each switch redisplays the boxes, and a blank must stay blank rather
        // than turn into a number.
        for (const char* mode : {"Hex", "Decimal", "Hex"}) {
            state.shell.numMode = QString::fromLatin1(mode);
            NumberModeRedisplay(state, *host);
        }
        for (const SettingValue& v : state.settings.values)
            QVERIFY(v.text.isEmpty());
        const EepImage before = state.buffer.memory;
        if (merge)
            MergeSettingsWithBuffer(state, *host);
        else
            WriteSettingsToEep(state, *host);
        QVERIFY(written().isEmpty());
        QVERIFY(state.buffer.memory == before);
        // Only Write's refusal is checked; Merge is held to leaving the device and buffer alone.
        if (!merge) {
            QCOMPARE(host->fake.last().title, QStringLiteral("E R R O R"));
            QCOMPARE(state.settings.values[2].mark, ChangeMark::Pending);
        }
    }

    // A value left Written by a failed check is checked again against the value that went to
    // the device, also when its box has gone blank since.
    void writtenValueCheckedAgainstWhatWasWritten() {
        state.buffer.memory = device();
        state.buffer.eepReadFlag = true;
        showDeviceValues();
        setPending(2, 12); // fails
        setPending(8, 3);  // written correctly, left Written
        sim->setWrongBit(0, 0x93D, 0x10);
        // As in verifyFailureFromAWrongBit: setting 2 fails and setting 8 is left Written.
        WriteSettingsToEep(state, *host);
        QCOMPARE(state.settings.values[8].mark, ChangeMark::Written);
        sim->setWrongBit(0, 0, 0);

        state.link.target = TargetDevice::Secondary;
        BlankSettingsValues(state, *host);
        state.link.target = TargetDevice::Primary;
        // Setting 20 gets its text, mark and colour in one assignment while every other box stays
        // blank.
        state.settings.values[20] = {QStringLiteral("4"), ChangeMark::Pending, BoxColour::Changed};
        host->fake.prompts.clear();
        const EepImage before = state.buffer.memory;
        WriteSettingsToEep(state, *host);
        // Only the question is asked: no error for the blanks, and no second box for the old
        // Written value.
        QCOMPARE(titles(), QStringList{QStringLiteral("V E R I F Y")});
        QCOMPARE(state.status.messagePanel,
                 QStringLiteral("EEP Verified OK; Settings Values Written to EEProm"));
        QCOMPARE(state.settings.values[8].mark, ChangeMark::Unchanged);
        // The merge ran and stored the one value shown; the blanks kept their bytes.
        QCOMPARE(state.buffer.memory[0x9A9], device()[0x9A9]);
        QCOMPARE(state.buffer.memory[0x961], before[0x961]);
    }

    // The question is asked even with nothing pending. The INFO box follows it, the status panel
    // stays empty and nothing is written.
    void nothingPendingShowsOnlyInfo() {
        showDeviceValues();
        WriteSettingsToEep(state, *host);
        QCOMPARE(host->fake.prompts.size(), size_t(2));
        QCOMPARE(host->fake.prompts[0].title, QStringLiteral("V E R I F Y"));
        const RecordedPrompt& info = host->fake.prompts[1];
        QCOMPARE(info.title, QStringLiteral("I N F O"));
        QCOMPARE(info.text,
                 QStringLiteral("No settings were changed;\r\nThe EEProm was not modified."));
        QCOMPARE(info.icon, MsgIcon::Information);
        QVERIFY(state.status.messagePanel.isEmpty());
        QVERIFY(written().isEmpty());
    }

    // No to the question cancels with a status text and leaves the pending edit as it was, mark
    // and colour included.
    void answeredNoWritesNothing() {
        showDeviceValues();
        setPending(3, 1);
        host->fake.messageAnswers = {MsgAnswer::No};
        WriteSettingsToEep(state, *host);
        QCOMPARE(state.status.messagePanel, QStringLiteral("EEProm Write Cancelled"));
        QCOMPARE(state.settings.values[3].mark, ChangeMark::Pending);
        QCOMPARE(state.settings.values[3].colour, BoxColour::Changed);
        QVERIFY(written().isEmpty());
    }

    // kind picks the case: 0 is the secondary target with blanked boxes, 1 is a value too large
    // for setting 32, and 2 is a blank pending value after switching back to the primary.
    void refusedBeforeTouchingTheBus_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::newRow("secondary target") << 0 << "I N F O";
        QTest::newRow("value too large") << 1 << "E R R O R";
        QTest::newRow("blank value pending after switching back") << 2 << "E R R O R";
    }
    // None of these may touch the bus: the simulated set's port access count must not move. In the
    // secondary case a read is run too, and it must be refused the same way without a port access.
    void refusedBeforeTouchingTheBus() {
        QFETCH(int, kind);
        QFETCH(QString, title);
        const bool secondary = kind == 0;
        showDeviceValues();
        int index = 32;
        if (kind == 1) {
            state.settings.values[32] = {QStringLiteral("64"), ChangeMark::Pending,
                                         BoxColour::Normal};
        } else {
            index = 2;
            state.link.target = TargetDevice::Secondary;
            BlankSettingsValues(state, *host);
            // Pending is set after the blanking, so the box is blank yet Pending.
            state.settings.values[2].mark = ChangeMark::Pending; // set before the switch
            if (kind == 2)
                state.link.target = TargetDevice::Primary; // boxes stay blank until a read
        }
        const uint64_t accesses = sim->portAccesses();
        const EepImage bufferBefore = state.buffer.memory;
        WriteSettingsToEep(state, *host);
        if (secondary)
            ReadSettingsFromEep(state, *host);
        QCOMPARE(sim->portAccesses(), accesses);
        // One box per routine run: two in the secondary case (write, then read), one otherwise,
        // each with the row's title.
        QCOMPARE(host->fake.prompts.size(), size_t(secondary ? 2 : 1));
        for (const RecordedPrompt& p : host->fake.prompts)
            QCOMPARE(p.title, title);
        QVERIFY(written().isEmpty());
        QVERIFY(state.buffer.memory == bufferBefore);
        QCOMPARE(state.settings.values[index].mark, ChangeMark::Pending);
    }

    // With SCL held low, the bus check fails first. Its own error box is the only prompt, the
    // write question is never asked, and the status says the operation was aborted.
    void busProblemEndsBeforeTheQuestion() {
        showDeviceValues();
        setPending(2, 1);
        sim->holdSclLow(true);
        WriteSettingsToEep(state, *host);
        QCOMPARE(host->fake.prompts.size(), size_t(1));
        QCOMPARE(host->fake.last().title, QStringLiteral("E R R O R")); // the bus check's own
        QCOMPARE(state.status.messagePanel, QStringLiteral("I2C Operation Aborted"));
        QCOMPARE(state.settings.values[2].mark, ChangeMark::Pending);
        QVERIFY(written().isEmpty());
    }

    // The device goes silent after the question and the backup's read, so writing fails. The error
    // box speaks of writing, both values stay Pending, the buffer and eepReadFlag are unchanged,
    // and no address was written.
    void silentDeviceDuringWriteKeepsPending() {
        state.buffer.eepReadFlag = true;
        const EepImage buffer = state.buffer.memory;
        showDeviceValues();
        setPending(2, 1);
        setPending(71, 2);
        // The device falls silent once the question has been answered and the backup's whole
        // read is done.
        host->fake.onPrompt = [&](const RecordedPrompt& p) {
            if (p.title == QStringLiteral("V E R I F Y"))
                sim->stopAnsweringAfter(0, 8198);
        };
        WriteSettingsToEep(state, *host);
        QCOMPARE(host->fake.last().title, QStringLiteral("E R R O R"));
        QVERIFY(host->fake.last().text.contains(QStringLiteral("writing")));
        QCOMPARE(state.settings.values[2].mark, ChangeMark::Pending);
        QCOMPARE(state.settings.values[71].mark, ChangeMark::Pending);
        QVERIFY(AnySettingPending(state));
        QVERIFY(state.buffer.memory == buffer);
        QVERIFY(state.buffer.eepReadFlag);
        QVERIFY(written().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSettingsTransfer)
#include "tst_settingstransfer.moc"
