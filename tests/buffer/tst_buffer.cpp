/*
 * Checks the memory buffer's helpers with Qt Test: the CRC text of an EEPROM image, a fresh buffer
 * state, and conversions between numbers and decimal or hex text. Each _data slot feeds rows to
 * the slot of the same name through QFETCH.
 */
#include "base/numbers.h"
#include "buffer/membuffer.h"

#include <QtTest>

class TestBuffer : public QObject {
    Q_OBJECT
private slots:
    void crcText_data() {
        QTest::addColumn<int>("fill");
        QTest::addColumn<QString>("crc");
        QTest::newRow("all FF") << 0xFF << "A87C97F3";
        QTest::newRow("all zero") << 0x00 << "15A36921";
    }
    void crcText() {
        QFETCH(int, fill);
        QFETCH(QString, crc);
        EepImage image;
        image.fill(static_cast<uint8_t>(fill));
        QCOMPARE(BufferCrcText(image), crc);
    }
    void startsEmptyAndZero() {
        BufferState b;
        QCOMPARE(b.memory[0], uint8_t{0});
        // 8191 is the last index of an 8192-byte image, so both ends are checked.
        QCOMPARE(b.memory[8191], uint8_t{0});
        QVERIFY(!b.eepReadFlag);
        QVERIFY(!b.bufferChangedFlag);
    }
    void crcOfTextNotOfBytes() {
        // 01 23 and 12 03 give the same text "123", hence the same CRC.
        EepImage a{}, b{};
        a[0] = 0x01;
        a[1] = 0x23;
        b[0] = 0x12;
        b[1] = 0x03;
        QCOMPARE(BufferCrcText(a), BufferCrcText(b));
    }
    void crcWithoutLeadingZeros() {
        // Search for an image whose CRC is below 10000000 hex; it must be shown short.
        EepImage image{};
        // Only the first two bytes vary, over all 65536 combinations; the loop stops at the first
        // CRC that fits in seven hex digits.
        for (int v = 0; v < 256 * 256; ++v) {
            image[0] = static_cast<uint8_t>(v & 0xFF);
            image[1] = static_cast<uint8_t>(v >> 8);
            const QString text = BufferCrcText(image);
            bool ok = false;
            const uint32_t value = text.toUInt(&ok, 16);
            QVERIFY(ok);
            // Rebuilding the text from its parsed value proves it is uppercase hex without leading
            // zeros.
            QCOMPARE(text, QString::number(value, 16).toUpper());
            if (value < 0x10000000u) {
                QVERIFY(text.size() < 8);
                return;
            }
        }
        QFAIL("no short CRC found");
    }
    void hexToNumber_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("overflow");
        QTest::newRow("empty") << "" << 0 << false;
        QTest::newRow("FF") << "FF" << 255 << false;
        QTest::newRow("lower") << "ff" << 255 << false;
        // Parsing stops at the first non-hex character, so "1G" reads as "1", giving 16 without
        // overflow.
        QTest::newRow("1G is 16") << "1G" << 16 << false;
        QTest::newRow("max") << "7FFFFFFF" << 0x7FFFFFFF << false;
        // Past 0x7FFFFFFF the result is 0 with the overflow flag set; nine digits overflow even
        // when their value is 1.
        QTest::newRow("above max") << "80000000" << 0 << true;
        QTest::newRow("nine chars") << "000000001" << 0 << true;
    }
    void hexToNumber() {
        QFETCH(QString, text);
        QFETCH(int, value);
        QFETCH(bool, overflow);
        bool of = false;
        QCOMPARE(HexToNumber(text, &of), value);
        QCOMPARE(of, overflow);
    }
    void numberTexts() {
        QCOMPARE(FormatNumber("Decimal", 8176), QString("8176"));
        QCOMPARE(FormatNumber("Hex", 8176), QString("1FF0"));
        QCOMPARE(FormatNumber("Hex", 0), QString("0"));
        QCOMPARE(FormatNumber("Decimal", 0), QString("0"));
        // Negative hex is a minus sign before the magnitude, not two's complement.
        QCOMPARE(FormatNumber("Hex", -255), QString("-FF"));
        QCOMPARE(FormatNumber("Decimal", INT64_MIN), QString("-9223372036854775808"));
        QCOMPARE(FormatNumber("Hex", INT64_MAX), QString("7FFFFFFFFFFFFFFF"));
        // Leading digits are taken and the rest ignored; no leading digit gives 0.
        QCOMPARE(ParseNumber("Decimal", "250abc"), 250);
        QCOMPARE(ParseNumber("Decimal", "abc"), 0);
        QCOMPARE(ParseNumber("Hex", "c8"), 200);
    }
};

QTEST_GUILESS_MAIN(TestBuffer)
#include "tst_buffer.moc"
