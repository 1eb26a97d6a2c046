/*
 * Tests the archive commands against a faked host: saving and loading image archives, saving and
 * loading settings, and how each command refuses bad files, special files and failing disks. Each
 * test builds a Session, a window state with a pattern image read into it. It queues the file
 * paths and box answers that the fake host will return, runs one command, then checks the recorded
 * prompts, the message panel, the buffer and its flags. Some tests run external S-record tools to
 * make or convert files, and they fail rather than skip when a tool is missing.
 */
#include "archive/archivefile.h"
#include "archive/srecord.h"
#include "link/chips.h"
#include "settings/settingstable.h"
#include "shell/archivecommands.h"
#include "support/fakehost.h"
#include "support/filetraps.h"

#include <QBuffer>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Folder of the reference archives; the trailing slash lets a file name be appended directly.
const QString kData = QStringLiteral(VEXA_TEST_DATA "/archive/");

// A file that cannot be opened reads as an empty array, which the tests then compare like any
// other content.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// QVERIFY and QCOMPARE return only from this helper: a failed write is recorded, but the calling
// test carries on.
void WriteAll(const QString& path, const QByteArray& data) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(data), data.size());
}

// Ends every line, the last one included, with CRLF, so {a, b} gives "a\r\nb\r\n", the line ends
// the saved archives use.
QByteArray Lines(const QStringList& lines) {
    return (lines.join("\r\n") + "\r\n").toLatin1();
}

// The archive bytes that WriteImageArchive produces, written into memory instead of a file.
QByteArray ImageArchive(const EepImage& image) {
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    WriteImageArchive(out, image);
    return out.data();
}

// Always kEepSize bytes from the image's start: the raw form the tools read and write.
QByteArray Bytes(const EepImage& image) {
    return QByteArray(reinterpret_cast<const char*>(image.data()), kEepSize);
}

// Byte i is (i*7+3) mod 256. Because 7 is odd, each value appears once in every 256 bytes, so only
// one byte in 256 is 0xFF (byte 36) and no 16-byte block is all 0xFF.
EepImage PatternImage() {
    EepImage image;
    for (int i = 0; i < kEepSize; ++i)
        image[size_t(i)] = uint8_t(i * 7 + 3);
    return image;
}

// What srec_cat or objcopy wrote, or why not (skip: the tool is not installed; the test
// command installs both, so a test fails then).
struct ToolRun {
    // The tool's output file when it ran; skip and failure are empty then.
    QByteArray file;
    QString skip;
    QString failure;
};

// Runs the tool with IN and OUT in args standing for in.bin and out.mot in dir.
ToolRun RunTool(const QString& tool, QStringList args, const QString& dir) {
    // findExecutable searches PATH; an empty result becomes the skip text, which callers turn into
    // QFAIL.
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return {{}, tool + " is not installed (scripts/deps.sh installs it)", {}};
    // Only arguments that are exactly IN or OUT are replaced; every option around them passes
    // through unchanged.
    for (QString& a : args)
        a = a == "IN" ? dir + "/in.bin" : a == "OUT" ? dir + "/out.mot" : a;
    QProcess p;
    p.start(program, args);
    // waitForFinished uses its default 30-second limit; a timeout or a nonzero exit code gives a
    // failure carrying the tool's stderr.
    if (!p.waitForFinished() || p.exitCode() != 0)
        return {{}, {}, tool + " failed: " + p.readAllStandardError()};
    return {ReadAll(dir + "/out.mot"), {}, {}};
}

// A window state with a device read in its buffer, as after Read Entire EEP.
struct Session {
    MainState state;
    // FakeHost gets a pointer to state, so state must be declared first: members are initialised
    // in declaration order.
    FakeHost host{&state};
    // Each Session has its own temporary folder, which is removed when the Session is destroyed.
    QTemporaryDir dir;
    Session() {
        state.buffer.memory = PatternImage();
        state.buffer.eepReadFlag = true;
        // The CRC panel matches the pattern from the start, so refused loads can be checked to
        // have left it unchanged.
        state.status.crcPanel = BufferCrcText(state.buffer.memory);
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    // Only message boxes, each as "title | text", in the order they were shown; file dialogs are
    // left out.
    QStringList messages() const {
        QStringList out;
        for (const RecordedPrompt& p : host.fake.prompts)
            if (p.kind == RecordedPrompt::Message)
                out << p.title + " | " + p.text;
        return out;
    }
    // The first file dialog recorded, or null when none was shown.
    const RecordedPrompt* dialog() const {
        for (const RecordedPrompt& p : host.fake.prompts)
            if (p.kind == RecordedPrompt::OpenFile || p.kind == RecordedPrompt::SaveFile)
                return &p;
        return nullptr;
    }
};

} // namespace

// QtTest runs the slots in declaration order, and each builds a fresh Session, so no state carries
// over between tests.
class TestArchive : public QObject {
    Q_OBJECT
private slots:
    // ---------------------------------------------------------------- Save EEP Image

    void saveImageNeedsARead() {
        Session s;
        // With eepReadFlag cleared the buffer holds nothing to save; the expected error text keeps
        // its trailing space.
        s.state.buffer.eepReadFlag = false;
        SaveEepImage(s.state, s.host);
        QCOMPARE(s.host.fake.prompts.size(), size_t(1));
        const RecordedPrompt& p = s.host.fake.last();
        QCOMPARE(p.title, QString("E R R O R"));
        QCOMPARE(p.text, QString("Must First Read the EEPROM! "));
        QCOMPARE(p.icon, MsgIcon::Exclamation);
        QCOMPARE(p.buttons, MsgButtons::Ok);
        // A refusal sets no status message.
        QVERIFY(s.state.status.messagePanel.isEmpty());
    }

