/*
 * Tests the EEP commands (reading, writing and filling the whole EEPROM, choosing the target
 * device, spotting a smaller chip, and progress reporting) against a simulated port set. Each slot
 * gets a fresh sim from init, with a new MainState and FakeHost, so queued answers, recorded
 * prompts and panel histories never carry over between tests. A test sets the device memory, the
 * buffer and the queued answers, calls one command, then checks the prompts, the panel histories
 * and the device memory. prepareWindowWrite and runWindowWrite let the same check run against all
 * five write commands of the window.
 */
#include "archive/archivefile.h"
#include "portio/sim/simset.h"
#include "settings/settingstable.h"
#include "shell/archivecommands.h"
#include "shell/chipsize.h"
#include "shell/editorcommands.h"
#include "shell/eepcommands.h"
#include "shell/interrupts.h"
#include "shell/settingscommands.h"
#include "shell/settingstransfer.h"
#include "shell/status.h"
#include "support/fakehost.h"
#include "support/simfixture.h"
#include "support/watchedsim.h"

#include <QtTest>
#include <chrono>
#include <csignal>

using namespace std::chrono_literals;
using portio::sim::SimSet;

namespace {

// Message panel text after a successful verify; the write, fill and secondary-device tests expect
// it.
const QString kVerifyOk = QStringLiteral("EEP Verified OK; EEProm Write Successful");
// Body of the verify-failure box; WithBackup adds the backup lines that end it.
const QString kVerifyFailedText = QStringLiteral("EEProm data verification failed;\r\n"
                                                 "The EEProm was not programmed correctly, "
                                                 "try again.");
// First message of a write or fill, shown while the whole contents are read into a backup before
// anything is written.
const QString kBackingUp = QStringLiteral("Please Wait, Backing Up the EEPROM...");

// A write's failure box ends by naming the backup the command took before it wrote, and how
// to put it back.
const QString kWindowWayBack = QStringLiteral(
    "\r\nTo put them back: Archive File, Backups, select the backup, Restore Selected.");
// Reads state.backup.last, so call it only after the command has run: that is where the command
// stored the name of the backup it took.
QString WithBackup(const QString& text, const MainState& state) {
    return text + QStringLiteral("\r\nThe EEPROM's previous contents are in the backup %1."
                                 "%2")
                      .arg(state.backup.last, kWindowWayBack);
}

// The EEP panel during one whole-EEP transfer: every change from 1% to 99%, then `end`.
QStringList ProgressThen(const QString& end) {
    // Mirrors the EEP panel for an 8192-byte transfer reported every 64 bytes up to 8128. The
    // percentage is a*100/8192 rounded to nearest by adding half the divisor: a=64 gives
    // (12800+8192)/16384 = 1, and a=8128 gives 1633792/16384 = 99, so 100% never appears.
    QStringList texts;
    for (int a = 64; a < 8192; a += 64) {
        const QString t = QString::number((a * 200 + 8192) / 16384) + '%';
        // Only changes are kept. a=128 gives 33792/16384 = 2 and a=192 gives 46592/16384 = 2, so
        // "2%" is listed once.
        if (texts.isEmpty() || texts.back() != t)
            texts << t;
    }
    // `end` is the panel's text once the transfer is over, for example "Pri".
    texts << end;
    return texts;
}

// Byte i is 7i + seed plus the index of its 256-byte block, so byte i+256 is one more than byte i.
// For example, Pattern(0) holds 0 at address 0 and 1 at 256. Different seeds give images that tell
// the device, the buffer and an archive apart.
EepImage Pattern(int seed) {
    EepImage image;
    for (int i = 0; i < kEepSize; ++i)
        image[i] = static_cast<uint8_t>((i * 7 + seed + (i >> 8)) & 0xFF);
    return image;
}

} // namespace

// Each slot starts from init's fresh sim, state and host; set_ points at the sim's port set, which
// gives the test device memory, write counts and injected faults.
class TestEepCommands : public QObject {
    Q_OBJECT
    SimSet* set_ = nullptr;
    // State the commands read and change; rebuilt for every test.
    std::unique_ptr<MainState> state_;
    // Records prompts, beeps, progress calls and panel histories. It holds a pointer to *state_,
    // and being declared after state_ it is destroyed before it.
    std::unique_ptr<FakeHost> host_;

    MainState& state() { return *state_; }
    FakeHost& host() { return *host_; }
    FakePrompts& prompts() { return host_->fake; }

