#pragma once
// The kinds of bus the EEPROM is reached over, one entry each in one table: its name, the
// parse of its selection text, the list of such buses on this machine, how one is opened for
// a command and how it is titled. Each bus driver exports only its entry; the layers above
// reach a bus through this table and a bus session (bussession.h), never through a driver.
#include "link/busselection.h"
#include "link/linkstate.h"

#include <QString>
#include <memory>
#include <span>
#include <vector>

class I2cMaster;
class LineDriver;

// What an i2c-dev bus's clock is, in the window's title and the tool's description of a bus.
inline const QString kClockSetByDriver = QStringLiteral("clock set by its kernel driver");
// The line the tool's bus listing shows for a PC's SMBus instead of the addresses.
inline const QString kPcSmbusLine =
    QStringLiteral("PC SMBus: memory modules' SPD EEPROMs answer at 0x50-0x57; not a TV set");

// One bus of a kind opened for one command: its I2C master, and what only that kind knows
// of its failures. Made by the kind's open(); nothing is sent until it is used.
class OpenedBus {
public:
    virtual ~OpenedBus() = default;
    // The master, configured for the link as it is now (target device, speed, wiring).
    virtual I2cMaster& master() = 0;
    // The line driver of the parallel-port adapter; null on every other bus.
    virtual LineDriver* lines() { return nullptr; }
    // Takes the port or bus for the rest of the session (the parallel port claimed, an
    // i2c-dev bus locked): false with the reason, naming it.
    virtual bool claim(QString* why) {
        (void)why;
        return true;
    }
    // Opens the adapter now: empty when it can be used, else why not and what to do.
    virtual QString open() { return {}; }
    // Whether the adapter is open: one that is opened once for the session closes itself
    // when it fails (a USB programmer unplugged), and reads false then.
    virtual bool isOpen() const { return true; }
    // Whether the adapter is opened once for the session and closes itself when it fails.
    virtual bool closesOnFailure() const { return false; }
    // The opened adapter's title ("/dev/i2c-1: MCP2221 usb-i2c bridge", "CH341A USB 003.007");
    // empty while none is open.
    virtual QString openTitle() const { return {}; }
    // The sentence for an adapter's failure (the errno it reported) during an operation on
    // the device at the 7-bit address, "while reading address 12" completing it; empty when
    // the general text says it.
    virtual QString failureSentence(int sysError, int address, const QString& whileDoing) const {
        (void)sysError;
        (void)address;
        (void)whileDoing;
        return {};
    }
    // The kernel driver that owns the 7-bit address (nothing is sent there), empty when none.
    virtual QString owner(int address) const {
        (void)address;
        return {};
    }
    // What to tell about that owner and how to release it; empty when none owns it.
    virtual QString ownerText(int address) const {
        (void)address;
        return {};
    }
    // What a 24C64 command would do to this bus when it is a PC's SMBus, with the evidence;
    // empty when nothing says it is one. pcSmbusEvidence() is the evidence alone.
    virtual QString pcSmbusDanger() const { return {}; }
    virtual QString pcSmbusEvidence() const { return {}; }
};

// One bus found on this machine.
struct ListedBus {
    QString setting; // its selection text: "i2c-dev:/dev/i2c-1", "ch341a:3.7"
    QString name;    // as the tool names it: "/dev/i2c-1", "ch341a:3.7"
    QString title;   // "/dev/i2c-1: MCP2221 usb-i2c bridge", "CH341A USB 003.007"
    QString problem; // why it cannot be used as it is found (a programmer in another mode)
};

struct BusKind {
    BusSelection::Kind kind;
    // How the tool's bus listing and its JSON name the kind; empty for a setting that names
    // no bus.
    const char* key;
    // The port's lines are the bus: the wiring code, the interface test and the wiring search
    // apply.
    bool hasLines;
    // The bus clock is this program's choice (the bus speed applies).
    bool ownClock;
    // The selection text of this kind (VEXATUN_BUS, the window's adapter), or the value of
    // the tool's --bus; false for text of another kind. Null: none.
    bool (*parse)(const QString& setting, BusSelection* bus);
    bool (*parseOption)(const QString& value, BusSelection* bus);
    // The buses of this kind found now; false with the reason when they cannot be searched
    // (those found are still listed). Null: none to list.
    bool (*list)(std::vector<ListedBus>* found, QString* problem);
    // What the listing says when none was found.
    const char* noneFound;
    // The bus of a link opened for one command (the link outlives it).
    std::unique_ptr<OpenedBus> (*open)(const LinkState& link);
    // How the user knows a selection before it is opened: the device path, "CH341A USB
    // programmer", "the parallel port at 888 (LPT1)".
    QString (*name)(const LinkState& link);
};

// Every kind, the parallel port first.
std::span<const BusKind* const> BusKinds();
// The kind of a selection.
const BusKind& KindOf(const BusSelection& bus);

// The value of the tool's --bus: false for a value no kind takes.
bool ParseBusOption(const QString& value, BusSelection* bus);
