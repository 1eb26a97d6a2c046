#pragma once
// The I2C master of a CH341A USB programmer in its I2C mode (USB 1a86:5512), through
// libusb-1.0; its entry in the table of bus kinds (buskinds.h) is all that leaves link/. The board
// streams I2C conditions and bytes from 32-byte segments sent to its bulk OUT endpoint (0xAA,
// sub-commands, 0x00 END) and answers on bulk IN with the status byte of every acknowledge-checked
// byte and the bytes read, in order.
//
// Every byte this master sends goes out acknowledge-checked (0x80 and the byte: one status
// byte back, bit 7 set when not acknowledged), the address bytes and the data of a write
// alike, so a refused write is never reported as done. Reads take up to 32 bytes per 0xC0|n
// with the master's acknowledge and always end with the single not-acknowledged read (0xC0):
// a read left open loses the board until it is opened again. A transaction goes out in as few
// exchanges (one bulk OUT, then one bulk IN for all its answers) as the board's buffers allow:
// at most kMaxInPerExchange bytes answered per exchange, and a long read is cut every
// kReadPerExchange bytes and kReadTail bytes before its end, so its progress can be shown.
// The answers are read until all are in, whether the board packs them into full 32-byte
// packets or ends a packet short after a segment or anywhere else.
// Before its first transaction an opened board clears the bus (nine clocks, start, stop): a
// device left in the middle of a byte by an interrupted transfer lets go of it. The 24C64 side
// (addresses, page fit, acknowledge polling, the closing probe) is the EEPROM driver's
// (eepdriver.h).
//
// The programmer is opened once for a command (its bus session) and closed at its end. A USB
// failure closes it, and the next operation opens it again; an unplugged programmer ends the
// operation with ENODEV.
#include "link/busselection.h"
#include "link/ch341astream.h"
#include "link/ch341ausb.h"
#include "link/i2cmaster.h"
#include "portio/i2ctiming.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace ch341a {

// "CH341A USB 003.007": the USB bus and device numbers as lsusb shows them.
QString Title(int bus, int device);
// The programmer a selection names: its title, or "CH341A USB programmer" for the first found.
QString SelectionName(const BusSelection& bus);
// What to do about a board of this product id: empty in I2C mode, else the mode it is in and
// the jumper that changes it.
QString ModeProblem(uint16_t product);
// The sentence for a USB failure (sysError as the master reports it) during an operation,
// "while reading address 12" and the like completing it: "The CH341A programmer was
// unplugged while reading address 12."
QString FailureSentence(int sysError, const QString& whileDoing);

// A CH341A board on USB, in any of its modes.
struct Found {
    int bus = 0;
    int device = 0;
    uint16_t product = kProductI2c;
};
// Every board found, by bus and device number; false with the reason when USB cannot be
// searched.
bool ListProgrammers(std::vector<Found>* found, QString* problem);

class Master final : public I2cMaster {
public:
    Master();
    ~Master() override;
    Master(const Master&) = delete;
    Master& operator=(const Master&) = delete;

    // Which programmer (bus and device -1: the first found) and how fast its bus runs. Another
    // programmer than the open one closes it; the speed is set with the next request.
    void configure(int bus, int device, portio::BusSpeed speed);
    // Opens the programmer unless it is open: empty when it can be used, else why not and
    // what to do about it.
    QString open();
    void close();
    bool isOpen() const;
    // The open programmer's title; empty while closed.
    QString title() const;

    // The bus check: the programmer opens (an open one that has gone is opened again once)
    // and the device acknowledges its address: Ready, else NoAnswer.
    BusProbe check(uint8_t address) override;
    I2cResult transfer(std::span<const I2cMessage> messages,
                       const ByteProgress& progress = {}) override;
    // START, the address with its acknowledge checked, STOP: nothing is written.
    I2cResult poll(uint8_t address) override;
    // The page write, a wait on the board and the first poll in one request: a round trip
    // saved per page. The wait follows the write cycles the device took lately.
    I2cResult writeThenPoll(const I2cMessage& write, I2cResult* polled) override;
    I2cResult answers(uint8_t address) override;
    std::chrono::nanoseconds now() const override;

    struct Session; // the open programmer

private:
    // open() that also gives the errno of a failure.
    QString open(int* error);

    std::unique_ptr<Session> session_;
    int bus_ = -1;
    int device_ = -1;
    portio::BusSpeed speed_ = portio::BusSpeed::Standard;
};

} // namespace ch341a