    // Sets one of the window's write commands up to change `writes` places at least (one or
    // two), with its own answers queued: the buffer, the fill value, pending settings, an
    // image archive in folder, or Data Editor cells.
    void prepareWindowWrite(const QString& command, const QTemporaryDir& folder, int writes) {
        // The buffer differs from the Pattern(4) device contents the callers use, so the write
        // changes bytes; Yes answers the write's confirmation.
        if (command == QLatin1String("write")) {
            state().buffer.memory = Pattern(6);
            prompts().messageAnswers = {MsgAnswer::Yes};
        } else if (command == QLatin1String("fill")) {
            // The fill item is made visible, and 165 is queued as the answer to the fill value's
            // input box.
            state().shell.fillItemVisible = true;
            prompts().inputAnswers = {QStringLiteral("165")};
        } else if (command == QLatin1String("settings")) {
            // The first `writes` values of the first settings group are shown as 3 and marked
            // pending and changed, which gives WriteSettingsToEep that many values to send.
            const SettingsGroup& g = kSettingsGroups[0];
            for (int i = g.firstIndex; i < g.firstIndex + writes; ++i) {
                ShowValue(state(), i, 3);
                state().settings.values[i].mark = ChangeMark::Pending;
                state().settings.values[i].colour = BoxColour::Changed;
            }
            prompts().messageAnswers = {MsgAnswer::Yes};
        } else if (command == QLatin1String("restore")) {
            // A QVERIFY failing here returns only from this helper, so callers check
            // QTest::currentTestFailed before going on.
            QFile archive(folder.filePath(QStringLiteral("image.mot")));
            QVERIFY(archive.open(QIODevice::WriteOnly) && WriteImageArchive(archive, Pattern(6)));
            archive.close();
            prompts().messageAnswers = {MsgAnswer::Yes};
        } else {
            // Data Editor path. On tab 5 the grid is set up, filled and made editable. Then each
            // column 1..writes of row 100 gets 10+col, committed with Tab, so pendingCount must
            // equal `writes`.
            state().shell.currentTab = 5;
            SetupGrid(state(), host());
            FillGrid(state(), host());
            SetEditorEnabled(state(), host(), true);
            for (int col = 1; col <= writes; ++col) {
                SelectCell(state(), host(), 100, col);
                OpenCellEditor(state(), host(), 0);
                state().editor.editText = QString::number(10 + col);
                HandleEditKey(state(), host(), EditKey::Tab);
            }
            QCOMPARE(state().editor.pendingCount, writes);
            // Prompts recorded while setting up are dropped, so the test sees only the command's
            // own.
            prompts().prompts.clear();
            prompts().messageAnswers = {MsgAnswer::Yes};
        }
    }
    // Runs the window's write command set up by prepareWindowWrite.
    void runWindowWrite(const QString& command, const QTemporaryDir& folder) {
        // "pending", and any name not matched above, runs WritePendingToEep.
        if (command == QLatin1String("write"))
            WriteEntireEep(state(), host());
        else if (command == QLatin1String("fill"))
            FillEntireEep(state(), host());
        else if (command == QLatin1String("settings"))
            WriteSettingsToEep(state(), host());
        else if (command == QLatin1String("restore"))
            RestoreImageArchiveFile(state(), host(), folder.filePath(QStringLiteral("image.mot")));
        else
            WritePendingToEep(state(), host());
    }

private slots:
    // Installs a new simulated set for every test and keeps set_ pointing at it; fresh state and
    // host mean no answers or histories carry over.
    void init() {
        set_ = &InstallFreshSim(10us);
        state_ = std::make_unique<MainState>();
        host_ = std::make_unique<FakeHost>(state_.get());
        host_->refresh(View::Panels); // the histories start with the panels as they are
    }
    // Removes the port backend after each test, windowWriteStopped's WatchedSim included.
    void cleanup() { portio::SetBackend(nullptr); }

    // Read Twice and Compare: two whole reads that agree fill the buffer; two that differ (the
    // set changes a byte after the first) leave it as it was and name the address.
    void readTwice_data() {
        QTest::addColumn<bool>("changes");
        QTest::newRow("the reads agree") << false;
        QTest::newRow("the reads differ") << true;
    }
    void readTwice() {
        QFETCH(bool, changes);
        const EepImage device = Pattern(5);
        set_->device(0).memory() = device;
        state().shell.readTwice = true;
        state().buffer.memory = Pattern(9);
        int reads = 0;
        // No hook runs when the error box shows.
        prompts().onPrompt = nullptr;
        // A FakeHost that calls onEnd after each progressEnded, once per whole read, so the test
        // can change the device between the two reads.
        struct Flipping : FakeHost {
            using FakeHost::FakeHost;
            std::function<void()> onEnd;
            void progressEnded() override {
                FakeHost::progressEnded();
                if (onEnd)
                    onEnd();
            }
        } flipping(&state());
        // At the first read's end, and only in the "differ" row, bit 0 of byte 4660 is flipped, so
        // the second read sees device[4660] ^ 1; `reads` counts both ends.
        flipping.onEnd = [&] {
            if (++reads == 1 && changes)
                set_->device(0).memory()[4660] ^= 0x01;
        };
        ReadEntireEep(state(), flipping);
        // Both rows make exactly two reads; the comparison follows them.
        QCOMPARE(reads, 2);
        if (!changes) {
            QVERIFY(flipping.fake.prompts.empty());
            QVERIFY(state().buffer.memory == device);
            return;
        }
        // The reads differ, so the buffer keeps the Pattern(9) it held before.
        QVERIFY(state().buffer.memory == Pattern(9));
        QCOMPARE(flipping.fake.prompts.size(), size_t{1});
        QCOMPARE(flipping.fake.last().title, QStringLiteral("E R R O R"));
        QCOMPARE(flipping.fake.last().text,
                 QStringLiteral("The two reads of the EEProm differ at address 4660: first %1, "
                                "second %2.\r\nThe memory buffer was not changed.")
                     .arg(device[4660])
                     .arg(device[4660] ^ 0x01));
        QCOMPARE(state().status.messagePanel,
                 QStringLiteral("EEProm Reads Differ; Memory Buffer Unchanged"));
    }

