#pragma once
// Whole-device work beyond the window's commands, shared by the command-line tool and any
// link: a restore that writes only the 32-byte pages that differ, and a read done twice.
// Each runs after the caller's port claim and bus check, on the state's target device, and
// reports nothing itself: the caller turns the result into its texts.
#include "buffer/membuffer.h"
#include "link/eeplink.h"
#include "shell/host.h"
#include "shell/mainstate.h"

#include <vector>

// The first address at which two images differ; -1 when they are equal.
int FirstDifference(const EepImage& a, const EepImage& b);
// The pages (address / kEepPageSize) in which two images differ, ascending.
std::vector<int> DifferingPages(const EepImage& a, const EepImage& b);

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

// Reads the whole device, keeps what it read as the backup (BackUpSet), writes each page that
// differs from image as one page write, then reads the whole device back into
// state.buffer.read and compares it with image. A device that already holds image is read
// once and nothing is written. Reads show their progress in the EEP panel, as ReadBlock does.
// With `only`, the addresses it holds alone are restored (the others keep what the device
// holds).
RestoreResult RestoreImage(MainState& state, Host& host, const EepImage& image,
                           const AddressMask* only = nullptr);

struct TwiceResult {
    LinkResult link;          // the read that failed (ok: none failed)
    int firstDifference = -1; // first address at which the two reads differ
    uint8_t firstValue = 0;   // what the first read found there (the second: state.buffer.read)
    bool ok() const { return link.ok() && firstDifference < 0; }
};

// Reads the whole device twice; when both reads agree state.buffer.read holds the image.
TwiceResult ReadEepTwice(MainState& state, Host& host);
