#pragma once
// The whole-EEP commands of the "I2C &Operations" menu, and the whole-device reads, writes and
// verification they share with the command-line tool.
#include "link/chipname.h"
#include "shell/host.h"
#include "shell/mainstate.h"
#include "shell/writesession.h"

#include <QString>
#include <optional>

void ReadEntireEep(MainState& state, Host& host);
void WriteEntireEep(MainState& state, Host& host);
void FillEntireEep(MainState& state, Host& host);
// Choosing the secondary EEPROM is refused, with a box that says why, for a chip that takes the
// control byte's select bits as address bits (it has no secondary address).
void SelectEeprom(MainState& state, Host& host, TargetDevice device);
// Why the chosen chip has no secondary EEPROM; empty when it has one.
QString NoSecondaryText(const ChipInfo& chip);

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

struct TwiceResult {
    LinkResult link;          // the read that failed (ok: none failed)
    int firstDifference = -1; // first address at which the two reads differ
    uint8_t firstValue = 0;   // what the first read found there (the second: state.buffer.read)
    bool ok() const { return link.ok() && firstDifference < 0; }
};
// Reads the whole device twice, reporting nothing; when both reads agree state.buffer.read
// holds the image.
TwiceResult ReadEepTwice(MainState& state, Host& host);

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
bool WriteAndVerifyEep(WriteSession& session, Host& host, const EepImage& image,
                       const WholeWriteTexts& texts, int* firstDifference = nullptr,
                       const AddressMask* only = nullptr);
// Its two halves: the writes with their progress, then the read-back and the comparison.
bool WriteImageToEep(WriteSession& session, Host& host, const EepImage& image,
                     const WholeWriteTexts& texts, const AddressMask* only = nullptr);
bool VerifyImageOnEep(WriteSession& session, Host& host, const EepImage& image,
                      const WholeWriteTexts& texts, int* firstDifference = nullptr,
                      const AddressMask* only = nullptr);
// The fill value typed into the input box: a whole decimal number from 0 to 255, blanks
// around it allowed; nullopt otherwise.
std::optional<uint8_t> ParseFillValue(const QString& text);
