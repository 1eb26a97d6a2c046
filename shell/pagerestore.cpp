#include "shell/pagerestore.h"

#include "shell/backup.h"
#include "shell/linkcommands.h"

#include <algorithm>

int FirstDifference(const EepImage& a, const EepImage& b) {
    const auto [pa, pb] = std::mismatch(a.begin(), a.end(), b.begin());
    return pa == a.end() ? -1 : static_cast<int>(pa - a.begin());
}

std::vector<int> DifferingPages(const EepImage& a, const EepImage& b) {
    std::vector<int> pages;
    for (int start = 0; start < kEepSize; start += kEepPageSize)
        if (!std::equal(a.begin() + start, a.begin() + start + kEepPageSize, b.begin() + start))
            pages.push_back(start / kEepPageSize);
    return pages;
}

RestoreResult RestoreImage(MainState& state, Host& host, const EepImage& wanted,
                           const AddressMask* only) {
    RestoreResult result;
    result.link = ReadBlock(state, host, 0, kEepSize);
    if (!result.link.ok()) {
        // This read is the one the backup is made of.
        if (state.backup.enabled)
            state.setRecord.backup = SetRecord::Backup::ReadFailed;
        return result;
    }
    // What the device is to hold: the image, or where it holds only some addresses, those
    // over what the device holds now.
    EepImage image = wanted;
    if (only)
        for (int a = 0; a < kEepSize; ++a)
            if (!only->test(static_cast<size_t>(a)))
                image[static_cast<size_t>(a)] = state.buffer.read[static_cast<size_t>(a)];
    const std::vector<int> pages = DifferingPages(state.buffer.read, image);
    if (pages.empty())
        return result;
    if (!BackUpSet(state, host, &state.buffer.read)) {
        result.backupFailed = true;
        return result;
    }
    for (const int page : pages) {
        const int start = page * kEepPageSize;
        if (InterruptSignal() != 0) { // the page before is written; stop here
            result.link = {LinkError::Interrupted, LinkOp::Write, start};
            return result;
        }
        NoteWriteSent(state, start);
        result.link = WritePage(state, host, static_cast<uint16_t>(start),
                                std::span<const uint8_t>(image.data() + start, kEepPageSize));
        if (!result.link.ok())
            return result;
        result.pagesWritten.push_back(page);
    }
    NoteAllSent(state);
    result.link = ReadBlock(state, host, 0, kEepSize);
    if (!result.link.ok())
        return result;
    result.readBack = true;
    result.firstDifference = FirstDifference(state.buffer.read, image);
    NoteVerified(state, result.firstDifference < 0, result.firstDifference);
    for (const int page : result.pagesWritten) {
        const int start = page * kEepPageSize;
        if (std::equal(image.begin() + start, image.begin() + start + kEepPageSize,
                       state.buffer.read.begin() + start))
            result.pagesConfirmed.push_back(page);
    }
    if (result.firstDifference >= 0)
        for (const int page : result.pagesWritten)
            for (int a = page * kEepPageSize; a < (page + 1) * kEepPageSize; ++a)
                NoteReadBack(state, a, image[static_cast<size_t>(a)],
                             state.buffer.read[static_cast<size_t>(a)]);
    return result;
}

TwiceResult ReadEepTwice(MainState& state, Host& host) {
    TwiceResult result;
    result.link = ReadBlock(state, host, 0, kEepSize);
    if (!result.link.ok())
        return result;
    const EepImage first = state.buffer.read;
    result.link = ReadBlock(state, host, 0, kEepSize);
    if (result.link.ok())
        result.firstDifference = FirstDifference(first, state.buffer.read);
    if (result.firstDifference >= 0)
        result.firstValue = first[result.firstDifference];
    return result;
}
