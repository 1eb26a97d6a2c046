/*
 * Turns a comma-separated fault list into a FaultList and switches those faults on in a SimSet.
 * ParseFaultList checks each item in turn and fills a local FaultList, copying it out only when
 * every item passed, so a failing list leaves `*faults` unchanged. Number and WiringCode are its
 * value checks. ApplyFaults then passes each field to the set; the order matters where one setting
 * overrides another, as with device presence and the chip model.
 */
#include "portio/sim/simfaults.h"

#include "portio/sim/simset.h"

#include <QRegularExpression>
#include <chrono>

namespace portio::sim {

namespace {

// Only shown in the unknown-fault message; the parser never reads it, so a new fault needs both a
// branch below and an entry here.
const char* const kKnown =
    "no-primary, no-secondary, no-devices, no-adapter, scl-low, "
    "sda-low, sda-in-stuck=0|1, silent-after=N, wrong-bit=ADDR:MASK, "
    "write-cycle-us=N, access-ns=N, rise-ns=N, chip=fast|standard|24c01|...|24c1024, "
    "adapter=CODE, wp[=primary|secondary|both], power-cycle, other-master=PERIOD_US";

// A number in [min, max], decimal or hex with 0x; no sign, no blanks.
bool Number(const QString& text, qlonglong min, qlonglong max, qlonglong* value) {
    // At most 10 decimal or 8 hex digits, so the value always fits in a qlonglong and only the
    // range check can reject it; "0x1FFF" gives 8191, "007" gives 7, and "0x", "+5" and "-1" fail
    // here.
    static const QRegularExpression form(QStringLiteral("^(?:[0-9]{1,10}|0[xX][0-9A-Fa-f]{1,8})$"));
    if (!form.match(text).hasMatch())
        return false;
    bool ok = false;
    // After the pattern matched, an x or X at index 1 can only come from the 0x form.
    const bool hex =
        text.size() > 1 && (text.at(1) == QLatin1Char('x') || text.at(1) == QLatin1Char('X'));
    *value = hex ? text.mid(2).toLongLong(&ok, 16) : text.toLongLong(&ok, 10);
    return ok && *value >= min && *value <= max;
}

// An eight-digit wiring code as the port setup describes one: output pins on data bits 0..7,
// input pins 0..4 (status bits 3..7), polarity digits 0 or 1, SDA and SCL on different pins.
bool WiringCode(const QString& code) {
    // Digits are SDA out pin, its polarity, SCL out pin, its polarity, SDA in pin, its polarity,
    // SCL in pin, its polarity. For "11012010" the outputs are pins 1 and 0 and the inputs 1 and
    // 0, so it passes.
    static const QRegularExpression form(QStringLiteral("^[0-7][01][0-7][01][0-4][01][0-4][01]$"));
    return form.match(code).hasMatch() && code.at(0) != code.at(2) && code.at(4) != code.at(6);
}

} // namespace

bool ParseFaultList(const QString& text, FaultList* faults, QString* error) {
    FaultList f;
    QStringList names; // given so far, to refuse one given twice
    // A blank text skips the loop and yields an empty list, but a stray comma, as in
    // "no-primary,", makes an empty item and fails.
    if (!text.trimmed().isEmpty()) {
        for (const QString& raw : text.split(QLatin1Char(','))) {
            const QString item = raw.trimmed();
            // Quotes the trimmed item in the error; the caller returns its false at once, so later
            // items are never looked at.
            auto fail = [&](const QString& why) {
                *error = QStringLiteral("'%1': %2").arg(item, why);
                return false;
            };
            if (item.isEmpty()) {
                *error = QStringLiteral("an empty item in '%1'").arg(text);
                return false;
            }
            // The split is at the first '=', so "wp==both" has the value "=both" and is refused.
            const qsizetype eq = item.indexOf(QLatin1Char('='));
            const QString name = eq < 0 ? item : item.left(eq);
            const QString value = eq < 0 ? QString() : item.mid(eq + 1);
            // Names are compared without their values, so "wp=primary,wp=secondary" is refused.
            // "no-devices,no-primary" passes because the names differ.
            if (names.contains(name))
                return fail(QStringLiteral("given twice"));
            names << name;
            qlonglong n = 0;
            if (name == QLatin1String("no-primary") || name == QLatin1String("no-secondary") ||
                name == QLatin1String("no-devices") || name == QLatin1String("no-adapter") ||
                name == QLatin1String("scl-low") || name == QLatin1String("sda-low") ||
                name == QLatin1String("power-cycle")) {
                // Even an empty value such as "no-primary=" is refused, since only the presence of
                // '=' is tested.
                if (eq >= 0)
                    return fail(QStringLiteral("takes no value"));
                if (name == QLatin1String("no-primary"))
                    f.noPrimary = true;
                else if (name == QLatin1String("no-secondary"))
                    f.noSecondary = true;
                else if (name == QLatin1String("no-devices"))
                    f.noPrimary = f.noSecondary = true;
                else if (name == QLatin1String("no-adapter"))
                    f.noAdapter = true;
                else if (name == QLatin1String("scl-low"))
                    f.sclLow = true;
                else if (name == QLatin1String("power-cycle"))
                    f.powerCycle = true;
                else
                    f.sdaLow = true;
            } else if (name == QLatin1String("wp")) {
                // Without a value the pin of both devices, like the other device faults.
                if (eq < 0 || value == QLatin1String("both"))
                    f.writeProtect = {true, true};
                else if (value == QLatin1String("primary"))
                    f.writeProtect = {true, false};
                else if (value == QLatin1String("secondary"))
                    f.writeProtect = {false, true};
                else
                    return fail(QStringLiteral("the device is primary, secondary or both"));
            } else if (name == QLatin1String("sda-in-stuck")) {
                // Without '=' the value is empty and fails, and only the exact text 0 or 1 is
                // taken, not "0x1".
                if (value != QLatin1String("0") && value != QLatin1String("1"))
                    return fail(QStringLiteral("the level is 0 or 1"));
                f.sdaInStuck = value == QLatin1String("1");
            } else if (name == QLatin1String("silent-after")) {
                if (!Number(value, 0, 1'000'000'000, &n))
                    return fail(QStringLiteral("N is a number of bytes from 0 to 1000000000"));
                f.silentAfter = int(n);
            } else if (name == QLatin1String("write-cycle-us")) {
                if (!Number(value, 0, 1'000'000, &n))
                    return fail(QStringLiteral("N is a time in microseconds from 0 to 1000000"));
                f.writeCycleUs = int(n);
            } else if (name == QLatin1String("access-ns")) {
                // Zero is refused here, unlike write-cycle-us and rise-ns, which accept it.
                if (!Number(value, 1, 1'000'000, &n))
                    return fail(QStringLiteral("N is a time in nanoseconds from 1 to 1000000"));
                f.accessNs = int(n);
            } else if (name == QLatin1String("other-master")) {
                if (!Number(value, 1, 10'000'000, &n))
                    return fail(QStringLiteral("PERIOD_US is a time in microseconds from 1 to "
                                               "10000000"));
                f.otherMasterUs = int(n);
            } else if (name == QLatin1String("rise-ns")) {
                if (!Number(value, 0, 100'000, &n))
                    return fail(QStringLiteral("N is a time in nanoseconds from 0 to 100000"));
                f.riseNs = int(n);
            } else if (name == QLatin1String("chip")) {
                // Exactly as written, like every other item: a timing class or a model.
                const QByteArray model = value.toLatin1();
                // The comparison is case-sensitive, so "FAST" is not a timing class and goes on to
                // the model lookup. Because "chip" can appear only once, a list sets either the
                // class or the model, and the other keeps its default.
                if (value == QLatin1String("fast"))
                    f.chipClass = BusSpeed::Fast;
                else if (value == QLatin1String("standard"))
                    f.chipClass = BusSpeed::Standard;
                else if (const ChipModel* m = FindChipModel(
                             std::string_view(model.constData(), size_t(model.size()))))
                    f.chipModel = m;
                else
                    return fail(QStringLiteral("the chip class is fast or standard, or the chip "
                                               "is one of 24c01, 24c02, 24c04, 24c08, 24c16, "
                                               "24c32, 24c64, 24c128, 24c256, 24c512, 24c1024"));
            } else if (name == QLatin1String("wrong-bit")) {
                // "0x93B:0x10" gives address 2363 and mask 16. A mask of 0 is refused because 0 in
                // FaultList means no wrong bit.
                const QStringList parts = value.split(QLatin1Char(':'));
                qlonglong mask = 0;
                if (parts.size() != 2 || !Number(parts[0], 0, 8191, &n) ||
                    !Number(parts[1], 1, 255, &mask))
                    return fail(QStringLiteral("ADDR:MASK is an address from 0 to 8191 (0x1FFF) "
                                               "and a mask from 1 to 255 (0xFF)"));
                f.wrongBitAddress = int(n);
                f.wrongBitMask = uint8_t(mask);
            } else if (name == QLatin1String("adapter")) {
                if (!WiringCode(value))
                    return fail(QStringLiteral("CODE is an eight-digit port option code such as "
                                               "11012010, with SDA and SCL on different pins"));
                f.adapter = value;
            } else {
                return fail(QStringLiteral("unknown fault (known: %1)").arg(QLatin1String(kKnown)));
            }
            // Reached only by accepted items, so `items` keeps the given order and the trimmed
            // text.
            f.items << item;
        }
    }
    *faults = f;
    return true;
}

// Every field without an "unset" state is applied each time, so an empty FaultList also turns the
// holds, the other master and write protect off. The wiring, write cycle and access time are left
// as the set had them unless they were given.
void ApplyFaults(SimSet& set, const FaultList& f) {
    if (f.powerCycle)
        set.powerCycle();
    if (!f.adapter.isEmpty())
        set.setAdapterWiring(f.adapter);
    set.setAdapterPresent(!f.noAdapter);
    set.holdSclLow(f.sclLow);
    set.holdSdaLow(f.sdaLow);
    set.setSdaInputStuck(f.sdaInStuck);
    // The optional is tested for a value, so "write-cycle-us=0" still applies. setWriteCycle marks
    // the cycle as set, so the later setChipModel does not replace it with the model's cycle.
    if (f.writeCycleUs)
        set.setWriteCycle(std::chrono::microseconds(*f.writeCycleUs));
    if (f.accessNs)
        set.setAccessTime(std::chrono::nanoseconds(*f.accessNs));
    set.setChipClass(f.chipClass);
    set.setRiseTime(std::chrono::nanoseconds(f.riseNs));
    // A period of 0 clears the other master's state and lets go of any line it held, without
    // building a script.
    set.setOtherMaster(std::chrono::microseconds(f.otherMasterUs));
    // The device faults hold for both devices, so they show whichever one is the target.
    set.setDevicePresent(0, !f.noPrimary);
    set.setDevicePresent(1, !f.noSecondary);
    // setChipModel clears device 1's presence for a model with select address bits; set earlier,
    // presence would switch that device back on. Its false result for a model too large for the
    // storage is not checked here.
    set.setChipModel(*f.chipModel); // after the presence: a 24C16 leaves no secondary
    for (int select = 0; select < 2; ++select) {
        set.setWrongBit(select, f.wrongBitAddress, f.wrongBitMask);
        // The byte count since the fault is reset as well, so the N bytes are counted from now.
        set.stopAnsweringAfter(select, f.silentAfter);
        set.setWriteProtect(select, f.writeProtect[size_t(select)]);
    }
}

} // namespace portio::sim
