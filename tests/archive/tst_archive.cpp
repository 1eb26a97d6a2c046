#include "archive/archivefile.h"
#include "archive/srecord.h"
#include "settings/settingstable.h"
#include "shell/archivecommands.h"
#include "support/fakehost.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kData = QStringLiteral(VEXA_TEST_DATA "/archive/");

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void WriteAll(const QString& path, const QByteArray& data) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(data), data.size());
}

QByteArray Lines(const QStringList& lines) {
    return (lines.join("\r\n") + "\r\n").toLatin1();
}

EepImage PatternImage() {
    EepImage image;
    for (int i = 0; i < kEepSize; ++i)
        image[size_t(i)] = uint8_t(i * 7 + 3);
    return image;
}

// A window state with a device read in its buffer, as after Read Entire EEP.
struct Session {
    MainState state;
    FakeHost host{&state};
    QTemporaryDir dir;
    Session() {
        state.buffer.memory = PatternImage();
        state.buffer.eepReadFlag = true;
        state.status.crcPanel = BufferCrcText(state.buffer.memory);
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    QStringList messages() const {
        QStringList out;
        for (const RecordedPrompt& p : host.fake.prompts)
            if (p.kind == RecordedPrompt::Message)
                out << p.title + " | " + p.text;
        return out;
    }
    const RecordedPrompt* dialog() const {
        for (const RecordedPrompt& p : host.fake.prompts)
            if (p.kind == RecordedPrompt::OpenFile || p.kind == RecordedPrompt::SaveFile)
                return &p;
        return nullptr;
    }
};

} // namespace

class TestArchive : public QObject {
    Q_OBJECT
private slots:
    // ---------------------------------------------------------------- Save EEP Image

    void saveImageNeedsARead() {
        Session s;
        s.state.buffer.eepReadFlag = false;
        SaveEepImage(s.state, s.host);
        QCOMPARE(s.host.fake.prompts.size(), size_t(1));
        const RecordedPrompt& p = s.host.fake.last();
        QCOMPARE(p.title, QString("E R R O R"));
        QCOMPARE(p.text, QString("Must First Read the EEPROM! "));
        QCOMPARE(p.icon, MsgIcon::Exclamation);
        QCOMPARE(p.buttons, MsgButtons::Ok);
        QVERIFY(s.state.status.messagePanel.isEmpty());
    }

