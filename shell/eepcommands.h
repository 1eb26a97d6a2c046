#pragma once
// The whole-EEP commands of the "I2C &Operations" menu.
#include "shell/host.h"
#include "shell/mainstate.h"

#include <QString>
#include <optional>

void ReadEntireEep(MainState& state, Host& host);
void WriteEntireEep(MainState& state, Host& host);
void FillEntireEep(MainState& state, Host& host);
void SelectEeprom(MainState& state, Host& host, TargetDevice device);

// `done` of `total` as a whole percentage, rounded half up as the percent format does.
int TransferPercent(int done, int total);
// The EEP panel's progress text after `done` of 8192 bytes: a whole percentage, rounded,
// without leading zeros ("1%" at 64, "50%" at 4096, "99%" at 8128).
QString TransferProgressText(int done);
// A whole-EEP transfer has got through `done` bytes: the EEP panel shows the percentage, then
// the host is told the numbers.
void ShowTransferProgress(MainState& state, Host& host, int done);
// The transfer is over: the EEP panel shows panelBefore again, then the host is told.
void EndTransferProgress(MainState& state, Host& host, const QString& panelBefore);

// The device work of the commands after their bus check and question, shared with the
// command-line tool. Each reports every outcome as the commands do (the link's error box,
// a failed verification) and returns true when the device passed.

// "Please Wait, Reading the EEPROM..." and the whole device into the read buffer.
bool ReadWholeEep(MainState& state, Host& host);
// ReadWholeEep, then the read buffer into the memory buffer and the read's result message.
bool ReadEepIntoMemory(MainState& state, Host& host);
// Read Entire EEP after its bus check: ReadEepIntoMemory, then the CRC32, the Data Editor and
// the settings pages show the read, which counts as not yet archived.
bool ReadEepIntoWindow(MainState& state, Host& host);

// The waiting texts of a whole-device write and the status of a failed verification.
struct WholeWriteTexts {
    QString writing;
    QString verifying;
    QString mismatch;
};
WholeWriteTexts BufferWriteTexts(); // Write Entire EEP
WholeWriteTexts FillWriteTexts();   // Fill Entire EEP
WholeWriteTexts FileWriteTexts();   // vexatun-cli write FILE: no memory buffer there
// Writes image to every address with the progress rule, reads the device back and compares
// in address order; a difference puts its first address into *firstDifference, which is
// left as it was otherwise (the caller sets it to -1 beforehand).
// With `only`, the addresses it holds alone are written and compared.
bool WriteAndVerifyEep(MainState& state, Host& host, const EepImage& image,
                       const WholeWriteTexts& texts, int* firstDifference = nullptr,
                       const AddressMask* only = nullptr);
// Its two halves: the writes with their progress, then the read-back and the comparison.
bool WriteImageToEep(MainState& state, Host& host, const EepImage& image,
                     const WholeWriteTexts& texts, const AddressMask* only = nullptr);
bool VerifyImageOnEep(MainState& state, Host& host, const EepImage& image,
                      const WholeWriteTexts& texts, int* firstDifference = nullptr,
                      const AddressMask* only = nullptr);
// A read-back that differs from what was written: the status for 30 seconds, a beep, the
// "E R R O R - Verify Failed" box (failedLine says what failed), the message panel cleared.
void ReportVerifyFailed(MainState& state, Host& host, const QString& status,
                        const QString& failedLine);
// The fill value typed into the input box: a whole decimal number from 0 to 255, blanks
// around it allowed; nullopt otherwise.
std::optional<uint8_t> ParseFillValue(const QString& text);
