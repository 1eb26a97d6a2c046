/*
 * Checks the configuration store and how MainState is loaded from it and saved to it. Nine texts
 * live in three groups in a folder that each test sets up fresh. LoadConfiguration treats a
 * MainTop that reads as zero as a first run and resets all nine values to the defaults. Window
 * positions are stored in units of which 15 make a pixel; LeadingPosition parses them from text
 * and TwipsToPixels converts them. init points the store at a new temporary folder before every
 * test, and cleanup sets the store folder back to an empty path.
 */
#include "config/registry.h"
#include "shell/configuration.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Gives an empty text for a missing key or value, which many comparisons below rely on.
QString Read(const QString& path, const QString& name) {
    return ReadConfigText(ConfigRoot::LocalMachine, path, name);
}

// A write to a key that was never created is dropped without an error, as
// registryKeysMustExistBeforeWriting shows.
void Write(const QString& path, const QString& name, const QString& text) {
    WriteConfigText(ConfigRoot::LocalMachine, path, name, text);
}

// The nine values as the store holds them, in the order they are read.
QStringList StoredValues() {
    // Same order as kDefaults, so the two lists compare directly.
    return {Read(kStartup, "MainTop"),   Read(kStartup, "MainLeft"),  Read(kStartup, "EditTop"),
            Read(kStartup, "EditLeft"),  Read(kProgOpts, "InitDir"),  Read(kProgOpts, "NumMode"),
            Read(kProgOpts, "DataWarn"), Read(kProgPort, "PortAddr"), Read(kProgPort, "PortOpts")};
}

// What a first run writes, in StoredValues order; the four positions are 144 units each, and the
// port address and option code are texts.
const QStringList kDefaults = {"144",     "144",      "144", "144",     "C:\\",
                               "Decimal", "ShowWarn", "888", "11012010"};

// A store that a previous run configured with values other than the defaults.
void WriteConfiguredStore(const QString& mainTop) {
    // The keys must exist first, because writes to a missing key are dropped.
    for (const QString& key : {kStartup, kProgOpts, kProgPort})
        CreateConfigKey(ConfigRoot::LocalMachine, key);
    // The caller picks MainTop so a test can decide whether the store reads as a first run; the
    // other eight values differ from the defaults, so a reset shows in every one of them.
    Write(kStartup, "MainTop", mainTop);
    Write(kStartup, "MainLeft", "3000");
    Write(kStartup, "EditTop", "600");
    Write(kStartup, "EditLeft", "-45");
    Write(kProgOpts, "InitDir", "/home/tech/archives");
    Write(kProgOpts, "NumMode", "Hex");
    Write(kProgOpts, "DataWarn", "NoWarn");
    Write(kProgPort, "PortAddr", "632");
    Write(kProgPort, "PortOpts", "22113121");
}

} // namespace

class TestConfig : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir_;

