#include "shell/chipsize.h"

#include "shell/status.h"

#include <algorithm>

namespace {

// The chip of the 24C series of this size; empty for a size none has.
QString ChipName(int size) {
    switch (size) {
    case 128:
        return QStringLiteral("24C01");
    case 256:
        return QStringLiteral("24C02");
    case 512:
        return QStringLiteral("24C04");
    case 1024:
        return QStringLiteral("24C08");
    case 2048:
        return QStringLiteral("24C16");
    case 4096:
        return QStringLiteral("24C32");
    default:
        return {};
    }
}

} // namespace

int ApparentChipSize(const EepImage& image) {
    if (std::all_of(image.begin(), image.end(), [&](uint8_t b) { return b == image[0]; }))
        return 0;
    // Copies of the first half, whose first half is copies of its first quarter, and so on.
    size_t size = image.size();
    while (size > 1 && std::equal(image.begin(), image.begin() + std::ptrdiff_t(size / 2),
                                  image.begin() + std::ptrdiff_t(size / 2)))
        size /= 2;
    return size < image.size() ? int(size) : 0;
}

QString SmallChipText(int size) {
    const QString name = ChipName(size);
    QString text = QStringLiteral("The EEPROM answering seems to hold %1 bytes, not %2: the %2 "
                                  "bytes read are %3 copies of the first %1")
                       .arg(size)
                       .arg(kEepSize)
                       .arg(kEepSize / size);
    text += name.isEmpty() ? QStringLiteral(".") : QStringLiteral(", as a %1 reads.").arg(name);
    text += kCrLf;
    if (size > 2048)
        text += QStringLiteral("A chip of that size wraps at %1: written as a 24C64, its "
                               "addresses from %1 up would overwrite those below.")
                    .arg(size);
    else
        text += QStringLiteral("A chip of 2048 bytes or fewer takes one address byte: written "
                               "as a 24C64, each write would store the second address byte as "
                               "data, at an address it was not meant for.");
    return text;
}

bool ChipSizeAllowsWrite(MainState& state, Host& host, const EepImage& contents) {
    const int size = ApparentChipSize(contents);
    if (size == 0)
        return true;
    const QString text = SmallChipText(size);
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
                                   QStringLiteral("Nothing was written to the EEPROM. If it is "
                                                  "a 24C64 whose contents repeat, "
                                                  "--allow-small-chip writes it all the same."),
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

void WarnOfSmallChip(Host& host, const EepImage& contents) {
    if (const int size = ApparentChipSize(contents); size != 0)
        host.prompts().message(QStringLiteral("W A R N I N G"), SmallChipText(size), MsgButtons::Ok,
                               MsgIcon::Exclamation);
}
