#pragma once
// Where the set's contents differ from an image archive: the one comparison behind
// vexatun-cli compare and the window's Archive File, Compare with Image Archive, and the marks
// the window keeps of it.
#include "buffer/membuffer.h"
#include "shell/host.h"
#include "shell/mainstate.h"

#include <QString>
#include <QStringList>
#include <vector>

struct ByteDifference {
    int address = 0;
    uint8_t device = 0; // the set's byte
    uint8_t file = 0;   // the archive's byte
    int setting = -1;   // the settings value kept at the address, or -1
};

// Every address where device and file differ, in address order; with `only`, among the
// addresses it holds (a file that holds only some says nothing about the others). With
// settingsOnly, the settings addresses alone, and there only the value's own bits count: a
// shifted value leaves the low bits of its byte to something else.
std::vector<ByteDifference> CompareImages(const EepImage& device, const EepImage& file,
                                          const AddressMask* only = nullptr,
                                          bool settingsOnly = false);

// A settings value that differs, decoded on both sides.
struct SettingDifference {
    int index = 0;
    int device = 0;
    int file = 0;
};
// The settings values whose addresses are in `at` and whose values (not just their bytes)
// differ, in table order.
std::vector<SettingDifference> DifferingSettings(const EepImage& device, const EepImage& file,
                                                 const AddressMask& at);

// ---- the window's marks ----

// Takes the comparison of the memory buffer (just read from the set) with an archive: its
// differing addresses are marked. `only`: the addresses a foreign file holds.
void MarkComparison(MainState& state, Host& host, const QString& fileName, const EepImage& archive,
                    const AddressMask* only);
// The memory buffer was replaced (a read, a load): no mark stands any more.
void ForgetComparison(MainState& state, Host& host);
// The byte at address changed in the grid or the buffer: its mark goes, and with the last
// mark the comparison (an equal result no longer holds either).
void UnmarkAddress(MainState& state, Host& host, int address);
// The same for every address where the buffer now differs from `before`.
void UnmarkChangedBytes(MainState& state, Host& host, const EepImage& before);

// What the Data Editor shows of the comparison, in the number mode: the line above the list
// ("Marked: 12 bytes differ from image.mot"; empty: nothing to show), the list's lines (each
// differing settings value with both values), the tooltip of a marked cell ("Archive: 3F").
QString ComparisonSummary(const MainState& state);
QStringList ComparisonSettingLines(const MainState& state);
QString ComparisonCellTip(const MainState& state, int address);
