#include "link/ch341a.h"

#include "link/buskinds.h"
#include "portio/syscalls.h"

#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <span>

#ifndef VEXA_UDEV_RULE_DIR
#define VEXA_UDEV_RULE_DIR "/etc/udev/rules.d"
#endif

namespace ch341a {

namespace {

QString ErrnoText(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

QString Where(int bus, int device) {
    return QStringLiteral("at USB %1.%2")
        .arg(bus, 3, 10, QLatin1Char('0'))
        .arg(device, 3, 10, QLatin1Char('0'));
}

QString UsbId(uint16_t product) {
    return QStringLiteral("USB %1:%2")
        .arg(kVendor, 4, 16, QLatin1Char('0'))
        .arg(product, 4, 16, QLatin1Char('0'));
}

bool IsBoard(const libusb_device_descriptor& d) {
    return d.idVendor == kVendor && (d.idProduct == kProductI2c || d.idProduct == kProductUart ||
                                     d.idProduct == kProductPrinter);
}

// The boards of an initialised context, by bus and device number, with their devices (valid
// while `list` is).
struct Board {
    Found found;
    libusb_device* device = nullptr;
};

std::vector<Board> Boards(libusb_device** list, ssize_t count) {
    std::vector<Board> boards;
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor d{};
        if (Usb().getDeviceDescriptor(list[i], &d) != 0 || !IsBoard(d))
            continue;
        boards.push_back(
            {{Usb().getBusNumber(list[i]), Usb().getDeviceAddress(list[i]), d.idProduct}, list[i]});
    }
    std::sort(boards.begin(), boards.end(), [](const Board& a, const Board& b) {
        return std::pair(a.found.bus, a.found.device) < std::pair(b.found.bus, b.found.device);
    });
    return boards;
}

QString PermissionProblem(const QString& where) {
    return QStringLiteral(
               "no permission to use the CH341A programmer %1: it needs the udev rule "
               "60-vexatun.rules in /etc/udev/rules.d or /usr/lib/udev/rules.d (the install "
               "puts it in %2), then 'sudo udevadm control --reload-rules && sudo udevadm "
               "trigger' and the programmer plugged in again")
        .arg(where, QStringLiteral(VEXA_UDEV_RULE_DIR));
}

QString BusyProblem(const QString& where) {
    return QStringLiteral("the CH341A programmer %1 is in use by another program (it holds the "
                          "programmer's interface); end that program, then try again")
        .arg(where);
}

// The wait before that poll starts in the middle of the 24C64's write cycle (at most 5 ms);
// a cycle not yet over makes it a millisecond longer, up to that most, and after a run of
// cycles all over in time it is tried a millisecond shorter, so it follows the device.
constexpr int kFirstSettleMs = 3;
constexpr int kMaxSettleMs = 5;
constexpr int kSettleRun = 32;

I2cResult UsbFailure(int err) {
    return {I2cStatus::BusError, err, -1, -1};
}

} // namespace

QString Title(int bus, int device) {
    return QStringLiteral("CH341A USB %1.%2")
        .arg(bus, 3, 10, QLatin1Char('0'))
        .arg(device, 3, 10, QLatin1Char('0'));
}

QString SelectionName(const BusSelection& bus) {
    return bus.usbBus < 0 ? QStringLiteral("CH341A USB programmer")
                          : Title(bus.usbBus, bus.usbDevice);
}

QString ModeProblem(uint16_t product) {
    if (product == kProductI2c)
        return {};
    const QString mode = product == kProductUart      ? QStringLiteral("UART mode")
                         : product == kProductPrinter ? QStringLiteral("printer mode")
                                                      : QStringLiteral("another mode");
    return QStringLiteral("in %1 (%2); set the programmer's jumper to I2C/SPI mode")
        .arg(mode, UsbId(product));
}

QString FailureSentence(int sysError, const QString& whileDoing) {
    switch (sysError) {
    case ENODEV:
        return QStringLiteral("The CH341A programmer was unplugged %1.").arg(whileDoing);
    case ETIMEDOUT:
        return QStringLiteral("The CH341A programmer did not answer over USB within %1 s %2.")
            .arg(kTransferTimeoutMs / 1000)
            .arg(whileDoing);
    default:
        return QStringLiteral("The CH341A programmer reported a USB error %1 (%2).")
            .arg(whileDoing, ErrnoText(sysError));
    }
}

bool ListProgrammers(std::vector<Found>* found, QString* problem) {
    found->clear();
    libusb_context* context = nullptr;
    if (const int r = Usb().init(&context); r != 0) {
        *problem = QStringLiteral("USB cannot be searched for CH341A programmers (%1)")
                       .arg(ErrnoText(Errno(r)));
        return false;
    }
    libusb_device** list = nullptr;
    const ssize_t count = Usb().getDeviceList(context, &list);
    if (count < 0) {
        *problem = QStringLiteral("USB cannot be searched for CH341A programmers (%1)")
                       .arg(ErrnoText(Errno(int(count))));
        Usb().exit(context);
        return false;
    }
    for (const Board& b : Boards(list, count))
        found->push_back(b.found);
    Usb().freeDeviceList(list, 1);
    Usb().exit(context);
    return true;
}

struct Master::Session {
    libusb_context* context = nullptr;
    libusb_device_handle* handle = nullptr;
    bool claimed = false;
    int bus = 0;
    int device = 0;
    int speed = -1; // the speed code the board was given; -1: none yet
    bool busCleared = false;
    // The board's wait before the poll sent with a page write, in ms, and how many write
    // cycles in a row had ended by then.
    int settleMs = kFirstSettleMs;
    int settledInARow = 0;

