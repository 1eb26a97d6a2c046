/*
 * Opens DIR/bus.state and maps exactly one KeptBus from it with MAP_SHARED, so writes through
 * bus() reach the file directly. Callers open, write a state when *fresh is set, then call
 * stamp(). close() undoes the mapping and the descriptor.
 */
#include "portio/sim/keptbus.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>

namespace portio::sim {

namespace {

// The struct is read and written straight from the mapped file bytes, so it must be trivially
// copyable.
static_assert(std::is_trivially_copyable_v<KeptBus>);
constexpr std::array<char, 8> kMagic{'V', 'X', 'T', 'B', 'U', 'S', '1', '\n'};

// Reads errno, so it has to be called right after the failing call; the ownership check sets EPERM
// itself first.
QString Reason(const QString& path, const char* what) {
    return QStringLiteral("%1: %2 (%3)")
        .arg(QDir::toNativeSeparators(path), QLatin1String(what),
             QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

bool KeptBusFile::open(const QString& dir, bool* fresh, QString* error) {
    close();
    const QString path = dir + QStringLiteral("/bus.state");
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = Reason(path, "cannot open the bus state");
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        errno = EPERM;
        *error = Reason(path, "not a file of this user");
        ::close(fd);
        return false;
    }
    *fresh = st.st_size != off_t(sizeof(KeptBus));
    // A file of another size is no kept state: it starts again from zeros.
    if (*fresh && (ftruncate(fd, 0) != 0 || ftruncate(fd, off_t(sizeof(KeptBus))) != 0)) {
        *error = Reason(path, "cannot size the bus state");
        ::close(fd);
        return false;
    }
    // A resized file was truncated to zero and grown back, so it maps as all zeros.
    void* map = mmap(nullptr, sizeof(KeptBus), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        *error = Reason(path, "cannot map the bus state");
        ::close(fd);
        return false;
    }
    fd_ = fd;
    bus_ = static_cast<KeptBus*>(map);
    // A correctly sized file without the magic also counts as fresh.
    if (bus_->magic != kMagic)
        *fresh = true;
    return true;
}

void KeptBusFile::stamp() {
    if (bus_)
        bus_->magic = kMagic;
}

// Each member is reset, so a repeated close, or the one open() starts with, does nothing more.
void KeptBusFile::close() {
    if (bus_)
        munmap(bus_, sizeof(KeptBus));
    bus_ = nullptr;
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

} // namespace portio::sim
