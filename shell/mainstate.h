#pragma once
// All state of the main window, kept together so that commands are plain routines on it.
#include "buffer/membuffer.h"
#include "editor/editorstate.h"
#include "link/linkstate.h"
#include "settings/settingsstate.h"

#include <QString>
#include <QStringList>
#include <cstdint>

// The four status-bar panels and the message timer.
struct StatusState {
    QString messagePanel;                     // panel 2
    QString crcPanel;                         // panel 3, empty at start
    QString eepPanel = QStringLiteral("Pri"); // panel 4
    bool msgTimerEnabled = false;             // MsgTimer: one-shot
    int msgTimerPeriodMs = 0;
};

enum class Layout { Big, Small };

struct ShellState {
    QString numMode = QStringLiteral("Decimal"); // "Decimal" or "Hex"; shown in panel 1
    Layout layout = Layout::Small;
    int currentTab = 0;
    QString osFamily;                              // "Win9x", "WinNT", "Win2K" or a platform name
    QString dataWarn = QStringLiteral("ShowWarn"); // Data Editor warning choice
    QString initDir;                               // file dialogs' initial folder
    int mainTop = 0;                               // window position in pixels
    int mainLeft = 0;
    // The stored position in 1/1440 inch as it was read: written back as it was while the
    // window stands where it put it.
    int64_t mainTopStored = 0;
    int64_t mainLeftStored = 0;
    QString editTop = QStringLiteral("144"); // value edit dialog position, as stored
    QString editLeft = QStringLiteral("144");
    bool fillItemVisible = false; // "&Fill Entire EEP" revealed
    bool simulatedSet = false;    // the simulated set stands in for a port
    QStringList simFaults;        // faults switched on in the simulated set
    QString busTitle;             // the I2C bus in use as the title names it; empty: none
    // The adapter chosen under Options, Adapter, as VEXATUN_BUS takes it ("" the parallel
    // port, "i2c-dev:/dev/i2c-1", "ch341a:3.7"); kept in the configuration store.
    QString busSetting;
    bool busFromEnvironment = false; // VEXATUN_BUS chose the bus for this run
    // The chip chosen under Options, Chip, as VEXATUN_CHIP takes it ("24C02"; empty: the
    // 24C64); kept in the configuration store.
    QString chipSetting;
    bool chipFromEnvironment = false; // VEXATUN_CHIP chose the chip for this run
    uint8_t lastBusCheck = 0;         // the code of the last bus check
    // The last bus check failed on the adapter itself (a USB programmer unplugged), not on
    // the bus: no advice about the bus speed fits that.
    bool lastBusCheckAdapterFailed = false;
    // vexatun-cli: there is no memory buffer, only the set and the files; messages say so
    bool commandLine = false;
    // I2C Operations, Read Twice and Compare: every whole read is made twice and taken only
    // when both agree (kept in the configuration store).
    bool readTwice = false;
    // vexatun-cli --allow-small-chip: a chip that seems smaller than a 24C64 is written all the
    // same (shell/chipsize.h)
    bool allowSmallChip = false;
};

// The backups taken before writes to the set (shell/backup.h).
struct BackupState {
    bool enabled = true;     // off only when asked for (vexatun-cli --no-backup)
    QString folder;          // empty: DefaultBackupFolder()
    QString current;         // the backup of the write running now; empty: none
    QString last;            // the last backup taken or found equal in this run
    bool lastReused = false; // it was an earlier backup that held the same contents
    // The contents the running write's backup holds, and what its read-backs found: writes
    // that were to change a byte, and those of them that found the old byte still there.
    bool hasPrevious = false;
    EepImage previous{};
    int changingWrites = 0;
    int undoneWrites = 0;
};

// What the running command has done to the set so far. The text closing a command that fails
// or is interrupted is composed from it (SetStateReport, shell/setreport.h), so it never tells
// of writes that were not made nor hides those that were. A command that writes starts it
// afresh and forgets it at its end (WriteCommand, shell/writesession.h), and its write session
// keeps it as the writes go; every other command leaves it empty.
struct SetRecord {
    enum class Backup {
        NotTaken,   // no backup was asked for yet
        Taken,      // BackupState::current holds the set's previous contents
        Skipped,    // backups are off for this run (vexatun-cli --no-backup)
        ReadFailed, // the read the backup is made of failed: nothing may be written
        SaveFailed, // the backup could not be saved: nothing may be written
    };
    enum class Writes {
        None,         // nothing was sent to be written
        Some,         // writes were sent, and the command stopped before the last of them
        AllSent,      // every write was sent; the read-back has not confirmed them
        Verified,     // the read-back holds what was written
        VerifyFailed, // the read-back differs at verifyFailedAt
    };
    Backup backup = Backup::NotTaken;
    Writes writes = Writes::None;
    int stoppedAt = -1;      // Some: the address the writes stopped at
    int verifyFailedAt = -1; // VerifyFailed: the first address that differs (-1: not known)
};

// Archive File, Compare with Image Archive: the bytes of the memory buffer that differed from
// the archive compared last. A mark goes as soon as its byte changes, and all of them when the
// buffer is replaced, so a mark never stands on bytes that were not compared.
struct CompareState {
    QString file;                                // the archive's file name; empty: nothing shown
    TargetDevice target = TargetDevice::Primary; // the EEPROM that was compared
    AddressMask marked;                          // the addresses still marked
    EepImage archive{};                          // the archive's bytes, for the marks' tooltips
    int compared = kEepSize; // addresses compared (a foreign file may hold fewer)
};

class BusSession;

struct MainState {
    ShellState shell;
    BackupState backup;
    SetRecord setRecord;
    StatusState status;
    LinkState link;
    // The bus session of the command under way (shell/portclaim.h); null between commands.
    BusSession* bus = nullptr;
    BufferState buffer;
    SettingsState settings;
    EditorState editor;
    CompareState compare;
};

// The chosen chip's size and page size (the 24C64's unless another chip was chosen).
inline int ChipSize(const MainState& state) {
    return state.link.chip->size;
}
inline int ChipPageSize(const MainState& state) {
    return state.link.chip->pageSize;
}
// Chooses the chip: the buffers take its size, all zero and unchanged, and the comparison
// marks go (none of them stands on the new chip's bytes).
void SetChip(MainState& state, const ChipInfo& chip);
