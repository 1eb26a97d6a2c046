#include "shell/configuration.h"

#include "base/numbers.h"
#include "config/registry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

QString Read(const QString& path, const char* name) {
    return ReadConfigText(ConfigRoot::LocalMachine, path, QString::fromLatin1(name));
}

void Write(const QString& path, const char* name, const QString& text) {
    WriteConfigText(ConfigRoot::LocalMachine, path, QString::fromLatin1(name), text);
}

void WriteFirstRunDefaults() {
    const QString edge = QStringLiteral("144");
    CreateConfigKey(ConfigRoot::LocalMachine, kStartup);
    Write(kStartup, "MainTop", edge);
    Write(kStartup, "MainLeft", edge);
    Write(kStartup, "EditTop", edge);
    Write(kStartup, "EditLeft", edge);
    CreateConfigKey(ConfigRoot::LocalMachine, kProgOpts);
    Write(kProgOpts, "InitDir", QStringLiteral("C:\\"));
    Write(kProgOpts, "NumMode", QStringLiteral("Decimal"));
    Write(kProgOpts, "DataWarn", QStringLiteral("ShowWarn"));
    CreateConfigKey(ConfigRoot::LocalMachine, kProgPort);
    Write(kProgPort, "PortAddr", kDefaultPortAddress);
    Write(kProgPort, "PortOpts", kDefaultPortOptionCode);
}

// A position's pixels, and the stored units beside them for writing it back unchanged.
void TakePosition(int64_t twips, int& pixels, int64_t& stored) {
    stored = twips;
    pixels = TwipsToPixels(twips);
}

void UseFirstRunDefaults(MainState& state) {
    TakePosition(144, state.shell.mainTop, state.shell.mainTopStored);
    TakePosition(144, state.shell.mainLeft, state.shell.mainLeftStored);
    state.shell.editTop = QStringLiteral("144");
    state.shell.editLeft = QStringLiteral("144");
    state.shell.initDir = QStringLiteral("C:\\");
    state.shell.numMode = QStringLiteral("Decimal");
    state.shell.dataWarn = QStringLiteral("ShowWarn");
    state.link.portAddress = kDefaultPortAddress;
    state.link.portOptionCode = kDefaultPortOptionCode;
}

} // namespace

int64_t LeadingPosition(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    // Far beyond any screen; saturating keeps a silly value from overflowing.
    constexpr int64_t kLimit = int64_t{1} << 40;
    const int64_t value = std::min(kLimit, LeadingDecimal(text.mid(i)));
    return negative ? -value : value;
}

int64_t PositionToStore(int pixels, int64_t stored) {
    return pixels == TwipsToPixels(stored) ? stored : int64_t{pixels} * kTwipsPerPixel;
}

int TwipsToPixels(int64_t twips) {
    const double pixels = std::round(static_cast<double>(twips) / kTwipsPerPixel);
    // Keep the window somewhere a window system can place it.
    return static_cast<int>(std::clamp(pixels, -100000.0, 100000.0));
}
QString PositionText(int64_t twips) {
    return QString::number(twips);
}

void LoadConfiguration(MainState& state) {
    if (LeadingPosition(Read(kStartup, "MainTop")) == 0) {
        WriteFirstRunDefaults();
        // A store that cannot be written (the system folder, for a user other than root)
        // would hand over nine empty texts, among them no port address at all. Run on the
        // defaults instead; they are lost at the end as every other write to such a store.
        if (LeadingPosition(Read(kStartup, "MainTop")) == 0) {
            UseFirstRunDefaults(state);
            return;
        }
    }
    TakePosition(LeadingPosition(Read(kStartup, "MainTop")), state.shell.mainTop,
                 state.shell.mainTopStored);
    TakePosition(LeadingPosition(Read(kStartup, "MainLeft")), state.shell.mainLeft,
                 state.shell.mainLeftStored);
    state.shell.editTop = Read(kStartup, "EditTop");
    state.shell.editLeft = Read(kStartup, "EditLeft");
    state.shell.initDir = Read(kProgOpts, "InitDir");
    state.shell.numMode = Read(kProgOpts, "NumMode");
    state.shell.dataWarn = Read(kProgOpts, "DataWarn");
    state.link.portAddress = Read(kProgPort, "PortAddr");
    state.link.portOptionCode = Read(kProgPort, "PortOpts");
    // Anything but "fast" (a first run, a value from elsewhere) clocks the bus at the speed
    // every 24C64 takes.
    state.link.speed =
        portio::ParseBusSpeed(Read(kProgPort, "BusSpeed")).value_or(portio::BusSpeed::Standard);
    state.shell.readTwice = Read(kProgOpts, "ReadTwice") == QLatin1String("Twice");
    state.shell.busSetting = Read(kProgPort, "Bus");
    state.shell.chipSetting = Read(kProgPort, "Chip");
}

void SaveConfiguration(MainState& state) {
    // MainTop is never written as 0 or less, so the next start does not take it for a
    // first run. One unit below the top of the screen is the top pixel row.
    int64_t top = PositionToStore(state.shell.mainTop, state.shell.mainTopStored);
    if (top <= 0) {
        state.shell.mainTop = 0;
        top = 1;
    }
    Write(kStartup, "MainTop", PositionText(top));
    Write(kStartup, "MainLeft",
          PositionText(PositionToStore(state.shell.mainLeft, state.shell.mainLeftStored)));
    Write(kStartup, "EditTop", state.shell.editTop);
    Write(kStartup, "EditLeft", state.shell.editLeft);
    Write(kProgOpts, "InitDir", state.shell.initDir);
    Write(kProgOpts, "NumMode", state.shell.numMode);
    Write(kProgOpts, "DataWarn", state.shell.dataWarn);
    Write(kProgPort, "PortAddr", state.link.portAddress);
    Write(kProgPort, "PortOpts", state.link.portOptionCode);
    Write(kProgPort, "BusSpeed", portio::BusSpeedName(state.link.speed));
    Write(kProgPort, "Bus", state.shell.busSetting);
    Write(kProgPort, "Chip", state.shell.chipSetting);
    Write(kProgOpts, "ReadTwice",
          state.shell.readTwice ? QStringLiteral("Twice") : QStringLiteral("Once"));
}