    ~Session() {
        if (handle) {
            if (claimed) // the kernel driver detached for us comes back
                Usb().releaseInterface(handle, kInterface);
            Usb().close(handle);
        }
        if (context)
            Usb().exit(context);
    }

    // The request out: one bulk transfer of all its bytes; 0 or the libusb error (a short
    // transfer is an I/O error).
    int send(std::span<uint8_t> data) const {
        int done = 0;
        const int r = Usb().bulkTransfer(handle, kEndpointOut, data.data(), int(data.size()), &done,
                                         kTransferTimeoutMs);
        if (r != 0)
            return r;
        return done == int(data.size()) ? 0 : LIBUSB_ERROR_IO;
    }

    // The answers in, however the board packs them: a short packet ends a bulk IN transfer,
    // and a board may send each segment's answers, or any part of them, as a packet of its
    // own, so bulk INs follow until every answer is there. Each brings at least a byte or
    // ends in its timeout; a few empty ones in a row are a board gone wrong.
    int receive(std::span<uint8_t> data) const {
        size_t got = 0;
        int empty = 0;
        while (got < data.size()) {
            const std::span<uint8_t> rest = data.subspan(got);
            int done = 0;
            const int r = Usb().bulkTransfer(handle, kEndpointIn, rest.data(), int(rest.size()),
                                             &done, kTransferTimeoutMs);
            if (r != 0)
                return r;
            if (done < 0 || size_t(done) > rest.size())
                return LIBUSB_ERROR_IO;
            if (done == 0 && ++empty > kMaxEmptyIns)
                return LIBUSB_ERROR_IO;
            if (done > 0)
                empty = 0;
            got += size_t(done);
        }
        return 0;
    }