    void saveImageWritesFileAndClearsFlags() {
        Session s;
        s.state.buffer.memory.fill(0xFF);
        for (int i = 0; i < 16; ++i)
            s.state.buffer.memory[size_t(i)] = uint8_t(i);
        const uint8_t tail[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
        std::copy(std::begin(tail), std::end(tail), s.state.buffer.memory.begin() + 8176);
        s.state.buffer.bufferChangedFlag = true;
        s.state.shell.initDir = "/somewhere/else";
        const QString target = s.path("image.mot");
        WriteAll(target, QByteArray(4000, 'x')); // an older, longer file is replaced whole
        s.host.fake.fileAnswers = {target};

        SaveEepImage(s.state, s.host);

        QCOMPARE(ReadAll(target), ReadAll(kData + "image_example.mot"));
        QVERIFY(!s.state.buffer.eepReadFlag);
        QVERIFY(!s.state.buffer.bufferChangedFlag);
        QCOMPARE(s.state.status.messagePanel, QString("EEProm Image Saved to Disk"));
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
        QVERIFY(!QFile::exists(s.path("missing/image.mot")));
    }

    void allFFImageIsTwoLinesAndLoadsBack() {
        Session s;
        s.state.buffer.memory.fill(0xFF);
        s.host.fake.fileAnswers = {s.path("ff.mot")};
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
        QCOMPARE(s.state.status.crcPanel, QString("A87C97F3"));
        QVERIFY(std::all_of(s.state.buffer.memory.begin(), s.state.buffer.memory.end(),
                            [](uint8_t b) { return b == 0xFF; }));
        QVERIFY(!s.state.buffer.eepReadFlag);
        QVERIFY(s.state.buffer.bufferChangedFlag);
    }

    void imageRoundTrip() {
        Session s;
        EepImage image;
        QRandomGenerator rng(42);
        for (auto& b : image)
            b = uint8_t(rng.bounded(256));
        std::fill(image.begin() + 32, image.begin() + 48, uint8_t(0xFF)); // a block left out
        std::fill(image.begin() + 100, image.begin() + 104, uint8_t(0xFF));
        s.state.buffer.memory = image;
        s.host.fake.fileAnswers = {s.path("round.mot")};
        SaveEepImage(s.state, s.host);

        s.state.buffer.memory.fill(0);
        s.state.buffer.bufferChangedFlag = true;
        s.host.fake.fileAnswers = {s.path("round.mot")};
        LoadEepImage(s.state, s.host);
        QCOMPARE(s.messages(), QStringList{"D I S K   L O A D | Discard Present EEProm Image?"});
        QVERIFY(s.state.buffer.memory == image);
        QCOMPARE(s.state.status.crcPanel, BufferCrcText(image));
    }

    // Standard S-record tools see the same 8192 bytes in a saved image.
    void savedImageOpensInObjcopy() {
        const QString objcopy = QStandardPaths::findExecutable("objcopy");
        if (objcopy.isEmpty())
            QSKIP("objcopy not installed");
        Session s;
        s.state.buffer.memory.fill(0xFF);
        for (int i = 0; i < kEepSize; i += 97)
            s.state.buffer.memory[size_t(i)] = uint8_t(i);
        s.host.fake.fileAnswers = {s.path("tool.mot")};
        SaveEepImage(s.state, s.host);
        QProcess p;
        p.start(objcopy, {"-I", "srec", "-O", "binary", "--gap-fill", "0xFF", "--pad-to", "0x2000",
                          s.path("tool.mot"), s.path("tool.bin")});
        QVERIFY(p.waitForFinished());
        QCOMPARE(p.exitCode(), 0);
        const QByteArray bin = ReadAll(s.path("tool.bin"));
        QCOMPARE(bin,
                 QByteArray(reinterpret_cast<const char*>(s.state.buffer.memory.data()), kEepSize));
    }

    // ---------------------------------------------------------------- Load EEP Image

    void loadImageAccepted_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("extra"); // appended after the file's last line
        QTest::addColumn<bool>("question");
        QTest::addColumn<QList<int>>("addresses");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("own file") << "image_example.mot" << QByteArray() << false
                                  << QList<int>{0, 15, 8176, 8183, 8184}
                                  << QByteArray::fromHex("000F12F0FF");
        QTest::newRow("lines after the end record not read")
            << "image_example.mot" << QByteArray("S1130000FFFF\r\ngarbage\r\n") << false
            << QList<int>{0, 1} << QByteArray::fromHex("0001");
        QTest::newRow("S2, S3, lower case data")
            << "image_s2s3.mot" << QByteArray() << false << QList<int>{256, 259, 512, 513, 8191}
            << QByteArray::fromHex("0104A55A0F");
        QTest::newRow("objcopy file, LF ends")
            << "objcopy_s1.mot" << QByteArray() << true << QList<int>{255, 256, 295, 296}
            << QByteArray::fromHex("FF0027FF");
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
        QCOMPARE(s.messages(), expected);
        QCOMPARE(s.state.status.messagePanel,
                 QString("Record Checksums OK; EEP Image Loaded into Buffer"));
        for (int i = 0; i < addresses.size(); ++i)
            QCOMPARE(int(s.state.buffer.memory[size_t(addresses[i])]), int(uint8_t(bytes[i])));
        QCOMPARE(s.state.status.crcPanel, BufferCrcText(s.state.buffer.memory));
        QVERIFY(!s.state.buffer.eepReadFlag);
        QVERIFY(s.state.buffer.bufferChangedFlag);
    }

