#pragma once
// The simulated devices' files (DIR/primary.bin, DIR/secondary.bin, 8192 bytes each) and the
// image a new primary starts with.
#include "portio/sim/eeprom24c64.h"

#include <QString>
#include <array>
#include <optional>

namespace portio::sim {

// The primary's contents when its file is created, or when the set keeps no files. The
// program installs a provider at start-up (the demo image with plausible picture settings);
// without one a new primary is blank (all FF), as a new part is.
using SeedImageProvider = Eeprom::Memory (*)();
void SetSeedImageProvider(SeedImageProvider provider);
Eeprom::Memory SeedImage();

QString DeviceFilePath(const QString& dir, int select);
// Reads the files of both devices; a missing file leaves its slot empty. False with a reason
// naming the file when one cannot be read or is not 8192 bytes long.
bool LoadDeviceFiles(const QString& dir, std::array<std::optional<Eeprom::Memory>, 2>* loaded,
                     QString* error);
// Replaces the file through a temporary one, so a failed write keeps the old contents.
bool SaveDeviceFile(const QString& path, const Eeprom::Memory& memory, QString* error);

} // namespace portio::sim