    void readFillsBufferAndCrc() {
        const EepImage device = Pattern(3);
        std::copy(device.begin(), device.end(), set_->device(0).memory().begin());
        // Set beforehand to show that a read leaves it alone.
        state().buffer.bufferChangedFlag = true;
        ReadEntireEep(state(), host());
        QVERIFY(prompts().prompts.empty());
        QVERIFY(state().buffer.memory == device);
        QVERIFY(state().buffer.eepReadFlag);
        QVERIFY(state().buffer.bufferChangedFlag); // left as it was
        QCOMPARE(state().status.crcPanel, BufferCrcText(device));
        // The empty entry comes first, before the wait message; the result message is timed at
        // 5000 ms.
        QCOMPARE(host().messageHistory, (QStringList{"", "Please Wait, Reading the EEPROM...",
                                                     "Primary EEProm Data Read Into Memory"}));
        QCOMPARE(state().status.msgTimerPeriodMs, 5000);
        QVERIFY(state().status.msgTimerEnabled);
        // "Pri" from init's refresh, then one transfer's percentages, then "Pri" again.
        QCOMPARE(host().eepHistory, QStringList{"Pri"} + ProgressThen("Pri"));
        // Empty from init's refresh, then the CRC of the data read.
        QCOMPARE(host().crcHistory, (QStringList{"", BufferCrcText(device)}));
    }

    void readSecondaryUsesItsOwnDevice() {
        // Device 0 holds another image, so a read from the wrong device fails the comparison.
        std::copy_n(Pattern(1).begin(), kEepSize, set_->device(0).memory().begin());
        const EepImage secondary = Pattern(99);
        std::copy(secondary.begin(), secondary.end(), set_->device(1).memory().begin());
        state().link.target = TargetDevice::Secondary;
        // Set as selecting the secondary would; the read must leave it showing "Sec".
        state().status.eepPanel = "Sec";
        ReadEntireEep(state(), host());
        QVERIFY(state().buffer.memory == secondary);
        // Decoding the settings may replace the message at once with its own.
        QVERIFY(host().messageHistory.contains("Secondary EEProm Data Read Into Memory"));
        QCOMPARE(state().status.eepPanel, QStringLiteral("Sec"));
        QVERIFY(state().buffer.eepReadFlag);
    }

    void writeVerifies() {
        const EepImage image = Pattern(5);
        state().buffer.memory = image;
        state().status.crcPanel = "CAFE";
        ReadEntireEep(state(), host()); // replaced below: only the device matters here
        // Buffer, flag, histories and write count are reset so the checks below see only the
        // write.
        state().buffer.memory = image;
        state().buffer.eepReadFlag = false;
        host().messageHistory.clear();
        host().eepHistory.clear();
        set_->device(0).writesCompleted = 0;
        // The CRC panel as the read left it; the write must not change it.
        const QString crcBefore = state().status.crcPanel;

        WriteEntireEep(state(), host());
        QCOMPARE(prompts().prompts.size(), size_t{1});
        const RecordedPrompt& q = prompts().last();
        QCOMPARE(q.title, QStringLiteral("V E R I F Y"));
        QCOMPARE(q.text, QStringLiteral("Write memory buffer to EEProm?"));
        QCOMPARE(q.buttons, MsgButtons::YesNo);
        QCOMPARE(q.icon, MsgIcon::Question);
        QVERIFY(std::equal(image.begin(), image.end(), set_->device(0).memory().begin()));
        // Each byte is written once, so the count reaches kEepSize.
        QCOMPARE(set_->device(0).writesCompleted, kEepSize);
        // The whole contents are read and kept first (the backup), then written and verified.
        QCOMPARE(host().messageHistory,
                 (QStringList{kBackingUp, "", "Please Wait, Writing Buffer to EEProm...",
                              "EEP Write Complete, Now Verifing Data...", kVerifyOk}));
        // Three transfers follow the starting "Pri": the backup read, the write and the verify
        // read.
        QCOMPARE(host().eepHistory, QStringList{"Pri"} + ProgressThen("Pri") + ProgressThen("Pri") +
                                        ProgressThen("Pri"));
        // The backup is a file at the path the command recorded.
        QVERIFY(QFile::exists(state().backup.last));
        QCOMPARE(state().status.msgTimerPeriodMs, 5000);
        // Buffer, flags and CRC panel stay as they were.
        QVERIFY(state().buffer.memory == image);
        QVERIFY(!state().buffer.eepReadFlag);
        QVERIFY(!state().buffer.bufferChangedFlag);
        QCOMPARE(state().status.crcPanel, crcBefore);
    }

    // Copies of a smaller power-of-two block show a smaller chip; one byte repeated does not.
    void apparentChipSize_data() {
        QTest::addColumn<int>("period");  // the image repeats every so many bytes; 0: never
        QTest::addColumn<int>("changed"); // an address changed after; -1: none
        QTest::addColumn<int>("size");
        // Pattern(3) unchanged is a full-size chip and gives 0; a repeat of one byte also gives 0.
        QTest::newRow("a 24C64's contents") << 0 << -1 << 0;
        QTest::newRow("one byte repeated") << 1 << -1 << 0;
        QTest::newRow("24C32: two halves") << 4096 << -1 << 4096;
        QTest::newRow("24C16: four quarters") << 2048 << -1 << 2048;
        QTest::newRow("24C01") << 128 << -1 << 128;
        QTest::newRow("two bytes in turn") << 2 << -1 << 2;
        QTest::newRow("halves but the last byte") << 4096 << 8191 << 0;
    }
    void apparentChipSize() {
        QFETCH(int, period);
        QFETCH(int, changed);
        QFETCH(int, size);
        EepImage image = Pattern(3);
        // From address `period` on, each byte copies image[a % period], so the image repeats every
        // `period` bytes. For example, period 4096 makes 4096..8191 a copy of 0..4095; period 0
        // skips the loop.
        for (int a = period; period > 0 && a < kEepSize; ++a)
            image[a] = image[a % period];
        // Flipping one bit at `changed` breaks the repeat: spoiling only 8191, the last byte of
        // the second half, already gives 0.
        if (changed >= 0)
            image[changed] ^= 0x01;
        QCOMPARE(ApparentChipSize(image), size);
    }