    // Every way a load can stop leaves the buffer, its flags and the CRC panel as they were.
    void loadImageRefused_data() {
        QTest::addColumn<QByteArray>("content"); // null: the dialog is cancelled
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QStringList>("boxes"); // after the discard question
        QTest::addColumn<QString>("status");
        const QByteArray example = ReadAll(kData + "image_example.mot");
        const QString example2 = "S1130000000102030405060708090A0B0C0D0E0F74";
        const QString cancelled = "EEProm Image Load Cancelled";
        const QString failed = "EEProm Image Load Failed";
        const QString mismatch = "E R R O R - File Mismatch | ";
        const QString checksum = "E R R O R - Checksum | Data in the S-Record file may be corrupt;"
                                 "\r\n\r\nEEProm image load has been aborted.";
        const QString caution =
            "C A U T I O N - File Type | The file is not a Vexa-Tun EEProm "
            "data file;\r\n\r\nDo you want to load it anyway? (Is it 24C64 data?)";
        const int yes = int(MsgAnswer::Yes), no = int(MsgAnswer::No);
        QTest::newRow("dialog cancelled")
            << QByteArray() << QList<int>{yes} << QStringList{} << cancelled;
        QTest::newRow("empty file")
            << QByteArray("") << QList<int>{yes} << QStringList{} << cancelled;
        QTest::newRow("not S-records")
            << QByteArray("Hello\r\n") << QList<int>{yes}
            << QStringList{mismatch + "The archive is not an S-Record file;\r\nAn EEProm image was "
                                      "not loaded."}
            << failed;
        QTest::newRow("ColorVal header")
            << Lines({"S00B0000436F6C6F7256616C00ColorVal", example2, kEndRecord})
            << QList<int>{yes}
            << QStringList{mismatch + "The archive is not a valid EEP image file;\r\nAn EEProm "
                                      "image was not loaded."}
            << failed;
        QTest::newRow("Settings word header")
            << Lines({"S0xxSettings", kEndRecord}) << QList<int>{yes}
            << QStringList{mismatch + "The archive is not a valid EEP image file;\r\nAn EEProm "
                                      "image was not loaded."}
            << failed;
        QTest::newRow("foreign header, No")
            << ReadAll(kData + "settings_example.mot") << QList<int>{yes, no}
            << QStringList{caution} << cancelled;
        QTest::newRow("lower-case checksum")
            << Lines({kImageHeaderRecord, "S1130000000102030405060708090A0B0C0D0E0F74",
                      "S1040825190b", kEndRecord})
            << QList<int>{yes} << QStringList{checksum} << failed;
        QTest::newRow("wrong checksum") << Lines({kImageHeaderRecord, "S104082519B6", kEndRecord})
                                        << QList<int>{yes} << QStringList{checksum} << failed;
        QTest::newRow("empty line") << Lines({kImageHeaderRecord, "", kEndRecord})
                                    << QList<int>{yes} << QStringList{checksum} << failed;
        QTest::newRow("no end record") << example.left(example.lastIndexOf("S9")) << QList<int>{yes}
                                       << QStringList{} << cancelled;
        QTest::newRow("header only")
            << Lines({kImageHeaderRecord}) << QList<int>{yes} << QStringList{} << cancelled;
        QTest::newRow("record beyond the last line")
            << ReadAll(kData + "beyond.mot") << QList<int>{yes, yes}
            << QStringList{caution,
                           "E R R O R | The data file has too many addresses; it is not\r\n"
                           "a proper Vexa-Tun 24C64 EEProm data file."}
            << failed;
        QTest::newRow("count record with data")
            << Lines({kImageHeaderRecord, "S5030001FB", kEndRecord}) << QList<int>{yes}
            << QStringList{} << cancelled;
        QTest::newRow("data past the image")
            << Lines(
                   {kImageHeaderRecord, "S1141FF00000000000000000000000000000000000DC", kEndRecord})
            << QList<int>{yes} << QStringList{} << cancelled;
    }
    void loadImageRefused() {
        QFETCH(QByteArray, content);
        QFETCH(QList<int>, answers);
        QFETCH(QStringList, boxes);
        QFETCH(QString, status);
        Session s;
        const MainState before = s.state;
        if (!content.isNull()) {
            WriteAll(s.path("in.mot"), content);
            s.host.fake.fileAnswers = {s.path("in.mot")};
        }
        for (int a : answers)
            s.host.fake.messageAnswers.push_back(MsgAnswer(a));
        LoadEepImage(s.state, s.host);

        QStringList expected{"D I S K   L O A D | Discard Present EEProm Image?"};
        QCOMPARE(s.messages(), expected + boxes);
        for (const RecordedPrompt& p : s.host.fake.prompts) {
            if (p.kind != RecordedPrompt::Message)
                continue;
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
        QCOMPARE(s.state.shell.initDir, content.isNull() ? QString() : s.dir.path());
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
            QCOMPARE(s.state.status.messagePanel, QString("EEProm Image Load Canceled"));
        }
        QVERIFY(s.state.buffer.memory == PatternImage());
        QCOMPARE(s.state.buffer.eepReadFlag, eepRead);
        QCOMPARE(s.state.buffer.bufferChangedFlag, changed);
    }

