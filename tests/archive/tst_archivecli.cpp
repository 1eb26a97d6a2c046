/*
 * Tests the command-line tool's handling of archive and raw image files against a simulated port:
 * reading the device into an S-record archive, writing and verifying from one, printing CRCs and
 * settings, and refusing bad or unusual files. Each test calls RunCli with an argument list and
 * checks the exit code, the exact stdout and stderr text, the simulated device memory and the
 * simulator's port-access count. Qt Test runs init before every test function, so each test gets a
 * fresh temporary folder and a freshly installed simulator, and the tests share only kData.
 * Data-driven tests pair a _data slot that adds rows with a slot of the same name that fetches
 * each row's columns. Many refusals also assert that the port was never accessed, so the tool must
 * reject these files before it opens or uses the port.
 */
#include "archive/archivefile.h"
#include "archive/srecord.h"
#include "cli/clicommands.h"
#include "cli/clisetup.h"
#include "link/chips.h"
#include "portio/portio.h"
#include "portio/sim/simset.h"
#include "support/clirun.h"
#include "support/filetraps.h"
#include "support/simfixture.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>

using portio::sim::SimSet;

namespace {

// Adjacent string literals join at compile time, and the trailing slash lets the tests append a
// file name directly.
const QString kData = QStringLiteral(VEXA_TEST_DATA "/archive/");

} // namespace

class TestArchiveCli : public QObject {
    Q_OBJECT

