#pragma once
// vexatun-cli: argument parsing and the commands, as plain functions on streams so that
// they run in-process as well as from main().
#include "buffer/membuffer.h"
#include "cli/archivecli.h"
#include "cli/exitcodes.h"
#include "link/linkstate.h"
#include "portio/portio.h"
#include "shell/host.h"
#include "shell/mainstate.h"

#include <QStringList>
#include <QTextStream>
#include <functional>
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
    QString traceFile; // non-empty: write the command's bus trace as VCD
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

// Reads an image file: an S-record archive (.mot) as Load EEP Image takes it, any other file
// as exactly 8192 raw bytes; nullopt with a reason otherwise. *warning, when given, gets what
// the window would have asked about a file it takes anyway.
std::optional<EepImage> LoadImageFile(const QString& path, QString* error,
                                      QString* warning = nullptr, ImageExtent* extent = nullptr);

// The whole run of one command line: checks the arguments and files, sets up the port, runs
// the command, writes the trace. out gets the command's results, err its messages, progress
// and the reason of a failure. interactive: err is a terminal; columns, when given, tells its
// width in columns now (the progress line fits it; 80 otherwise).
int Run(const Options& options, QTextStream& out, QTextStream& err, bool interactive = false,
        std::function<int()> columns = {});

// Whole-device transfers as the window's commands do them, through the backend in use;
// the bus check comes first. They report on the host like the window and return true
// when the device passed. *firstDifference gets the address of a failed verification
// (-1 when there was none).
bool ReadWhole(MainState& state, Host& host);
bool WriteWhole(MainState& state, Host& host, const EepImage& image, int* firstDifference = nullptr,
                const AddressMask* only = nullptr);
bool FillWhole(MainState& state, Host& host, uint8_t value, int* firstDifference = nullptr);

} // namespace cli
