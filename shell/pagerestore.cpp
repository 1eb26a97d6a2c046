/*
 * Restores an image to the state's target device by writing only the pages that differ from what
 * the device already holds, and verifies the result. RestoreImage first reads the whole chip into
 * state.buffer.read. That read is the base for a partial restore and also the backup the write
 * session is opened on. The pages are then sent one by one and the chip is read back. The result,
 * the command's SetRecord (through the session) and the write-protect counters (through
 * NoteReadBack) record how far it got.
 */
#include "shell/pagerestore.h"

#include "shell/linkcommands.h"
#include "shell/setreport.h"
#include "shell/writesession.h"

#include <algorithm>
#include <cerrno>

// std::mismatch walks both images together; for images first differing at address 5 the result is
// 5.
int FirstDifference(const EepImage& a, const EepImage& b) {
    const auto [pa, pb] = std::mismatch(a.begin(), a.end(), b.begin());
    return pa == a.end() ? -1 : static_cast<int>(pa - a.begin());
}

// Only whole pages are compared: with pageSize 32 and images of 100 bytes, pages 0 to 2 are
// checked and bytes 96 to 99 never are. A difference at address 70 gives page 2.
std::vector<int> DifferingPages(const EepImage& a, const EepImage& b, int pageSize) {
    std::vector<int> pages;
    const int size = static_cast<int>(std::min(a.size(), b.size()));
    for (int start = 0; start + pageSize <= size; start += pageSize)
        if (!std::equal(a.begin() + start, a.begin() + start + pageSize, b.begin() + start))
            pages.push_back(start / pageSize);
    return pages;
}

RestoreResult RestoreImage(WriteCommand& command, Host& host, const EepImage& wanted,
                           const AddressMask* only) {
    MainState& state = command.state();
    RestoreResult result;
    const int pageSize = ChipPageSize(state);
    // The size check comes before any transfer, so a wrong-sized image leaves the device and the
    // buffer untouched.
    if (wanted.size() != static_cast<size_t>(ChipSize(state))) {
        // Callers check a file's size against the chip on loading it; nothing is sent.
        result.link = {LinkError::BusError, LinkOp::Write, 0, EINVAL};
        return result;
    }
    // This read replaces state.buffer.read; the merge below and the session's backup both use it.
    result.link = ReadWholeChip(state, host);
    if (!result.link.ok()) {
        // This read is the one the backup is made of.
        if (state.backup.enabled)
            state.setRecord.backup = SetRecord::Backup::ReadFailed;
        return result;
    }
    // What the device is to hold: the image, or where it holds only some addresses, those
    // over what the device holds now.
    EepImage image = wanted;
    // Addresses outside the mask take the device's own bytes, so a page touched only outside the
    // mask compares equal and is not written.
    if (only)
        for (int a = 0; a < ChipSize(state); ++a)
            if (!only->test(static_cast<size_t>(a)))
                image[static_cast<size_t>(a)] = state.buffer.read[static_cast<size_t>(a)];
    const std::vector<int> pages = DifferingPages(state.buffer.read, image, pageSize);
    // Nothing differs: the result is ok with no pages written, so alreadyEqual() holds, and no
    // backup is taken.
    if (pages.empty())
        return result;
    std::optional<WriteSession> session = WriteSession::Open(command, host, &state.buffer.read);
    if (!session) {
        result.backupFailed = true;
        return result;
    }
    for (const int page : pages) {
        const int start = page * pageSize;
        // The check comes before each page, so an interruption never splits a page; the error
        // carries the start of the first page not written.
        if (InterruptSignal() != 0) { // the page before is written; stop here
            result.link = {LinkError::Interrupted, LinkOp::Write, start};
            return result;
        }
        result.link = session->writePage(static_cast<uint32_t>(start),
                                         std::span<const uint8_t>(image.data() + start, pageSize));
        // The first failed page ends the restore; pagesWritten then holds only the pages
        // acknowledged before it.
        if (!result.link.ok())
            return result;
        result.pagesWritten.push_back(page);
    }
    // The session is told every write went out before the read-back, so a failing read-back leaves
    // the record at AllSent.
    session->allSent();
    result.link = ReadWholeChip(state, host);
    if (!result.link.ok())
        return result;
    result.readBack = true;
    result.firstDifference = FirstDifference(state.buffer.read, image);
    // A firstDifference of -1 means the read-back matches the image everywhere.
    session->verified(result.firstDifference < 0, result.firstDifference);
    for (const int page : result.pagesWritten) {
        const int start = page * pageSize;
        if (std::equal(image.begin() + start, image.begin() + start + pageSize,
                       state.buffer.read.begin() + start))
            result.pagesConfirmed.push_back(page);
    }
    // Only on a failed verification are the written pages' bytes fed to NoteReadBack, for the
    // write-protect sentence.
    if (result.firstDifference >= 0)
        for (const int page : result.pagesWritten)
            for (int a = page * pageSize; a < (page + 1) * pageSize; ++a)
                NoteReadBack(state, a, image[static_cast<size_t>(a)],
                             state.buffer.read[static_cast<size_t>(a)]);
    return result;
}