    // A chip taking one address byte, read over i2c-dev in chunks: each chunk read on from
    // its address's high byte + 1 (or, on chips keeping a write in its 16-byte page, from
    // within that page). An erased chip with its first or last byte written is no such chip:
    // each of those bytes is read by one chunk only.
    void oneAddressByteChip_data() {
        QTest::addColumn<int>("chunk"); // 0: a 24C64's own contents
        QTest::addColumn<bool>("pageRoll");
        QTest::addColumn<int>("changed"); // an address of an erased image written; -1: none
        QTest::addColumn<bool>("found");
        QTest::newRow("256-byte chunks") << 256 << false << -1 << true;
        QTest::newRow("256-byte chunks, page roll") << 256 << true << -1 << true;
        QTest::newRow("halved chunks") << 128 << false << -1 << true;
        QTest::newRow("32-byte chunks, page roll") << 32 << true << -1 << true;
        QTest::newRow("a 24C64's contents") << 0 << false << -1 << false;
        QTest::newRow("erased, last byte written") << 0 << false << 8191 << false;
        QTest::newRow("erased, first byte written") << 0 << false << 0 << false;
    }
    void oneAddressByteChip() {
        QFETCH(int, chunk);
        QFETCH(bool, pageRoll);
        QFETCH(int, changed);
        QFETCH(bool, found);
        // Rows with chunk 0 keep Pattern(5) as a full-size chip's contents.
        EepImage image = Pattern(5);
        const EepImage chip = Pattern(9);
        // Each chunk starting at `at` reads the 2048-byte chip from its high byte + 1. For
        // example, a 256-byte chunk at 512 has hi 2 and from 3, so image[512..767] = chip[3..258].
        for (int at = 0; chunk > 0 && at < kEepSize; at += chunk) {
            const int hi = at >> 8;
            // With page roll, `from` stays in hi's 16-aligned page: hi 15 gives 0 | 0 = 0 instead
            // of 16, while hi 2 still gives 3.
            const int from = pageRoll ? (hi & ~15) | ((hi + 1) & 15) : hi + 1;
            for (int k = 0; k < chunk; ++k)
                image[at + k] = chip[(from + k) % 2048];
        }
        if (changed >= 0) {
            // An erased image (all 0xFF) with one byte written as 0x55.
            image.fill(0xFF);
            image[changed] = 0x55;
        }
        // None of these images is a plain repeat, so ApparentChipSize gives 0 and only
        // ReadsAsOneAddressByteChip tells them apart.
        QCOMPARE(ApparentChipSize(image), 0);
        QCOMPARE(ReadsAsOneAddressByteChip(image), found);
    }

