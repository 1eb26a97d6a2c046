#pragma once
// vexatun-cli's options: the command line and the VEXATUN_* environment read into one
// Options, the usage text, and the refusal of a bad command line.
#include "link/linkstate.h"
#include "portio/portio.h"

#include <QStringList>
#include <QTextStream>
#include <optional>

namespace cli {

struct Options {
    QString port; // auto, ppdev, direct, sim; empty: the backend in place is used
    QString portAddress = kDefaultPortAddress;
    QString portOptions = kDefaultPortOptionCode;
    BusSelection bus; // the parallel port unless an I2C bus (/dev/i2c-N) or a CH341A is chosen
    portio::BusSpeed busSpeed = portio::BusSpeed::Standard;
    bool busSpeedGiven = false; // --bus-speed was on the command line
    // an i2c-dev bus that is a PC's SMBus is used all the same
    bool allowPcSmbus = false;
    QString simDir; // non-empty: simulated set kept in DIR/primary.bin, DIR/secondary.bin
    TargetDevice target = TargetDevice::Primary;
    bool targetGiven = false; // --target was on the command line
    // The EEPROM's type: --chip, else VEXATUN_CHIP, else the 24C64.
    const ChipInfo* chip = &kDefaultChip;
    bool chipGiven = false; // --chip was on the command line
    QString traceFile;      // non-empty: write the command's bus trace as VCD
    // write, verify, restore and compare take an archive whose header is not an image archive's
    bool force = false;
    // write, fill, poke and restore write without first keeping the EEPROM's contents
    bool noBackup = false;
    // write, fill, poke and restore write a chip that seems smaller than a 24C64 (its whole
    // contents read as copies of a smaller block) all the same; --force does not
    bool allowSmallChip = false;
    // -q: errors and warnings only; the answer a command exists to give still comes
    bool quiet = false;
    // stdout carries one JSON document instead of prose (check, read, verify, compare,
    // detect, buses, backups)
    bool json = false;
    bool twice = false;        // read --twice
    bool settingsOnly = false; // compare --settings-only
    // Where the kernel's parallel ports are looked up (the real places; tests point elsewhere).
    portio::OpenOptions system;
    QString command;
    QStringList args;
    bool help = false;
    bool version = false;
};

QString UsageText();

// Parses the arguments after the program name. Options may come before the command, after it
// and between its arguments; "--" ends them. On bad arguments returns nullopt with a one-line
// reason in *error.
std::optional<Options> ParseArguments(const QStringList& args, QString* error);

// Refuses a command line: the reason on err and, when the line asks for --json, a JSON
// document holding it on out. Returns kExitUsage.
int RefuseArguments(const QStringList& args, const QString& error, QTextStream& out,
                    QTextStream& err);

// A decimal number, or hex with a 0x prefix; nullopt when the text is neither or the value
// does not fit 32 bits.
std::optional<uint32_t> ParseNumber(const QString& text);

// Without --bus, --port or --sim-dir the environment decides, as for the window: VEXATUN_BUS,
// then VEXATUN_PORTIO; without --chip, VEXATUN_CHIP. On a bad VEXATUN_BUS or VEXATUN_CHIP, or a
// secondary target on a chip that has none, returns false with the reason in *error.
bool ApplyEnvironment(Options& o, QString* error);

// The chip of a --chip or VEXATUN_CHIP value (24c01 ... 24c1024, either case); nullptr with the
// reason in *error for any other.
const ChipInfo* ParseChipName(const QString& value, const QString& what, QString* error);

} // namespace cli