private slots:
    void init() {
        // A fresh folder per test keeps each store apart; replacing the unique_ptr removes the
        // previous folder.
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        // Must come before any read or write, or the tests would touch the real store.
        SetConfigStoreDir(dir_->path());
    }
    // An empty path here points the store away from the removed folder.
    void cleanup() { SetConfigStoreDir(QString()); }

    void registryKeysMustExistBeforeWriting() {
        // The key has not been created yet, so this write is dropped.
        Write(kStartup, "MainTop", "500");
        QCOMPARE(Read(kStartup, "MainTop"), QString());
        // Returns 0 when the key exists afterwards, whether or not it was created by this call.
        QCOMPARE(CreateConfigKey(ConfigRoot::LocalMachine, kStartup), 0);
        Write(kStartup, "MainTop", "500");
        QCOMPARE(Read(kStartup, "MainTop"), QStringLiteral("500"));
        // Creating an existing key keeps its values; other keys stay missing.
        QCOMPARE(CreateConfigKey(ConfigRoot::LocalMachine, kStartup), 0);
        QCOMPARE(Read(kStartup, "MainTop"), QStringLiteral("500"));
        QCOMPARE(Read(kStartup, "Missing"), QString());
        // ProgOpts was never created, so this write is dropped too.
        Write(kProgOpts, "NumMode", "Hex");
        QCOMPARE(Read(kProgOpts, "NumMode"), QString());
    }

    // Each row holds characters that an INI file treats specially, or blanks, an empty text or
    // non-ASCII text, and every one must read back unchanged.
    void textsAreKeptExactly_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("backslash") << "C:\\";
        QTest::newRow("blanks") << "  two  blanks ";
        QTest::newRow("comma") << "a,b";
        QTest::newRow("empty") << "";
        QTest::newRow("umlaut") << QStringLiteral("M\u00fcnchen");
        QTest::newRow("equals and semicolon") << "x=1;y";
    }
    void textsAreKeptExactly() {
        QFETCH(QString, text);
        // Only the key is created and nothing is loaded, so no defaults interfere with the round
        // trip.
        CreateConfigKey(ConfigRoot::LocalMachine, kProgOpts);
        Write(kProgOpts, "InitDir", text);
        QCOMPARE(Read(kProgOpts, "InitDir"), text);
    }

    void firstRunWritesTheDefaults() {
        MainState state;
        // The store is empty, so MainTop reads as zero and the nine defaults are written.
        LoadConfiguration(state);
        QCOMPARE(StoredValues(), kDefaults);
        // 144 units are a tenth of an inch: 9.6 pixels.
        QCOMPARE(state.shell.mainTop, 10);
        QCOMPARE(state.shell.mainLeft, 10);
        // Edit positions are kept as texts and not converted to pixels.
        QCOMPARE(state.shell.editTop, QStringLiteral("144"));
        QCOMPARE(state.shell.editLeft, QStringLiteral("144"));
        QCOMPARE(state.shell.initDir, QStringLiteral("C:\\"));
        QCOMPARE(state.shell.numMode, QStringLiteral("Decimal"));
        QCOMPARE(state.shell.dataWarn, QStringLiteral("ShowWarn"));
        QCOMPARE(state.link.portAddress, QStringLiteral("888"));
        QCOMPARE(state.link.portOptionCode, QStringLiteral("11012010"));
    }

    // Every row makes MainTop read as zero: "0", a missing value, an empty text, letters only, and
    // "-0". The "deleted" and "empty" rows differ only in whether the value exists at all.
    void mainTopReadingZeroResetsAllNine_data() {
        QTest::addColumn<QString>("mainTop");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("zero") << "0" << false;
        QTest::newRow("deleted") << "" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("no number") << "abc" << false;
        QTest::newRow("minus zero") << "-0" << false;
    }
    void mainTopReadingZeroResetsAllNine() {
        QFETCH(QString, mainTop);
        QFETCH(bool, deleted);
        WriteConfiguredStore(mainTop);
        // Removes the value from the INI file itself, so the group has no MainTop entry at all.
        if (deleted) {
            QSettings file(dir_->path() + "/QuilneVR/Vexa-Tun.conf", QSettings::IniFormat);
            file.remove("Startup/MainTop");
        }
        MainState state;
        LoadConfiguration(state);
        // All nine values go back to the defaults, even though only MainTop read as zero.
        QCOMPARE(StoredValues(), kDefaults);
        QCOMPARE(state.link.portAddress, QStringLiteral("888"));
        QCOMPARE(state.link.portOptionCode, QStringLiteral("11012010"));
        QCOMPARE(state.shell.numMode, QStringLiteral("Decimal"));
    }

    void configuredStoreIsHandedOverAsIs() {
        // The letters after the number do not make the value zero, so the store keeps what it
        // holds.
        WriteConfiguredStore("250abc");
        MainState state;
        LoadConfiguration(state);
        // 250abc reads as 250 and is no first run.
        QCOMPARE(Read(kStartup, "MainTop"), QStringLiteral("250abc"));
        // 250 / 15 = 16.67, which rounds to 17; 3000 / 15 = 200.
        QCOMPARE(state.shell.mainTop, 17);
        QCOMPARE(state.shell.mainLeft, 200);
        QCOMPARE(state.shell.editTop, QStringLiteral("600"));
        QCOMPARE(state.shell.editLeft, QStringLiteral("-45"));
        QCOMPARE(state.shell.initDir, QStringLiteral("/home/tech/archives"));
        QCOMPARE(state.shell.numMode, QStringLiteral("Hex"));
        QCOMPARE(state.shell.dataWarn, QStringLiteral("NoWarn"));
        QCOMPARE(state.link.portAddress, QStringLiteral("632"));
        QCOMPARE(state.link.portOptionCode, QStringLiteral("22113121"));
    }

    void saveWritesEveryValue() {
        MainState state;
        // This first load writes the defaults and creates the three keys, so the later save's
        // writes are kept.
        LoadConfiguration(state);
        state.shell.mainTop = 40;
        state.shell.mainLeft = 100;
        state.shell.editTop = "1 2 3";
        state.shell.editLeft = "";
        state.shell.initDir = "/tmp/x";
        state.shell.numMode = "Hex";
        state.shell.dataWarn = "NoWarn";
        state.link.portAddress = "956";
        state.link.portOptionCode = "abc";
        SaveConfiguration(state);
        // 40 pixels * 15 = 600 units and 100 * 15 = 1500; the texts, even the empty one and "abc",
        // are stored as given.
        QCOMPARE(StoredValues(), (QStringList{"600", "1500", "1 2 3", "", "/tmp/x", "Hex", "NoWarn",
                                              "956", "abc"}));
        MainState again;
        LoadConfiguration(again);
        QCOMPARE(again.shell.mainTop, 40);
        QCOMPARE(again.shell.mainLeft, 100);
        QCOMPARE(again.shell.editLeft, QString());
        QCOMPARE(again.link.portOptionCode, QStringLiteral("abc"));
    }

    // The bus speed lives in the port group; only "fast" (as written) is fast, anything else
    // a store may hold is the standard speed every 24C64 takes.
    void busSpeed_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("fast");
        QTest::newRow("fast") << "fast" << true;
        QTest::newRow("standard") << "standard" << false;
        QTest::newRow("none (an older store)") << "" << false;
        QTest::newRow("unknown") << "turbo" << false;
        // A number is still not "fast".
        QTest::newRow("a number") << "400" << false;
    }
    void busSpeed() {
        QFETCH(QString, stored);
        QFETCH(bool, fast);
        // A non-zero MainTop keeps this load from being a first run, which would reset the store.
        WriteConfiguredStore("1000");
        // The empty row writes no BusSpeed at all, like an older store that lacks the value.
        if (!stored.isEmpty())
            Write(kProgPort, "BusSpeed", stored);
        MainState state;
        LoadConfiguration(state);
        QCOMPARE(state.link.speed, fast ? portio::BusSpeed::Fast : portio::BusSpeed::Standard);
        // Save writes the speed back as "fast" or "standard", whatever text was stored before.
        SaveConfiguration(state);
        QCOMPARE(Read(kProgPort, "BusSpeed"), fast ? QString("fast") : QString("standard"));
        state.link.speed = portio::BusSpeed::Fast;
        SaveConfiguration(state);
        MainState again;
        LoadConfiguration(again);
        QCOMPARE(again.link.speed, portio::BusSpeed::Fast);
        // Read Twice and Compare is kept beside it, off unless stored on.
        QVERIFY(!again.shell.readTwice);
        again.shell.readTwice = true;
        SaveConfiguration(again);
        MainState third;
        LoadConfiguration(third);
        QVERIFY(third.shell.readTwice);
        // The adapter chosen under Options, Adapter, as VEXATUN_BUS writes it.
        QCOMPARE(third.shell.busSetting, QString());
        third.shell.busSetting = QStringLiteral("i2c-dev:/dev/i2c-1");
        SaveConfiguration(third);
        QCOMPARE(Read(kProgPort, "Bus"), QStringLiteral("i2c-dev:/dev/i2c-1"));
    }

    void edgesAboveAndLeftOfTheScreen() {
        MainState state;
        LoadConfiguration(state);
        state.shell.mainTop = -20;  // -300 units
        state.shell.mainLeft = -10; // -150 units
        SaveConfiguration(state);
        // A top at or above the screen edge is stored as 1 unit rather than -300 or 0, because a
        // MainTop that reads as zero would make the next load a first run. One unit converts to 0
        // pixels, so Save also sets state.mainTop to 0. Left may go negative: -10 * 15 = -150.
        QCOMPARE(Read(kStartup, "MainTop"), QStringLiteral("1"));
        QCOMPARE(Read(kStartup, "MainLeft"), QStringLiteral("-150"));
        QCOMPARE(state.shell.mainTop, 0);
        MainState again;
        LoadConfiguration(again);
        // 1 unit is 1/15 of a pixel, which rounds to 0.
        QCOMPARE(again.shell.mainTop, 0);
        QCOMPARE(again.shell.mainLeft, -10);
        // Not taken for a first run: the other values survive.
        QCOMPARE(Read(kProgOpts, "NumMode"), QStringLiteral("Decimal"));
        again.shell.numMode = "Hex";
        SaveConfiguration(again);
        // Unchanged positions are written back as read, so MainTop stays "1".
        QCOMPARE(Read(kStartup, "MainTop"), QStringLiteral("1"));
        QCOMPARE(Read(kStartup, "MainLeft"), QStringLiteral("-150"));
        MainState third;
        LoadConfiguration(third);
        QCOMPARE(third.shell.numMode, QStringLiteral("Hex"));
    }

    // A file written by hand in the documented form (three groups, nine values) is a
    // configured store, whatever marks the program itself keeps in its files.
    void handWrittenFileIsConfigured() {
        // Writes the file at the same path the store itself uses.
        QDir().mkpath(dir_->path() + "/QuilneVR");
        QFile file(dir_->path() + "/QuilneVR/Vexa-Tun.conf");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
        file.write("[Startup]\nMainTop=300\nMainLeft=450\nEditTop=600\nEditLeft=750\n\n"
                   "[ProgOpts]\nInitDir=/home/tech/archives\nNumMode=Hex\nDataWarn=NoWarn\n\n"
                   "[ProgPort]\nPortAddr=632\nPortOpts=11012030\n");
        file.close();
        MainState state;
        LoadConfiguration(state);
        // The values are read back untouched, and no defaults are written over them.
        QCOMPARE(StoredValues(), (QStringList{"300", "450", "600", "750", "/home/tech/archives",
                                              "Hex", "NoWarn", "632", "11012030"}));
        // 300 / 15 = 20 and 450 / 15 = 30.
        QCOMPARE(state.shell.mainTop, 20);
        QCOMPARE(state.shell.mainLeft, 30);
        QCOMPARE(state.shell.numMode, QStringLiteral("Hex"));
        QCOMPARE(state.link.portOptionCode, QStringLiteral("11012030"));
        // And it takes the program's writes.
        state.shell.numMode = "Decimal";
        SaveConfiguration(state);
        QCOMPARE(Read(kProgOpts, "NumMode"), QStringLiteral("Decimal"));
        // MainTop did not change, so it is written back as "300" and not rebuilt from 20 pixels.
        QCOMPARE(Read(kStartup, "MainTop"), QStringLiteral("300"));
    }

    // Positions that did not change are written back exactly as they were read: no rounding
    // to whole pixels on the way.
    void unchangedPositionsWrittenAsRead_data() {
        QTest::addColumn<QString>("top");
        QTest::addColumn<QString>("left");
        QTest::newRow("defaults") << "144"
                                  << "144";
        // 7 units is 0 pixels, so rebuilding from pixels would write 0; -37 is not a multiple of
        // 15 either.
        QTest::newRow("odd units") << "7"
                                   << "-37";
        // Letters after the number are dropped when it is written back: "250abc" becomes "250".
        QTest::newRow("letters after the number") << "250abc"
                                                  << "1000";
    }
    void unchangedPositionsWrittenAsRead() {
        QFETCH(QString, top);
        QFETCH(QString, left);
        MainState first;
        // Writes the defaults and creates the keys, so the two writes below are kept.
        LoadConfiguration(first);
        Write(kStartup, "MainTop", top);
        Write(kStartup, "MainLeft", left);
        MainState state;
        LoadConfiguration(state);
        SaveConfiguration(state);
        // Each position is written back as its LeadingPosition: "7" stays "7", "-37" stays "-37"
        // and "250abc" becomes "250".
        QCOMPARE(Read(kStartup, "MainTop"), QString::number(LeadingPosition(top)));
        QCOMPARE(Read(kStartup, "MainLeft"), QString::number(LeadingPosition(left)));
    }

    // Twips to pixels: one conversion, rounded to the nearest pixel.
    void twipsToPixels_data() {
        QTest::addColumn<qint64>("twips");
        QTest::addColumn<int>("pixels");
        // 144 / 15 = 9.6, which rounds to 10; 135 / 15 is exactly 9.
        QTest::newRow("144") << qint64(144) << 10;
        QTest::newRow("135") << qint64(135) << 9;
        // 7 / 15 is about 0.47 and rounds to 0, while 8 / 15 is about 0.53 and rounds to 1, so the
        // half-pixel line falls between them.
        QTest::newRow("7") << qint64(7) << 0;
        QTest::newRow("8") << qint64(8) << 1;
        // Negative values round the same way: -144 is -9.6, which rounds to -10, and -150 is
        // exactly -10.
        QTest::newRow("-144") << qint64(-144) << -10;
        QTest::newRow("-150") << qint64(-150) << -10;
    }
    void twipsToPixels() {
        QFETCH(qint64, twips);
        QFETCH(int, pixels);
        QCOMPARE(TwipsToPixels(twips), pixels);
    }

    void lostSubKeyStaysLost() {
        MainState state;
        // This load writes the defaults, so the file exists with all three groups.
        LoadConfiguration(state);
        QSettings file(dir_->path() + "/QuilneVR/Vexa-Tun.conf", QSettings::IniFormat);
        // Removes the whole group on disk; sync writes the file before the next load opens the
        // store.
        file.remove("ProgPort");
        file.sync();
        MainState again;
        LoadConfiguration(again);
        // MainTop still reads 144, so this is no first run, and the missing port values come back
        // empty rather than as defaults.
        QCOMPARE(again.link.portAddress, QString());
        QCOMPARE(again.link.portOptionCode, QString());
        again.link.portAddress = "888";
        SaveConfiguration(again);
        // Save does not create the lost group again, since writes to a missing key are dropped.
        QCOMPARE(Read(kProgPort, "PortAddr"), QString());
        QCOMPARE(Read(kProgOpts, "NumMode"), QStringLiteral("Decimal"));
    }

    void positionTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("value");
        // LeadingPosition reads the leading integer. It skips a leading blank, stops at a point or
        // a letter, gives 0 when no digit comes first, and caps a huge number at 2^40.
        QTest::newRow("plain") << "144" << qint64(144);
        QTest::newRow("trailing letters") << "250abc" << qint64(250);
        QTest::newRow("negative") << "-150" << qint64(-150);
        QTest::newRow("leading blank") << " 30" << qint64(30);
        QTest::newRow("fraction") << "75.9" << qint64(75);
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("letters first") << "x12" << qint64(0);
        QTest::newRow("huge") << "99999999999999999999999" << (qint64(1) << 40);
    }
    void positionTexts() {
        QFETCH(QString, text);
        QFETCH(qint64, value);
        QCOMPARE(LeadingPosition(text), value);
    }

    void unusableStoreNeverStopsTheProgram() {
        // A store whose folder cannot be created, even by root: below a plain file.
        QFile blocker(dir_->path() + "/blocker");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The store folder would have to be created beneath a plain file, which fails.
        SetConfigStoreDir(dir_->path() + "/blocker");
        MainState state;
        LoadConfiguration(state);
        // Neither the load nor the save may end the program when the store cannot be used.
        SaveConfiguration(state);
        QVERIFY(!QFile::exists(dir_->path() + "/blocker/QuilneVR/Vexa-Tun.conf"));
        // Nothing was kept, yet the program runs on the defaults, not on nine empty texts.
        QCOMPARE(state.shell.mainTop, 10);
        QCOMPARE(state.shell.numMode, QStringLiteral("Decimal"));
        QCOMPARE(state.shell.dataWarn, QStringLiteral("ShowWarn"));
        QCOMPARE(state.link.portAddress, QStringLiteral("888"));
        QCOMPARE(state.link.portOptionCode, QStringLiteral("11012010"));
        QCOMPARE(state.shell.editTop, QStringLiteral("144"));
    }
};

QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
