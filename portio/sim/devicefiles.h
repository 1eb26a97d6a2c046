#pragma once
// The simulated devices' files (DIR/primary.bin, DIR/secondary.bin: 8192 bytes each, or the
// chip's size for a chip larger than the 24C64), the
// lock that makes a folder one set used by one program at a time (DIR/.lock), and the image a
// new primary starts with.
#include "portio/sim/eeprom24cxx.h"

#include <QString>
#include <array>
#include <chrono>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace portio::sim {

// The primary's contents when its file is created, or when the set keeps no files. The
// program installs a provider at start-up (the demo image with plausible picture settings);
// without one a new primary is blank (all FF), as a new part is.
using SeedImageProvider = Eeprom::Memory (*)();
void SetSeedImageProvider(SeedImageProvider provider);
Eeprom::Memory SeedImage();

QString DeviceFilePath(const QString& dir, int select);
// Reads the files of both devices, each `size` bytes long; a missing file leaves its slot
// empty. False with a reason naming the file when one cannot be read or has another length.
bool LoadDeviceFiles(const QString& dir, int size,
                     std::array<std::optional<std::vector<uint8_t>>, 2>* loaded, QString* error);
// Replaces the file whole or not at all: a temporary file created exclusively beside it, every
// write checked, synced, then renamed over it. On failure the old file stays as it was, the
// temporary file is gone, and *error names the file and the cause.
bool SaveDeviceFile(const QString& path, std::span<const uint8_t> memory, QString* error);

// How long a program waits for another one to finish with a folder's set.
inline constexpr std::chrono::milliseconds kFolderLockBound{1000};

// The exclusive lock on a folder's device files (flock on DIR/.lock), held from acquire() until
// release() or destruction. Two programs on one folder would each load the files, change
// them in memory and write them back, the later one undoing the other's writes.
class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock() { release(); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes the lock of `dir`, waiting at most `bound` while another holder has it. False
    // with a reason naming the folder ("DIR: another program is using this simulated set;
    // try again when it has finished") or the lock file; then nothing is held.
    bool acquire(const QString& dir, std::chrono::milliseconds bound, QString* error,
                 bool* busy = nullptr);
    void release();
    bool held() const { return fd_ >= 0; }
    void swap(FolderLock& other) noexcept { std::swap(fd_, other.fd_); }

private:
    int fd_ = -1;
};

} // namespace portio::sim
