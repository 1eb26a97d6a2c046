/*
 * Exercises the S-record archive code through in-memory QBuffer devices: checksums of single
 * lines, parsing and building of data records, path and line splitting, and the image and settings
 * loaders with their headers, faults and size checks. The helpers in the anonymous namespace wrap
 * the writer and parser, so a test can round-trip an EepImage through bytes without touching disk.
 * Data-driven tests pair a _data slot that fills a QTest table with a slot of the same name that
 * QFETCHes each row, so each row runs as its own case. Tests that need a MainState or EepImage
 * build their own, so no state passes between slots.
 */
#include "archive/archivefile.h"
#include "archive/srecord.h"
#include "base/numbers.h"
#include "link/chips.h"
#include "settings/settingstable.h"
#include "shell/mainstate.h"

#include <QBuffer>
#include <QtTest>

namespace {

// Copies count bytes of the image, starting at address, into a QByteArray for QCOMPARE; the caller
// must keep address + count within the image, as nothing here checks it.
QByteArray Bytes(const EepImage& image, int address, int count) {
    return QByteArray(reinterpret_cast<const char*>(image.data()) + address, count);
}

// Writes the image as an archive into a memory buffer and returns its bytes; an empty array stands
// for a failed write, so a test splitting the result into lines would then see none.
QByteArray Archive(const EepImage& image) {
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    if (!WriteImageArchive(out, image))
        return {};
    return out.data();
}

// Takes content by value so the QBuffer can point at a local copy that lives as long as the parse;
// chosenSize is the size of the chip the caller picked, which the loader holds the archive's size
// against.
ImageLoadResult Parse(QByteArray content, int chosenSize) {
    QBuffer in(&content);
    in.open(QIODevice::ReadOnly);
    return ParseImageArchive(in, chosenSize);
}

// The text of an S0 line's data, after its address.
QByteArray HeaderText(const QString& header) {
    // An S0 line is "S0", a two-digit count, a four-digit address, the data and a two-digit
    // checksum, so skipping 8 characters and dropping 10 in all leaves only the data digits; for
    // "S0030000FC" that is mid(8, 0), an empty text.
    return QByteArray::fromHex(header.mid(8, header.size() - 10).toLatin1());
}

// Passes the buffer memory, the settings and the number mode together, so a test only names the
// source, address and count.
QString Record(const MainState& state, const char* source, int address, int count) {
    return BuildDataRecord(state.buffer.memory, state.settings, state.shell.numMode,
                           QString::fromLatin1(source), address, count);
}

} // namespace

