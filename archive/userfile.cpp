/*
 * Reads and saves the files the user names, refusing anything that is not a regular file. On
 * POSIX, a read checks the path by stat, opens it without blocking, checks the opened descriptor
 * again by fstat, and only then hands it to QFile. A save runs OpenSaveTarget first: links are
 * resolved by FollowLinks, a mode is chosen and a temporary file is created beside the target.
 * CommitWhole then writes, syncs, closes and renames it. SaveTarget::discard closes and deletes
 * whatever a failed or abandoned save left, and the destructor calls it. Without POSIX, QFileInfo
 * and QSaveFile do the checks and the replacement.
 */
#include "archive/userfile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <utility>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
// Tests the type bits in this order; a mode of no listed type gets the general text.
QString NotRegularReason(mode_t mode) {
    if (S_ISDIR(mode))
        return QStringLiteral("it is a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a named pipe (FIFO), not a file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("it is a device, not a file");
    if (S_ISSOCK(mode))
        return QStringLiteral("it is a socket, not a file");
    return QStringLiteral("it is not a regular file");
}

// Why path may not be opened: it is missing or no regular file. Empty for a regular file,
// and for a missing one when missingIsFine.
QString StatProblem(const QString& path, bool missingIsFine) {
    struct stat st {};
    // stat follows links, so a link to a regular file passes; errno is saved before any other call
    // can change it.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        const int error = errno;
        return missingIsFine && error == ENOENT ? QString() : qt_error_string(error);
    }
    return S_ISREG(st.st_mode) ? QString() : NotRegularReason(st.st_mode);
}
#else
// Gives the same answers as the POSIX version, with fixed texts where that one has the system's
// error strings.
QString StatProblem(const QString& path, bool missingIsFine) {
    const QFileInfo info(path);
    if (!info.exists())
        return missingIsFine ? QString() : QStringLiteral("No such file or directory");
    if (info.isDir())
        return QStringLiteral("it is a folder");
    return info.isFile() ? QString() : QStringLiteral("it is not a regular file");
}
#endif

} // namespace

bool OpenRegularFile(QFile& file, QString* reason) {
    const QString path = file.fileName();
    // A missing file is a problem here, so its message is the system's own.
    if (const QString problem = StatProblem(path, false); !problem.isEmpty()) {
        *reason = problem;
        return false;
    }
#ifdef Q_OS_UNIX
    // O_NONBLOCK: a pipe put in the file's place after the check cannot hold the open.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *reason = qt_error_string(errno);
        return false;
    }
    struct stat st {};
    // fstat checks the file actually opened, not whatever the name may point to by now.
    const bool statFailed = ::fstat(fd, &st) != 0;
    if (statFailed || !S_ISREG(st.st_mode)) {
        *reason = statFailed ? qt_error_string(errno) : NotRegularReason(st.st_mode);
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // With AutoCloseHandle a successful open hands fd to QFile, which closes it later; on failure
    // it is closed here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        *reason = file.errorString();
        ::close(fd);
        return false;
    }
    return true;
#else
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = file.errorString();
        return false;
    }
    return true;
#endif
}

#ifdef Q_OS_UNIX

namespace {

QString Native(const QByteArray& path) {
    return QFile::decodeName(path);
}

// "a/b.mot" gives "a", "b.mot" gives "." and "/b.mot" gives "/".
QByteArray FolderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// A uid with no password entry is shown as its number.
QString UserName(uid_t uid) {
    if (const passwd* pw = ::getpwuid(uid))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(uid);
}

// Follows the links of path to the file a save replaces, each only as the protected-links
// rule allows. Empty with *reason on a refusal.
QByteArray FollowLinks(const QByteArray& path, QString* reason) {
    QByteArray p = path;
    // Follows at most 16 links; a longer chain ends with the message for ELOOP.
    for (int depth = 0; depth < 16; ++depth) {
        struct stat st {};
        // lstat looks at the link itself. A name that does not exist (a new file, or a dangling
        // link's target) is the file the save creates.
        if (::lstat(p.constData(), &st) != 0) {
            if (errno == ENOENT)
                return p; // a new file
            *reason = qt_error_string(errno);
            return {};
        }
        if (!S_ISLNK(st.st_mode))
            return p;
        const QByteArray folder = FolderOf(p);
        struct stat dir {};
        if (::stat(folder.constData(), &dir) != 0) {
            *reason = qt_error_string(errno);
            return {};
        }
        // A link of another user in /tmp (world-writable, owned by root) is refused; the same link
        // in a folder that is not world-writable is followed.
        const bool followed =
            st.st_uid == ::geteuid() || st.st_uid == dir.st_uid || (dir.st_mode & S_IWOTH) == 0;
        if (!followed) {
            *reason = QStringLiteral("%1 is a symbolic link of user %2 in the world-writable "
                                     "folder %3; it is not followed, and nothing was written")
                          .arg(Native(p), UserName(st.st_uid), Native(folder));
            return {};
        }
        QByteArray target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(p.constData(), target.data(), size_t(target.size()));
        if (n < 0) {
            *reason = qt_error_string(errno);
            return {};
        }
        // readlink writes no terminating zero, so the buffer is cut to the n bytes it returned.
        target.truncate(n);
        // A relative target counts from the link's folder: "/home/u/x.mot" pointing to "../y.mot"
        // gives "/home/u/../y.mot".
        p = target.startsWith('/') ? target : folder + '/' + target;
    }
    *reason = qt_error_string(ELOOP);
    return {};
}

mode_t NewFileMode() {
    // The umask can be read only by setting it, so it is set to 0 and restored at once. With a
    // umask of 022 this gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool WriteAll(int fd, const QByteArray& content, QString* reason) {
    qsizetype done = 0;
    // write may take fewer bytes than asked, so it loops on the rest. EINTR is retried, and a
    // return of 0 is a failure so the loop cannot spin.
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + done, size_t(content.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *reason = n < 0 ? qt_error_string(errno) : QStringLiteral("write failed");
            return false;
        }
        done += n;
    }
    return true;
}

} // namespace

