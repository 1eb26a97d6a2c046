#pragma once
// Backups of the set: before any command writes the EEPROM, its whole contents are read and
// kept as an image archive in the backup folder, so no write ever loses what was on the set.
// A backup equal to the newest one of the same target is not written again.
#include "buffer/membuffer.h"
#include "link/chips.h"
#include "link/linkstate.h"
#include "shell/host.h"
#include "shell/mainstate.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// VEXATUN_BACKUP_DIR, else $XDG_DATA_HOME/VexaTun/backups, else ~/.local/share/VexaTun/backups.
QString DefaultBackupFolder();

struct BackupEntry {
    QString path;
    QDateTime time;
    TargetDevice target = TargetDevice::Primary;
    const ChipInfo* chip = &kDefaultChip; // the chip the backup was read from
    QString crc;                          // as the status bar shows it
    int sequence = 0; // 2, 3 ... for a second backup of the same contents in one millisecond
};

// "2026-12-17_001512.345_primary_1A2B3C4D.mot" for a 24C64; any other chip is named before
// the CRC: "2026-12-17_001512.345_primary_24C02_1A2B3C4D.mot".
QString BackupFileName(const QDateTime& time, TargetDevice target, const QString& crc,
                       const ChipInfo& chip = kDefaultChip);
// The file name's parts, or nullopt for a file that is no backup.
std::optional<BackupEntry> ParseBackupFileName(const QString& name);
// The backups in a folder, newest first. A missing folder has none.
QList<BackupEntry> ListBackups(const QString& folder);

struct BackupOutcome {
    bool ok = false;
    QString path;        // the backup holding the contents (a new one, or the newest equal one)
    bool reused = false; // the newest backup of the target held these contents already
    QString error;       // why not (with ok false)
};

// Keeps image as the backup of target in folder: saved whole or not at all, or the newest
// backup of the target and chip when that holds the same contents. The chip is the one of the
// image's size.
BackupOutcome SaveBackup(const QString& folder, const EepImage& image, TargetDevice target,
                         const QDateTime& time);

// Before a command writes the set: reads its whole contents (or takes contents the command
// has just read, the whole device as it is now), refuses a chip that seems smaller than a
// 24C64 (ChipSizeAllowsWrite) and keeps the contents as a backup. When the read or the save
// fails, an "E R R O R" box names the folder and the reason; after either or a refusal the
// command must not write, and WriteSession::Open (writesession.h), which takes the backup
// through it, opens no session. With backups switched off for this run the contents are read for
// the size check alone; with that waived too it does nothing (and returns true).
bool BackUpSet(MainState& state, Host& host, const EepImage* contents = nullptr);
