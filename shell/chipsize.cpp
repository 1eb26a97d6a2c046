#include "shell/chipsize.h"

#include "link/chipname.h"

#include "shell/linkcommands.h"
#include "shell/status.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// The chip of the 24C series of this size; empty for a size none has.
QString ChipName(int size) {
    const ChipInfo* chip = ChipOfSize(size);
    return chip ? ChipName(*chip) : QString();
}

} // namespace

int ApparentChipSize(const EepImage& image) {
    if (image.size() == 0)
        return 0;
    if (std::all_of(image.begin(), image.end(), [&](uint8_t b) { return b == image[0]; }))
        return 0;
    // Copies of the first half, whose first half is copies of its first quarter, and so on.
    size_t size = image.size();
    while (size > 1 && std::equal(image.begin(), image.begin() + std::ptrdiff_t(size / 2),
                                  image.begin() + std::ptrdiff_t(size / 2)))
        size /= 2;
    return size < image.size() ? int(size) : 0;
}

bool ReadsAsOneAddressByteChip(const EepImage& image) {
    // Only a chip chosen with two address bytes can be read so (from 24C32 up).
    if (image.size() <= 2048)
        return false;
    if (std::all_of(image.begin(), image.end(), [&](uint8_t b) { return b == image[0]; }))
        return false;
    // Chunk c, read from address c * chunk with [hi, lo] sent first: the chip set its counter
    // to hi, took lo as a data byte and read on from the next address, hi + 1 or, where the
    // chip keeps a write within its 16-byte page, hi's page start at the page's end. So every
    // chunk is a window of the same few hundred bytes: chunks with the same hi are the same,
    // the next hi's is shifted by one. An adapter that refuses 256-byte reads gets halved
    // chunks; below 16 bytes the pattern proves too little.
    for (size_t chunk = 256; chunk >= 16; chunk /= 2) {
        for (const bool pageRoll : {false, true}) {
            // Every chunk reads from hi + 1 on, hi the address's upper byte.
            const size_t reach = (image.size() >> 8) + 1 + chunk;
            std::vector<int> seen(reach, -1);
            std::vector<int> reads(reach, 0); // chunks that read each byte
            bool matches = true;
            for (size_t at = 0; matches && at < image.size(); at += chunk) {
                const size_t hi = at >> 8;
                const size_t from = pageRoll ? (hi & ~size_t(15)) | ((hi + 1) & 15) : hi + 1;
                for (size_t k = 0; matches && k < chunk; ++k) {
                    int& byte = seen[from + k];
                    if (byte < 0)
                        byte = image[at + k];
                    matches = byte == image[at + k];
                    ++reads[from + k];
                }
            }
            // Only bytes read by more than one chunk are evidence: the first and the last
            // byte of the image are read once and match anything.
            int first = -1;
            for (size_t i = 0; matches && i < seen.size(); ++i) {
                if (reads[i] < 2)
                    continue;
                if (first < 0)
                    first = seen[i];
                else if (seen[i] != first)
                    return true;
            }
        }
    }
    return false;
}

static QString OneAddressByteText(int chosen) {
    const QString name = ChipName(chosen);
    return QStringLiteral("The EEPROM answering seems to take one address byte, as a 24C16 or "
                          "smaller does, not two as a %2 does: each chunk of the %1 bytes "
                          "read is the one before it shifted by one byte.")
               .arg(chosen)
               .arg(name) +
           kCrLf +
           QStringLiteral("Written as a %1, each write would store its second address byte "
                          "as data, and the data after it, at the address the first one names.")
               .arg(name);
}

QString SmallChipText(int size, int chosen) {
    const QString name = ChipName(size);
    const QString chosenName = ChipName(chosen);
    QString text = QStringLiteral("The EEPROM answering seems to hold %1 bytes, not %2: the %2 "
                                  "bytes read are %3 copies of the first %1")
                       .arg(size)
                       .arg(chosen)
                       .arg(chosen / size);
    text += name.isEmpty() ? QStringLiteral(".") : QStringLiteral(", as a %1 reads.").arg(name);
    text += kCrLf;
    // A chip chosen with one address byte sends one: a smaller one wraps as well.
    if (size > 2048 || chosen <= 2048)
        text += QStringLiteral("A chip of that size wraps at %1: written as a %2, its "
                               "addresses from %1 up would overwrite those below.")
                    .arg(size)
                    .arg(chosenName);
    else
        text += QStringLiteral("A chip of 2048 bytes or fewer takes one address byte: written "
                               "as a %1, each write would store the second address byte as "
                               "data, at an address it was not meant for.")
                    .arg(chosenName);
    return text;
}

