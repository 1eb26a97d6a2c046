#pragma once
// The archive commands of the "Archive &File" menu.
#include "shell/host.h"
#include "shell/mainstate.h"

void SaveEepImage(MainState& state, Host& host);
void LoadEepImage(MainState& state, Host& host);
// Load EEP Image after its question and file dialog: the archive at path into the buffer.
void LoadEepImageFile(MainState& state, Host& host, const QString& path);
void SaveSettings(MainState& state, Host& host);
void LoadSettings(MainState& state, Host& host);
// I2C Operations, Restore from Image Archive: an EEP image archive back onto the selected
// EEPROM as vexatun-cli restore does it (the set kept as a backup first, only the 32-byte
// pages that differ written, the whole EEPROM read back and compared). The memory buffer is
// not touched.
void RestoreFromImageArchive(MainState& state, Host& host);
// The same for the archive at path, after its question.
void RestoreImageArchiveFile(MainState& state, Host& host, const QString& path);
// Archive File, Backups, Restore Selected: the backup at path back onto the EEPROM it was taken
// from. With the other EEPROM selected it is refused (that one holds other data), and the box
// says how to select the backup's own.
void RestoreBackupFile(MainState& state, Host& host, const QString& path);
// Archive File, Compare with Image Archive: an EEP image archive (taken as Load EEP Image takes
// it) is compared with the selected EEPROM, read into the memory buffer as Read Entire EEP
// reads it; the Data Editor marks the bytes that differ. Nothing is written to the set.
void CompareWithImageArchive(MainState& state, Host& host);
// The same for the archive at path, after its file dialog.
void CompareImageArchiveFile(MainState& state, Host& host, const QString& path);
