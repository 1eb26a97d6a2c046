/*
 * Reads a Value Change Dump of SCL and SDA line by line, keeping the time of the last SCL rise and
 * fall, the last SDA change while SCL was low, and the last start and stop. Each new edge closes
 * the intervals that end there, and the shortest interval per I2C phase is kept. ShortPhases then
 * sets those minima against a timing table.
 */
#include "support/vcdtiming.h"

#include <QByteArrayView>
#include <QList>
#include <algorithm>
#include <array>
#include <optional>

namespace {

// Nanoseconds per time unit of a "$timescale 100 ns $end" declaration.
std::optional<int64_t> TimescaleNs(const QByteArray& text) {
    // The text is digits and then a unit, e.g. "100 ns" gives n = 100 and unit "ns", so 100; "10
    // us" gives 10000. A zero or missing number, or a unit other than s, ms, us or ns, is
    // unreadable.
    const QByteArray t = text.simplified();
    qsizetype i = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9')
        ++i;
    const int64_t n = t.left(i).toLongLong();
    const QByteArray unit = t.mid(i).trimmed();
    if (n <= 0)
        return std::nullopt;
    if (unit == "s")
        return n * 1'000'000'000;
    if (unit == "ms")
        return n * 1'000'000;
    if (unit == "us")
        return n * 1'000;
    if (unit == "ns")
        return n;
    return std::nullopt;
}

} // namespace