    // ---------------------------------------------------------------- Save Settings

    void saveSettingsSameInBothModes() {
        const int indexes[] = {0, 1, 2, 3, 4, 5, 24, 32, 60, 69, 71};
        const char* decimal[] = {"128", "64", "32", "16", "8", "4", "10", "25", "200", "15", "7"};
        const char* hex[] = {"80", "40", "20", "10", "8", "4", "0A", "19", "C8", "F", "7"};
        QByteArray files[2];
        for (int mode = 0; mode < 2; ++mode) {
            Session s;
            s.state.shell.numMode = mode ? "Hex" : "Decimal";
            for (int k = 0; k < int(std::size(indexes)); ++k)
                s.state.settings.values[size_t(indexes[k])].text = mode ? hex[k] : decimal[k];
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
        QCOMPARE(s.state.settings.values[3].colour, BoxColour::Changed);
    }

    // ---------------------------------------------------------------- Load Settings

    void loadSettings_data() {
        QTest::addColumn<QString>("numMode");
        QTest::addColumn<QList<int>>("indexes");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("decimal") << "Decimal" << QList<int>{0, 5, 24, 32, 60, 71}
                                 << QStringList{"128", "4", "10", "25", "200", "7"};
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
        for (const SettingValue& v : s.state.settings.values)
            QCOMPARE(v.mark, ChangeMark::Pending);
        QCOMPARE(s.state.settings.values[0].colour, BoxColour::Changed);
        QCOMPARE(s.dialog()->kind, RecordedPrompt::OpenFile);
        QCOMPARE(s.dialog()->file.title, QString("Load Settings"));
        QCOMPARE(s.dialog()->file.fileName, QString("Vexa-Tun-Settings"));
        QCOMPARE(s.state.shell.initDir, QString(VEXA_TEST_DATA "/archive"));
        QVERIFY(s.state.buffer.memory == PatternImage());
    }

    // Loads that stop: the values of records read before the stop stay, marked Pending.
    void loadSettingsStops_data() {
        QTest::addColumn<QByteArray>("content"); // null: the dialog is cancelled
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("taken"); // values 0 .. taken-1 were loaded
        const QList<QByteArray> lines = ReadAll(kData + "settings_example.mot").split('\n');
        auto first = [&](int n) {
            QByteArray out;
            for (int i = 0; i < n; ++i)
                out += lines[i] + '\n';
            return out;
        };
        QByteArray edited = first(15);
        edited.replace("S104082519B5", "S10408251AB5");
        QByteArray extra = first(13) + "S10608B401020337\r\n" + lines[14] + '\n';
        QByteArray unknown = first(3) + "S104082600CD\r\n";
        const QString failed = "Load Settings Failed";
        const QString canceled = "Load Settings Canceled";
        QTest::newRow("dialog cancelled") << QByteArray() << QStringList{} << canceled << 0;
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
        if (taken > 0)
            QCOMPARE(s.state.settings.values[0].text, QString("128"));
    }

    void loadSettingsWithoutEndRecord() {
        Session s;
        const QByteArray full = ReadAll(kData + "settings_example.mot");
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
            QCOMPARE(s.state.shell.initDir, QString("/before"));
            QVERIFY(s.state.status.messagePanel.isEmpty());
            QVERIFY(s.messages().isEmpty());
            QCOMPARE(s.state.settings.values[0].mark, ChangeMark::Unchanged);
            QVERIFY(s.host.refreshCount(View::Menus) > 0);
        } else {
            QCOMPARE(s.state.shell.initDir, s.path("sub"));
            QCOMPARE(s.state.status.messagePanel,
                     QString("Settings Loaded from Archive Disk File"));
        }
    }
};

QTEST_GUILESS_MAIN(TestArchive)
#include "tst_archive.moc"