    void saveImageWritesFileAndClearsFlags() {
        Session s;
        s.state.buffer.memory.fill(0xFF);
        // Bytes 0..15 hold 0..15, bytes 8176..8183 hold the tail, and the rest are 0xFF, which is
        // the content of image_example.mot that loadImageAccepted reads back.
        for (int i = 0; i < 16; ++i)
            s.state.buffer.memory[size_t(i)] = uint8_t(i);
        const uint8_t tail[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
        std::copy(std::begin(tail), std::end(tail), s.state.buffer.memory.begin() + 8176);
        s.state.buffer.bufferChangedFlag = true;
        // initDir points elsewhere first, so the test can see that the dialog opens there while
        // the save moves initDir to the chosen file's folder.
        s.state.shell.initDir = "/somewhere/else";
        const QString target = s.path("image.mot");
        WriteAll(target, QByteArray(4000, 'x')); // an older, longer file is replaced whole
        // fileAnswers is the path the fake save dialog returns.
        s.host.fake.fileAnswers = {target};

        SaveEepImage(s.state, s.host);

        QCOMPARE(ReadAll(target), ReadAll(kData + "image_example.mot"));
        QVERIFY(!s.state.buffer.eepReadFlag);
        QVERIFY(!s.state.buffer.bufferChangedFlag);
        QCOMPARE(s.state.status.messagePanel, QString("EEProm Image Saved to Disk"));
        // The saved message is shown for 5 seconds through ShowStatus.
        QCOMPARE(s.state.status.msgTimerPeriodMs, 5000);
        QCOMPARE(s.state.shell.initDir, s.dir.path());
        const RecordedPrompt* d = s.dialog();
        QVERIFY(d && d->kind == RecordedPrompt::SaveFile);
        QCOMPARE(d->file.title, QString("Save EEPROM Image As..."));
        QVERIFY(d->file.fileName.startsWith("Vexa-Tun-"));
        QVERIFY(!d->file.fileName.contains('/') && !d->file.fileName.contains(':'));
        QCOMPARE(d->file.filter,
                 QString("Motorola S-Record Archive (*.mot)|*.mot|All Files (*.*)|*.*"));
        QCOMPARE(d->file.defaultExt, QString(".mot"));
        QCOMPARE(d->file.initDir, QString("/somewhere/else"));

        // Both flags clear now: a second save is refused.
        SaveEepImage(s.state, s.host);
        QCOMPARE(s.host.fake.last().text, QString("Must First Read the EEPROM! "));
    }

    void saveImageCancelledOrFailing_data() {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("dialog cancelled") << true;
        QTest::newRow("folder missing") << false;
    }
    // Both rows end the same way. A cancelled dialog returns no path, and a path inside a missing
    // folder cannot be written. The flags stay set, so the unsaved buffer is still guarded.
    void saveImageCancelledOrFailing() {
        QFETCH(bool, cancel);
        Session s;
        s.state.buffer.bufferChangedFlag = true;
        if (!cancel)
            s.host.fake.fileAnswers = {s.path("missing/image.mot")};
        SaveEepImage(s.state, s.host);
        QCOMPARE(s.state.status.messagePanel, QString("EEProm Image Save Cancelled"));
        QVERIFY(s.state.buffer.eepReadFlag);
        QVERIFY(s.state.buffer.bufferChangedFlag);
        // Nothing appears at the target, not even a partial file.
        QVERIFY(!QFile::exists(s.path("missing/image.mot")));
    }

    void allFFImageIsTwoLinesAndLoadsBack() {
        Session s;
        s.state.buffer.memory.fill(0xFF);
        s.host.fake.fileAnswers = {s.path("ff.mot")};
        // An image that is all 0xFF saves as just the header and the end record, because blocks of
        // 0xFF are left out.
        SaveEepImage(s.state, s.host);
        QCOMPARE(ReadAll(s.path("ff.mot")), Lines({kImageHeaderRecord, kEndRecord}));

        s.state.buffer.memory = PatternImage();
        s.state.buffer.eepReadFlag = false; // nothing to discard: no question
        s.host.fake.fileAnswers = {s.path("ff.mot")};
        s.host.fake.prompts.clear();
        LoadEepImage(s.state, s.host);
        QVERIFY(s.messages().isEmpty());
        QCOMPARE(s.state.status.messagePanel,
                 QString("Record Checksums OK; EEP Image Loaded into Buffer"));
        // The load recomputes the panel's CRC from the all-0xFF buffer.
        QCOMPARE(s.state.status.crcPanel, QString("A87C97F3"));
        QVERIFY(std::all_of(s.state.buffer.memory.begin(), s.state.buffer.memory.end(),
                            [](uint8_t b) { return b == 0xFF; }));
        // A load clears eepReadFlag and sets bufferChangedFlag, because the buffer no longer
        // matches the device.
        QVERIFY(!s.state.buffer.eepReadFlag);
        QVERIFY(s.state.buffer.bufferChangedFlag);
    }

    void imageRoundTrip() {
        Session s;
        EepImage image;
        // A fixed seed makes the random image, and any failure, repeat from run to run.
        QRandomGenerator rng(42);
        for (auto& b : image)
            b = uint8_t(rng.bounded(256));
        std::fill(image.begin() + 32, image.begin() + 48, uint8_t(0xFF)); // a block left out
        // A short run of 0xFF that does not fill a 16-byte block.
        std::fill(image.begin() + 100, image.begin() + 104, uint8_t(0xFF));
        s.state.buffer.memory = image;
        s.host.fake.fileAnswers = {s.path("round.mot")};
        SaveEepImage(s.state, s.host);

        // Zeroing the buffer before the load shows that the load starts from all 0xFF: the block
        // that was left out must come back as 0xFF, not as the old zeros.
        s.state.buffer.memory.fill(0);
        // The flag brings up the discard question. No answer is queued, yet the load goes on, so
        // the fake host's default reply lets it proceed.
        s.state.buffer.bufferChangedFlag = true;
        s.host.fake.fileAnswers = {s.path("round.mot")};
        LoadEepImage(s.state, s.host);
        QCOMPARE(s.messages(), QStringList{"D I S K   L O A D | Discard Present EEProm Image?"});
        QVERIFY(s.state.buffer.memory == image);
        QCOMPARE(s.state.status.crcPanel, BufferCrcText(image));
    }

    // The README's command for turning an archive into a raw image gives the 8192 bytes of
    // every archive, also those that leave out their first block or every block.
    void readmeConversionCommand_data() {
        QTest::addColumn<int>("ffBlocks"); // the first blocks all FF
        QTest::newRow("no block left out") << 0;
        QTest::newRow("first block all FF") << 1;
        QTest::newRow("all FF") << kEepSize / 16;
    }
    void readmeConversionCommand() {
        QFETCH(int, ffBlocks);
        const QString readme =
            QString::fromUtf8(ReadAll(QStringLiteral(VEXA_TEST_DATA "/../../README.md")));
        // Takes the first backquoted command that names one of the two tools and image.mot; group
        // 2 is the tool name used in the failure text.
        const QRegularExpressionMatch m =
            QRegularExpression("`((srec_cat|objcopy) [^`]*image\\.mot[^`]*)`").match(readme);
        QVERIFY2(m.hasMatch(), "README.md names no command converting image.mot");
        // The command is split on spaces, so the README command must not quote arguments that
        // contain spaces.
        QStringList args = m.captured(1).split(' ', Qt::SkipEmptyParts);
        const QString tool = QStandardPaths::findExecutable(args.takeFirst());
        if (tool.isEmpty())
            QFAIL(qPrintable(m.captured(2) + " is not installed (scripts/deps.sh installs it)"));
        Session s;
        s.state.buffer.memory = PatternImage();
        // The first ffBlocks 16-byte blocks are 0xFF: none, one, or all 512, in which case the
        // archive holds no data record at all.
        std::fill_n(s.state.buffer.memory.begin(), 16 * ffBlocks, uint8_t(0xFF));
        s.host.fake.fileAnswers = {s.path("image.mot")};
        SaveEepImage(s.state, s.host);
        // Only the bare names image.mot and image.bin become paths in the session folder; the
        // other arguments are left as written.
        for (QString& a : args)
            if (a == "image.mot" || a == "image.bin")
                a = s.path(a);
        QProcess p;
        p.start(tool, args);
        QVERIFY(p.waitForFinished());
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0,
                 p.readAllStandardError().constData());
        // The tool's raw output must equal all 8192 bytes of the buffer, including the leading
        // blocks the archive left out.
        QCOMPARE(ReadAll(s.path("image.bin")), Bytes(s.state.buffer.memory));
    }

