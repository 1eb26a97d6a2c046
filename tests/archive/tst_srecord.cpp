#include "archive/archivefile.h"
#include "archive/srecord.h"
#include "settings/settingstable.h"
#include "shell/mainstate.h"

#include <QBuffer>
#include <QtTest>

namespace {

QByteArray Bytes(const EepImage& image, int address, int count) {
    return QByteArray(reinterpret_cast<const char*>(image.data()) + address, count);
}

QString Record(const MainState& state, const char* source, int address, int count) {
    return BuildDataRecord(state.buffer.memory, state.settings, state.shell.numMode,
                           QString::fromLatin1(source), address, count);
}

} // namespace

class TestSRecord : public QObject {
    Q_OBJECT
private slots:
    void recordChecksum_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("checksum");
        QTest::newRow("end record") << "S9030000FC"
                                    << "FC";
        QTest::newRow("one byte") << "S104082519B5"
                                  << "B5";
        QTest::newRow("16 bytes") << "S1130000000102030405060708090A0B0C0D0E0F74"
                                  << "74";
        QTest::newRow("own digits not read") << "S104082519XX"
                                             << "B5";
        QTest::newRow("lower case digits") << "s104082519b5"
                                           << "B5";
        QTest::newRow("leading zero") << "S1040000FB"
                                      << "00";
        QTest::newRow("empty line") << ""
                                    << "FF";
        QTest::newRow("bytes past the end count 0") << "S10408"
                                                    << "F3";
        QTest::newRow("byte cut to one digit") << "S104082"
                                               << "F1";
    }
    void recordChecksum() {
        QFETCH(QString, line);
        QFETCH(QString, checksum);
        QCOMPARE(RecordChecksum(line), checksum);
    }

    void parseDataRecord_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("address");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("checksum");
        const int ok = RecordParse::Stored;
        const int refused = RecordParse::Refused;
        const int beyond = RecordParse::BeyondLastLine;
        QTest::newRow("S1") << "S1130000000102030405060708090A0B0C0D0E0F74" << ok << 0
                            << QByteArray::fromHex("000102030405060708090A0B0C0D0E0F") << "74";
        QTest::newRow("S2") << "S20800010001020304EC" << ok << 256
                            << QByteArray::fromHex("01020304") << "EC";
        QTest::newRow("S3") << "S3090000010001020304EB" << ok << 256
                            << QByteArray::fromHex("01020304") << "EB";
        QTest::newRow("lower case data")
            << "S1060100abcdef3e" << ok << 256 << QByteArray::fromHex("ABCDEF") << "91";
        QTest::newRow("last line address")
            << "S1131FF0123456789ABCDEF0FFFFFFFFFFFFFFFFAD" << ok << 8176
            << QByteArray::fromHex("123456789ABCDEF0") << "AD";
        QTest::newRow("short line gives 00")
            << "S106010011" << ok << 256 << QByteArray::fromHex("110000") << "E7";
        QTest::newRow("other type, count 0") << "S500" << ok << 0 << QByteArray() << "FF";
        QTest::newRow("empty line") << "" << ok << 0 << QByteArray() << "FF";
        QTest::newRow("beyond last line") << "S1041FF1AA50" << beyond << 0 << QByteArray() << "";
        QTest::newRow("S3 far beyond")
            << "S30800010000AABBCC00" << beyond << 0 << QByteArray() << "";
        QTest::newRow("S3 address overflow")
            << "S30880000000AABBCC00" << refused << 0 << QByteArray() << "";
        QTest::newRow("other type with data") << "S5030001FB" << refused << 0 << QByteArray() << "";
        QTest::newRow("S1 count too small") << "S102AAAA" << refused << 0 << QByteArray() << "";
        QTest::newRow("S3 count too small") << "S30400000000" << refused << 0 << QByteArray() << "";
        QTest::newRow("data past the image")
            << "S1141FF00000000000000000000000000000000000DC" << refused << 0 << QByteArray() << "";
    }
    void parseDataRecord() {
        QFETCH(QString, line);
        QFETCH(int, status);
        QFETCH(int, address);
        QFETCH(QByteArray, stored);
        QFETCH(QString, checksum);
        EepImage image;
        image.fill(0xFF);
        const RecordParse p = ParseDataRecord(line, image);
        QCOMPARE(int(p.status), status);
        QCOMPARE(p.checksum, checksum);
        if (status != RecordParse::Stored)
            return;
        QCOMPARE(Bytes(image, address, int(stored.size())), stored);
        // Nothing else was touched.
        const auto changed =
            std::count_if(image.begin(), image.end(), [](uint8_t b) { return b != 0xFF; });
        QCOMPARE(changed, stored.size() - stored.count(char(0xFF)));
    }

    void buildFromBuffer() {
        MainState state;
        for (int i = 0; i < 16; ++i)
            state.buffer.memory[size_t(i)] = uint8_t(i);
        QCOMPARE(Record(state, "Buffer", 0, 16),
                 QString("S1130000000102030405060708090A0B0C0D0E0F74"));
        QCOMPARE(Record(state, "Buffer", 8176, 16).size(), 42);
        QVERIFY(Record(state, "Buffer", 8177, 16).isEmpty());
        QVERIFY(Record(state, "Memory", 0, 16).isEmpty());
    }

    void buildFromSettings_data() {
        QTest::addColumn<QString>("numMode");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("line");
        const QStringList chromaDec{"128", "64", "32", "16", "8", "4"};
        const QStringList chromaHex{"80", "40", "20", "10", "8", "04"};
        QTest::newRow("decimal one value")
            << "Decimal" << QStringList{"25"} << 0x825 << 1 << "S104082519B5";
        QTest::newRow("hex one value")
            << "Hex" << QStringList{"19"} << 0x825 << 1 << "S104082519B5";
        QTest::newRow("decimal group")
            << "Decimal" << chromaDec << 0x93B << 6 << "S109093B804020100804B6";
        QTest::newRow("hex group") << "Hex" << chromaHex << 0x93B << 6 << "S109093B804020100804B6";
        QTest::newRow("hex lower case")
            << "Hex" << QStringList{"0a"} << 0x8B4 << 1 << "S10408B40A35";
        QTest::newRow("blank is 00")
            << "Decimal" << QStringList{""} << 0x825 << 1 << "S104082500CE";
        QTest::newRow("blank is 00 in hex")
            << "Hex" << QStringList{""} << 0x825 << 1 << "S104082500CE";
        QTest::newRow("no such group") << "Decimal" << QStringList{"1"} << 0x826 << 1 << "";
    }
    void buildFromSettings() {
        QFETCH(QString, numMode);
        QFETCH(QStringList, texts);
        QFETCH(int, address);
        QFETCH(int, count);
        QFETCH(QString, line);
        MainState state;
        state.shell.numMode = numMode;
        int first = 0;
        for (const SettingsGroup& g : kSettingsGroups)
            if (g.baseAddress == address)
                first = g.firstIndex;
        for (int j = 0; j < texts.size(); ++j)
            state.settings.values[size_t(first + j)].text = texts[j];
        QCOMPARE(Record(state, "Settings", address, count), line);
    }

    void folderOfPath_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::newRow("backslashes") << "C:\\Data\\x.mot"
                                     << "C:\\Data";
        QTest::newRow("drive root") << "C:\\x.mot"
                                    << "C:";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("slashes") << "/home/tech/archives/x.mot"
                                 << "/home/tech/archives";
        QTest::newRow("root") << "/x.mot"
                              << "/";
        QTest::newRow("mixed") << "C:/Data\\sub/x.mot"
                               << "C:/Data\\sub";
    }
    void folderOfPath() {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QCOMPARE(FolderOfPath(path), folder);
    }

    void lineEnds() {
        QByteArray data("one\r\ntwo\nthree\rfour\r\n\r\nlast");
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        ArchiveLineReader reader(buffer);
        QStringList lines;
        QString line;
        while (reader.next(line))
            lines << line;
        QCOMPARE(lines, (QStringList{"one", "two", "three", "four", "", "last"}));
        QCOMPARE(reader.lineNumber(), 6);
    }

    // A file without line ends is given up on, not read into memory whole.
    void endlessLineRefused() {
        QByteArray data = "S0" + QByteArray(3 << 20, 'A');
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        const ImageLoadResult r = ParseImageArchive(buffer);
        QCOMPARE(r.status, ImageLoadResult::Failed);
        QCOMPARE(r.stop, LoadStop::EndOfFile);
        QVERIFY(buffer.pos() < data.size());
    }

    void defaultImageFileName() {
        const QDateTime when(QDate(2024, 12, 14), QTime(10, 2, 33));
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        // Only "/" and ":" leave the texts; the seconds stay, a time zone does not.
        const QString name = DefaultImageFileName(when, us);
        QVERIFY2(QRegularExpression("^Vexa-Tun-121424-100233\\sAM$").match(name).hasMatch(),
                 qPrintable(name));
        const QLocale de(QLocale::German, QLocale::Germany);
        QCOMPARE(DefaultImageFileName(when, de), QString("Vexa-Tun-14.12.24-100233"));
    }
};

QTEST_GUILESS_MAIN(TestSRecord)
#include "tst_srecord.moc"
