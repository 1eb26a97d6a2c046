/*
 * Loads and saves the two memory images of the simulated set, primary.bin and secondary.bin, in
 * one folder. A lock file guards the folder so that only one program uses it at a time. At load, a
 * missing file leaves its slot empty, while a file of the wrong size fails the whole load. On Unix
 * a save writes a hidden temporary file beside the target, syncs it and renames it over the
 * target, so the name holds either the old or the new content in full; elsewhere QSaveFile does
 * this. The seed image is all 0xFF unless a provider has been installed.
 */
#include "portio/sim/devicefiles.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <thread>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QSaveFile>
#endif

namespace portio::sim {

namespace {
// There is one provider for the whole process; a later SetSeedImageProvider call replaces it, and
// null restores the blank image.
SeedImageProvider g_seed = nullptr;
const char* const kFileNames[2] = {"primary.bin", "secondary.bin"};
} // namespace

void SetSeedImageProvider(SeedImageProvider provider) {
    g_seed = provider;
}

Eeprom::Memory SeedImage() {
    if (g_seed)
        return g_seed();
    Eeprom::Memory blank;
    blank.fill(0xFF);
    return blank;
}

QString DeviceFilePath(const QString& dir, int select) {
    // Only the lowest bit counts: 0 and 2 name primary.bin, while 1 and 3 name secondary.bin.
    return dir + QLatin1Char('/') + QLatin1String(kFileNames[select & 1]);
}

bool LoadDeviceFiles(const QString& dir, int size,
                     std::array<std::optional<std::vector<uint8_t>>, 2>* loaded, QString* error) {
    for (int i = 0; i < 2; ++i) {
        const QString path = DeviceFilePath(dir, i);
        QFile f(path);
        if (!f.exists())
            continue;
        // A file that exists but cannot be opened stops the load; slots filled earlier stay in
        // *loaded.
        if (!f.open(QIODevice::ReadOnly)) {
            *error = path + QStringLiteral(": ") + f.errorString();
            return false;
        }
        // One byte more than `size` is read, so an oversized file shows up as the wrong length
        // without being read whole. For example, with size 8192 a longer file yields 8193 bytes.
        const QByteArray bytes = f.read(qint64(size) + 1);
        // The message takes the real size from QFileInfo, because `bytes` is capped at size + 1.
        if (bytes.size() != size) {
            *error = path + QStringLiteral(": %1 bytes, a device file holds %2 bytes")
                                .arg(QFileInfo(path).size())
                                .arg(size);
            return false;
        }
        (*loaded)[i] = std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
    return true;
}

#ifdef Q_OS_UNIX

namespace {

QString SystemError(int err) {
    return qt_error_string(err);
}

// Short writes continue from where they stopped, and EINTR is retried. A write of zero bytes is
// reported as EIO so the loop cannot spin.
bool WriteAll(int fd, const char* data, size_t size, int* err) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *err = n < 0 ? errno : EIO;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// The mode a new file gets from the umask, as a plain create would give it.
mode_t NewFileMode() {
    // The umask can only be read by setting it, so it is restored at once. For example, umask 022
    // gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

bool SaveDeviceFile(const QString& path, std::span<const uint8_t> memory, QString* error) {
    const QByteArray target = QFile::encodeName(path);
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArrayLiteral(".") : target.left(slash + 1);
    // The temporary file sits in the target's folder so that the rename stays on one file system.
    // For example, "/d/primary.bin" gives "/d/.primary.bin.XXXXXX"; with no slash, the prefix is
    // empty and the file is made in the current folder.
    QByteArray temp = target.left(slash + 1) + '.' + target.mid(slash + 1) + ".XXXXXX";
    auto fail = [&](int err) {
        if (error)
            *error = path + QStringLiteral(": ") + SystemError(err);
        return false;
    };
    mode_t mode = NewFileMode();
    struct stat st {};
    if (::stat(target.constData(), &st) == 0)
        mode = st.st_mode & 07777; // the file keeps its permissions
    // Created exclusively: nothing planted under the name is opened.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    int err = 0;
    bool ok = true;
    // mkostemp creates the file with mode 0600, so the intended mode is applied explicitly.
    if (::fchmod(fd, mode) != 0) {
        err = errno;
        ok = false;
    }
    ok = ok && WriteAll(fd, reinterpret_cast<const char*>(memory.data()), memory.size(), &err);
    // Some file systems report a full disk only when the data go to the device.
    if (ok && ::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP) {
        err = errno;
        ok = false;
    }
    // A close error is kept only when nothing failed before it, so the first error is the one
    // reported.
    if (::close(fd) != 0 && ok) {
        err = errno;
        ok = false;
    }
    if (ok && ::rename(temp.constData(), target.constData()) != 0) {
        err = errno;
        ok = false;
    }
    // On any failure the temporary file is removed and the target is left as it was.
    if (!ok) {
        ::unlink(temp.constData());
        return fail(err);
    }
    // The rename itself is on the disk once the folder is.
    if (const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

// Any lock this object already holds is dropped first. `busy` separates another holder
// (EWOULDBLOCK) from other errors. With a bound of 0, exactly one attempt is made.
bool FolderLock::acquire(const QString& dir, std::chrono::milliseconds bound, QString* error,
                         bool* busy) {
    release();
    if (busy)
        *busy = false;
    const QString lockPath = dir + QStringLiteral("/.lock");
    // No link is followed: the lock is this folder's own file.
    const int fd = ::open(QFile::encodeName(lockPath).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (error)
            *error = lockPath + QStringLiteral(": ") + SystemError(errno);
        return false;
    }
    // Asked again every few milliseconds: flock itself cannot wait a bounded time.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            fd_ = fd;
            return true;
        }
        const int err = errno;
        if (err == EINTR)
            continue;
        if (err != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            if (error)
                *error = err == EWOULDBLOCK
                             ? dir + QStringLiteral(": another program is using this simulated "
                                                    "set; try again when it has finished")
                             : lockPath + QStringLiteral(": ") + SystemError(err);
            if (busy)
                *busy = err == EWOULDBLOCK;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void FolderLock::release() {
    if (fd_ < 0)
        return;
    ::close(fd_); // lets go of the lock
    fd_ = -1;
}

#else // no flock: one program at a time is left to the user

bool SaveDeviceFile(const QString& path, std::span<const uint8_t> memory, QString* error) {
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly) &&
        f.write(reinterpret_cast<const char*>(memory.data()), qint64(memory.size())) ==
            qint64(memory.size()) &&
        f.commit())
        return true;
    if (error)
        *error = path + QStringLiteral(": ") + f.errorString();
    return false;
}

// Always succeeds; fd_ = 0 only marks the lock as held for release().
bool FolderLock::acquire(const QString&, std::chrono::milliseconds, QString*, bool* busy) {
    if (busy)
        *busy = false;
    fd_ = 0;
    return true;
}

void FolderLock::release() {
    fd_ = -1;
}

#endif

} // namespace portio::sim