SaveTarget::SaveTarget(const QString& path) : path_(path) {}

SaveTarget::~SaveTarget() {
    discard();
}

// Resets fd_ and temp_, so a second call does nothing more.
void SaveTarget::discard() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temp_.isEmpty())
        ::unlink(temp_.constData());
    temp_.clear();
}

bool OpenSaveTarget(SaveTarget& file, QString* reason) {
    // Drops the temporary file of an earlier open of the same SaveTarget.
    file.discard();
    const QByteArray target = FollowLinks(QFile::encodeName(file.path_), reason);
    if (target.isEmpty())
        return false;
    mode_t mode = NewFileMode();
    struct stat st {};
    if (::stat(target.constData(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            *reason = NotRegularReason(st.st_mode);
            return false;
        }
        // An existing target keeps all its permission bits, setuid and sticky bits included.
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        *reason = qt_error_string(errno);
        return false;
    }
    const qsizetype slash = target.lastIndexOf('/');
    // "/tmp/x.mot" gives "/tmp/.x.mot.XXXXXX". A name without a slash (slash -1) puts it in the
    // current folder. Beside the target it stays on the same file system for the rename.
    QByteArray temp = target.left(slash + 1) + '.' + target.mid(slash + 1) + ".XXXXXX";
    // mkostemp creates the file exclusively: nothing planted under its name is opened.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        *reason = qt_error_string(errno);
        return false;
    }
    // Set before fchmod so that discard removes the temporary file if fchmod fails.
    file.fd_ = fd;
    file.temp_ = temp;
    file.final_ = QFile::decodeName(target);
    // mkostemp creates the file with mode 0600; the target's or the umask's mode replaces it.
    if (::fchmod(fd, mode) != 0) {
        *reason = qt_error_string(errno);
        file.discard();
        return false;
    }
    return true;
}

bool CommitWhole(SaveTarget& file, const QByteArray& content, QString* reason) {
    if (file.fd_ < 0) {
        *reason = QStringLiteral("the file was not opened for saving");
        return false;
    }
    bool ok = WriteAll(file.fd_, content, reason);
    // Some file systems report a full disk only when the data go to the device.
    if (ok && ::fsync(file.fd_) != 0 && errno != EINVAL && errno != ENOTSUP) {
        *reason = qt_error_string(errno);
        ok = false;
    }
    // std::exchange marks fd_ closed before close runs, so discard does not close it a second time
    // when close fails.
    if (ok && ::close(std::exchange(file.fd_, -1)) != 0) {
        *reason = qt_error_string(errno);
        ok = false;
    }
    const QByteArray target = QFile::encodeName(file.final_);
    if (ok && ::rename(file.temp_.constData(), target.constData()) != 0) {
        *reason = qt_error_string(errno);
        ok = false;
    }
    if (!ok) {
        file.discard();
        return false;
    }
    // After the rename the temporary name is gone, so the destructor must not unlink it.
    file.temp_.clear();
    // The rename itself is on the disk once the folder is.
    if (const int dir = ::open(FolderOf(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

#else // no POSIX calls: Qt's save file, which follows no rule for links

SaveTarget::SaveTarget(const QString& path) : path_(path) {}
SaveTarget::~SaveTarget() = default;
void SaveTarget::discard() {}

bool OpenSaveTarget(SaveTarget& file, QString* reason) {
    if (const QString problem = StatProblem(file.path_, true); !problem.isEmpty()) {
        *reason = problem;
        return false;
    }
    file.final_ = file.path_;
    return true;
}

bool CommitWhole(SaveTarget& file, const QByteArray& content, QString* reason) {
    // A failure in open, a short write or a failed commit all report errorString.
    QSaveFile out(file.final_);
    if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size() || !out.commit()) {
        *reason = out.errorString();
        return false;
    }
    return true;
}

#endif

bool SaveWhole(const QString& path, const QByteArray& content, QString* reason) {
    // If CommitWhole fails or is never reached, file's destructor removes the temporary file.
    SaveTarget file(path);
    return OpenSaveTarget(file, reason) && CommitWhole(file, content, reason);
}