    // ---------------------------------------------------------------- Saves whole or not at all

    // Writes failing like a full disk: a file-size limit (for any user) or a tiny tmpfs (root).
    // The save ends with its failure and the cause, the earlier file stays whole, no temporary
    // file is left, and the flags and colours stay, so Exit still asks.
    void saveFailsWhole_data() {
        QTest::addColumn<bool>("settings");
        QTest::addColumn<int>("limit"); // file-size limit in bytes; -1: a tmpfs instead
        QTest::addColumn<bool>("fill"); // tmpfs: nothing left free
        QTest::addColumn<QString>("reason");
        QTest::newRow("image, 4 KiB limit") << false << 4096 << false << "File too large";
        QTest::newRow("image, no byte allowed") << false << 0 << false << "File too large";
        QTest::newRow("image, 8 KiB left on tmpfs")
            << false << -1 << false << "No space left on device";
        QTest::newRow("image, full tmpfs") << false << -1 << true << "No space left on device";
        QTest::newRow("settings, 100-byte limit") << true << 100 << false << "File too large";
        QTest::newRow("settings, full tmpfs") << true << -1 << true << "No space left on device";
    }
    void saveFailsWhole() {
        QFETCH(bool, settings);
        QFETCH(int, limit);
        QFETCH(bool, fill);
        QFETCH(QString, reason);
        Session s;
        std::unique_ptr<TinyTmpfs> fs;
        QString target = s.path("old.mot");
        // A negative limit puts the target on a small tmpfs instead of the session folder; a mount
        // problem fails the row with its own text.
        if (limit < 0) {
            fs = std::make_unique<TinyTmpfs>(32);
            QVERIFY2(fs->problem().isEmpty(), qPrintable(fs->problem()));
            target = fs->path("old.mot");
        }
        const QByteArray old = ImageArchive(PatternImage()); // 22 KiB
        WriteAll(target, old);
        // Uses up the tmpfs's remaining space, so even the first byte of a new file fails.
        if (fill)
            fs->fill("filler");
        // The folder listing before the save, compared afterwards to prove that no temporary file
        // was left behind.
        const QStringList files = fs ? fs->files() : QDir(s.dir.path()).entryList(QDir::Files);
        s.state.buffer.bufferChangedFlag = true;
        // A Changed colour marks unsaved edits. A failed settings save must keep it, while a
        // successful one resets every colour (see saveSettingsSameInBothModes).
        s.state.settings.values[3].colour = BoxColour::Changed;
        s.host.fake.fileAnswers = {target};
        {
            // cap lives only inside this block, so the size limit covers the save call alone and
            // not the checks that follow.
            std::optional<FileSizeLimit> cap;
            if (limit >= 0)
                cap.emplace(rlim_t(limit));
            if (settings)
                SaveSettings(s.state, s.host);
            else
                SaveEepImage(s.state, s.host);
        }
        const QString outcome =
            settings ? "The settings values were not saved." : "The EEProm image was not saved.";
        // The box names the target, then the system's error text, then what was not saved, joined
        // by CRLF and ';'.
        QCOMPARE(s.messages(), QStringList{"E R R O R - File Save | " + target + "\r\n" + reason +
                                           ";\r\n" + outcome});
        QCOMPARE(s.state.status.messagePanel, settings ? QString("Settings Save Cancelled")
                                                       : QString("EEProm Image Save Cancelled"));
        // The old 22 KiB archive must still be intact byte for byte: the failing save must not
        // have cut it short.
        QCOMPARE(ReadAll(target), old);
        QCOMPARE(fs ? fs->files() : QDir(s.dir.path()).entryList(QDir::Files), files);
        QVERIFY(s.state.buffer.eepReadFlag);
        QVERIFY(s.state.buffer.bufferChangedFlag);
        QCOMPARE(s.state.settings.values[3].colour, BoxColour::Changed);
    }

    // ---------------------------------------------------------------- Only regular files

