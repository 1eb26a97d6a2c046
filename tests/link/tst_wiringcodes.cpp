// Every port option code with SDA and SCL on different pins, over the simulated adapter: the
// code that describes the adapter works, and one that does not never passes off data that is
// not on the device as a good transfer.
#include "link/bussession.h"
#include "link/portcoderules.h"
#include "link/portwiring.h"
#include "portio/sim/simset.h"
#include "shell/linkcommands.h"
#include "shell/wiringdetect.h"
#include "support/driverwriteaccess.h"
#include "support/fakehost.h"
#include "support/simfixture.h"

#include <QtTest>

using namespace std::chrono_literals;

namespace {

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
        const QStringList codes = WiringCodes();
        QCOMPARE(codes.size(), 17920);
        for (const QString& code : codes) {
            QVERIFY2(PortCodeRefusal(code).isEmpty(), qPrintable(code)); // the dialog takes it
            portio::sim::SimSet& sim = PatternSim();
            sim.setAdapterWiring(code);
            MainState state = StateFor(code);
            FakeHost host(&state);
            const uint8_t check = CheckBus(state, host, false);
            QVERIFY2(check == 0, qPrintable(code + QStringLiteral(": ") + QString::number(check)));
            QVERIFY2(DriverWriteAccess::writeByte(BusSession(state.link).eeprom(), kAt, 0x5A).ok(),
                     qPrintable(code));
            QVERIFY2(ReadBlock(state, host, kAt - 2, kCount).ok(), qPrintable(code));
            for (int k = 0; k < kCount; ++k)
                QVERIFY2(state.buffer.read[size_t(k)] == sim.device(0).memory()[kAt - 2 + k],
                         qPrintable(code));
            QCOMPARE(state.buffer.read[2], uint8_t{0x5A});
        }
    }

    // The Easy I2C Interface driven with every other code: the check fails with one of its
    // named codes, so nothing read under a wrong code is ever passed off as a good transfer.
    void defaultAdapterOtherCodes() {
        for (const QString& code : WiringCodes()) {
            if (code == kDefaultPortOptionCode)
                continue;
            PatternSim();
            MainState state = StateFor(code);
            FakeHost host(&state);
            const uint8_t check = CheckBus(state, host, false);
            QVERIFY2(check == 25 || check == 50 || check == 100,
                     qPrintable(code + QStringLiteral(": ") + QString::number(check)));
            QCOMPARE(host.fake.prompts.size(), size_t{1});
        }
    }
};

QTEST_GUILESS_MAIN(TestWiringCodes)
#include "tst_wiringcodes.moc"
