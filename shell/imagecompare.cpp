/*
 * Compares the set's memory buffer with an image archive byte by byte and keeps the result in
 * state.compare, which the Data Editor reads back as a summary line, a list of differing settings
 * values and cell tooltips. CompareImages does the comparison. MarkComparison stores the differing
 * addresses with the archive, the target and the number of compared addresses. Later buffer
 * changes go through UnmarkAddress or UnmarkChangedBytes, which drop marks and clear
 * state.compare.file with the last one. An empty file name means no comparison stands, and the
 * readers and Unmark check it first.
 */
#include "shell/imagecompare.h"

#include "base/numbers.h"
#include "settings/settingstable.h"

#include <algorithm>

std::vector<ByteDifference> CompareImages(const EepImage& device, const EepImage& file,
                                          const AddressMask* only, bool settingsOnly) {
    std::vector<ByteDifference> differences;
    // The picture settings live in the 24C64's layout only: no other chip has 8192 bytes.
    const bool settingsLayout = device.size() == static_cast<size_t>(kEepSize);
    // A shorter image is compared only up to its own end, so addresses past it are never reported.
    const int size = static_cast<int>(std::min(device.size(), file.size()));
    for (int a = 0; a < size; ++a) {
        const auto at = static_cast<size_t>(a);
        if (only && !only->test(at))
            continue;
        if (device[at] == file[at])
            continue;
        const int index = settingsLayout ? IndexAtAddress(a) : -1;
        if (settingsOnly) {
            if (index < 0)
                continue;
            const int shift = ShiftOfIndex(index);
            // A byte that differs only in bits outside the value's own bits is skipped here.
            if (Decode(device[at], shift) == Decode(file[at], shift))
                continue;
        }
        differences.push_back({a, device[at], file[at], index});
    }
    return differences;
}

std::vector<SettingDifference> DifferingSettings(const EepImage& device, const EepImage& file,
                                                 const AddressMask& at) {
    std::vector<SettingDifference> differences;
    // No size check is made here, so both images must cover every settings address.
    // ComparisonSettingLines calls it only after checking that the archive has kEepSize bytes.
    for (int index = 0; index < kSettingsCount; ++index) {
        const size_t a = AddressOfIndex(index);
        const int shift = ShiftOfIndex(index);
        const int d = Decode(device[a], shift);
        const int f = Decode(file[a], shift);
        if (at.test(a) && d != f)
            differences.push_back({index, d, f});
    }
    return differences;
}

void MarkComparison(MainState& state, Host& host, const QString& fileName, const EepImage& archive,
                    const AddressMask* only) {
    CompareState& c = state.compare;
    // Old marks go before the new ones are set. With no differing byte, the file name alone
    // stands: an equal result.
    c.marked.reset();
    for (const ByteDifference& d : CompareImages(state.buffer.memory, archive, only))
        c.marked.set(static_cast<size_t>(d.address));
    c.file = fileName;
    c.target = state.link.target;
    c.archive = archive;
    // This is the count the summary checks against the archive's size. For example, a foreign file
    // that holds 100 of 8192 addresses gives compared = 100 and "(of the 100 addresses it holds)".
    c.compared = only ? static_cast<int>(only->count()) : static_cast<int>(archive.size());
    host.refresh(View::Grid);
}

void ForgetComparison(MainState& state, Host& host) {
    // The grid is refreshed only when a comparison stood.
    if (state.compare.file.isEmpty())
        return;
    state.compare.file.clear();
    state.compare.marked.reset();
    host.refresh(View::Grid);
}

namespace {

// True when a mark (or an equal result) went.
bool Unmark(CompareState& c, int address) {
    // This returns true for any in-range address while a comparison stands, marked or not. After
    // an equal result, which has no marks, the first changed byte clears the file name, and the
    // summary goes empty.
    if (c.file.isEmpty() || address < 0 || address >= static_cast<int>(c.archive.size()))
        return false;
    c.marked.reset(static_cast<size_t>(address));
    if (c.marked.none())
        c.file.clear();
    return true;
}

} // namespace

void UnmarkAddress(MainState& state, Host& host, int address) {
    if (Unmark(state.compare, address))
        host.refresh(View::Grid);
}

void UnmarkChangedBytes(MainState& state, Host& host, const EepImage& before) {
    bool changed = false;
    const int size = static_cast<int>(std::min(before.size(), state.buffer.memory.size()));
    for (int a = 0; a < size; ++a)
        if (before[static_cast<size_t>(a)] != state.buffer.memory[static_cast<size_t>(a)])
            changed = Unmark(state.compare, a) || changed;
    if (changed)
        host.refresh(View::Grid);
}

QString ComparisonSummary(const MainState& state) {
    const CompareState& c = state.compare;
    if (c.file.isEmpty())
        return {};
    const auto count = c.marked.count();
    QString text =
        count == 0 ? QStringLiteral("EEP equal to %1: no byte differs").arg(c.file)
        : count == 1
            ? QStringLiteral("Marked: 1 byte differs from %1").arg(c.file)
            : QStringLiteral("Marked: %1 bytes differ from %2").arg(QString::number(count), c.file);
    // This is true only when `only` held fewer addresses than the archive.
    if (c.compared < static_cast<int>(c.archive.size()))
        text += c.compared == 1 ? QStringLiteral(" (the one address it holds)")
                                : QStringLiteral(" (of the %1 addresses it holds)").arg(c.compared);
    return text;
}

QStringList ComparisonSettingLines(const MainState& state) {
    const CompareState& c = state.compare;
    // An equal result shows just the summary, with no list.
    if (c.file.isEmpty() || c.marked.none())
        return {};
    if (c.target == TargetDevice::Secondary)
        return {QStringLiteral("The picture settings are kept in the Primary EEProm.")};
    if (c.archive.size() != static_cast<size_t>(kEepSize))
        return {}; // no picture settings on another chip than the 24C64
    const QString& mode = state.shell.numMode;
    QStringList lines;
    // Only marked addresses are checked, and only decoded values count. Marks that all sit in bits
    // outside the settings values leave the list empty.
    for (const SettingDifference& d : DifferingSettings(state.buffer.memory, c.archive, c.marked))
        lines << QStringLiteral("%1 (%2): Set %3, Archive %4")
                     .arg(SettingLabel(d.index), QLatin1String(NameOfIndex(d.index).description),
                          FormatNumber(mode, d.device), FormatNumber(mode, d.file));
    if (lines.isEmpty())
        lines << QStringLiteral("No picture setting differs.");
    return lines;
}

QString ComparisonCellTip(const MainState& state, int address) {
    const CompareState& c = state.compare;
    // Tooltips are given only for marked cells within the archive.
    if (c.file.isEmpty() || address < 0 || address >= static_cast<int>(c.archive.size()) ||
        !c.marked.test(static_cast<size_t>(address)))
        return {};
    return QStringLiteral("Archive: %1")
        .arg(FormatNumber(state.shell.numMode, c.archive[static_cast<size_t>(address)]));
}