    // A 24C32 on the clips: every write command of the window asks first, "No" by default,
    // and writes nothing unless told Yes; Read Entire EEP warns.
    void smallChipInTheWindow_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("yes");
        // Each write command runs once with each answer to the chip's question.
        for (const char* command : {"write", "fill", "settings", "pending", "restore"}) {
            QTest::addRow("%s, No", command) << command << false;
            QTest::addRow("%s, Yes", command) << command << true;
        }
    }
    void smallChipInTheWindow() {
        QFETCH(QString, command);
        QFETCH(bool, yes);
        // The result of FindChipModel is dereferenced, so "24c32" must be a model it knows.
        QVERIFY(set_->setChipModel(*portio::sim::FindChipModel("24c32")));
        set_->device(0).memory() = Pattern(4);
        QTemporaryDir folder;
        state().backup.folder = folder.filePath(QStringLiteral("backups"));
        // The read's warning; a write's question repeats it and adds one line.
        const QString text = QStringLiteral(
            "The EEPROM answering seems to hold 4096 bytes, not 8192: the 8192 bytes read are 2 "
            "copies of the first 4096, as a 24C32 reads.\r\nA chip of that size wraps at 4096: "
            "written as a 24C64, its addresses from 4096 up would overwrite those below.");
        ReadEntireEep(state(), host());
        QCOMPARE(prompts().titles(), QStringList{"W A R N I N G"});
        QCOMPARE(prompts().last().text, text);
        QCOMPARE(prompts().last().buttons, MsgButtons::Ok);
        QVERIFY(state().buffer.eepReadFlag); // the read is taken all the same
        // Cleared so the search below finds the write's question, not the read's warning.
        prompts().prompts.clear();

        // The answers before the chip's question: the command's own.
        prepareWindowWrite(command, folder, 1);
        // A QVERIFY that failed inside the helper returned only from the helper; stop here too.
        if (QTest::currentTestFailed())
            return;
        // The chip's answer goes after the command's own answers, matching the order the prompts
        // are asked in.
        prompts().messageAnswers.push_back(yes ? MsgAnswer::Yes : MsgAnswer::No);
        // Counts only this command's writes.
        set_->device(0).writesCompleted = 0;
        runWindowWrite(command, folder);
        // The first WARNING after the clear is the chip's question.
        const auto asked = std::find_if(
            prompts().prompts.begin(), prompts().prompts.end(),
            [](const RecordedPrompt& p) { return p.title == QLatin1String("W A R N I N G"); });
        QVERIFY(asked != prompts().prompts.end());
        QCOMPARE(asked->text, text + "\r\nNothing has been written yet. Write to it all the same?");
        QCOMPARE(asked->buttons, MsgButtons::YesNo);
        // The second button, No, is the default.
        QCOMPARE(asked->defaultButton, MsgDefault::Second);
        // Anything is written only after Yes.
        QCOMPARE(set_->device(0).writesCompleted > 0, yes);
        if (!yes) {
            // After No, the warning was the last prompt: nothing more was asked or shown.
            QCOMPARE(prompts().last().title, QStringLiteral("W A R N I N G"));
            if (command != QLatin1String("restore")) // its panel is cleared when it ends
                QCOMPARE(state().status.messagePanel, QStringLiteral("EEProm Write Cancelled"));
            // The device still holds its Pattern(4) contents.
            QVERIFY(set_->device(0).memory() == Pattern(4));
        }
    }

    void writeAnsweredNo() {
        int accessesAtQuestion = -1;
        // Records the port access count at the moment the confirmation is shown.
        prompts().onPrompt = [&](const RecordedPrompt&) {
            accessesAtQuestion = static_cast<int>(set_->portAccesses());
        };
        prompts().messageAnswers = {MsgAnswer::No};
        WriteEntireEep(state(), host());
        QVERIFY(accessesAtQuestion > 0); // the bus check ran first
        QCOMPARE(set_->device(0).writesCompleted, 0);
        QCOMPARE(state().status.messagePanel, QStringLiteral("EEProm Write Cancelled"));
        QCOMPARE(state().status.msgTimerPeriodMs, 5000);
    }

    void writeVerificationFails() {
        state().buffer.memory = Pattern(8);
        // A wrong bit 0x10 at address 5000 of device 0, so the verify cannot match the buffer.
        set_->setWrongBit(0, 5000, 0x10);
        QString panelAtBox;
        int periodAtBox = 0;
        int beepsAtBox = -1;
        // Captures the panel, the timer period and the beep count while the error box is up; after
        // it closes, the panel is cleared.
        prompts().onPrompt = [&](const RecordedPrompt& p) {
            if (p.title.startsWith("E R R O R")) {
                panelAtBox = state().status.messagePanel;
                periodAtBox = state().status.msgTimerPeriodMs;
                beepsAtBox = prompts().beeps;
            }
        };
        WriteEntireEep(state(), host());
        // The write's question and the error box.
        QCOMPARE(prompts().prompts.size(), size_t{2});
        const RecordedPrompt& box = prompts().last();
        QCOMPARE(box.title, QStringLiteral("E R R O R - Verify Failed"));
        QCOMPARE(box.text, WithBackup(kVerifyFailedText, state()));
        QCOMPARE(box.buttons, MsgButtons::Ok);
        QCOMPARE(box.icon, MsgIcon::Critical);
        QCOMPARE(panelAtBox, QStringLiteral("ERROR: EEP and Memory Buffer Values Do Not Match!"));
        // While the box is up the panel's timer is 30000 ms, against the usual 5000.
        QCOMPARE(periodAtBox, 30000);
        QCOMPARE(beepsAtBox, 1);
        // After the box the panel is empty, the EEP panel back to "Pri" and the buffer unchanged.
        QCOMPARE(state().status.messagePanel, QString());
        QCOMPARE(state().status.eepPanel, QStringLiteral("Pri"));
        QVERIFY(state().buffer.memory == Pattern(8));
    }

    void fillVerifies_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("value");
        // The proposed value, zero, and a value with blanks around it that is read as 85.
        QTest::newRow("proposed") << "255" << 0xFF;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("blanks around") << " 85 " << 85;
    }
    void fillVerifies() {
        QFETCH(QString, answer);
        QFETCH(int, value);
        // Buffer and CRC are given values that must survive, since a fill changes only the device.
        state().buffer.memory = Pattern(2);
        state().status.crcPanel = "1234";
        prompts().inputAnswers = {answer};
        FillEntireEep(state(), host());
        QCOMPARE(prompts().prompts.size(), size_t{1});
        const RecordedPrompt& in = prompts().last();
        QCOMPARE(in.kind, RecordedPrompt::Input);
        QCOMPARE(in.title, QStringLiteral("F I L L   E N T I R E   E E P"));
        QCOMPARE(in.text, QStringLiteral("Enter DECIMAL value for EEP fill..."));
        // The input box proposes 255.
        QCOMPARE(in.proposed, QStringLiteral("255"));
        // Every device byte holds the fill value.
        for (const uint8_t b : set_->device(0).memory())
            QCOMPARE(int(b), value);
        QCOMPARE(set_->device(0).writesCompleted, kEepSize);
        // Unlike a write, the empty entry comes before the backup message.
        QCOMPARE(host().messageHistory,
                 (QStringList{"", kBackingUp, "", "Please Wait, Writing Fill Value to EEProm...",
                              "Please Wait, Verifing Fill Value...", kVerifyOk}));
        QCOMPARE(host().eepHistory, QStringList{"Pri"} + ProgressThen("Pri") + ProgressThen("Pri") +
                                        ProgressThen("Pri"));
        QVERIFY(state().buffer.memory == Pattern(2));
        QCOMPARE(state().status.crcPanel, QStringLiteral("1234"));
    }

    void fillVerificationFails() {
        // A wrong bit 0x01 at address 5000 makes the fill's verify fail.
        set_->setWrongBit(0, 5000, 0x01);
        prompts().inputAnswers = {QStringLiteral("255")};
        QString panelAtBox;
        // The fill's first prompt is of Input kind, so this captures only at the error box.
        prompts().onPrompt = [&](const RecordedPrompt& p) {
            if (p.kind == RecordedPrompt::Message)
                panelAtBox = state().status.messagePanel;
        };
        FillEntireEep(state(), host());
        QCOMPARE(panelAtBox, QStringLiteral("ERROR: EEP and Desired Value Do Not Match!"));
        QCOMPARE(prompts().last().title, QStringLiteral("E R R O R - Verify Failed"));
        QCOMPARE(prompts().last().text, WithBackup(kVerifyFailedText, state()));
        QCOMPARE(prompts().last().icon, MsgIcon::Critical);
        // One beep, and the panel is cleared after the box.
        QCOMPARE(prompts().beeps, 1);
        QCOMPARE(state().status.messagePanel, QString());
    }

    void fillRefusesOtherAnswers_data() {
        // An empty optional is the row named "cancelled"; the others are typed answers.
        QTest::addColumn<std::optional<QString>>("answer");
        QTest::addColumn<bool>("cancelled"); // else: the error box
        // Cancelling, an empty answer and blanks only all end as a cancelled fill with no further
        // prompt.
        QTest::newRow("cancelled") << std::optional<QString>() << true;
        QTest::newRow("empty") << std::optional<QString>(QString()) << true;
        QTest::newRow("blanks") << std::optional<QString>(QStringLiteral("   ")) << true;
        // Out of range, negative, fractional, hex, trailing text and overflowing answers each
        // bring the error box.
        QTest::newRow("256") << std::optional<QString>(QStringLiteral("256")) << false;
        QTest::newRow("negative") << std::optional<QString>(QStringLiteral("-1")) << false;
        QTest::newRow("fraction") << std::optional<QString>(QStringLiteral("12.5")) << false;
        QTest::newRow("hex") << std::optional<QString>(QStringLiteral("FF")) << false;
        QTest::newRow("digits then text")
            << std::optional<QString>(QStringLiteral("12ab")) << false;
        QTest::newRow("huge") << std::optional<QString>(QStringLiteral("99999999999999")) << false;
    }
    void fillRefusesOtherAnswers() {
        QFETCH(std::optional<QString>, answer);
        QFETCH(bool, cancelled);
        prompts().inputAnswers = {answer};
        FillEntireEep(state(), host());
        // No row writes anything.
        QCOMPARE(set_->device(0).writesCompleted, 0);
        if (cancelled) {
            // Only the input box was shown.
            QCOMPARE(prompts().prompts.size(), size_t{1});
            QCOMPARE(state().status.messagePanel, QStringLiteral("EEProm Fill Cancelled"));
            QCOMPARE(state().status.msgTimerPeriodMs, 5000);
            return;
        }
        QCOMPARE(prompts().prompts.size(), size_t{2});
        QCOMPARE(prompts().last().title, QStringLiteral("E R R O R"));
        QCOMPARE(prompts().last().text,
                 QStringLiteral("The fill value must be a whole number from 0 to 255."));
        QCOMPARE(prompts().last().buttons, MsgButtons::Ok);
        QCOMPARE(prompts().last().icon, MsgIcon::Exclamation);
    }

    void busProblemStopsBeforeAnything() {
        // With SCL held low, each command stops at its bus check before any question of its own.
        set_->holdSclLow(true);
        // Queued in case the fill's input box were asked; the checks show it is not.
        prompts().inputAnswers = {QStringLiteral("1")};
        // The three commands share one signature, so one loop runs them all.
        for (auto command : {ReadEntireEep, WriteEntireEep, FillEntireEep}) {
            prompts().prompts.clear();
            command(state(), host());
            QCOMPARE(prompts().prompts.size(), size_t{1}); // the link's own message only
            QVERIFY(prompts().last().title != QLatin1String("V E R I F Y"));
            QVERIFY(prompts().last().kind == RecordedPrompt::Message);
        }
        // The read never starts, the flag stays clear and the device gets no writes.
        QVERIFY(!host().messageHistory.contains("Please Wait, Reading the EEPROM..."));
        QVERIFY(!state().buffer.eepReadFlag);
        QCOMPARE(set_->device(0).writesCompleted, 0);
    }

    void deviceThatStopsAnswering_data() {
        QTest::addColumn<int>("command"); // 0 read, 1 write, 2 fill
        QTest::addColumn<int>("bytes");   // bytes the device still answers
        // With 2 bytes the device falls silent while being addressed.
        QTest::newRow("read, while addressing") << 0 << 2;
        // Silent bytes read as FF: the device addressed again at the end of the read tells.
        QTest::newRow("read, in the data bytes") << 0 << 600;
        QTest::newRow("write") << 1 << 600;
        QTest::newRow("fill") << 2 << 600;
    }
    void deviceThatStopsAnswering() {
        QFETCH(int, command);
        QFETCH(int, bytes);
        state().buffer.memory = Pattern(4);
        state().status.crcPanel = "ABC";
        // Device 0 answers only `bytes` bytes, then falls silent.
        set_->stopAnsweringAfter(0, bytes);
        // The fill value, used only in the fill row.
        prompts().inputAnswers = {QStringLiteral("7")};
        if (command == 0)
            ReadEntireEep(state(), host());
        else if (command == 1)
            WriteEntireEep(state(), host());
        else
            FillEntireEep(state(), host());
        // On failure the message history is printed to show how far the command got.
        QVERIFY2(!prompts().prompts.empty(), qPrintable(host().messageHistory.join('|')));
        const RecordedPrompt& box = prompts().last();
        QCOMPARE(box.title, QStringLiteral("E R R O R"));
        QVERIFY(box.text.contains("did not answer"));
        // Nothing from the failed transfer is kept: panels are reset, and buffer, flag and CRC are
        // as they were.
        QCOMPARE(state().status.eepPanel, QStringLiteral("Pri"));
        QCOMPARE(state().status.messagePanel, QString());
        QVERIFY(state().buffer.memory == Pattern(4));
        QVERIFY(!state().buffer.eepReadFlag);
        QCOMPARE(state().status.crcPanel, QStringLiteral("ABC"));
    }

    void selectEeprom() {
        // Set beforehand to show that selecting a device touches neither.
        state().status.crcPanel = "ABC";
        state().buffer.eepReadFlag = true;
        const QString warning = QStringLiteral("B E   C A R E F U L !\r\n"
                                               "Little is known about this EEProm.\r\n"
                                               "Bad data values here could KILL your HDTV!");
        // Primary again: no question.
        SelectEeprom(state(), host(), TargetDevice::Primary);
        QVERIFY(prompts().prompts.empty());
        QCOMPARE(state().status.messagePanel,
                 QStringLiteral("Primary EEProm Selected as Target Device"));

        // Cancel leaves Primary selected.
        prompts().messageAnswers = {MsgAnswer::Cancel};
        SelectEeprom(state(), host(), TargetDevice::Secondary);
        const RecordedPrompt& box = prompts().last();
        QCOMPARE(box.title, QStringLiteral("W A R N I N G"));
        QCOMPARE(box.text, warning);
        QCOMPARE(box.buttons, MsgButtons::OkCancel);
        QCOMPARE(box.icon, MsgIcon::Exclamation);
        // The second button, Cancel, is the default.
        QCOMPARE(box.defaultButton, MsgDefault::Second);
        QCOMPARE(state().link.target, TargetDevice::Primary);
        QCOMPARE(state().status.messagePanel,
                 QStringLiteral("Target EEProm Not Changed - Primary EEP Still Selected"));
        QCOMPARE(state().status.eepPanel, QStringLiteral("Pri"));

        // Ok switches to the secondary, and the EEP panel shows "Sec".
        prompts().messageAnswers = {MsgAnswer::Ok};
        SelectEeprom(state(), host(), TargetDevice::Secondary);
        QCOMPARE(state().link.target, TargetDevice::Secondary);
        QCOMPARE(state().status.eepPanel, QStringLiteral("Sec"));
        QCOMPARE(state().status.messagePanel,
                 QStringLiteral("Secondary EEProm Selected as Target Device"));

        // Selecting the secondary again still asks; Cancel keeps it selected.
        prompts().messageAnswers = {MsgAnswer::Cancel};
        SelectEeprom(state(), host(), TargetDevice::Secondary);
        QCOMPARE(state().link.target, TargetDevice::Secondary);
        QCOMPARE(state().status.messagePanel,
                 QStringLiteral("Target EEProm Not Changed - Secondary EEP Still Selected"));

        // Switching back to Primary asks nothing, so the three prompts are the three secondary
        // selections.
        SelectEeprom(state(), host(), TargetDevice::Primary);
        QCOMPARE(state().link.target, TargetDevice::Primary);
        QCOMPARE(state().status.eepPanel, QStringLiteral("Pri"));
        QCOMPARE(prompts().prompts.size(), size_t{3});
        QCOMPARE(state().status.crcPanel, QStringLiteral("ABC"));
        QVERIFY(state().buffer.eepReadFlag);
        // The menus are refreshed at least once for each of three changes.
        QVERIFY(host().refreshCount(View::Menus) >= 3);
    }

    void secondaryTransfersUseItsControlBytes() {
        // The trace is switched on but not inspected in this test.
        set_->setTraceEnabled(true);
        state().link.target = TargetDevice::Secondary;
        state().buffer.memory = Pattern(6);
        WriteEntireEep(state(), host());
        QCOMPARE(state().status.messagePanel, kVerifyOk);
        QVERIFY(std::equal(state().buffer.memory.begin(), state().buffer.memory.end(),
                           set_->device(1).memory().begin()));
        // Device 0 gets no writes; device 1 gets every byte.
        QCOMPARE(set_->device(0).writesCompleted, 0);
        QCOMPARE(set_->device(1).writesCompleted, kEepSize);
    }

    // The host is told a transfer's progress as numbers, each while the EEP panel shows the
    // same percentage, a completed transfer's whole count just before its end (the panel still
    // at its last percentage), and its end once the panel is back; a failed transfer, which
    // never reports its whole count, has ended before its error box.
    // Every write command of the window, stopped after its first write by SIGINT or by the
    // EEPROM falling silent: the box says the EEPROM holds, or may hold, a mix of old and new
    // contents, and names the backup and how to put it back.
    void windowWriteStopped_data() {
        // Each command is stopped once by SIGINT and once by the EEPROM falling silent.
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("interrupted");
        for (const char* command : {"write", "fill", "settings", "pending", "restore"}) {
            QTest::addRow("%s, interrupted", command) << command << true;
            QTest::addRow("%s, the EEPROM falls silent", command) << command << false;
        }
    }
    void windowWriteStopped() {
        QFETCH(QString, command);
        QFETCH(bool, interrupted);
        // WatchedSim replaces the fixture's backend. set_ still points at the fixture's set, so
        // this test uses watched.set throughout.
        auto backend = std::make_unique<WatchedSim>();
        WatchedSim& watched = *backend;
        portio::SetBackend(std::move(backend));
        watched.set.setWriteCycle(10us);
        // Buffer and device start equal; the final check shows the device changed.
        const EepImage before = Pattern(4);
        watched.set.device(0).memory() = before;
        state().buffer.memory = before;
        QTemporaryDir folder;
        // The command's backup goes into a folder inside the temporary directory.
        state().backup.folder = folder.filePath(QStringLiteral("backups"));
        // At least two writes each, so that one is made before the command stops.
        prepareWindowWrite(command, folder, 2);
        if (QTest::currentTestFailed())
            return;
        // Setup prompts are dropped so last() is the command's error box.
        prompts().prompts.clear();
        bool stopped = false;
        // Runs on every port access. The first access after device 0 has completed a write stops
        // the command, by a SIGINT request or by removing the device; `stopped` makes this happen
        // once.
        watched.onAccess = [&](uint64_t) {
            if (stopped || watched.set.device(0).writesCompleted == 0)
                return;
            stopped = true;
            if (interrupted)
                RequestInterrupt(SIGINT);
            else
                watched.set.setDevicePresent(0, false);
        };

        runWindowWrite(command, folder);
        // Clears the interrupt request so it cannot reach later tests.
        ClearInterrupt();

        QVERIFY(stopped);
        QCOMPARE(prompts().last().title, QStringLiteral("E R R O R"));
        const QString text = prompts().last().text;
        // The first line names where the command stopped, so only its start is checked; the rest
        // must match exactly.
        const QString first = text.section(QStringLiteral("\r\n"), 0, 0);
        const QString closing =
            interrupted ? QStringLiteral("The EEPROM now holds a mix of its old and new contents.")
                        : QStringLiteral("The operation was stopped; nothing in the memory buffer "
                                         "was changed.\r\nThe EEPROM may now hold a mix of its "
                                         "old and new contents.");
        QVERIFY2(first.startsWith(interrupted
                                      ? QStringLiteral("The write was interrupted at address ")
                                      : QStringLiteral("The EEProm did not answer while ")),
                 qPrintable(text));
        QCOMPARE(text, WithBackup(first + QStringLiteral("\r\n") + closing, state()));
        QVERIFY(!state().backup.last.isEmpty());
        // At least one write landed before the command stopped.
        QVERIFY(watched.set.device(0).memory() != before);
        // The record went with the command: a later failure tells of no write.
        QCOMPARE(state().setRecord.writes, SetRecord::Writes::None);
    }

    void progressAsNumbers_data() {
        QTest::addColumn<bool>("write");      // WriteEntireEep (write, then verify); else a read
        QTest::addColumn<int>("silentAfter"); // the device falls silent after so many bytes
        QTest::addColumn<int>("transfers");   // transfers that report progress
        // Rows given -1 never fall silent and run to completion, as their transfer counts show.
        QTest::newRow("read") << false << -1 << 1;
        QTest::newRow("backup, write and verify") << true << -1 << 3;
        // The whole read goes by before the device is found silent.
        QTest::newRow("read fails at its end") << false << 4000 << 1;
        // The backup's read finds the device silent: nothing is written.
        QTest::newRow("write stopped in its backup") << true << 4000 << 1;
    }
    void progressAsNumbers() {
        QFETCH(bool, write);
        QFETCH(int, silentAfter);
        QFETCH(int, transfers);
        state().buffer.memory = Pattern(4);
        set_->stopAnsweringAfter(0, silentAfter);
        const auto& calls = host().progressCalls;
        // Number of progress calls recorded when the error box appears; 0 if none appears.
        size_t callsAtErrorBox = 0;
        prompts().onPrompt = [&](const RecordedPrompt& p) {
            if (p.title == QLatin1String("E R R O R"))
                callsAtErrorBox = calls.size();
        };
        if (write)
            WriteEntireEep(state(), host());
        else
            ReadEntireEep(state(), host());

        // The last call is always a transfer's end.
        QVERIFY(!calls.empty());
        QVERIFY(calls.back().ended());
        // `shown` counts transfers by their first report; `previous` holds the current transfer's
        // last count and is 0 between transfers.
        int shown = 0;
        int previous = 0;
        for (size_t i = 0; i < calls.size(); ++i) {
            const auto& c = calls[i];
            // At an end the panel is back to "Pri"; after a completed transfer the report before
            // it was the whole count.
            if (c.ended()) {
                QCOMPARE(c.eepPanel, QStringLiteral("Pri"));
                if (previous > 0 && silentAfter < 0)
                    QCOMPARE(previous, kEepSize); // the completion, the last report
                previous = 0;
                continue;
            }
            // The whole count comes only on success, straight after 8128, with the panel still at
            // 99%.
            if (c.done == kEepSize) {
                QVERIFY2(silentAfter < 0, "a failed transfer reported its whole count");
                QCOMPARE(previous, 8128); // the last report while it ran
                QCOMPARE(c.eepPanel, TransferProgressText(8128));
                previous = c.done;
                continue;
            }
            // A transfer's first report; on success it is 64.
            if (previous == 0) {
                ++shown;
                if (silentAfter < 0)
                    QCOMPARE(c.done, 64);
            }
            QCOMPARE(c.total, kEepSize);
            // Counts never go back and stay below kEepSize while the transfer runs, each with the
            // panel showing its percentage.
            QVERIFY2(c.done >= previous && c.done < kEepSize, qPrintable(QString::number(c.done)));
            QCOMPARE(c.eepPanel, TransferProgressText(c.done));
            previous = c.done;
        }
        QCOMPARE(shown, transfers);
        // In the failing rows the call just before the error box was an end: the transfer ended
        // before the box.
        if (silentAfter >= 0) {
            QVERIFY(callsAtErrorBox > 0);
            QVERIFY(calls[callsAtErrorBox - 1].ended());
        }
    }

    void progressText_data() {
        QTest::addColumn<int>("done");
        QTest::addColumn<QString>("text");
        QTest::newRow("64") << 64 << "1%";
        QTest::newRow("128") << 128 << "2%";
        // 1024 is 12.5%, rounded up to 13.
        QTest::newRow("1024 rounds up") << 1024 << "13%";
        QTest::newRow("4096") << 4096 << "50%";
        QTest::newRow("8128") << 8128 << "99%";
    }
    void progressText() {
        QFETCH(int, done);
        QFETCH(QString, text);
        QCOMPARE(TransferProgressText(done), text);
    }
};

// Runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestEepCommands)
#include "tst_eepcommands.moc"