    // A named pipe, a device or a folder chosen in a dialog is refused at once, before anything
    // opens it (a pipe would hold the window in open() until some program writes to it), and
    // a save never replaces one.
    void notARegularFile_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("kind");
        const QList<std::pair<QString, QString>> cases{
            {"load image", "pipe"},    {"load image", "device"},    {"load image", "folder"},
            {"load settings", "pipe"}, {"load settings", "device"}, {"save image", "pipe"},
            {"save image", "folder"},  {"save settings", "pipe"}};
        for (const auto& [command, kind] : cases)
            QTest::newRow(qPrintable(command + ", " + kind)) << command << kind;
    }
    void notARegularFile() {
        QFETCH(QString, command);
        QFETCH(QString, kind);
        struct Expected {
            QString title, outcome, status;
        };
        const QMap<QString, Expected> expected{
            {"load image",
             {"E R R O R - File Load", "An EEProm image was not loaded.",
              "EEProm Image Load Cancelled"}},
            {"load settings",
             {"A B O R T - File Load", "The settings values were not loaded.",
              "Load Settings Canceled"}},
            {"save image",
             {"E R R O R - File Save", "The EEProm image was not saved.",
              "EEProm Image Save Cancelled"}},
            {"save settings",
             {"E R R O R - File Save", "The settings values were not saved.",
              "Settings Save Cancelled"}}};
        const QMap<QString, QString> reason{{"pipe", "It is a named pipe (FIFO), not a file"},
                                            {"device", "It is a device, not a file"},
                                            {"folder", "It is a folder"}};
        // Looks up the expected texts by command; the map holds all four commands the rows use.
        const Expected e = expected[command];
        Session s;
        // eepReadFlag false with bufferChangedFlag true still makes load image ask its discard
        // question, which the one queued Yes answers.
        s.state.buffer.eepReadFlag = false;
        s.state.buffer.bufferChangedFlag = true;
        // A copy of the whole starting state, so the buffer can be compared after the command.
        const MainState before = s.state;
        QString path = s.path("archive.mot");
        std::unique_ptr<NamedPipe> pipe;
        if (kind == "pipe") {
            pipe = std::make_unique<NamedPipe>(path);
            QVERIFY(pipe->ok());
        } else if (kind == "folder") {
            QVERIFY(QDir(s.dir.path()).mkdir("archive.mot"));
        } else {
            // The device row uses /dev/zero, a character device, instead of a file in the session
            // folder.
            path = "/dev/zero";
        }
        s.host.fake.fileAnswers = {path};
        s.host.fake.messageAnswers = {MsgAnswer::Yes};
        if (command == "load image")
            LoadEepImage(s.state, s.host);
        else if (command == "load settings")
            LoadSettings(s.state, s.host);
        else if (command == "save image")
            SaveEepImage(s.state, s.host);
        else
            SaveSettings(s.state, s.host);
        QStringList boxes = s.messages();
        // Load image first asks its discard question, because bufferChangedFlag is set; the
        // refusal box comes after it.
        if (command == "load image")
            QCOMPARE(boxes.takeFirst(),
                     QString("D I S K   L O A D | Discard Present EEProm Image?"));
        QCOMPARE(boxes,
                 QStringList{e.title + " | " + path + "\r\n" + reason[kind] + ";\r\n" + e.outcome});
        QCOMPARE(s.state.status.messagePanel, e.status);
        QVERIFY(s.state.buffer.memory == before.buffer.memory);
        QCOMPARE(s.state.buffer.bufferChangedFlag, true);
        // The path must still be a FIFO: the save did not replace it with a regular file.
        if (pipe)
            QVERIFY(pipe->stillAPipe());
        if (kind == "folder")
            QVERIFY(QFileInfo(path).isDir());
    }

    // ---------------------------------------------------------------- Load EEP Image

    void loadImageAccepted_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("extra"); // appended after the file's last line
        QTest::addColumn<bool>("question");
        QTest::addColumn<QList<int>>("addresses");
        QTest::addColumn<QByteArray>("bytes");
        // Addresses from the first block and from the tail, plus 8184, the first byte the file
        // leaves out, which loads as 0xFF.
        QTest::newRow("own file") << "image_example.mot" << QByteArray() << false
                                  << QList<int>{0, 15, 8176, 8183, 8184}
                                  << QByteArray::fromHex("000F12F0FF");
        // The extra record would write FF FF at 0, but bytes 0 and 1 keep the file's own values
        // because nothing after the end record is read.
        QTest::newRow("lines after the end record not read")
            << "image_example.mot" << QByteArray("S1130000FFFF\r\ngarbage\r\n") << false
            << QList<int>{0, 1} << QByteArray::fromHex("0001");
        QTest::newRow("S2, S3, lower case data")
            << "image_s2s3.mot" << QByteArray() << false << QList<int>{256, 259, 512, 513, 8191}
            << QByteArray::fromHex("0104A55A0F");
        // question is true for files without the program's own header, which bring up the caution
        // box.
        QTest::newRow("objcopy file, LF ends")
            << "objcopy_s1.mot" << QByteArray() << true << QList<int>{255, 256, 295, 296}
            << QByteArray::fromHex("FF0027FF");
        // A settings archive has a header of its own, so it also brings up the caution; its
        // settings bytes land at their addresses (0x93B receives 0x80).
        QTest::newRow("settings archive taken as image")
            << "settings_example.mot" << QByteArray() << true
            << QList<int>{0x93B, 0x825, 0x8B4, 0x900} << QByteArray::fromHex("801907FF");
    }
    void loadImageAccepted() {
        QFETCH(QString, file);
        QFETCH(QByteArray, extra);
        QFETCH(bool, question);
        QFETCH(QList<int>, addresses);
        QFETCH(QByteArray, bytes);
        Session s;
        WriteAll(s.path("in.mot"), ReadAll(kData + file) + extra);
        s.host.fake.fileAnswers = {s.path("in.mot")};
        LoadEepImage(s.state, s.host);
        QStringList expected{"D I S K   L O A D | Discard Present EEProm Image?"};
        if (question)
            expected
                << "C A U T I O N - File Type | The file is not a Vexa-Tun EEProm data file;\r\n"
                   "\r\nDo you want to load it anyway? (Is it 24C64 data?)";
        // Records after the end record are not taken, but said after the load.
        if (const int after = int(extra.count("\r\n")); after > 0)
            expected << QStringLiteral("I N F O | The file holds %1 records after its end record "
                                       "(from line %2).\r\nThey were not loaded.")
                            .arg(after)
                            .arg(ReadAll(kData + file).count('\n') + 1);
        QCOMPARE(s.messages(), expected);
        QCOMPARE(s.state.status.messagePanel,
                 QString("Record Checksums OK; EEP Image Loaded into Buffer"));
        for (int i = 0; i < addresses.size(); ++i)
            QCOMPARE(int(s.state.buffer.memory[size_t(addresses[i])]), int(uint8_t(bytes[i])));
        // The CRC panel is recomputed from whatever the buffer holds after the load.
        QCOMPARE(s.state.status.crcPanel, BufferCrcText(s.state.buffer.memory));
        QVERIFY(!s.state.buffer.eepReadFlag);
        QVERIFY(s.state.buffer.bufferChangedFlag);
    }

    // Files written by standard S-record tools load as the bytes they were made from: count
    // records (S5), S2 and S3 data with S8 and S7 ends, records starting past the last 16-byte
    // line, a byte-order mark, lower-case digits.
    void standardToolFiles_data() {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("args"); // IN and OUT stand for the files
        QTest::addColumn<QString>("edit");
        // Both tools read IN as raw binary from address 0 and write S-records to OUT.
        const QStringList srecCat{"IN", "-binary", "-o", "OUT"};
        const QStringList objcopy{"-I", "binary", "-O", "srec", "IN", "OUT"};
        QTest::newRow("srec_cat: S1, S5, no end record") << "srec_cat" << srecCat << "";
        QTest::newRow("srec_cat: 80-character lines")
            << "srec_cat" << srecCat + QStringList{"-line-length=80"} << "";
        QTest::newRow("srec_cat: S2 and S8")
            << "srec_cat"
            << srecCat + QStringList{"-address-length=3", "-execution-start-address=0"} << "";
        QTest::newRow("srec_cat: byte-order mark") << "srec_cat" << srecCat << "bom";
        QTest::newRow("srec_cat: lower-case digits") << "srec_cat" << srecCat << "lower";
        QTest::newRow("objcopy: S1 and S9") << "objcopy" << objcopy << "";
        QTest::newRow("objcopy: S3 and S7")
            << "objcopy" << QStringList{"--srec-forceS3"} + objcopy << "";
    }
    void standardToolFiles() {
        QFETCH(QString, tool);
        QFETCH(QStringList, args);
        QFETCH(QString, edit);
        Session s;
        EepImage image = PatternImage();
        // A run of 0xFF in the middle of the image, which the tools still write out as data.
        std::fill_n(image.begin() + 4096, 100, uint8_t(0xFF));
        WriteAll(s.path("in.bin"), Bytes(image));
        const ToolRun run = RunTool(tool, args, s.dir.path());
        if (!run.skip.isEmpty())
            QFAIL(qPrintable(run.skip));
        QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
        QByteArray file = run.file;
        if (edit == "bom")
            file.prepend("\xEF\xBB\xBF");
        if (edit == "lower") // the digits; "S" and the record type stay
            for (qsizetype i = 0; i < file.size(); ++i)
                if (file[i] >= 'A' && file[i] <= 'F' && (i == 0 || file[i - 1] != '\n'))
                    file[i] = char(file[i] + ('a' - 'A'));
        WriteAll(s.path("tool.mot"), file);
        s.host.fake.fileAnswers = {s.path("tool.mot")};
        // Two Yes answers: one for the discard question, since the buffer holds a device read, and
        // one for the caution about the foreign header.
        s.host.fake.messageAnswers = {MsgAnswer::Yes, MsgAnswer::Yes};
        LoadEepImage(s.state, s.host);
        QCOMPARE(s.messages().size(), 2); // discard, then the foreign header's question
        QVERIFY(s.messages()[1].startsWith("C A U T I O N - File Type"));
        QCOMPARE(s.state.status.messagePanel,
                 QString("Record Checksums OK; EEP Image Loaded into Buffer"));
        QVERIFY(s.state.buffer.memory == image);
    }

    // A file whose count record disagrees with its data records is refused with the fault
    // and its line, whatever the checksums say.
    void countRecordDisagrees() {
        Session s;
        WriteAll(s.path("in.bin"), Bytes(PatternImage()));
        const ToolRun run = RunTool("srec_cat", {"IN", "-binary", "-o", "OUT"}, s.dir.path());
        if (!run.skip.isEmpty())
            QFAIL(qPrintable(run.skip));
        QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
        // The tool ends its lines with LF, so splitting there gives one record per entry.
        QList<QByteArray> lines = run.file.split('\n');
        // Removing one data record leaves the S5 count one higher than the data records before it:
        // 256 against 255 in the expected box.
        lines.removeAt(5); // a whole data record lost
        WriteAll(s.path("tool.mot"), lines.join('\n'));
        const int countLine = int(lines.size()) - 1; // the last line; the split leaves "" after it
        s.host.fake.fileAnswers = {s.path("tool.mot")};
        s.host.fake.messageAnswers = {MsgAnswer::Yes, MsgAnswer::Yes};
        LoadEepImage(s.state, s.host);
        QCOMPARE(
            s.messages().last(),
            QString("E R R O R - File Load | %1\r\nLine %2: the count record (S5) counts 256, but "
                    "255 data records come before it;\r\nAn EEProm image was not loaded.")
                .arg(s.path("tool.mot"))
                .arg(countLine));
        QCOMPARE(s.state.status.messagePanel, QString("EEProm Image Load Cancelled"));
        // The buffer and eepReadFlag are untouched, because the refusal comes before anything is
        // taken into the buffer.
        QVERIFY(s.state.buffer.memory == PatternImage());
        QVERIFY(s.state.buffer.eepReadFlag);
    }

    // Every way a load can stop leaves the buffer, its flags and the CRC panel as they were.
    void loadImageRefused_data() {
        QTest::addColumn<QByteArray>("content"); // null: the dialog is cancelled
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QStringList>("boxes"); // after the discard question
        QTest::addColumn<QString>("status");
        const QByteArray example = ReadAll(kData + "image_example.mot");
        // A valid data record, kept for rows that need one ahead of their fault.
        const QString example2 = "S1130000000102030405060708090A0B0C0D0E0F74";
        const QString cancelled = "EEProm Image Load Cancelled";
        const QString failed = "EEProm Image Load Failed";
        const QString mismatch = "E R R O R - File Mismatch | ";
        const QString checksum = "E R R O R - Checksum | Data in the S-Record file may be corrupt;"
                                 "\r\n\r\nEEProm image load has been aborted.";
        const QString caution =
            "C A U T I O N - File Type | The file is not a Vexa-Tun EEProm "
            "data file;\r\n\r\nDo you want to load it anyway? (Is it 24C64 data?)";
        // The rows store answers as ints; the test turns them back into MsgAnswer.
        const int yes = int(MsgAnswer::Yes), no = int(MsgAnswer::No);
        QTest::newRow("dialog cancelled")
            << QByteArray() << QList<int>{yes} << QStringList{} << cancelled;
        // @FILE is replaced in the test with the temporary path, which is known only there.
        const QString fileLoad = "E R R O R - File Load | @FILE\r\n";
        const QString notLoaded = ";\r\nAn EEProm image was not loaded.";
        QTest::newRow("empty file")
            << QByteArray("") << QList<int>{yes}
            << QStringList{fileLoad + "The file is empty" + notLoaded} << cancelled;
        QTest::newRow("not S-records")
            << QByteArray("Hello\r\n") << QList<int>{yes}
            << QStringList{mismatch + "The archive is not an S-Record file;\r\nAn EEProm image was "
                                      "not loaded."}
            << failed;
        // A header of another archive kind is refused outright as a mismatch, without the caution
        // question.
        QTest::newRow("ColorVal header")
            << Lines({"S00B0000436F6C6F7256616C00ColorVal", example2, kEndRecord})
            << QList<int>{yes}
            << QStringList{mismatch + "The archive is not a valid EEP image file;\r\nAn EEProm "
                                      "image was not loaded."}
            << failed;
        // The header is matched on its word alone: even a malformed S0 record holding it is
        // refused as a mismatch rather than as a checksum error.
        QTest::newRow("Settings word header")
            << Lines({"S0xxSettings", kEndRecord}) << QList<int>{yes}
            << QStringList{mismatch + "The archive is not a valid EEP image file;\r\nAn EEProm "
                                      "image was not loaded."}
            << failed;
        QTest::newRow("foreign header, No")
            << ReadAll(kData + "settings_example.mot") << QList<int>{yes, no}
            << QStringList{caution} << cancelled;
        // A wrong checksum is caught in lower-case hex as well.
        QTest::newRow("wrong lower-case checksum")
            << Lines({kImageHeaderRecord, "S1130000000102030405060708090A0B0C0D0E0F74",
                      "S1040825190b", kEndRecord})
            << QList<int>{yes} << QStringList{checksum} << failed;
        QTest::newRow("wrong checksum") << Lines({kImageHeaderRecord, "S104082519B6", kEndRecord})
                                        << QList<int>{yes} << QStringList{checksum} << failed;
        // An empty line counts as a broken record; it is not skipped.
        QTest::newRow("empty line") << Lines({kImageHeaderRecord, "", kEndRecord})
                                    << QList<int>{yes} << QStringList{checksum} << failed;
        QTest::newRow("no end record")
            << example.left(example.lastIndexOf("S9")) << QList<int>{yes}
            << QStringList{fileLoad + "The file ends after line 3, before its end record" +
                           notLoaded}
            << cancelled;
        QTest::newRow("header only")
            << Lines({kImageHeaderRecord}) << QList<int>{yes}
            << QStringList{fileLoad + "The file ends after line 1, before its end record" +
                           notLoaded}
            << cancelled;
        // A line of 2 MiB (2 << 20) characters, over the 1 MiB limit named in the box, so reading
        // stops at that line.
        QTest::newRow("over-long line before the end record")
            << Lines({kImageHeaderRecord, "S1" + QString(2 << 20, '0'), kEndRecord})
            << QList<int>{yes}
            << QStringList{fileLoad +
                           "Line 2 is over 1048576 characters long; no S-record line is" +
                           notLoaded}
            << cancelled;
        // 3 MiB of zero bytes with no line end is refused as not being S-records, not through the
        // line-length limit.
        QTest::newRow("zero bytes without a line end")
            << QByteArray(3 << 20, '\0') << QList<int>{yes}
            << QStringList{mismatch + "The archive is not an S-Record file;\r\nAn EEProm image was "
                                      "not loaded."}
            << failed;
        // This file first gets the caution question, then is refused for an address beyond the
        // last line.
        QTest::newRow("record beyond the last line")
            << ReadAll(kData + "beyond.mot") << QList<int>{yes, yes}
            << QStringList{caution,
                           "E R R O R | The data file has too many addresses; it is not\r\n"
                           "a proper Vexa-Tun 24C64 EEProm data file."}
            << failed;
        // The count record counts one data record where none comes before it.
        QTest::newRow("count record disagrees")
            << Lines({kImageHeaderRecord, "S5030001FB", kEndRecord}) << QList<int>{yes}
            << QStringList{fileLoad +
                           "Line 2: the count record (S5) counts 1, but 0 data records come "
                           "before it" +
                           notLoaded}
            << cancelled;
        // A count record with a bad checksum gets the same checksum box as a data record.
        QTest::newRow("count record with a wrong checksum")
            << Lines({kImageHeaderRecord, "S5030000FB", kEndRecord}) << QList<int>{yes}
            << QStringList{checksum} << failed;
        QTest::newRow("S4 record with data")
            << Lines({kImageHeaderRecord, "S4030001FB", kEndRecord}) << QList<int>{yes}
            << QStringList{fileLoad + "Line 2: an S4 record holds no image data" + notLoaded}
            << cancelled;
        // A data record that runs past the end of the image gets the too-many-addresses box, with
        // no caution because the header is the program's own.
        QTest::newRow("data past the image")
            << Lines(
                   {kImageHeaderRecord, "S1141FF00000000000000000000000000000000000DC", kEndRecord})
            << QList<int>{yes}
            << QStringList{"E R R O R | The data file has too many addresses; it is not\r\n"
                           "a proper Vexa-Tun 24C64 EEProm data file."}
            << failed;
    }
    void loadImageRefused() {
        QFETCH(QByteArray, content);
        QFETCH(QList<int>, answers);
        QFETCH(QStringList, boxes);
        QFETCH(QString, status);
        Session s;
        // A copy of the starting state, which every field checked at the end must still match.
        const MainState before = s.state;
        if (!content.isNull()) {
            WriteAll(s.path("in.mot"), content);
            s.host.fake.fileAnswers = {s.path("in.mot")};
        }
        for (int a : answers)
            s.host.fake.messageAnswers.push_back(MsgAnswer(a));
        LoadEepImage(s.state, s.host);

        QStringList expected{"D I S K   L O A D | Discard Present EEProm Image?"};
        for (QString& box : boxes)
            box.replace("@FILE", s.path("in.mot"));
        QCOMPARE(s.messages(), expected + boxes);
        for (const RecordedPrompt& p : s.host.fake.prompts) {
            if (p.kind != RecordedPrompt::Message)
                continue;
            // Questions must show the question icon, a bare "E R R O R" title the critical icon,
            // and longer error titles such as File Load the exclamation icon.
            const bool question = p.buttons == MsgButtons::YesNo;
            QCOMPARE(p.icon, question                 ? MsgIcon::Question
                             : p.title == "E R R O R" ? MsgIcon::Critical
                                                      : MsgIcon::Exclamation);
        }
        QCOMPARE(s.state.status.messagePanel, status);
        QVERIFY(s.state.buffer.memory == before.buffer.memory);
        QCOMPARE(s.state.buffer.eepReadFlag, before.buffer.eepReadFlag);
        QCOMPARE(s.state.buffer.bufferChangedFlag, before.buffer.bufferChangedFlag);
        QCOMPARE(s.state.status.crcPanel, before.status.crcPanel);
        // initDir moves to the chosen file's folder as soon as a file is picked, even when the
        // load is then refused; a cancelled dialog leaves it as it started.
        QCOMPARE(s.state.shell.initDir, content.isNull() ? QString() : s.dir.path());
    }

    // Load, Compare and Restore take an archive only for a chip of its size: another chip's is
    // refused before the set is touched, both sizes named; the chip's own loads.
    void archiveForTheChosenChip_data() {
        QTest::addColumn<QString>("fileChip");
        QTest::addColumn<QString>("chosenChip");
        QTest::addColumn<int>("use");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("status");
        const QString mismatch = "E R R O R - File Mismatch | ";
        QTest::newRow("24C02 file, 24C64 chosen, load")
            << "24c02"
            << "24c64" << int(ImageUse::Load)
            << QStringList{mismatch + "The archive holds a 24C02's 256 bytes; the chosen chip, a "
                                      "24C64, holds 8192.\r\nNothing was loaded."}
            << "EEProm Image Load Failed";
        QTest::newRow("24C64 file, 24C02 chosen, compare")
            << "24c64"
            << "24c02" << int(ImageUse::Compare)
            << QStringList{mismatch + "The archive holds a 24C64's 8192 bytes; the chosen chip, a "
                                      "24C02, holds 256.\r\nNothing was compared."}
            << "EEProm Compare Failed";
        QTest::newRow("24C16 file, 24C02 chosen, restore")
            << "24c16"
            << "24c02" << int(ImageUse::Restore)
            << QStringList{mismatch + "The archive holds a 24C16's 2048 bytes; the chosen chip, a "
                                      "24C02, holds 256.\r\nNothing was written."}
            << "EEProm Restore Cancelled";
        QTest::newRow("24C02 file, 24C02 chosen, load")
            << "24c02"
            << "24c02" << int(ImageUse::Load) << QStringList{}
            << "Record Checksums OK; EEP Image Loaded into Buffer";
    }
    void archiveForTheChosenChip() {
        QFETCH(QString, fileChip);
        QFETCH(QString, chosenChip);
        QFETCH(int, use);
        QFETCH(QStringList, boxes);
        QFETCH(QString, status);
        Session s;
        SetChip(s.state, *FindChip(chosenChip.toStdString()));
        s.state.buffer.memory.fill(0x33);
        const EepImage before = s.state.buffer.memory;
        // The archive holds as many bytes as the file's chip, byte a being a*5+1, so it differs
        // from the 0x33 buffer.
        EepImage image(FindChip(fileChip.toStdString())->size);
        for (size_t a = 0; a < image.size(); ++a)
            image[a] = uint8_t(a * 5 + 1);
        WriteAll(s.path("chip.mot"), ImageArchive(image));
        // The File variants take the path directly: no dialog and no discard question, even though
        // the Session's buffer holds a device read.
        if (use == int(ImageUse::Load))
            LoadEepImageFile(s.state, s.host, s.path("chip.mot"));
        else if (use == int(ImageUse::Compare))
            CompareImageArchiveFile(s.state, s.host, s.path("chip.mot"));
        else
            RestoreImageArchiveFile(s.state, s.host, s.path("chip.mot"));
        QCOMPARE(s.messages(), boxes);
        QCOMPARE(s.state.status.messagePanel, status);
        // Only the accepted row changes the buffer, to the archive's bytes; each refusal leaves
        // the 0x33 fill.
        QVERIFY(s.state.buffer.memory == (boxes.isEmpty() ? image : before));
    }

    void discardQuestion_data() {
        QTest::addColumn<bool>("eepRead");
        QTest::addColumn<bool>("changed");
        QTest::newRow("device read") << true << false;
        QTest::newRow("changed") << false << true;
        QTest::newRow("both") << true << true;
        QTest::newRow("neither") << false << false;
    }
    void discardQuestion() {
        QFETCH(bool, eepRead);
        QFETCH(bool, changed);
        Session s;
        s.state.buffer.eepReadFlag = eepRead;
        s.state.buffer.bufferChangedFlag = changed;
        // No answers the question when it is asked; when no question comes, the fake returns no
        // file and the dialog counts as cancelled.
        s.host.fake.messageAnswers = {MsgAnswer::No};
        LoadEepImage(s.state, s.host);
        if (!eepRead && !changed) {
            // No question: straight to the dialog, which is cancelled here.
            QVERIFY(s.messages().isEmpty());
            QVERIFY(s.dialog());
            QCOMPARE(s.dialog()->file.title, QString("Load EEProm Image"));
            QCOMPARE(s.dialog()->file.fileName, QString());
            QCOMPARE(s.state.status.messagePanel, QString("EEProm Image Load Cancelled"));
        } else {
            const RecordedPrompt& p = s.host.fake.last();
            QCOMPARE(p.title, QString("D I S K   L O A D"));
            QCOMPARE(p.text, QString("Discard Present EEProm Image?"));
            QCOMPARE(p.buttons, MsgButtons::YesNo);
            QCOMPARE(p.icon, MsgIcon::Question);
            QVERIFY(!s.dialog());
            // Turning down the question shows "Canceled" with one l, while a cancelled dialog
            // shows "Cancelled"; both texts are checked exactly.
            QCOMPARE(s.state.status.messagePanel, QString("EEProm Image Load Canceled"));
        }
        QVERIFY(s.state.buffer.memory == PatternImage());
        QCOMPARE(s.state.buffer.eepReadFlag, eepRead);
        QCOMPARE(s.state.buffer.bufferChangedFlag, changed);
    }

    // ---------------------------------------------------------------- Save Settings

    void saveSettingsSameInBothModes() {
        // The same values written as decimal and as hex texts, such as 200 and C8 or 15 and F; the
        // saved archive must not depend on the display mode.
        const int indexes[] = {0, 1, 2, 3, 4, 5, 24, 32, 60, 69, 71};
        const char* decimal[] = {"128", "64", "32", "16", "8", "4", "10", "25", "200", "15", "7"};
        const char* hex[] = {"80", "40", "20", "10", "8", "4", "0A", "19", "C8", "F", "7"};
        QByteArray files[2];
        for (int mode = 0; mode < 2; ++mode) {
            Session s;
            s.state.shell.numMode = mode ? "Hex" : "Decimal";
            for (int k = 0; k < int(std::size(indexes)); ++k)
                s.state.settings.values[size_t(indexes[k])].text = mode ? hex[k] : decimal[k];
            // A Pending mark and coloured boxes: the save resets every colour to Normal but keeps
            // every mark.
            s.state.settings.values[5].mark = ChangeMark::Pending;
            s.state.settings.values[5].colour = BoxColour::Changed;
            s.state.settings.values[6].colour = BoxColour::Editing;
            s.host.fake.fileAnswers = {s.path("settings.mot")};
            SaveSettings(s.state, s.host);
            files[mode] = ReadAll(s.path("settings.mot"));
            QCOMPARE(s.state.status.messagePanel, QString("Settings Saved to Archive Disk File"));
            QCOMPARE(s.dialog()->file.title, QString("Save Settings As..."));
            QCOMPARE(s.dialog()->file.fileName, QString("Vexa-Tun-Settings"));
            QCOMPARE(s.dialog()->file.defaultExt, QString(".mot"));
            QCOMPARE(s.state.shell.initDir, s.dir.path());
            for (const SettingValue& v : s.state.settings.values)
                QCOMPARE(v.colour, BoxColour::Normal);
            QCOMPARE(s.state.settings.values[5].mark, ChangeMark::Pending);
        }
        QCOMPARE(files[0], files[1]);
        // The saved file must equal the reference settings archive byte for byte, the same file
        // the load tests read.
        QCOMPARE(files[0], ReadAll(kData + "settings_example.mot"));
    }

    void saveSettingsAtStartupLoadsBack() {
        Session s;
        s.host.fake.fileAnswers = {s.path("zero.mot")};
        SaveSettings(s.state, s.host);
        const QList<QByteArray> lines = ReadAll(s.path("zero.mot")).split('\n');
        QCOMPARE(lines.size(), 16); // 15 lines and the empty rest after the last line end
        QCOMPARE(lines[6], QByteArray("S104082500CE\r"));
        QCOMPARE(lines[14], QByteArray("S9030000FC\r"));
        s.host.fake.fileAnswers = {s.path("zero.mot")};
        LoadSettings(s.state, s.host);
        QCOMPARE(s.state.status.messagePanel, QString("Settings Loaded from Archive Disk File"));
        // A file saved from the startup values loads back without any box.
        QVERIFY(s.messages().isEmpty());
    }

    void saveSettingsCancelled_data() {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("dialog cancelled") << true;
        QTest::newRow("folder missing") << false;
    }
    void saveSettingsCancelled() {
        QFETCH(bool, cancel);
        Session s;
        s.state.settings.values[3].colour = BoxColour::Changed;
        if (!cancel)
            s.host.fake.fileAnswers = {s.path("missing/s.mot")};
        SaveSettings(s.state, s.host);
        QCOMPARE(s.state.status.messagePanel, QString("Settings Save Cancelled"));
        // The Changed colour survives a save that did not happen.
        QCOMPARE(s.state.settings.values[3].colour, BoxColour::Changed);
    }

    // ---------------------------------------------------------------- Load Settings

    void loadSettings_data() {
        QTest::addColumn<QString>("numMode");
        QTest::addColumn<QList<int>>("indexes");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("decimal") << "Decimal" << QList<int>{0, 5, 24, 32, 60, 71}
                                 << QStringList{"128", "4", "10", "25", "200", "7"};
        // Hex mode keeps the file's two digits (04, 07), while a save accepts single-digit texts.
        QTest::newRow("hex keeps the file's digits")
            << "Hex" << QList<int>{0, 5, 24, 32, 60, 71}
            << QStringList{"80", "04", "0A", "19", "C8", "07"};
    }
    void loadSettings() {
        QFETCH(QString, numMode);
        QFETCH(QList<int>, indexes);
        QFETCH(QStringList, texts);
        Session s;
        s.state.shell.numMode = numMode;
        s.state.settings.values[0].colour = BoxColour::Changed;
        s.host.fake.fileAnswers = {kData + "settings_example.mot"};
        LoadSettings(s.state, s.host);
        QVERIFY(s.messages().isEmpty());
        QCOMPARE(s.state.status.messagePanel, QString("Settings Loaded from Archive Disk File"));
        for (int k = 0; k < indexes.size(); ++k)
            QCOMPARE(s.state.settings.values[size_t(indexes[k])].text, texts[k]);
        // A full load marks every value Pending but leaves colours as they were, so value 0 stays
        // Changed.
        for (const SettingValue& v : s.state.settings.values)
            QCOMPARE(v.mark, ChangeMark::Pending);
        QCOMPARE(s.state.settings.values[0].colour, BoxColour::Changed);
        QCOMPARE(s.dialog()->kind, RecordedPrompt::OpenFile);
        QCOMPARE(s.dialog()->file.title, QString("Load Settings"));
        QCOMPARE(s.dialog()->file.fileName, QString("Vexa-Tun-Settings"));
        // initDir becomes the folder of the loaded file, without a trailing slash.
        QCOMPARE(s.state.shell.initDir, QString(VEXA_TEST_DATA "/archive"));
        // Loading settings leaves the image buffer alone.
        QVERIFY(s.state.buffer.memory == PatternImage());
    }

    // Loads that stop: the values of records read before the stop stay, marked Pending.
    void loadSettingsStops_data() {
        QTest::addColumn<QByteArray>("content"); // null: the dialog is cancelled
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("taken"); // values 0 .. taken-1 were loaded
        const QList<QByteArray> lines = ReadAll(kData + "settings_example.mot").split('\n');
        // The first n lines of the reference file with their LF put back; each keeps its CR, since
        // the split was on LF.
        auto first = [&](int n) {
            QByteArray out;
            for (int i = 0; i < n; ++i)
                out += lines[i] + '\n';
            return out;
        };
        QByteArray edited = first(15);
        edited.replace("S104082519B5", "S10408251AB5");
        QByteArray extra = first(13) + "S10608B401020337\r\n" + lines[14] + '\n';
        // Three lines, then a record at an address that belongs to no group: the load stops
        // without a box, with 12 values taken.
        QByteArray unknown = first(3) + "S104082600CD\r\n";
        const QString failed = "Load Settings Failed";
        const QString canceled = "Load Settings Canceled";
        QTest::newRow("dialog cancelled") << QByteArray() << QStringList{} << canceled << 0;
        // An empty file ends the load quietly, with no box.
        QTest::newRow("empty file") << QByteArray("") << QStringList{} << canceled << 0;
        QTest::newRow("not S-records")
            << QByteArray("S1\r\n")
            << QStringList{"A B O R T - File Load | The file is not an S-Record File;\r\nThe "
                           "settings values were not loaded."}
            << failed << 0;
        QTest::newRow("image archive")
            << ReadAll(kData + "image_example.mot")
            << QStringList{"A B O R T - File Load | File is not a Vexa-Tun Settings file;\r\nThe "
                           "Settings were not loaded."}
            << failed << 0;
        QTest::newRow("checksum at line 7")
            << edited
            << QStringList{"E R R O R - Checksum | Data in the Settings file may be "
                           "corrupt;\r\n\r\nSettings were not loaded."}
            << failed << 32;
        // Ten lines carry values 0..59; the load stops without a box and keeps them.
        QTest::newRow("ends after line 10") << first(10) << QStringList{} << canceled << 60;
        QTest::newRow("address of no group") << unknown << QStringList{} << canceled << 12;
        QTest::newRow("value past the last index") << extra << QStringList{} << canceled << 72;
    }
    void loadSettingsStops() {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, boxes);
        QFETCH(QString, status);
        QFETCH(int, taken);
        Session s;
        // Every text is set to 99, so any value the load did not reach is seen to be untouched.
        for (auto& v : s.state.settings.values)
            v.text = "99";
        if (!content.isNull()) {
            WriteAll(s.path("in.mot"), content);
            s.host.fake.fileAnswers = {s.path("in.mot")};
        }
        LoadSettings(s.state, s.host);
        QCOMPARE(s.messages(), boxes);
        for (const RecordedPrompt& p : s.host.fake.prompts)
            if (p.kind == RecordedPrompt::Message)
                QVERIFY(p.icon == MsgIcon::Exclamation && p.buttons == MsgButtons::Ok);
        QCOMPARE(s.state.status.messagePanel, status);
        for (int i = 0; i < kSettingsCount; ++i) {
            const SettingValue& v = s.state.settings.values[size_t(i)];
            QCOMPARE(v.mark, i < taken ? ChangeMark::Pending : ChangeMark::Unchanged);
            if (i >= taken)
                QCOMPARE(v.text, QString("99"));
        }
        // The reference file's first value is 128, so it must appear whenever any value was taken.
        if (taken > 0)
            QCOMPARE(s.state.settings.values[0].text, QString("128"));
    }

    void loadSettingsWithoutEndRecord() {
        Session s;
        const QByteArray full = ReadAll(kData + "settings_example.mot");
        // Cut just before the S9 record: a settings load accepts a missing end record, unlike an
        // image load.
        WriteAll(s.path("no-end.mot"), full.left(full.indexOf("S9030000FC")));
        s.host.fake.fileAnswers = {s.path("no-end.mot")};
        LoadSettings(s.state, s.host);
        QCOMPARE(s.state.status.messagePanel, QString("Settings Loaded from Archive Disk File"));
        QCOMPARE(s.state.settings.values[71].text, QString("7"));
        QCOMPARE(s.state.settings.values[71].mark, ChangeMark::Pending);
    }

    void brimstokReveal_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("reveals");
        // A longer name that contains the reveal name still reveals; the same name in another case
        // does not.
        QTest::newRow("exact") << "Brimstok.mot" << true;
        QTest::newRow("longer name") << "OldBrimstok.mot" << true;
        QTest::newRow("other case") << "brimstok.mot" << false;
    }
    void brimstokReveal() {
        QFETCH(QString, name);
        QFETCH(bool, reveals);
        Session s;
        s.state.shell.initDir = "/before";
        QDir(s.dir.path()).mkdir("sub");
        // Even a file that is a perfect settings archive is not opened by the reveal.
        QFile::copy(kData + "settings_example.mot", s.path("sub/" + name));
        s.host.fake.fileAnswers = {s.path("sub/" + name)};
        LoadSettings(s.state, s.host);
        QCOMPARE(s.state.shell.fillItemVisible, reveals);
        if (reveals) {
            // A reveal does nothing else: initDir, the panel, the boxes and the marks all stay as
            // they were.
            QCOMPARE(s.state.shell.initDir, QString("/before"));
            QVERIFY(s.state.status.messagePanel.isEmpty());
            QVERIFY(s.messages().isEmpty());
            QCOMPARE(s.state.settings.values[0].mark, ChangeMark::Unchanged);
            // The menus must be repainted so the revealed item shows.
            QVERIFY(s.host.refreshCount(View::Menus) > 0);
        } else {
            // With another case it is an ordinary load, which moves initDir to the file's folder.
            QCOMPARE(s.state.shell.initDir, s.path("sub"));
            QCOMPARE(s.state.status.messagePanel,
                     QString("Settings Loaded from Archive Disk File"));
        }
    }
};

// Runs without a GUI application object; the fake host opens no windows.
QTEST_GUILESS_MAIN(TestArchive)
#include "tst_archive.moc"
