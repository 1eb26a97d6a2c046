#pragma once
// The restore of an image that writes only the pages (the chip's page size) that differ, shared by
// Archive File's restore and vexatun-cli restore. It runs after the caller's port claim and bus
// check, on the state's target device, and reports nothing itself: the caller turns the result into
// its texts.
#include "buffer/membuffer.h"
#include "link/eeplink.h"
#include "shell/host.h"
#include "shell/mainstate.h"
#include "shell/writesession.h"

#include <vector>

// The first address at which two images differ; -1 when they are equal.
int FirstDifference(const EepImage& a, const EepImage& b);
// The pages (address / pageSize) in which two images differ, ascending.
std::vector<int> DifferingPages(const EepImage& a, const EepImage& b, int pageSize = kEepPageSize);

struct RestoreResult {
    std::vector<int> pagesWritten;   // ascending; only pages whose write was acknowledged
    bool readBack = false;           // the whole device was read back after the writes
    std::vector<int> pagesConfirmed; // of pagesWritten, those the read-back holds
    LinkResult link;                 // the transfer that failed (ok: none failed)
    int firstDifference = -1;        // verification: first address that differs from the image
    bool backupFailed = false;       // the set could not be backed up: nothing was written
    bool ok() const { return link.ok() && firstDifference < 0 && !backupFailed; }
    bool alreadyEqual() const { return ok() && pagesWritten.empty(); }
};

// Reads the whole device, opens the command's write session on what it read (its backup),
// writes each page that differs from image as one page write, then reads the whole device
// back into state.buffer.read and compares it with image. A device that already holds image
// is read once: no session is opened and nothing is written. Reads show their progress in the EEP
// panel, as ReadBlock does. With `only`, the addresses it holds alone are restored (the others keep
// what the device holds).
RestoreResult RestoreImage(WriteCommand& command, Host& host, const EepImage& image,
                           const AddressMask* only = nullptr);