class TestSRecord : public QObject {
    Q_OBJECT
private slots:
    // Each row gives a line and the checksum RecordChecksum should compute for it: the ones'
    // complement of the low byte of the sum of the count, address and data bytes, in two
    // upper-case digits. For "S104082519B5": 04 + 08 + 25 + 19 = 4A, and its complement is B5.
    void recordChecksum_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("checksum");
        QTest::newRow("end record") << "S9030000FC"
                                    << "FC";
        QTest::newRow("one byte") << "S104082519B5"
                                  << "B5";
        QTest::newRow("16 bytes") << "S1130000000102030405060708090A0B0C0D0E0F74"
                                  << "74";
        // The last byte, the line's own checksum, is skipped rather than read, so XX there gives
        // the same B5 as the valid line.
        QTest::newRow("own digits not read") << "S104082519XX"
                                             << "B5";
        QTest::newRow("lower case digits") << "s104082519b5"
                                           << "B5";
        // 04 + 00 + 00 + FB = FF, whose complement is 0, still written as two digits.
        QTest::newRow("leading zero") << "S1040000FB"
                                      << "00";
        // Nothing is summed, so the complement of 0 gives FF.
        QTest::newRow("empty line") << ""
                                    << "FF";
        // The count 04 asks for three bytes after it but only 08 is there; the missing ones add 0,
        // so 04 + 08 = 0C gives F3.
        QTest::newRow("bytes past the end count 0") << "S10408"
                                                    << "F3";
        // A lone trailing digit is read as one byte: 2 counts as 02, so 04 + 08 + 02 = 0E gives
        // F1.
        QTest::newRow("byte cut to one digit") << "S104082"
                                               << "F1";
    }
    // Compares as strings, so the case of the returned digits matters; the expected values are
    // upper case.
    void recordChecksum() {
        QFETCH(QString, line);
        QFETCH(QString, checksum);
        QCOMPARE(RecordChecksum(line), checksum);
    }

    // Rows give a line, the status ParseDataRecord should report and, for stored lines, where the
    // bytes land and which checksum it computes. That checksum is the one computed from the line,
    // not the one written in it: "lower case data" ends in 3e but expects 91, since 06 + 01 + 00 +
    // AB + CD + EF has low byte 6E. Rows not stored expect an empty checksum. These rows treat
    // 8191 as the image's last address.
    void parseDataRecord_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("address");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("checksum");
        const int ok = RecordParse::Stored;
        const int refused = RecordParse::Refused;
        const int beyond = RecordParse::BeyondLastLine;
        // S1 has two address bytes, S2 three and S3 four; the S2 and S3 rows put 01 02 03 04 at
        // 256 to show the wider addresses are read in full.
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
        // Count 06 promises two address bytes, three data bytes and a checksum, but only 11
        // follows; the two missing data bytes are stored as 00, and the checksum of 06 + 01 + 00 +
        // 11 = 18 is E7.
        QTest::newRow("short line gives 00")
            << "S106010011" << ok << 256 << QByteArray::fromHex("110000") << "E7";
        // A non-data type with count 0 counts as stored with nothing written; the S5 row with
        // count 03 further down is refused instead.
        QTest::newRow("other type, count 0") << "S500" << ok << 0 << QByteArray() << "FF";
        QTest::newRow("empty line") << "" << ok << 0 << QByteArray() << "FF";
        // A single byte at 0x1FF1 fits, though its address lies past 0x1FF0, where the last full
        // 16-byte line starts.
        QTest::newRow("past the last line, fits")
            << "S1041FF1AA41" << ok << 8177 << QByteArray::fromHex("AA") << "41";
        QTest::newRow("last byte")
            << "S1041FFF5A83" << ok << 8191 << QByteArray::fromHex("5A") << "83";
        // Count 05 means two data bytes, at 0x1FFF and 0x2000; the second falls outside the image,
        // so the whole line is beyond.
        QTest::newRow("one byte past the image")
            << "S1051FFF5A5AXX" << beyond << 0 << QByteArray() << "";
        QTest::newRow("S3 far beyond")
            << "S30800010000AABBCC00" << beyond << 0 << QByteArray() << "";
        // The address 0x80000000 must be reported as beyond rather than wrapping into the image.
        QTest::newRow("S3 address overflow")
            << "S30880000000AABBCC00" << beyond << 0 << QByteArray() << "";
        QTest::newRow("other type with data") << "S5030001FB" << refused << 0 << QByteArray() << "";
        // An S1 count must cover at least two address bytes and a checksum, so 02 is refused; the
        // S3 row below needs at least 5 for its four address bytes.
        QTest::newRow("S1 count too small") << "S102AAAA" << refused << 0 << QByteArray() << "";
        QTest::newRow("S3 count too small") << "S30400000000" << refused << 0 << QByteArray() << "";
        // Count 14 is 20 bytes: two of address, seventeen of data and a checksum, so data from
        // 0x1FF0 runs one byte past 0x1FFF.
        QTest::newRow("data past the image")
            << "S1141FF00000000000000000000000000000000000DC" << beyond << 0 << QByteArray() << "";
    }
    void parseDataRecord() {
        QFETCH(QString, line);
        QFETCH(int, status);
        QFETCH(int, address);
        QFETCH(QByteArray, stored);
        QFETCH(QString, checksum);
        EepImage image;
        // Filling with FF makes the bytes the parser writes stand out, which the count below
        // relies on.
        image.fill(0xFF);
        const RecordParse p = ParseDataRecord(line, image);
        QCOMPARE(int(p.status), status);
        QCOMPARE(p.checksum, checksum);
        // Refused and beyond lines have no bytes to check, so the row ends after status and
        // checksum.
        if (status != RecordParse::Stored)
            return;
        QCOMPARE(Bytes(image, address, int(stored.size())), stored);
        // Nothing else was touched.
        const auto changed =
            std::count_if(image.begin(), image.end(), [](uint8_t b) { return b != 0xFF; });
        // Written FF bytes cannot be told from untouched ones, so they are left out of both sides;
        // a byte changed outside the expected range would raise the count.
        QCOMPARE(changed, stored.size() - stored.count(char(0xFF)));
    }

    // Fills the first 16 buffer bytes with 0 to 15 and builds records from the buffer source.
    void buildFromBuffer() {
        MainState state;
        for (int i = 0; i < 16; ++i)
            state.buffer.memory[size_t(i)] = uint8_t(i);
        QCOMPARE(Record(state, "Buffer", 0, 16),
                 QString("S1130000000102030405060708090A0B0C0D0E0F74"));
        // 8176 + 16 ends at 8192, the buffer's end, giving a full line: 2 type, 2 count, 4
        // address, 32 data and 2 checksum characters, 42 in all.
        QCOMPARE(Record(state, "Buffer", 8176, 16).size(), 42);
        // One byte further would pass the end, so the result is an empty string.
        QVERIFY(Record(state, "Buffer", 8177, 16).isEmpty());
        // A source name the builder does not know also yields an empty record.
        QVERIFY(Record(state, "Memory", 0, 16).isEmpty());
    }

    // Each row sets the texts of one settings group, found by its base address, and the record
    // expected for count bytes from that address. The number mode decides how the texts are read:
    // decimal 25 and hex 19 both become the byte 19. The chroma rows show decimal 128 down to 4
    // and hex 80 down to 04 giving the same six bytes, with hex 8 padded to 08.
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
        // An empty text becomes the byte 00 in either mode, so 04 + 08 + 25 + 00 = 31 gives the
        // checksum CE.
        QTest::newRow("blank is 00")
            << "Decimal" << QStringList{""} << 0x825 << 1 << "S104082500CE";
        QTest::newRow("blank is 00 in hex")
            << "Hex" << QStringList{""} << 0x825 << 1 << "S104082500CE";
        // 0x826 is no group's base address, so the builder returns an empty line.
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
        // Finds the group whose base is the row's address; with no match first stays 0.
        for (const SettingsGroup& g : kSettingsGroups)
            if (g.baseAddress == address)
                first = g.firstIndex;
        // Texts go into consecutive values from the group's first index, so a six-text row fills
        // six values in order.
        for (int j = 0; j < texts.size(); ++j)
            state.settings.values[size_t(first + j)].text = texts[j];
        QCOMPARE(Record(state, "Settings", address, count), line);
    }

    // FolderOfPath cuts at the last slash or backslash, whichever comes later; the separator
    // itself is dropped except where it is the whole folder, as in "/x.mot".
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

    // The reader must drop a leading UTF-8 byte-order mark and end a line at CRLF, a lone LF or a
    // lone CR, treating CRLF as one end; an empty line between two CRLFs is kept, and text after
    // the last end still counts as a line.
    void lineEnds() {
        QByteArray data("\xEF\xBB\xBFone\r\ntwo\nthree\rfour\r\n\r\nlast");
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        ArchiveLineReader reader(buffer);
        QStringList lines;
        QString line;
        while (reader.next(line))
            lines << line;
        QCOMPARE(lines, (QStringList{"one", "two", "three", "four", "", "last"}));
        // lineNumber counts the lines handed out, six here, the empty one included.
        QCOMPARE(reader.lineNumber(), 6);
    }

    // A file without line ends is given up on, not read into memory whole, and said to be so.
    void endlessLineRefused() {
        // A 3 MiB line with no line end, three times the 1048576-character limit named in the
        // fault text.
        QByteArray data = "S0" + QByteArray(3 << 20, 'A');
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        const ImageLoadResult r = ParseImageArchive(buffer);
        QCOMPARE(r.status, ImageLoadResult::Failed);
        QCOMPARE(r.stop, LoadStop::LineTooLong);
        QCOMPARE(r.fault, QString("line 1 is over 1048576 characters long; no S-record line is"));
        // The position check shows the reader stopped before the end of the buffer instead of
        // reading all of it.
        QVERIFY(buffer.pos() < data.size());
    }

    // The first line, the header record, as each loader takes it; fault is empty unless the
    // loader ends in its error path.
    void headerOfEitherArchive_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("image");
        QTest::addColumn<QString>("imageFault");
        QTest::addColumn<int>("settings");
        QTest::addColumn<QString>("settingsFault");
        using I = ImageLoadResult;
        using S = SettingsLoadResult;
        const QString empty = QStringLiteral("the file is empty");
        const QString tooLong =
            QStringLiteral("line 1 is over 1048576 characters long; no S-record line is");
        const QString endsEarly =
            QStringLiteral("the file ends after line 1, before its end record");
        QTest::newRow("empty") << QByteArray() << int(I::Failed) << empty << int(S::Failed)
                               << empty;
        QTest::newRow("blank line")
            << QByteArray("\r\n") << int(I::NotSRecord) << "" << int(S::NotSRecord) << "";
        QTest::newRow("data record") << QByteArray("S104082519B5\r\n") << int(I::NotSRecord) << ""
                                     << int(S::NotSRecord) << "";
        // Two MiB of zeros with no S0 start gives NotSRecord and no fault in both loaders, unlike
        // the over-long S0 row below, where the image loader fails on the length and the settings
        // loader only finds the header is not its own.
        QTest::newRow("over-long, not S0")
            << QByteArray(2 << 20, '0') << int(I::NotSRecord) << "" << int(S::NotSRecord) << "";
        QTest::newRow("over-long S0") << "S0" + QByteArray(2 << 20, '0') << int(I::Failed)
                                      << tooLong << int(S::NotSettings) << "";
        QTest::newRow("image header alone")
            << (kImageHeaderRecord + "\r\n").toLatin1() << int(I::Failed) << endsEarly
            << int(S::NotSettings) << "";
        // The image loader goes past the settings header and fails at the missing end record, as
        // with its own header; the settings loader fails the same way.
        QTest::newRow("settings header alone")
            << (kSettingsHeaderRecord + "\r\n").toLatin1() << int(I::Failed) << endsEarly
            << int(S::Failed) << endsEarly;
        // An S0 line whose text merely ends with the word Settings is taken by neither loader.
        QTest::newRow("S0 ending in the word Settings")
            << QByteArray("S0xxSettings\r\n") << int(I::NotImage) << "" << int(S::NotSettings)
            << "";
    }
    void headerOfEitherArchive() {
        QFETCH(QByteArray, content);
        QFETCH(int, image);
        QFETCH(QString, imageFault);
        QFETCH(int, settings);
        QFETCH(QString, settingsFault);
        QBuffer in(&content);
        in.open(QIODevice::ReadOnly);
        const ImageLoadResult i = ParseImageArchive(in);
        QCOMPARE(int(i.status), image);
        QCOMPARE(i.fault, imageFault);
        // Rewinds the same buffer so the settings loader reads the bytes from the start.
        in.seek(0);
        const SettingsLoadResult s = ParseSettingsArchive(in, QStringLiteral("Hex"));
        QCOMPARE(int(s.status), settings);
        QCOMPARE(s.fault, settingsFault);
        // No row leaves settings values behind, the ones where the settings loader fails included.
        QVERIFY(s.values.empty());
    }

    // What the image loader takes beyond its own files; each gives 01 02 at 0100 and 0A at
    // 1FFF, FF elsewhere.
    void imageArchiveAccepted_data() {
        QTest::addColumn<QByteArray>("content");
        const QString h = kImageHeaderRecord;
        // data1 has count 05: address 0100, bytes 01 02, and checksum 05 + 01 + 00 + 01 + 02 = 09
        // complemented to F6; data2 puts 0A at 1FFF.
        const QString data1 = "S10501000102F6", data2 = "S1041FFF0AD3";
        // Joins lines with CRLF, ends the last one too, and turns them into Latin-1 bytes.
        auto lines = [](const QStringList& l) { return (l.join("\r\n") + "\r\n").toLatin1(); };
        QTest::newRow("own lines") << lines({h, data1, data2, kEndRecord});
        QTest::newRow("byte-order mark") << "\xEF\xBB\xBF" + lines({h, data1, data2, kEndRecord});
        // Only the header's leading type is put back to upper case; its hex digits and the other
        // records' digits stay lower case.
        QTest::newRow("lower-case digits") << lines(
            {h.toLower().replace("s0", "S0"), "S10501000102f6", "S1041fff0ad3", "S9030000fc"});
        // A count record alone may close the file: S5 with 0002 matches the two data records, and
        // S6 does the same with a three-byte count.
        QTest::newRow("S5 count, no end record") << lines({h, data1, data2, "S5030002FA"});
        QTest::newRow("S6 count, no end record") << lines({h, data1, data2, "S604000002F9"});
        QTest::newRow("S5 count and S9") << lines({h, data1, data2, "S5030002FA", kEndRecord});
        QTest::newRow("S2 and S8")
            << lines({h, "S2060001000102F5", "S205001FFF0AD2", "S804000000FB"});
        QTest::newRow("S3 and S7")
            << lines({h, "S307000001000102F4", "S31EE490B18A1FCD", "S70500000000FA"});
    }
    void imageArchiveAccepted() {
        QFETCH(QByteArray, content);
        QBuffer in(&content);
        in.open(QIODevice::ReadOnly);
        const ImageLoadResult r = ParseImageArchive(in);
        QCOMPARE(r.status, ImageLoadResult::Loaded);
        EepImage expected;
        expected.fill(0xFF);
        expected[0x100] = 1;
        expected[0x101] = 2;
        expected[0x1FFF] = 0x0A;
        QVERIFY(r.image == expected);
    }

    // The refusals of the error path name the fault and its line.
    void imageArchiveFaults_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("stop");
        QTest::addColumn<QString>("fault");
        const QString h = kImageHeaderRecord;
        const QString data1 = "S10501000102F6";
        auto lines = [](const QStringList& l) { return (l.join("\r\n") + "\r\n").toLatin1(); };
        QTest::newRow("empty") << QByteArray() << int(LoadStop::EmptyFile) << "the file is empty";
        QTest::newRow("no end record") << lines({h, data1}) << int(LoadStop::EndOfFile)
                                       << "the file ends after line 2, before its end record";
        QTest::newRow("data after the count record, then the end of the file")
            << lines({h, "S5030000FC", data1}) << int(LoadStop::EndOfFile)
            << "the file ends after line 3, before its end record";
        // The count record's value must equal the number of data records before it: two come
        // first, the record says 1.
        QTest::newRow("S5 counting too few")
            << lines({h, data1, data1, "S5030001FB"}) << int(LoadStop::CountMismatch)
            << "line 4: the count record (S5) counts 1, but 2 data records come before it";
        // S6 holds a three-byte count, so count 03, room for only two count bytes and a checksum,
        // is a wrong length.
        QTest::newRow("S6 of a wrong length")
            << lines({h, data1, "S6030001FB"}) << int(LoadStop::BadRecord)
            << "line 3: the count record (S6) has a wrong length";
        QTest::newRow("S4 with data") << lines({h, "S4030001FB"}) << int(LoadStop::BadRecord)
                                      << "line 2: an S4 record holds no image data";
        QTest::newRow("not an S-record") << lines({h, "XX030001FB"}) << int(LoadStop::BadRecord)
                                         << "line 2: it is not an S-record";
        QTest::newRow("count too small") << lines({h, "S102AAAA"}) << int(LoadStop::BadRecord)
                                         << "line 2: its count 02 is too small for an S1 record";
        QTest::newRow("over-long line before the end record")
            << lines({h, "S1" + QString(1 << 20, '0'), kEndRecord}) << int(LoadStop::LineTooLong)
            << "line 2 is over 1048576 characters long; no S-record line is";
    }
    void imageArchiveFaults() {
        QFETCH(QByteArray, content);
        QFETCH(int, stop);
        QFETCH(QString, fault);
        QBuffer in(&content);
        in.open(QIODevice::ReadOnly);
        const ImageLoadResult r = ParseImageArchive(in);
        QCOMPARE(r.status, ImageLoadResult::Failed);
        QCOMPARE(int(r.stop), stop);
        QCOMPARE(r.fault, fault);
    }

    // Every chip's archive names its chip and size in a checksummed header and loads back for
    // that chip; the 24C64's stays the file it always was; past 0xFFFF the records are S2.
    void chipArchiveRoundTrip_data() {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QByteArray>("headerText"); // empty: the 24C64's own header
        QTest::addColumn<QString>("end");
        QTest::newRow("24C02") << "24c02" << QByteArray("DataFile 24C02 256") << kEndRecord;
        QTest::newRow("24C16") << "24c16" << QByteArray("DataFile 24C16 2048") << kEndRecord;
        QTest::newRow("24C64") << "24c64" << QByteArray() << kEndRecord;
        QTest::newRow("24C512") << "24c512" << QByteArray("DataFile 24C512 65536") << kEndRecord;
        QTest::newRow("24C1024") << "24c1024" << QByteArray("DataFile 24C1024 131072")
                                 << kEndRecord24;
    }
    // Writes a patterned image of the chip's size, checks the archive's lines, then loads it back
    // for the same size.
    void chipArchiveRoundTrip() {
        QFETCH(QString, chip);
        QFETCH(QByteArray, headerText);
        QFETCH(QString, end);
        const int size = FindChip(chip.toStdString())->size;
        EepImage image(size);
        // a * 7 + (a >> 8), cut to a byte, varies within each 16-byte block and from page to page,
        // so a misplaced block would show; address 1 gets 07, address 15 gets 69.
        for (int a = 0; a < size; ++a)
            image[size_t(a)] = uint8_t(a * 7 + (a >> 8));
        std::fill(image.begin() + 16, image.begin() + 32, uint8_t(0xFF)); // a block left out
        const QByteArray file = Archive(image);
        const QStringList lines = QString::fromLatin1(file).split("\r\n", Qt::SkipEmptyParts);
        // Header and end record plus one line per 16-byte block, less the all-FF block at 16 to 31
        // that the writer skips: for 8192 bytes, 2 + 512 - 1 = 513 lines.
        QCOMPARE(lines.size(), 2 + size / 16 - 1);
        if (headerText.isEmpty()) {
            QCOMPARE(lines.first(), kImageHeaderRecord);
            // Byte for byte as before: the first block, then the third.
            QCOMPARE(lines[1], QString("S113000000070E151C232A31383F464D545B6269A4"));
            QCOMPARE(lines[2].left(8), QString("S1130020"));
        } else {
            // An older program sees some other header: it asks before taking the file.
            QVERIFY(lines.first() != kImageHeaderRecord);
            QCOMPARE(lines.first(), ImageHeaderRecord(size));
            // The header's data text is a fixed prefix followed by the chip and its size, so each
            // chip size gets its own header.
            QCOMPARE(HeaderText(lines.first()),
                     QByteArray("Quilne VR Vexa-Tun 2\x02\x02") + headerText);
            // The header's own last two digits must equal the checksum computed over it.
            QCOMPARE(RecordChecksum(lines.first()), lines.first().right(2));
        }
        QCOMPARE(lines.last(), end);
        // S2 exactly for the addresses past 0xFFFF.
        for (const QString& line : lines.mid(1, lines.size() - 2)) {
            const bool s2 = line.startsWith("S2");
            QVERIFY2(s2 || line.startsWith("S1"), qPrintable(line));
            // The address starts after the type and count, at index 4: four digits for S1, six for
            // S2.
            const int address = HexToNumber(QStringView(line).mid(4, s2 ? 6 : 4));
            QCOMPARE(s2, address > 0xFFFF);
        }
        if (size > 0x10000)
            QCOMPARE(lines[0x10000 / 16].left(10), QString("S214010000"));

        // Loading back with the chip's own size must give the same bytes, the left-out block
        // reading back as FF, and the header must count as the program's own.
        const ImageLoadResult r = Parse(file, size);
        QCOMPARE(r.status, ImageLoadResult::Loaded);
        QVERIFY(!r.foreignHeader);
        QCOMPARE(r.fileSize, size);
        QCOMPARE(int(r.image.size()), size);
        QVERIFY(r.image == image);
    }

    // An archive is loaded only for a chip of its size; the refusal names both and that
    // nothing was done.
    void archiveOfAnotherSize_data() {
        QTest::addColumn<QString>("fileChip");
        QTest::addColumn<QString>("chosenChip");
        QTest::addColumn<int>("use");
        QTest::addColumn<QString>("text");
        QTest::newRow("24C02 file, 24C64 chosen, load")
            << "24c02"
            << "24c64" << int(ImageUse::Load)
            << "The archive holds a 24C02's 256 bytes; the chosen chip, a 24C64, holds 8192."
               "\r\nNothing was loaded.";
        QTest::newRow("24C64 file, 24C02 chosen, compare")
            << "24c64"
            << "24c02" << int(ImageUse::Compare)
            << "The archive holds a 24C64's 8192 bytes; the chosen chip, a 24C02, holds 256."
               "\r\nNothing was compared.";
        QTest::newRow("24C1024 file, 24C512 chosen, restore")
            << "24c1024"
            << "24c512" << int(ImageUse::Restore)
            << "The archive holds a 24C1024's 131072 bytes; the chosen chip, a 24C512, holds "
               "65536.\r\nNothing was written.";
    }
    void archiveOfAnotherSize() {
        QFETCH(QString, fileChip);
        QFETCH(QString, chosenChip);
        QFETCH(int, use);
        QFETCH(QString, text);
        const int fileSize = FindChip(fileChip.toStdString())->size;
        const int chosenSize = FindChip(chosenChip.toStdString())->size;
        // Every byte is 0x11, so no block is skipped; the archive is parsed for a chip of another
        // size.
        const ImageLoadResult r = Parse(Archive(EepImage(fileSize, 0x11)), chosenSize);
        QCOMPARE(r.status, ImageLoadResult::WrongSize);
        QCOMPARE(r.fileSize, fileSize);
        QCOMPARE(r.chosenSize, chosenSize);
        // The refusal box takes the use so its text can say nothing was loaded, compared or
        // written, as the rows show.
        const std::optional<ArchiveBox> box = ImageRefusalBox(r, ImageUse(use));
        QVERIFY(box);
        QCOMPARE(box->title, QString("E R R O R - File Mismatch"));
        QCOMPARE(box->text, text);
    }

    // A header is the chip's only when it adds up; another program's header leaves the size to
    // the chosen chip, whose end its records must not pass.
    void chipHeaderJudged_data() {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("record");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("foreign");
        const QString h02 = ImageHeaderRecord(256);
        QString damaged = h02;
        // Flips the last digit of the header's data between 0 and 1 without touching its checksum,
        // so the header no longer adds up.
        damaged[damaged.size() - 3] = damaged[damaged.size() - 3] == '0' ? '1' : '0';
        // "DataFile 24C02 512": a size that is not the chip's.
        QString wrongSize = h02.left(h02.size() - 8) + "353132";
        // The new checksum makes this header add up, so it is judged on its size alone.
        wrongSize += RecordChecksum(wrongSize);
        const QString inside = "S10400FF5AA2";  // the 24C02's last byte
        const QString outside = "S1040100AA50"; // one past it
        const int loaded = ImageLoadResult::Loaded;
        QTest::newRow("own header") << h02 << inside << loaded << false;
        // A header that does not add up stops the load with ChecksumError, and the test then
        // checks nothing more.
        QTest::newRow("damaged header")
            << damaged << inside << int(ImageLoadResult::ChecksumError) << false;
        // A header that adds up but names another size is treated like another program's: loaded
        // for the chosen 256 bytes and marked foreign.
        QTest::newRow("size not the chip's") << wrongSize << inside << loaded << true;
        QTest::newRow("other program") << "S00600004844521B" << inside << loaded << true;
        QTest::newRow("other program, past the end")
            << "S00600004844521B" << outside << int(ImageLoadResult::TooManyAddresses) << true;
        QTest::newRow("own header, past the end")
            << h02 << outside << int(ImageLoadResult::TooManyAddresses) << false;
    }
    void chipHeaderJudged() {
        QFETCH(QString, header);
        QFETCH(QString, record);
        QFETCH(int, status);
        QFETCH(bool, foreign);
        // Each file is the header, one data record and the end record, parsed for a 256-byte chip.
        const ImageLoadResult r =
            Parse(QStringList{header, record, kEndRecord}.join("\r\n").toLatin1(), 256);
        QCOMPARE(int(r.status), status);
        if (status == ImageLoadResult::ChecksumError)
            return;
        QCOMPARE(r.foreignHeader, foreign);
        QCOMPARE(int(r.image.size()), 256);
        // Loaded rows must have the record's 5A at 0xFF, the image's last byte.
        if (status == ImageLoadResult::Loaded) {
            QCOMPARE(r.image[0xFF], uint8_t(0x5A));
            return;
        }
        // The chosen chip is named where it is not the 24C64.
        QCOMPARE(ImageRefusalBox(r)->text,
                 QString("The data file has too many addresses; it is not\r\n"
                         "a proper Vexa-Tun 24C02 EEProm data file."));
        // The question for a foreign file names the chosen chip from the size passed in, 256 here.
        QCOMPARE(ForeignImageQuestion(ImageUse::Load, 256).text,
                 QString("The file is not a Vexa-Tun EEProm data file;\r\n\r\n"
                         "Do you want to load it anyway? (Is it 24C02 data?)"));
    }

    void defaultImageFileName() {
        const QDateTime when(QDate(2024, 12, 14), QTime(10, 2, 33));
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        // Only "/" and ":" leave the texts; the seconds stay, a time zone does not.
        const QString name = DefaultImageFileName(when, us);
        // The pattern accepts any white space before AM, so the check does not hang on which space
        // character the locale puts there.
        QVERIFY2(QRegularExpression("^Vexa-Tun-121424-100233\\sAM$").match(name).hasMatch(),
                 qPrintable(name));
        const QLocale de(QLocale::German, QLocale::Germany);
        // The German short date keeps its dots, since only slashes and colons are taken out.
        QCOMPARE(DefaultImageFileName(when, de), QString("Vexa-Tun-14.12.24-100233"));
    }
};

// Runs the slots without a GUI application object; the moc output included below supplies the
// meta-object the slots need.
QTEST_GUILESS_MAIN(TestSRecord)
#include "tst_srecord.moc"
