// Every port option code with SDA and SCL on different pins, over the simulated adapter: the
// code that describes the adapter works, and one that does not never passes off data that is
// not on the device as a good transfer.
#include "link/link.h"
#include "portio/sim/simset.h"
#include "shell/linkcommands.h"
#include "support/fakehost.h"
#include "support/simfixture.h"

#include <QtTest>

using namespace std::chrono_literals;

namespace {

// The 17920 codes the port setup dialog takes: outputs 8 x 7 pins, inputs 5 x 4, each of the
// four polarities either way.
QStringList DistinctPinCodes() {
    QStringList codes;
    for (int sdaOut = 0; sdaOut < 8; ++sdaOut)
        for (int sclOut = 0; sclOut < 8; ++sclOut)
            for (int sdaIn = 0; sdaIn < 5; ++sdaIn)
                for (int sclIn = 0; sclIn < 5; ++sclIn)
                    for (int pol = 0; pol < 16; ++pol) {
                        if (sdaOut == sclOut || sdaIn == sclIn)
                            continue;
                        codes << QStringLiteral("%1%2%3%4%5%6%7%8")
                                     .arg(sdaOut)
                                     .arg(pol & 1)
                                     .arg(sclOut)
                                     .arg((pol >> 1) & 1)
                                     .arg(sdaIn)
                                     .arg((pol >> 2) & 1)
                                     .arg(sclIn)
                                     .arg((pol >> 3) & 1);
                    }
    return codes;
}

constexpr uint16_t kAt = 0x1234;
constexpr uint16_t kCount = 6;

// A fresh set whose primary holds a pattern unlike FF, 00 or any shifted copy of itself.
portio::sim::SimSet& PatternSim() {
    portio::sim::SimSet& sim = InstallFreshSim(200us);
    for (int i = 0; i < 8192; ++i)
        sim.device(0).memory()[size_t(i)] = static_cast<uint8_t>(i * 7 + 3);
    return sim;
}

MainState StateFor(const QString& code) {
    MainState state;
    state.link.portOptionCode = code;
    DecodePortOptions(state.link);
    return state;
}

} // namespace

class TestWiringCodes : public QObject {
    Q_OBJECT

private slots:
    // The adapter wired as the code says: the check passes and a written byte reads back.
    void adapterAsTheCodeSays() {
        const QStringList codes = DistinctPinCodes();
        QCOMPARE(codes.size(), 17920);
        for (const QString& code : codes) {
            portio::sim::SimSet& sim = PatternSim();
            sim.setAdapterWiring(code);
            MainState state = StateFor(code);
            FakeHost host(&state);
            const uint8_t check = CheckBus(state, host, false);
            QVERIFY2(check == 0, qPrintable(code + QStringLiteral(": ") + QString::number(check)));
            QVERIFY2(WriteByte(state, host, kAt, 0x5A).ok(), qPrintable(code));
            QVERIFY2(ReadBlock(state, host, kAt - 2, kCount).ok(), qPrintable(code));
            for (int k = 0; k < kCount; ++k)
                QVERIFY2(state.buffer.read[size_t(k)] == sim.device(0).memory()[kAt - 2 + k],
                         qPrintable(code));
            QCOMPARE(state.buffer.read[2], uint8_t{0x5A});
        }
    }

    // The Easy I2C Interface driven with every other code: the check fails with one of its
    // named codes, or whatever is read and reported good is what the device holds.
    void defaultAdapterOtherCodes() {
        const QStringList codes = DistinctPinCodes();
        int passed = 0;
        for (const QString& code : codes) {
            if (code == kDefaultPortOptionCode)
                continue;
            portio::sim::SimSet& sim = PatternSim();
            MainState state = StateFor(code);
            state.buffer.read.fill(0xEE);
            FakeHost host(&state);
            const uint8_t check = CheckBus(state, host, false);
            QVERIFY2(check == 0 || check == 25 || check == 50 || check == 100,
                     qPrintable(code + QStringLiteral(": ") + QString::number(check)));
            if (check != 0) {
                QCOMPARE(host.fake.prompts.size(), size_t{1});
                continue;
            }
            ++passed;
            if (!ReadBlock(state, host, kAt, kCount).ok())
                continue;
            for (int k = 0; k < kCount; ++k)
                QVERIFY2(state.buffer.read[size_t(k)] == sim.device(0).memory()[kAt + k],
                         qPrintable(code));
        }
        qInfo("%d other codes pass the check on the default adapter", passed);
    }
};

QTEST_GUILESS_MAIN(TestWiringCodes)
#include "tst_wiringcodes.moc"