PhaseMinima MeasurePhases(const QByteArray& vcd) {
    PhaseMinima m;
    constexpr int64_t kNone = INT64_MIN;
    int64_t unit = 0;
    char sclId = 0, sdaId = 0;
    bool scl = true, sda = true;
    int64_t now = 0;
    int64_t sclRose = kNone, sclFell = kNone, sdaChangedLow = kNone;
    int64_t startAt = kNone, stopAt = kNone;
    enum class Last { None, Start, Stop } last = Last::None;
    bool inDefinitions = true;
    // The minima are kept by index while the dump is read and named once at the end: a dump
    // has millions of edges, and a map keyed by text per edge is slow in a sanitizer build.
    enum Phase { Scl, Low, High, SuSta, HdSta, SuDat, SuSto, Buf, kPhases };
    static const char* const kNames[kPhases] = {"tSCL",    "tLOW",    "tHIGH",   "tSU:STA",
                                                "tHD:STA", "tSU:DAT", "tSU:STO", "tBUF"};
    std::array<std::optional<int64_t>, kPhases> minima{};
    // A start point still at kNone means that event has not happened yet, so no phase is recorded
    // (the first SCL rise has no period before it).
    const auto note = [&](Phase phase, int64_t since) {
        if (since == kNone)
            return;
        const int64_t d = now - since;
        std::optional<int64_t>& least = minima[size_t(phase)];
        least = least ? std::min(*least, d) : d;
    };
    const auto named = [&]() {
        for (int p = 0; p < kPhases; ++p)
            if (minima[size_t(p)])
                m.ns[QString::fromLatin1(kNames[p])] = *minima[size_t(p)];
        return m;
    };

    // The dump's lines as views, without a copy of each.
    qsizetype pos = 0;
    // When the dump ends with a newline, the last call yields one empty view and the next returns
    // false; empty lines are skipped below.
    const auto nextLine = [&](QByteArrayView* line) {
        if (pos > vcd.size())
            return false;
        qsizetype end = vcd.indexOf('\n', pos);
        if (end < 0)
            end = vcd.size();
        *line = QByteArrayView(vcd).sliced(pos, end - pos);
        pos = end + 1;
        return true;
    };
    QByteArrayView raw;
    while (nextLine(&raw)) {
        const QByteArrayView line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (inDefinitions) {
            if (line.startsWith("$timescale")) {
                // Dropping the 10 characters of "$timescale" leaves the value; when "$end" is not
                // on the same line, the next line is appended, so a declaration split over two
                // lines still parses.
                QByteArray body = line.sliced(10).toByteArray();
                QByteArrayView following;
                if (!body.contains("$end") && nextLine(&following))
                    body += ' ' + following.toByteArray();
                const std::optional<int64_t> u = TimescaleNs(body.replace("$end", ""));
                if (!u) {
                    m.error = QStringLiteral("unreadable timescale");
                    return named();
                }
                unit = *u;
            } else if (line.startsWith("$var")) {
                // E.g. "$var wire 1 ! scl $end": word 3 is the identifier and word 4 the signal
                // name; only one-character identifiers are recognised.
                const QList<QByteArray> w = line.toByteArray().simplified().split(' ');
                if (w.size() >= 5 && w[3].size() == 1) {
                    if (w[4] == "scl")
                        sclId = w[3][0];
                    else if (w[4] == "sda")
                        sdaId = w[3][0];
                }
            } else if (line.startsWith("$enddefinitions")) {
                inDefinitions = false;
                if (!unit || !sclId || !sdaId) {
                    m.error = QStringLiteral("no timescale, scl or sda declared");
                    return named();
                }
            }
            continue;
        }
        if (line[0] == '#') {
            // A "#" line is a time in timescale units, converted here to nanoseconds.
            now = line.sliced(1).toLongLong() * unit;
            continue;
        }
        if (line[0] == '$') // $dumpvars, $end, $comment ... $end
            continue;
        // Only scalar changes such as "1!" are read; vector values and longer identifiers are
        // ignored.
        if ((line[0] != '0' && line[0] != '1') || line.size() != 2)
            continue;
        const bool high = line[0] == '1';
        if (line[1] == sclId) {
            // A repeated value is not an edge and is not counted.
            if (high == scl)
                continue;
            ++m.edges;
            if (high) {
                note(Scl, sclRose);
                note(Low, sclFell);
                // Data setup counts only if SDA changed during this low phase. E.g. SCL fell at
                // 1000, SDA changed at 1300, SCL rose at 2000: tLOW 1000, tSU:DAT 700.
                if (sdaChangedLow != kNone && sdaChangedLow >= sclFell)
                    note(SuDat, sdaChangedLow);
                sclRose = now;
            } else {
                note(High, sclRose);
                // The start's hold time is taken only at the first SCL fall after that start.
                if (last == Last::Start && startAt >= sclRose)
                    note(HdSta, startAt);
                sclFell = now;
            }
            scl = high;
        } else if (line[1] == sdaId) {
            if (high == sda)
                continue;
            ++m.edges;
            // SDA changing while SCL is low is data; while SCL is high, a fall is a start and a
            // rise is a stop.
            if (!scl) {
                sdaChangedLow = now;
            } else if (!high) { // start
                note(SuSta, sclRose);
                // The bus-free time applies only when the condition before this start was a stop.
                if (last == Last::Stop)
                    note(Buf, stopAt);
                startAt = now;
                last = Last::Start;
            } else { // stop
                note(SuSto, sclRose);
                stopAt = now;
                last = Last::Stop;
            }
            sda = high;
        }
    }
    return named();
}

QStringList ShortPhases(const PhaseMinima& minima, const portio::I2cTiming& limits) {
    const QList<std::pair<const char*, std::chrono::nanoseconds>> table{
        {"tSCL", limits.period},       {"tLOW", limits.low},
        {"tHIGH", limits.high},        {"tSU:STA", limits.setupStart},
        {"tHD:STA", limits.holdStart}, {"tSU:DAT", limits.setupData},
        {"tSU:STO", limits.setupStop}, {"tBUF", limits.busFree}};
    QStringList out;
    for (const auto& [name, limit] : table) {
        const QString key = QString::fromLatin1(name);
        // Parameters never measured are left out; a phase equal to its limit passes.
        if (minima.ns.contains(key) && minima.ns[key] < limit.count())
            out << QStringLiteral("%1 %2 ns < %3 ns")
                       .arg(key)
                       .arg(minima.ns[key])
                       .arg(limit.count());
    }
    return out;
}