    SimSet* sim = nullptr;
    // Held through unique_ptr so that init can replace it. Destroying a QTemporaryDir removes its
    // folder by default, so files from one test never reach the next.
    std::unique_ptr<QTemporaryDir> dir;
    // Only valid after init has created dir.
    QString path(const QString& name) const { return dir->filePath(name); }

private slots:
    // Qt Test calls this before each test function, so every test starts with an empty folder and
    // a new simulator.
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        portio::Selection selection;
        selection.backend = portio::BackendKind::Sim;
        selection.simulated = true;
        // sim keeps the address of the returned set; the tests reach device 0 and the port-access
        // counter through it.
        sim = &InstallFreshSim(std::chrono::microseconds(200), selection);
    }

    // Round trip: read must write exactly the bytes WriteImageArchive produces, write must restore
    // those bytes onto a cleared device, and verify must then report a match.
    void readWriteVerifyArchives() {
        EepImage image;
        image.fill(0xFF);
        // Every third address gets its index divided by 3, truncated to a byte, so values wrap: at
        // a = 768, 768 / 3 = 256 stores 0. All other addresses keep 0xFF.
        for (int a = 0; a < kEepSize; a += 3)
            image[size_t(a)] = uint8_t(a / 3);
        sim->device(0).memory() = image;

        const Outcome read = RunCli({"read", path("set.mot")});
        QCOMPARE(read.rc, int(cli::kExitOk));
        QBuffer expected;
        expected.open(QIODevice::WriteOnly);
        QVERIFY(WriteImageArchive(expected, image));
        // A byte-for-byte comparison, so read and WriteImageArchive must produce the same record
        // layout.
        QCOMPARE(ReadAll(path("set.mot")), expected.data());

        // Clearing the device first means the check on the memory below fails if write changes
        // nothing.
        sim->device(0).memory().fill(0);
        const Outcome write = RunCli({"write", path("set.mot")});
        QCOMPARE(write.rc, int(cli::kExitOk));
        // Only the end of stderr is checked, so earlier progress lines may come before it.
        QVERIFY(write.err.endsWith("EEP Verified OK; EEProm Write Successful\n"));
        QVERIFY(sim->device(0).memory() == image);

        const Outcome verify = RunCli({"verify", path("set.mot")});
        QCOMPARE(verify.rc, int(cli::kExitOk));
        QVERIFY(verify.out.startsWith("the EEPROM matches"));

        // The extension decides, whatever its letter case; other names stay raw bytes.
        QFile::copy(path("set.mot"), path("SET.MOT"));
        // An upper-case extension is still parsed as an archive, so the CRC equals that of the
        // original image.
        QCOMPARE(RunCli({"crc", path("SET.MOT")}).out, BufferCrcText(image) + '\n');
        QFile::copy(path("set.mot"), path("set.srec"));
        // The same archive text under another extension is taken as raw bytes, and crc refuses it
        // with the usage exit code.
        QCOMPARE(RunCli({"crc", path("set.srec")}).rc, int(cli::kExitUsage));
    }

    // A file with another tool's header is still loaded for crc, with a warning on stderr and exit
    // code 0.
    void foreignHeaderLoadsWithWarning() {
        const Outcome o = RunCli({"crc", kData + "objcopy_s1.mot"});
        QCOMPARE(o.rc, int(cli::kExitOk));
        QCOMPARE(o.err, "vexatun-cli: warning: " + kData +
                            "objcopy_s1.mot: The file is not a Vexa-Tun EEProm data file; loaded "
                            "anyway\n");
        EepImage image;
        image.fill(0xFF);
        // Builds the image the file should give: 0xFF everywhere except addresses 0x100 to 0x127,
        // which hold 0 to 39.
        for (int i = 0; i < 40; ++i)
            image[size_t(0x100 + i)] = uint8_t(i);
        QCOMPARE(o.out, BufferCrcText(image) + '\n');
    }

    // write and verify take an archive whose header is not an image archive's only with
    // --force, and then only at the addresses it holds: a settings archive never puts FF on
    // the rest of the set. The refusal says what --force would do; nothing is touched without it.
    void foreignHeaderNeedsForce_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("file");
        // held is the number of addresses the file holds; the settings file's 72 matches the 72
        // lines settingsCommand expects.
        QTest::addColumn<int>("held");
        QTest::newRow("write settings archive") << "write"
                                                << "settings_example.mot" << 72;
        QTest::newRow("verify settings archive") << "verify"
                                                 << "settings_example.mot" << 72;
        QTest::newRow("write foreign S-records") << "write"
                                                 << "objcopy_s1.mot" << 40;
    }
    void foreignHeaderNeedsForce() {
        QFETCH(QString, command);
        QFETCH(QString, file);
        QFETCH(int, held);
        // The 0x11 fill marks untouched bytes, so any byte that differs afterwards was changed by
        // the command.
        sim->device(0).memory().fill(0x11);
        // The verb for the refusal text; the warning below uses the past participle instead.
        const QString does = command == "write" ? "writes" : "compares";
        const Outcome refused = RunCli({command, kData + file});
        QCOMPARE(refused.rc, int(cli::kExitUsage));
        QCOMPARE(refused.err, "vexatun-cli: " + kData + file +
                                  ": The file is not a Vexa-Tun EEProm data file; " + command +
                                  " takes it only with --force, which then " + does + " only the " +
                                  QString::number(held) + " of the 8192 addresses it holds\n");
        // Zero accesses shows that the refusal comes before the port is touched.
        QCOMPARE(sim->portAccesses(), uint64_t{0});

        const Outcome forced = RunCli({"--force", command, kData + file});
        QVERIFY(forced.err.startsWith("vexatun-cli: warning: " + kData + file +
                                      ": The file is not a Vexa-Tun EEProm data file; loaded "
                                      "anyway\nvexatun-cli: " +
                                      kData + file + " holds " + QString::number(held) +
                                      " of the 8192 addresses; only those are " +
                                      (command == "write" ? "written" : "compared") + "\n"));
        // A forced verify compares the file's values with the 0x11 fill, so it is expected to
        // report a mismatch.
        QCOMPARE(forced.rc, command == "write" ? int(cli::kExitOk) : int(cli::kExitFailed));
        // Only the addresses the file holds changed.
        const auto& device = sim->device(0).memory();
        const auto changed =
            std::count_if(device.begin(), device.end(), [](uint8_t b) { return b != 0x11; });
        // At most held bytes may change. A written byte that happens to equal 0x11 does not count,
        // and verify changes none.
        QVERIFY(changed <= held);
        if (command == "write") {
            QVERIFY(changed > 0);
            // The simulated device records which addresses were written, and exactly held of them
            // must be.
            QCOMPARE(int(sim->device(0).writtenAddresses.size()), held);
        }
        // Address 0 lies outside what each of these files holds, so it must keep the fill.
        QCOMPARE(device[0], uint8_t{0x11});
    }

    // Files the window refuses are refused with its words, before the port is touched.
    void refusedArchives_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message"); // after "vexatun-cli: FILE"
        const QString header = kImageHeaderRecord;
        // Joins the lines with CRLF and ends with one more, giving Latin-1 bytes; {"a", "b"}
        // becomes "a\r\nb\r\n".
        auto lines = [](const QStringList& l) { return (l.join("\r\n") + "\r\n").toLatin1(); };
        QTest::newRow("not S-records")
            << QByteArray("hello\r\n")
            << ": The archive is not an S-Record file; An EEProm image was not loaded.";
        QTest::newRow("settings word")
            << lines({"S0xxSettings", kEndRecord})
            << ": The archive is not a valid EEP image file; An EEProm image was not loaded.";
        QTest::newRow("checksum")
            << lines({header, "S104082519B6", kEndRecord})
            << " line 2: Data in the S-Record file may be corrupt; EEProm image load has been "
               "aborted.";
        // This row's content comes from a stored data file rather than from lines built here.
        QTest::newRow("beyond the last line")
            << ReadAll(kData + "beyond.mot")
            << " line 4: The data file has too many addresses; it is not a proper Vexa-Tun 24C64 "
               "EEProm data file.";
        QTest::newRow("another chip's archive")
            << lines({ImageHeaderRecord(256), kEndRecord})
            << ": The archive holds a 24C02's 256 bytes; the chosen chip, a 24C64, holds 8192. "
               "Nothing was loaded.";
        QString damaged = ImageHeaderRecord(256);
        // Overwrites the header record's last two characters with "01", or with "00" when they
        // already were "00", so the record is sure to change.
        damaged.replace(damaged.size() - 2, 2, damaged.endsWith("00") ? "01" : "00");
        QTest::newRow("damaged chip header")
            << lines({damaged, kEndRecord})
            << ": Data in the S-Record file may be corrupt; EEProm image load has been aborted.";
        QTest::newRow("empty") << QByteArray()
                               << ": EEProm Image Load Cancelled: the file is empty";
        QTest::newRow("no end record")
            << lines({header, "S104082519B5"})
            << ": EEProm Image Load Cancelled: the file ends after line 2, before its end record";
        QTest::newRow("bad record")
            << lines({header, "S4030001FB", kEndRecord})
            << ": EEProm Image Load Cancelled: line 2: an S4 record holds no image data";
        QTest::newRow("count record disagrees")
            << lines({header, "S104082519B5", "S5030002FA"})
            << ": EEProm Image Load Cancelled: line 3: the count record (S5) counts 2, but 1 data "
               "records come before it";
        // 3 << 20 is 3145728 characters after "S0" with no line end, three times the
        // 1048576-character limit the message names.
        QTest::newRow("3 MiB without a line end")
            << "S0" + QByteArray(3 << 20, '0')
            << ": EEProm Image Load Cancelled: line 1 is over 1048576 characters long; no "
               "S-record line is";
        // Zero bytes are refused as not S-records at all, rather than by the line-length limit.
        QTest::newRow("3 MiB of zero bytes")
            << QByteArray(3 << 20, '\0')
            << ": The archive is not an S-Record file; An EEProm image was not loaded.";
        QTest::newRow("over-long line, then the end record")
            << lines({header, "S1" + QString(2 << 20, 'F'), kEndRecord})
            << ": EEProm Image Load Cancelled: line 2 is over 1048576 characters long; no "
               "S-record line is";
    }
    // Each row's content goes through write. The exit code, the message, zero port accesses and
    // unchanged memory together show that nothing reached the device.
    void refusedArchives() {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        WriteFile(path("in.mot"), content);
        const EepImage before = sim->device(0).memory();
        const Outcome o = RunCli({"write", path("in.mot")});
        QCOMPARE(o.rc, int(cli::kExitUsage));
        QCOMPARE(o.err, "vexatun-cli: " + path("in.mot") + message + '\n');
        QCOMPARE(sim->portAccesses(), uint64_t{0});
        QVERIFY(sim->device(0).memory() == before);
    }

    // The tool's files for a chosen chip: a raw image is exactly the chip's bytes, an archive
    // of the chip's size; every refusal names the sizes, the 24C64's words unchanged.
    void filesForTheChip_data() {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("error"); // @ stands for the file; empty: loaded
        // Builds an archive of size bytes, each 0x3C, in memory with the same writer that read
        // uses.
        auto archive = [](int size) {
            QBuffer out;
            out.open(QIODevice::WriteOnly);
            WriteImageArchive(out, EepImage(size, 0x3C));
            return out.data();
        };
        QTest::newRow("24C02 raw") << "24c02"
                                   << "a.bin" << QByteArray(256, 0x3C) << "";
        QTest::newRow("24C02 raw, 24C64's length")
            << "24c02"
            << "a.bin" << QByteArray(8192, 0x3C)
            << "@ is longer than 256 bytes; a 24C02 image is 256 bytes";
        QTest::newRow("24C02 raw, short")
            << "24c02"
            << "a.bin" << QByteArray(255, 0x3C) << "@ has 255 bytes; a 24C02 image is 256 bytes";
        QTest::newRow("24C64 raw, a 24C02's length")
            << "24c64"
            << "a.bin" << QByteArray(256, 0x3C) << "@ has 256 bytes; an EEPROM image is 8192 bytes";
        QTest::newRow("24C1024 archive") << "24c1024"
                                         << "a.mot" << archive(131072) << "";
        QTest::newRow("24C64 archive, 24C1024 chosen")
            << "24c1024"
            << "a.mot" << archive(8192)
            << "@: The archive holds a 24C64's 8192 bytes; the chosen chip, a 24C1024, holds "
               "131072. Nothing was loaded.";
    }
    void filesForTheChip() {
        QFETCH(QString, chip);
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        // Looks up the chip by the row's name; every row names a chip the table is expected to
        // know.
        const ChipInfo& info = *FindChip(chip.toStdString());
        WriteFile(path(name), content);
        QString said;
        const std::optional<EepImage> image = cli::LoadImageFile(path(name), info, &said);
        // said stays empty when the file loads; otherwise it must equal the row's text with @
        // replaced by the path.
        QCOMPARE(said, QString(error).replace("@", path(name)));
        // For refused rows only the message is checked; the returned image is not examined.
        if (!error.isEmpty())
            return;
        QVERIFY(image);
        // A loaded file must give exactly the chip's size in bytes, all 0x3C.
        QVERIFY(*image == EepImage(info.size, 0x3C));
    }

    // A named pipe, a device or a folder is refused at once, as input and as output; nothing
    // blocks in open() and nothing replaces the pipe.
    void notARegularFile_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message"); // after "vexatun-cli: "; @ stands for the file
        // The same read refusal holds for crc, settings and a raw write, whatever the command.
        const QString readPipe = "cannot read @: it is a named pipe (FIFO), not a file";
        QTest::newRow("crc of a pipe") << "crc"
                                       << "pipe" << readPipe;
        QTest::newRow("settings of a pipe") << "settings"
                                            << "pipe" << readPipe;
        QTest::newRow("write from a raw pipe") << "write"
                                               << "raw pipe" << readPipe;
        QTest::newRow("crc of /dev/zero") << "crc"
                                          << "device"
                                          << "cannot read @: it is a device, not a file";
        QTest::newRow("verify a folder") << "verify"
                                         << "folder"
                                         << "cannot read @: it is a folder";
        QTest::newRow("read into a pipe")
            << "read"
            << "pipe"
            << "cannot write @: it is a named pipe (FIFO), not a file";
        QTest::newRow("read into a folder") << "read"
                                            << "folder"
                                            << "cannot write @: it is a folder";
        QTest::newRow("trace into a pipe") << "trace"
                                           << "pipe"
                                           << "cannot write the trace to @";
    }
    void notARegularFile() {
        QFETCH(QString, command);
        QFETCH(QString, kind);
        QFETCH(QString, message);
        // The raw pipe gets a .bin name, so write goes down the raw-image path rather than the
        // archive path.
        QString file = path(kind == "raw pipe" ? "image.bin" : "image.mot");
        std::unique_ptr<NamedPipe> pipe;
        if (kind.endsWith("pipe")) {
            pipe = std::make_unique<NamedPipe>(file);
            QVERIFY(pipe->ok());
        } else if (kind == "folder") {
            // A folder named like an archive, so the command is given a directory where it expects
            // a file.
            QVERIFY(QDir(dir->path()).mkdir("image.mot"));
        } else {
            // The device rows use the system's /dev/zero rather than anything made in the
            // temporary folder.
            file = "/dev/zero";
        }
        const Outcome o =
            command == "trace" ? RunCli({"--trace", file, "check"}) : RunCli({command, file});
        QCOMPARE(o.rc, int(cli::kExitUsage));
        QCOMPARE(o.err, "vexatun-cli: " + QString(message).replace("@", file) + '\n');
        QCOMPARE(sim->portAccesses(), uint64_t{0});
        if (pipe)
            QVERIFY(pipe->stillAPipe());
    }

    // read writes its file whole or not at all: a file-size limit (any user) or a full tmpfs
    // (root) ends it with the reason, the earlier file as it was and no temporary file left.
    void readFailsWhole_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("limit"); // file-size limit in bytes; -1: a full tmpfs instead
        QTest::addColumn<QString>("reason");
        QTest::newRow("archive, 4 KiB limit") << "old.mot" << 4096 << "File too large";
        QTest::newRow("raw image, 4 KiB limit") << "old.bin" << 4096 << "File too large";
        QTest::newRow("archive, full tmpfs") << "old.mot" << -1 << "No space left on device";
        QTest::newRow("raw image, full tmpfs") << "old.bin" << -1 << "No space left on device";
    }
    void readFailsWhole() {
        QFETCH(QString, name);
        QFETCH(int, limit);
        QFETCH(QString, reason);
        std::unique_ptr<TinyTmpfs> fs;
        QString file = path(name);
        if (limit < 0) {
            // A small tmpfs made by the test helper. problem() is empty when the mount is usable;
            // otherwise its text becomes the failure message.
            fs = std::make_unique<TinyTmpfs>(16);
            QVERIFY2(fs->problem().isEmpty(), qPrintable(fs->problem()));
            file = fs->path(name);
        }
        EepImage image;
        for (int a = 0; a < kEepSize; ++a)
            image[size_t(a)] = uint8_t(a * 5);
        sim->device(0).memory() = image;
        // The earlier file, 3000 bytes of 'o', which must survive the failed read unchanged.
        const QByteArray old(3000, 'o');
        WriteFile(file, old);
        if (fs)
            fs->fill("filler");
        // The file list, hidden files included, taken before the command, so any temporary file
        // left behind shows up as a difference.
        const QStringList before =
            fs ? fs->files() : QDir(dir->path()).entryList(QDir::Files | QDir::Hidden);
        Outcome o;
        {
            // The braces end cap's lifetime right after RunCli, so the size limit covers only that
            // one call.
            std::optional<FileSizeLimit> cap;
            if (limit >= 0)
                cap.emplace(rlim_t(limit));
            o = RunCli({"read", file});
        }
        QCOMPARE(o.rc, int(cli::kExitFailed));
        // Only the last stderr line carries the reason; earlier lines may come before it.
        QCOMPARE(o.errLines().last(), "vexatun-cli: cannot write " + file + ": " + reason);
        // The old contents must still be there byte for byte, so the failed read replaced nothing.
        QCOMPARE(ReadAll(file), old);
        QCOMPARE(fs ? fs->files() : QDir(dir->path()).entryList(QDir::Files | QDir::Hidden),
                 before);
    }

    void settingsCommand() {
        // settings only decodes the file, and the check at the end confirms the port is never
        // used.
        const Outcome o = RunCli({"settings", kData + "settings_example.mot"});
        QCOMPARE(o.rc, int(cli::kExitOk));
        QVERIFY(o.err.isEmpty());
        // SkipEmptyParts drops the empty part left after the final line end, so only the printed
        // rows are counted.
        const QStringList lines = o.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 72);
        QCOMPARE(lines[0], QString(" 0  480i CR02    128  0x80  White Balance"));
        QCOMPARE(lines[2],
                 QString(" 2  480i R-YR     32  0x20  Red Saturation (above its maximum 15)"));
        QCOMPARE(lines[25], QString("25  Iris IT2       0  0x00  High Threshold Voltage"));
        QCOMPARE(lines[32], QString("32  Global TINT   25  0x19  Main Tint"));
        QCOMPARE(lines[60], QString("60  VGA SHRP     200  0xC8  Sharpness"));
        QCOMPARE(lines[70], QString("70  1080i CLP      0  0x00  Clamp Pulse Phase"));
        QCOMPARE(lines[71], QString("71  Global SHPM    7  0x07  Main Sharpness"));
        QCOMPARE(sim->portAccesses(), uint64_t{0});
    }

    void settingsCommandRefusals() {
        const Outcome image = RunCli({"settings", kData + "image_example.mot"});
        QCOMPARE(image.rc, int(cli::kExitUsage));
        QCOMPARE(image.err, "vexatun-cli: " + kData +
                                "image_example.mot: File is not a Vexa-Tun Settings file; The "
                                "Settings were not loaded.\n");
        QVERIFY(image.out.isEmpty());

        QByteArray edited = ReadAll(kData + "settings_example.mot");
        edited.replace("S104082519B5", "S10408251AB5");
        WriteFile(path("edited.mot"), edited);
        const Outcome checksum = RunCli({"settings", path("edited.mot")});
        QCOMPARE(checksum.rc, int(cli::kExitUsage));
        QCOMPARE(checksum.err, "vexatun-cli: " + path("edited.mot") +
                                   " line 7: Data in the Settings file may be corrupt; Settings "
                                   "were not loaded.\n");
        QVERIFY(checksum.out.isEmpty());

        // A file that ends early with its end record: the values it lacks are shown as such.
        const QByteArray full = ReadAll(kData + "settings_example.mot");
        // Cuts the file just before the first record starting "S10408B4" and appends an end
        // record. The values from there on are missing and are shown as "-".
        WriteFile(path("short.mot"), full.left(full.indexOf("S10408B4")) + "S9030000FC\r\n");
        const Outcome partial = RunCli({"settings", path("short.mot")});
        QCOMPARE(partial.rc, int(cli::kExitOk));
        QCOMPARE(partial.out.split('\n', Qt::SkipEmptyParts).last(),
                 QString("71  Global SHPM    -        Main Sharpness"));
    }
};

// Generates main with a non-GUI application object. The .moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestArchiveCli)
#include "tst_archivecli.moc"
