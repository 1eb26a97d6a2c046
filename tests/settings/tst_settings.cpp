// The settings table, its bit fields and the GUI-free settings commands.
#include "portio/sim/devicefiles.h"
#include "settings/demoimage.h"
#include "settings/settingstable.h"
#include "shell/settingscommands.h"
#include "support/fakehost.h"

#include <QCryptographicHash>
#include <QtTest>
#include <set>

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    // insert().second is false for a value already in the set, so any setting index or EEProm byte
    // shared by two groups fails here.
    void tableCoversEveryIndexOnceAndNoByteTwice() {
        std::set<int> indexes, addresses;
        int total = 0;
        for (const SettingsGroup& g : kSettingsGroups) {
            for (int j = 0; j < g.count; ++j) {
                QVERIFY(indexes.insert(g.firstIndex + j).second);
                QVERIFY(addresses.insert(g.baseAddress + j).second);
                QCOMPARE(AddressOfIndex(g.firstIndex + j), g.baseAddress + j);
                ++total;
            }
        }
        // The indexes are all distinct, their count equals kSettingsCount and the largest is
        // kSettingsCount - 1, so together these checks leave no gap in the numbering.
        QCOMPARE(total, kSettingsCount);
        QCOMPARE(*indexes.rbegin(), kSettingsCount - 1);
    }

    void demoImageHoldsPlausibleSettings() {
        const EepImage demo = DemoImage();
        // The bytes the simulated set has always started with: device files created by
        // earlier versions stay what a new one holds.
        const QByteArray bytes(reinterpret_cast<const char*>(demo.data()), kEepSize);
        // The SHA-256 of the whole image pins every byte of it, so any change to the demo image
        // fails here.
        QCOMPARE(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(),
                 QByteArray("c4feb463ae4e6889cb70e729e1d306f26cde7211602b0cb2e860f45dd7e47d9b"));
        // Each setting, decoded at its own address and shift, must not exceed the largest value
        // its dialog offers; a failure message gives the setting's status name.
        for (int i = 0; i < kSettingsCount; ++i) {
            const int value = Decode(demo[AddressOfIndex(i)], ShiftOfIndex(i));
            QVERIFY2(value <= NameOfIndex(i).maximum, qPrintable(StatusNameOfIndex(i)));
        }
        // TINT's field runs from 0 to 63, so 0x20 (32) is its midpoint.
        QCOMPARE(Decode(demo[0x825], 2), 0x20); // main tint, centred

        // Without an installed provider the seed image is blank, so index 0's byte reads 0xFF.
        QCOMPARE(portio::sim::SeedImage()[0x93B], uint8_t(0xFF)); // nothing installed: blank
        InstallDemoImage();
        QCOMPARE(portio::sim::SeedImage(), demo);
        // The provider is removed again, so later tests see the blank seed image.
        portio::sim::SetSeedImageProvider(nullptr);
    }

    void decode_data() {
        QTest::addColumn<int>("byte");
        QTest::addColumn<int>("shift");
        QTest::addColumn<int>("value");
        // Decode shifts the byte right by the field's shift: 0xFF >> 2 is 63, 0x03 >> 2 is 0, 0xA7
        // (167) >> 2 is 41, 0xFF >> 4 is 15, and with shift 0 the whole byte is the value.
        QTest::newRow("TINT FF") << 0xFF << 2 << 63;
        QTest::newRow("TINT 03 is 0") << 0x03 << 2 << 0;
        QTest::newRow("TINT A7") << 0xA7 << 2 << 41;
        QTest::newRow("SHPM FF") << 0xFF << 4 << 15;
        QTest::newRow("SHPM 0F is 0") << 0x0F << 4 << 0;
        QTest::newRow("whole byte 200") << 200 << 0 << 200;
    }
    void decode() {
        QFETCH(int, byte);
        QFETCH(int, shift);
        QFETCH(int, value);
        QCOMPARE(Decode(static_cast<uint8_t>(byte), shift), value);
    }

    void encode_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("shift");
        QTest::addColumn<int>("oldByte");
        QTest::addColumn<int>("byte");
        // Encode shifts the value up and keeps the old byte's bits below the shift: 10 << 2 is
        // 0x28, plus 0xA7's low bits 0x03, gives 0x2B; 5 << 4 is 0x50, plus 0x3C & 0x0F, gives
        // 0x5C; with shift 0 the old byte is dropped completely.
        QTest::newRow("TINT 10 into A7") << 10 << 2 << 0xA7 << 0x2B;
        QTest::newRow("SHPM 5 into 3C") << 5 << 4 << 0x3C << 0x5C;
        QTest::newRow("7 whatever the old byte") << 7 << 0 << 0xAB << 0x07;
        QTest::newRow("TINT 63 keeps low bits") << 63 << 2 << 0x02 << 0xFE;
        QTest::newRow("SHPM 0 keeps low bits") << 0 << 4 << 0xFF << 0x0F;
    }
    void encode() {
        QFETCH(int, value);
        QFETCH(int, shift);
        QFETCH(int, oldByte);
        QFETCH(int, byte);
        QCOMPARE(int(Encode(value, shift, static_cast<uint8_t>(oldByte))), byte);
        // Decoding the encoded byte must give back the value, which checks Encode and Decode as a
        // pair.
        QCOMPARE(Decode(static_cast<uint8_t>(byte), shift), value);
    }

    void names_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("maximum");
        // Each status name is the group's prefix, then the setting's name, then a trailing space;
        // for index 25 the status text differs from the name, and indexes 69 and 70 share one name
        // but have different status names.
        QTest::newRow("0") << 0 << "CR02"
                           << "480i CR02 " << 255;
        QTest::newRow("2") << 2 << "R-YR"
                           << "480i R-YR " << 15;
        QTest::newRow("23") << 23 << "G-YB"
                            << "VGA G-YB " << 15;
        QTest::newRow("25 digit one") << 25 << "IT2"
                                      << "Iris 1T2 " << 255;
        QTest::newRow("29") << 29 << "BR0"
                            << "Iris BR0 " << 63;
        QTest::newRow("32") << 32 << "TINT"
                            << "Global TINT " << 63;
        QTest::newRow("34") << 34 << "SSH1"
                            << "480i SSH1 " << 3;
        QTest::newRow("47") << 47 << "DCOL"
                            << "480p DCOL " << 1;
        QTest::newRow("59") << 59 << "DTC"
                            << "1080i DTC " << 3;
        QTest::newRow("60") << 60 << "SHRP"
                            << "VGA SHRP " << 255;
        QTest::newRow("69") << 69 << "CLP"
                            << "Defl Jung 480i CLP " << 15;
        QTest::newRow("70") << 70 << "CLP"
                            << "Defl Jung 1080i CLP " << 15;
        QTest::newRow("71") << 71 << "SHPM"
                            << "Global Sharpness (SHPM) " << 15;
    }
    void names() {
        QFETCH(int, index);
        QFETCH(QString, name);
        QFETCH(QString, status);
        QFETCH(int, maximum);
        QCOMPARE(QLatin1String(NameOfIndex(index).name), name);
        QCOMPARE(StatusNameOfIndex(index), status);
        QCOMPARE(int(NameOfIndex(index).maximum), maximum);
    }

    void decodeFromBuffer_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("shift");
        // Addresses are not contiguous across groups: index 23 sits at 0x9AC, yet index 24 starts
        // again at 0x918.
        QTest::newRow("0") << 0 << 0x93B << 0;
        QTest::newRow("23") << 23 << 0x9AC << 0;
        QTest::newRow("24") << 24 << 0x918 << 0;
        QTest::newRow("32") << 32 << 0x825 << 2;
        QTest::newRow("68") << 68 << 0x9A0 << 0;
        QTest::newRow("71") << 71 << 0x8B4 << 4;
    }
    void decodeFromBuffer() {
        QFETCH(int, index);
        QFETCH(int, address);
        QFETCH(int, shift);
        MainState state;
        FakeHost host(&state);
        // The pattern a * 7 + 3 (kept to 8 bits by the cast) gives neighbouring bytes different
        // values, so a decode from the wrong address shows up as a wrong text.
        for (int a = 0; a < kEepSize; ++a)
            state.buffer.memory[a] = static_cast<uint8_t>(a * 7 + 3);
        // The mark and colour are set before decoding so the checks below can show that the
        // decoder left them as they were.
        state.settings.values[index].mark = ChangeMark::Pending;
        state.settings.values[index].colour = BoxColour::Changed;
        DecodeSettingsFromBuffer(state, host);
        QCOMPARE(state.settings.values[index].text,
                 QString::number(Decode(state.buffer.memory[address], shift)));
        // Marks and colours are not the decoder's business.
        QCOMPARE(state.settings.values[index].mark, ChangeMark::Pending);
        QCOMPARE(state.settings.values[index].colour, BoxColour::Changed);
        // The decoder asks the host to refresh the settings view and raises no message box.
        QVERIFY(host.refreshCount(View::Settings) > 0);
        QVERIFY(host.fake.prompts.empty());
    }

    void decodeShowsLargeByteInNumberMode() {
        MainState state;
        FakeHost host(&state);
        // 200 is far above R-YR's maximum of 15, yet it is shown as it is, with no clamping: "200"
        // in decimal mode and C8 in hex mode.
        state.buffer.memory[0x93D] = 200; // 480i R-YR, whose dialog offers up to 15
        DecodeSettingsFromBuffer(state, host);
        QCOMPARE(state.settings.values[2].text, QStringLiteral("200"));
        state.shell.numMode = QStringLiteral("Hex");
        DecodeSettingsFromBuffer(state, host);
        QCOMPARE(state.settings.values[2].text, QStringLiteral("C8"));
    }

    void decodeRefusedForSecondary() {
        MainState state;
        FakeHost host(&state);
        state.link.target = TargetDevice::Secondary;
        state.buffer.memory.fill(0x55);
        // The texts are blanked first, so the empty texts checked below show that the decoder
        // wrote nothing for the secondary device.
        BlankSettingsValues(state, host);
        DecodeSettingsFromBuffer(state, host);
        for (const SettingValue& v : state.settings.values)
            QVERIFY(v.text.isEmpty());
        QCOMPARE(state.status.messagePanel,
                 QStringLiteral("Use the Data Editor to View/Modify data"));
        QCOMPARE(state.status.msgTimerPeriodMs, 5000);
    }

    void blankKeepsMarksAndColours() {
        MainState state;
        FakeHost host(&state);
        // The initializer gives text, mark and colour, in that order.
        state.settings.values[5] = {QStringLiteral("9"), ChangeMark::Pending, BoxColour::Changed};
        BlankSettingsValues(state, host);
        QVERIFY(state.settings.values[5].text.isEmpty());
        QCOMPARE(state.settings.values[5].mark, ChangeMark::Pending);
        QCOMPARE(state.settings.values[5].colour, BoxColour::Changed);
        // Blanking clears only the texts; the Pending mark still counts as a pending change.
        QVERIFY(AnySettingPending(state));
    }

    void numberModeRedisplay() {
        MainState state;
        FakeHost host(&state);
        state.settings.values[0] = {QStringLiteral("255"), ChangeMark::Pending, BoxColour::Changed};
        state.settings.values[1].text.clear();
        state.settings.values[2].text = QStringLiteral("10");
        state.shell.numMode = QStringLiteral("Hex");
        // Each non-blank text is reparsed in the old mode and printed in the new one: 255 becomes
        // FF and 10 becomes A, and marks and colours are kept.
        NumberModeRedisplay(state, host);
        QCOMPARE(state.settings.values[0].text, QStringLiteral("FF"));
        // A blank box has nothing behind it: it stays blank, in either direction.
        QVERIFY(state.settings.values[1].text.isEmpty());
        QCOMPARE(state.settings.values[2].text, QStringLiteral("A"));
        QCOMPARE(state.settings.values[0].mark, ChangeMark::Pending);
        QCOMPARE(state.settings.values[0].colour, BoxColour::Changed);
        state.shell.numMode = QStringLiteral("Decimal");
        NumberModeRedisplay(state, host);
        QCOMPARE(state.settings.values[0].text, QStringLiteral("255"));
        QVERIFY(state.settings.values[1].text.isEmpty());
        QCOMPARE(state.settings.values[2].text, QStringLiteral("10"));
    }

    void evaluateOutcome_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("markBefore");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("markAfter");
        QTest::addColumn<int>("colourAfter");
        // An Accepted mark becomes Pending, with the Changed colour and the status name plus
        // "Value Changed"; a Pending or Unchanged mark counts as aborted and goes back to
        // Unchanged and Normal.
        QTest::newRow("accepted 2") << 2 << int(ChangeMark::Accepted) << "480i R-YR Value Changed"
                                    << int(ChangeMark::Pending) << int(BoxColour::Changed);
        QTest::newRow("accepted 71")
            << 71 << int(ChangeMark::Accepted) << "Global Sharpness (SHPM) Value Changed"
            << int(ChangeMark::Pending) << int(BoxColour::Changed);
        QTest::newRow("aborted on pending")
            << 5 << int(ChangeMark::Pending) << "Value Change Aborted" << int(ChangeMark::Unchanged)
            << int(BoxColour::Normal);
        QTest::newRow("ok without change")
            << 5 << int(ChangeMark::Unchanged) << "Value Change Aborted"
            << int(ChangeMark::Unchanged) << int(BoxColour::Normal);
    }
    void evaluateOutcome() {
        QFETCH(int, index);
        QFETCH(int, markBefore);
        QFETCH(QString, message);
        QFETCH(int, markAfter);
        QFETCH(int, colourAfter);
        MainState state;
        FakeHost host(&state);
        state.settings.editTarget = index;
        state.settings.values[index].mark = ChangeMark(markBefore);
        state.settings.values[index].colour = BoxColour::Editing;
        EvaluateEditOutcome(state, host);
        QCOMPARE(state.status.messagePanel, message);
        QCOMPARE(state.status.msgTimerPeriodMs, 5000);
        QCOMPARE(int(state.settings.values[index].mark), markAfter);
        QCOMPARE(int(state.settings.values[index].colour), colourAfter);
        // editTarget is reset to -1 after evaluating, which is why the second call below finds
        // nothing to do.
        QCOMPARE(state.settings.editTarget, -1);
        // Another activation (any other dialog closing) evaluates nothing.
        const QStringList history = host.messageHistory;
        state.status.messagePanel.clear();
        EvaluateEditOutcome(state, host);
        QVERIFY(state.status.messagePanel.isEmpty());
        QCOMPARE(int(state.settings.values[index].mark), markAfter);
    }

    void evaluateWaitsWhileDialogOpen() {
        MainState state;
        FakeHost host(&state);
        state.settings.editTarget = 3;
        // While the dialog is open, evaluation is put off: the target is kept and no message is
        // posted.
        state.settings.editDialogOpen = true;
        EvaluateEditOutcome(state, host);
        QCOMPARE(state.settings.editTarget, 3);
        QVERIFY(state.status.messagePanel.isEmpty());
    }

    void mergeEncodesAllValues() {
        MainState state;
        FakeHost host(&state);
        // Every byte starts as 0xA7, so the bytes a setting does not own show whether Encode kept
        // them.
        state.buffer.memory.fill(0xA7);
        for (int i = 0; i < kSettingsCount; ++i)
            state.settings.values[i].text = QString::number(i % 16);
        state.settings.values[32] = {QStringLiteral("10"), ChangeMark::Pending, BoxColour::Changed};
        state.settings.values[71] = {QStringLiteral("5"), ChangeMark::Written, BoxColour::Normal};
        state.settings.values[0].text.clear(); // blank: no data behind it, byte kept
        state.settings.values[1].text = QStringLiteral("200");
        MergeSettingsWithBuffer(state, host);
        // Index 32: "10" at shift 2 gives 0x28, plus 0xA7's low two bits (0x03), which is 0x2B;
        // index 71: "5" at shift 4 gives 0x50, plus 0xA7 & 0x0F (0x07), which is 0x57.
        QCOMPARE(int(state.buffer.memory[0x825]), 0x2B);
        QCOMPARE(int(state.buffer.memory[0x8B4]), 0x57);
        QCOMPARE(int(state.buffer.memory[0x93B]), 0xA7);
        // Index 1 is a whole-byte field, so 200 replaces the byte; index 68 holds 68 % 16, which
        // is 4.
        QCOMPARE(int(state.buffer.memory[0x93C]), 200);
        QCOMPARE(int(state.buffer.memory[AddressOfIndex(68)]), 68 % 16);
        QCOMPARE(int(state.buffer.memory[0x93B - 1]), 0xA7); // nothing outside the table
        // Merging clears every mark, whether it was Pending or Written before, but leaves colours
        // as they were.
        for (const SettingValue& v : state.settings.values)
            QCOMPARE(v.mark, ChangeMark::Unchanged);
        QCOMPARE(state.settings.values[32].colour, BoxColour::Changed); // colours stay
        QVERIFY(state.buffer.bufferChangedFlag);
        // The CRC panel is recomputed from the merged buffer.
        QCOMPARE(state.status.crcPanel, BufferCrcText(state.buffer.memory));
        QCOMPARE(state.status.messagePanel,
                 QStringLiteral("Settings Values Merged Into Memory Buffer"));
        QVERIFY(host.fake.prompts.empty());
    }

    void mergeReadsHexTexts() {
        MainState state;
        FakeHost host(&state);
        state.shell.numMode = QStringLiteral("Hex");
        state.settings.values[0].text = QStringLiteral("C8");
        // In hex mode the texts are read as hex, so "C8" gives 200 and "0A", with its leading
        // zero, gives 10.
        state.settings.values[1].text = QStringLiteral("0A"); // as a loaded archive shows it
        MergeSettingsWithBuffer(state, host);
        QCOMPARE(int(state.buffer.memory[0x93B]), 200);
        QCOMPARE(int(state.buffer.memory[0x93C]), 10);
    }

    void mergeRefusesValueTooLarge_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("numMode");
        QTest::addColumn<QString>("expected");
        // The largest value is given in the current number mode: TINT's 63 appears as 3F in hex,
        // while SHPM's 15 and CR02's 255 appear in decimal.
        QTest::newRow("TINT FF hex")
            << 32 << "FF"
            << "Hex"
            << "The Global TINT value is too large for its place in the EEProm;\r\n"
               "the largest value it can hold is 3F.\r\n\r\nNothing was changed.";
        QTest::newRow("SHPM 16")
            << 71 << "16"
            << "Decimal"
            << "The Global Sharpness (SHPM) value is too large for its place in the EEProm;\r\n"
               "the largest value it can hold is 15.\r\n\r\nNothing was changed.";
        QTest::newRow("CR02 256")
            << 0 << "256"
            << "Decimal"
            << "The 480i CR02 value is too large for its place in the EEProm;\r\n"
               "the largest value it can hold is 255.\r\n\r\nNothing was changed.";
    }
    void mergeRefusesValueTooLarge() {
        QFETCH(int, index);
        QFETCH(QString, text);
        QFETCH(QString, numMode);
        QFETCH(QString, expected);
        MainState state;
        FakeHost host(&state);
        state.shell.numMode = numMode;
        state.buffer.memory.fill(0x5A);
        state.settings.values[index] = {text, ChangeMark::Pending, BoxColour::Normal};
        const EepImage before = state.buffer.memory;
        MergeSettingsWithBuffer(state, host);
        // One value that is too large stops the whole merge: one error box, every buffer byte
        // unchanged, no changed flag, the mark still Pending and no status message.
        QCOMPARE(host.fake.prompts.size(), size_t(1));
        QCOMPARE(host.fake.last().title, QStringLiteral("E R R O R"));
        QCOMPARE(host.fake.last().text, expected);
        QCOMPARE(host.fake.last().icon, MsgIcon::Exclamation);
        QCOMPARE(host.fake.last().buttons, MsgButtons::Ok);
        QVERIFY(state.buffer.memory == before);
        QVERIFY(!state.buffer.bufferChangedFlag);
        QCOMPARE(state.settings.values[index].mark, ChangeMark::Pending);
        QVERIFY(state.status.messagePanel.isEmpty());
    }

    void mergeRefusedForSecondary() {
        MainState state;
        FakeHost host(&state);
        state.link.target = TargetDevice::Secondary;
        BlankSettingsValues(state, host);
        // The buffer is filled after blanking, so the unchanged 0x11 shows that the refusal wrote
        // nothing to it.
        state.buffer.memory.fill(0x11);
        MergeSettingsWithBuffer(state, host);
        QCOMPARE(host.fake.prompts.size(), size_t(1));
        QCOMPARE(host.fake.last().title, QStringLiteral("I N F O"));
        QCOMPARE(host.fake.last().text,
                 QStringLiteral("You must use the Data Editor to change values in\r\n"
                                "the secondary EEProm.   PLEASE BE CAREFUL!"));
        QCOMPARE(host.fake.last().icon, MsgIcon::Information);
        QCOMPARE(int(state.buffer.memory[0x93B]), 0x11);
        QVERIFY(!state.buffer.bufferChangedFlag);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI; the .moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