    // The request out, then its answers in; 0 or the libusb error.
    int exchange(std::vector<uint8_t>& out, std::span<uint8_t> in) const {
        if (const int r = send(out))
            return r;
        return in.empty() ? 0 : receive(in);
    }
};

namespace {

struct Opening {
    QString problem;
    int error = 0;
};

// Finds the board (the first in I2C mode, or the one at bus.device), opens it and claims its
// interface into s.
Opening OpenBoard(Master::Session& s, int wantBus, int wantDevice) {
    if (const int r = Usb().init(&s.context); r != 0) {
        s.context = nullptr;
        return {QStringLiteral("USB cannot be used (%1)").arg(ErrnoText(Errno(r))), Errno(r)};
    }
    libusb_device** list = nullptr;
    const ssize_t count = Usb().getDeviceList(s.context, &list);
    if (count < 0)
        return {QStringLiteral("USB cannot be searched for CH341A programmers (%1)")
                    .arg(ErrnoText(Errno(int(count)))),
                Errno(int(count))};
    std::vector<Board> boards = Boards(list, count);
    if (wantBus >= 0)
        std::erase_if(boards, [&](const Board& b) {
            return b.found.bus != wantBus || b.found.device != wantDevice;
        });
    // One in I2C mode first; else one in another mode, to say so.
    std::stable_partition(boards.begin(), boards.end(),
                          [](const Board& b) { return b.found.product == kProductI2c; });
    const QString notFound =
        wantBus < 0 ? QStringLiteral("no CH341A programmer found (%1)").arg(UsbId(kProductI2c))
                    : QStringLiteral("no CH341A programmer found %1 (%2)")
                          .arg(Where(wantBus, wantDevice), UsbId(kProductI2c));
    if (boards.empty()) {
        Usb().freeDeviceList(list, 1);
        return {notFound, ENODEV};
    }
    const Found board = boards.front().found;
    const QString where = Where(board.bus, board.device);
    if (board.product != kProductI2c) {
        Usb().freeDeviceList(list, 1);
        return {
            QStringLiteral("the CH341A programmer %1 is %2").arg(where, ModeProblem(board.product)),
            ENODEV};
    }
    // What a refused open or claim means, in the user's words.
    const auto refused = [&](int code) -> Opening {
        switch (code) {
        case LIBUSB_ERROR_BUSY:
            return {BusyProblem(where), EBUSY};
        case LIBUSB_ERROR_ACCESS:
            return {PermissionProblem(where), EACCES};
        case LIBUSB_ERROR_NO_DEVICE:
            return {notFound, ENODEV};
        default:
            return {QStringLiteral("cannot open the CH341A programmer %1: %2")
                        .arg(where, ErrnoText(Errno(code))),
                    Errno(code)};
        }
    };
    const int opened = Usb().open(boards.front().device, &s.handle);
    Usb().freeDeviceList(list, 1); // an open handle keeps its device
    if (opened != 0) {
        s.handle = nullptr;
        return refused(opened);
    }
    s.bus = board.bus;
    s.device = board.device;
    // The serial driver ch341 binds this id on some kernels: it is detached while the
    // interface is claimed and comes back at the release. Systems without kernel drivers
    // to detach answer NOT_SUPPORTED, which changes nothing.
    Usb().setAutoDetachKernelDriver(s.handle, 1);
    if (const int claimed = Usb().claimInterface(s.handle, kInterface); claimed != 0)
        return refused(claimed);
    s.claimed = true;
    return {};
}

} // namespace

Master::Master() = default;

Master::~Master() = default;

void Master::configure(int bus, int device, portio::BusSpeed speed) {
    if (bus != bus_ || device != device_)
        close();
    bus_ = bus;
    device_ = device;
    speed_ = speed;
}

QString Master::open() {
    int error = 0;
    return open(&error);
}

QString Master::open(int* error) {
    if (session_)
        return {};
    auto s = std::make_unique<Session>();
    const Opening o = OpenBoard(*s, bus_, device_);
    *error = o.error;
    if (!o.problem.isEmpty())
        return o.problem;
    session_ = std::move(s);
    return {};
}

void Master::close() {
    session_.reset();
}

bool Master::isOpen() const {
    return session_ != nullptr;
}

QString Master::title() const {
    return session_ ? Title(session_->bus, session_->device) : QString();
}

namespace {

// Runs the ops as exchanges over an open session. Fills the read messages, reports the first
// byte not acknowledged, and on a USB failure returns its libusb error in *usbError.
// *polled gets the status of a poll op (kPollMessage) among them.
I2cResult RunOps(Master::Session& s, std::vector<Op> ops, std::span<const I2cMessage> messages,
                 const ByteProgress& progress, portio::BusSpeed speed, int* usbError,
                 I2cResult* polled = nullptr) {
    const uint8_t speedCode = SpeedCode(speed);
    std::vector<Op> all;
    all.reserve(ops.size() + 4);
    if (s.speed != speedCode)
        all.push_back({Op::Command, speedCode});
    // A transfer cut short (a USB failure, the program ended) can leave a device in the
    // middle of a byte, even sending. Before the first transaction the bus is cleared as
    // I2C provides: nine clocks with SDA released (one byte read, not acknowledged: a sending
    // device lets go), then a start, which drops a page not ended by a stop, and a stop.
    if (!s.busCleared) {
        all.push_back({Op::Read, kIn, 1});
        all.push_back({Op::Command, kStart});
        all.push_back({Op::Command, kStop});
    }
    all.insert(all.end(), ops.begin(), ops.end());
    ops = std::move(all);
    std::vector<size_t> starts = ExchangeStarts(ops, messages);
    starts.push_back(ops.size());
    I2cResult result;
    for (size_t e = 0; e + 1 < starts.size(); ++e) {
        Request request;
        for (size_t i = starts[e]; i < starts[e + 1]; ++i)
            request.add(ops[i]);
        std::vector<uint8_t> answers(request.in());
        if (const int r = s.exchange(request.finish(), answers); r != 0) {
            *usbError = r;
            return UsbFailure(Errno(r));
        }
        s.speed = speedCode;
        s.busCleared = true;
        size_t at = 0;
        for (size_t i = starts[e]; i < starts[e + 1]; ++i) {
            const Op& op = ops[i];
            if (op.kind == Op::Checked && op.message == kPollMessage) {
                if (polled)
                    *polled = (answers[at] & kNotAcknowledged) != 0
                                  ? I2cResult{I2cStatus::NoAck, 0, -1, -1}
                                  : I2cResult{};
            } else if (op.kind == Op::Checked) {
                if ((answers[at] & kNotAcknowledged) != 0 && result.ok())
                    result = {I2cStatus::NoAck, 0, op.message, op.index};
            } else if (op.kind == Op::Read && op.message >= 0) {
                std::copy_n(answers.begin() + std::ptrdiff_t(at), op.count,
                            messages[size_t(op.message)].in.begin() + op.index);
            }
            at += size_t(op.inSize());
        }
        const bool last = e + 2 == starts.size();
        if (!result.ok()) {
            if (!last) {
                // The board goes on clocking what it was sent; the rest of the transaction
                // is not sent at all, and the bus is left as a read must be left: with a
                // byte not acknowledged, then a stop.
                Request close;
                const Op& end = ops[starts[e + 1] - 1];
                uint8_t dummy = 0;
                std::span<uint8_t> in;
                if (end.kind == Op::Read) {
                    close.add({Op::Read, kIn, 1});
                    in = std::span(&dummy, 1);
                }
                close.add({Op::Command, kStop});
                if (const int r = s.exchange(close.finish(), in); r != 0)
                    *usbError = r;
            }
            return result;
        }
        const Op& end = ops[starts[e + 1] - 1];
        if (progress && !last && end.kind == Op::Read &&
            !end.endsRead(messages[size_t(end.message)].in.size()))
            progress(size_t(end.index) + end.count);
    }
    return result;
}

} // namespace

I2cResult Master::transfer(std::span<const I2cMessage> messages, const ByteProgress& progress) {
    if (messages.empty())
        return {};
    for (const I2cMessage& m : messages)
        if (m.read && m.in.empty()) // the board reads at least one byte
            return UsbFailure(EINVAL);
    if (int error = 0; !open(&error).isEmpty())
        return UsbFailure(error);
    int usbError = 0;
    const I2cResult r =
        RunOps(*session_, TransactionOps(messages), messages, progress, speed_, &usbError);
    if (usbError != 0) // whatever the board was doing, it starts afresh when opened again
        close();
    return r;
}

I2cResult Master::poll(uint8_t address) {
    return transfer(std::array{I2cMessage::write(address, {})});
}

I2cResult Master::writeThenPoll(const I2cMessage& write, I2cResult* polled) {
    *polled = {I2cStatus::NoAck, 0, -1, -1};
    if (int error = 0; !open(&error).isEmpty())
        return UsbFailure(error);
    Session& s = *session_;
    std::vector<Op> ops = TransactionOps(std::span(&write, 1));
    ops.insert(ops.end(), {Op{Op::Command, uint8_t(kWaitMs | s.settleMs)}, Op{Op::Command, kStart},
                           Op{Op::Checked, uint8_t(write.address << 1), 0, kPollMessage, -1},
                           Op{Op::Command, kStop}});
    int usbError = 0;
    const I2cResult r =
        RunOps(s, std::move(ops), std::span(&write, 1), {}, speed_, &usbError, polled);
    if (usbError != 0) {
        close();
        return r;
    }
    if (r.ok() && polled->ok()) {
        if (++s.settledInARow >= kSettleRun && s.settleMs > 1) {
            --s.settleMs;
            s.settledInARow = 0;
        }
    } else if (r.ok()) {
        s.settleMs = std::min(s.settleMs + 1, kMaxSettleMs);
        s.settledInARow = 0;
    }
    return r;
}

I2cResult Master::answers(uint8_t address) {
    return poll(address);
}

BusProbe Master::check(uint8_t address) {
    const bool wasOpen = isOpen();
    if (!open().isEmpty())
        return BusProbe::NoAnswer;
    I2cResult r = poll(address);
    // A programmer unplugged and plugged in again since the last command: its old handle
    // fails; the new one is tried once.
    if (wasOpen && r.status == I2cStatus::BusError && open().isEmpty())
        r = poll(address);
    return r.ok() ? BusProbe::Ready : BusProbe::NoAnswer;
}

std::chrono::nanoseconds Master::now() const {
    timespec ts{};
    if (portio::Sys().clockGettime(CLOCK_MONOTONIC, &ts) != 0)
        return {};
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

namespace {

// The programmer "ch341a" or "ch341a:BUS.DEVICE" names (decimal USB bus and device numbers,
// as lsusb shows them: ch341a:3.7); false for any other text.
bool ParseSetting(const QString& text, BusSelection* bus) {
    static const QRegularExpression form(
        QStringLiteral("^ch341a(?::([0-9]{1,3})\\.([0-9]{1,3}))?$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return false;
    if (!m.hasCaptured(1)) {
        *bus = BusSelection::ch341a();
        return true;
    }
    const int usbBus = m.captured(1).toInt();
    const int usbDevice = m.captured(2).toInt();
    // Bus and device numbers are one byte each; device 0 is never given out.
    if (usbBus > 255 || usbDevice < 1 || usbDevice > 255)
        return false;
    *bus = BusSelection::ch341a(usbBus, usbDevice);
    return true;
}

// The programmer a link selects, opened once for the command and closed at its end.
class Ch341aBus final : public OpenedBus {
public:
    explicit Ch341aBus(const LinkState& link) : link_(link) {}

    I2cMaster& master() override {
        master_.configure(link_.bus.usbBus, link_.bus.usbDevice, link_.speed);
        return master_;
    }
    QString open() override {
        master();
        return master_.open();
    }
    bool isOpen() const override { return master_.isOpen(); }
    bool closesOnFailure() const override { return true; }
    QString openTitle() const override { return master_.title(); }
    QString failureSentence(int sysError, int, const QString& whileDoing) const override {
        // A USB programmer fails in its own ways: unplugged, or silent on USB.
        return FailureSentence(sysError, whileDoing);
    }

private:
    const LinkState& link_;
    Master master_;
};

} // namespace

} // namespace ch341a

extern const BusKind kCh341aBus;
const BusKind kCh341aBus{
    BusSelection::Kind::Ch341a,
    "ch341a",
    false,
    true,
    ch341a::ParseSetting,
    ch341a::ParseSetting,
    [](std::vector<ListedBus>* found, QString* problem) {
        std::vector<ch341a::Found> boards;
        const bool searched = ch341a::ListProgrammers(&boards, problem);
        for (const ch341a::Found& b : boards) {
            const QString name = QStringLiteral("ch341a:%1.%2").arg(b.bus).arg(b.device);
            found->push_back(
                {name, name, ch341a::Title(b.bus, b.device), ch341a::ModeProblem(b.product)});
        }
        return searched;
    },
    "no CH341A programmer found (USB 1a86:5512)",
    [](const LinkState& link) -> std::unique_ptr<OpenedBus> {
        return std::make_unique<ch341a::Ch341aBus>(link);
    },
    [](const LinkState& link) { return ch341a::SelectionName(link.bus); },
};
