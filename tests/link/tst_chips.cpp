// The chip table against the 24Cxx data sheets, and the lookup of a chip by the name a user
// types.
#include "link/chips.h"

#include <QtTest>

class TestChips : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs what the user types with the name the table reports, and the mixed case of
    // the typed text shows that the lookup ignores case. From 24C02 to 24C16 a one-byte address
    // covers 256 bytes per select block, so 24C16 holds 256 × 2³ = 2048.
    void facts_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("addressBytes");
        QTest::addColumn<int>("selectBits");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("cycleMs");
        QTest::newRow("24C01") << "24c01"
                               << "24C01" << 128 << 1 << 0 << 8 << 10;
        QTest::newRow("24C02") << "24C02"
                               << "24C02" << 256 << 1 << 0 << 8 << 10;
        QTest::newRow("24C04") << "24c04"
                               << "24C04" << 512 << 1 << 1 << 16 << 5;
        QTest::newRow("24C08") << "24c08"
                               << "24C08" << 1024 << 1 << 2 << 16 << 5;
        QTest::newRow("24C16") << "24c16"
                               << "24C16" << 2048 << 1 << 3 << 16 << 5;
        QTest::newRow("24C32") << "24c32"
                               << "24C32" << 4096 << 2 << 0 << 32 << 5;
        QTest::newRow("24C64") << "24c64"
                               << "24C64" << 8192 << 2 << 0 << 32 << 5;
        QTest::newRow("24C128") << "24c128"
                                << "24C128" << 16384 << 2 << 0 << 64 << 5;
        QTest::newRow("24C256") << "24C256"
                                << "24C256" << 32768 << 2 << 0 << 64 << 5;
        QTest::newRow("24C512") << "24c512"
                                << "24C512" << 65536 << 2 << 0 << 128 << 5;
        QTest::newRow("24C1024") << "24c1024"
                                 << "24C1024" << 131072 << 2 << 1 << 256 << 5;
    }
    void facts() {
        QFETCH(QString, typed);
        QFETCH(QString, name);
        // The string_view passed below points into this byte array, so the array must stay alive
        // until FindChip returns.
        const QByteArray text = typed.toLatin1();
        const ChipInfo* chip = FindChip(std::string_view(text.constData(), size_t(text.size())));
        QVERIFY(chip);
        // The name is converted using its explicit length, so the view needs no terminating zero.
        QCOMPARE(QString::fromLatin1(chip->name.data(), qsizetype(chip->name.size())), name);
        QTEST(chip->size, "size");
        QTEST(chip->addressBytes, "addressBytes");
        QTEST(chip->selectAddressBits, "selectBits");
        QTEST(chip->pageSize, "page");
        // The raw tick count is compared with the row's milliseconds, so this only passes if
        // writeCycle counts in milliseconds.
        QTEST(int(chip->writeCycle.count()), "cycleMs");
    }

    void unknownNames() {
        // Only an exact name matches: a surrounding space, an extra digit, a prefix, a missing
        // size or an empty string all give null.
        for (const char* typed :
             {"", "24c", "24c6", "24c64 ", " 24c64", "24c640", "at24c64", "24c2048"})
            QVERIFY2(!FindChip(typed), typed);
        // The default is compared by address, so it must be the table's 24C64 entry itself, not a
        // copy of it.
        QCOMPARE(&kDefaultChip, FindChip("24c64"));
        // Eleven entries, one per row of facts_data, so every chip in the table has its facts
        // checked.
        QCOMPARE(kChips.size(), size_t(11));
    }
};

QTEST_MAIN(TestChips)
#include "tst_chips.moc"