static QString SmallChipFinding(const EepImage& contents) {
    const int chosen = static_cast<int>(contents.size());
    if (const int size = ApparentChipSize(contents); size != 0)
        return SmallChipText(size, chosen);
    return ReadsAsOneAddressByteChip(contents) ? OneAddressByteText(chosen) : QString();
}

bool ChipSizeAllowsWrite(MainState& state, Host& host, const EepImage& contents) {
    WarnOfLargerChip(state, host);
    const QString text = SmallChipFinding(contents);
    if (text.isEmpty())
        return true;
    const bool copies = ApparentChipSize(contents) != 0;
    if (state.shell.allowSmallChip) {
        host.prompts().message(QStringLiteral("W A R N I N G"),
                               text + kCrLf +
                                   QStringLiteral("--allow-small-chip: it is written all the "
                                                  "same."),
                               MsgButtons::Ok, MsgIcon::Exclamation);
        return true;
    }
    if (state.shell.commandLine) {
        host.prompts().message(QStringLiteral("E R R O R"),
                               text + kCrLf +
                                   (copies ? QStringLiteral("Nothing was written to the EEPROM. "
                                                            "If it is a %1 whose contents "
                                                            "repeat, --allow-small-chip writes "
                                                            "it all the same.")
                                           : QStringLiteral("Nothing was written to the EEPROM. "
                                                            "If it is a %1 whose contents "
                                                            "read so, --allow-small-chip writes "
                                                            "it all the same."))
                                       .arg(ChipName(static_cast<int>(contents.size()))),
                               MsgButtons::Ok, MsgIcon::Exclamation);
        return false;
    }
    if (host.prompts().message(QStringLiteral("W A R N I N G"),
                               text + kCrLf +
                                   QStringLiteral("Nothing has been written yet. Write to it "
                                                  "all the same?"),
                               MsgButtons::YesNo, MsgIcon::Exclamation,
                               MsgDefault::Second) == MsgAnswer::Yes)
        return true;
    ShowStatus(state, host, QStringLiteral("EEProm Write Cancelled"), 5);
    return false;
}

void WarnOfSmallChip(MainState& state, Host& host, const EepImage& contents) {
    if (const QString text = SmallChipFinding(contents); !text.isEmpty())
        host.prompts().message(QStringLiteral("W A R N I N G"), text, MsgButtons::Ok,
                               MsgIcon::Exclamation);
    WarnOfLargerChip(state, host);
}

QString LargerChipText(const ChipInfo& chosen, int answering) {
    const QString chosenName = ChipName(chosen.size);
    const int chosenAddresses = 1 << chosen.selectAddressBits;
    // The one-address-byte chip that answers at this many control addresses.
    const ChipInfo* larger = nullptr;
    for (const ChipInfo& c : kChips)
        if (c.addressBytes == 1 && (1 << c.selectAddressBits) == answering)
            larger = &c;
    const QString largerName = larger ? ChipName(larger->size) : QString();
    return QStringLiteral("The EEPROM answers at %1 addresses, 0x50 to 0x%2, as a %3 does; a %4 "
                          "answers at %5: it seems to be a %3, of whose %6 bytes only the "
                          "first %7 are read and written as a %4.")
        .arg(answering)
        .arg(0x50 + answering - 1, 0, 16)
        .arg(largerName)
        .arg(chosenName)
        .arg(chosenAddresses)
        .arg(larger ? larger->size : 0)
        .arg(chosen.size);
}

void WarnOfLargerChip(MainState& state, Host& host) {
    const ChipInfo& chosen = *state.link.chip;
    // Only a chip of one address byte is told from a larger one so: the larger answers at
    // 4 or 8 control addresses. Two (0x50, 0x51) are the primary and the secondary EEPROM of
    // the set as well, so they tell nothing.
    if (chosen.addressBytes != 1 || state.link.target != TargetDevice::Primary ||
        chosen.selectAddressBits >= 3)
        return;
    const int answering = AnsweringAddresses(state, 8);
    const int chosenAddresses = 1 << chosen.selectAddressBits;
    if (answering < 4 || answering <= chosenAddresses || (answering & (answering - 1)) != 0)
        return;
    host.prompts().message(QStringLiteral("W A R N I N G"), LargerChipText(chosen, answering),
                           MsgButtons::Ok, MsgIcon::Exclamation);
}

void SetChip(MainState& state, const ChipInfo& chip) {
    state.link.chip = &chip;
    state.buffer.memory = EepImage(chip.size);
    state.buffer.read = EepImage(chip.size);
    state.buffer.eepReadFlag = false;
    state.buffer.bufferChangedFlag = false;
    state.compare.file.clear();
    state.compare.marked.reset();
    state.compare.archive = EepImage(chip.size);
    state.backup.hasPrevious = false;
    state.backup.previous = EepImage(chip.size);
}
