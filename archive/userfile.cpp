#include "archive/userfile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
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
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        const int error = errno;
        return missingIsFine && error == ENOENT ? QString() : qt_error_string(error);
    }
    return S_ISREG(st.st_mode) ? QString() : NotRegularReason(st.st_mode);
}
#else
QString StatProblem(const QString& path, bool missingIsFine) {
    const QFileInfo info(path);
    if (!info.exists())
        return missingIsFine ? QString() : QStringLiteral("No such file or directory");
    if (info.isDir())
        return QStringLiteral("it is a folder");
    return info.isFile() ? QString() : QStringLiteral("it is not a regular file");
}
#endif

// The reason of a failed write. A write that stopped short leaves no error behind; the next
// one meets the cause itself.
QString WriteProblem(QSaveFile& file) {
    const QString text = file.errorString();
    return file.error() == QFileDevice::NoError || text.isEmpty() ? QStringLiteral("write failed")
                                                                  : text;
}

bool Abandon(QSaveFile& file, const QString& why, QString* reason) {
    *reason = why;
    // Committing a cancelled file removes its temporary file and leaves the target alone.
    file.cancelWriting();
    file.commit();
    return false;
}

} // namespace

bool OpenRegularFile(QFile& file, QString* reason) {
    const QString path = file.fileName();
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
    const bool statFailed = ::fstat(fd, &st) != 0;
    if (statFailed || !S_ISREG(st.st_mode)) {
        *reason = statFailed ? qt_error_string(errno) : NotRegularReason(st.st_mode);
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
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

bool OpenSaveTarget(QSaveFile& file, QString* reason) {
    if (const QString problem = StatProblem(file.fileName(), true); !problem.isEmpty()) {
        *reason = problem;
        return false;
    }
    // Unbuffered: each write reaches the file at once, so a full disk shows at that write
    // with its cause instead of later inside the commit.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        *reason = file.errorString();
        return false;
    }
    return true;
}

bool CommitWhole(QSaveFile& file, const QByteArray& content, QString* reason) {
    qint64 done = 0;
    while (done < content.size()) {
        const qint64 n = file.write(content.constData() + done, content.size() - done);
        if (n <= 0)
            return Abandon(file, WriteProblem(file), reason);
        done += n;
    }
    if (!file.flush() || file.error() != QFileDevice::NoError)
        return Abandon(file, WriteProblem(file), reason);
#ifdef Q_OS_UNIX
    // Some file systems report a full disk only when the data go to the device.
    if (::fsync(file.handle()) != 0 && errno != EINVAL && errno != ENOTSUP)
        return Abandon(file, qt_error_string(errno), reason);
#endif
    if (!file.commit()) {
        *reason = file.errorString();
        return false;
    }
    return true;
}

bool SaveWhole(const QString& path, const QByteArray& content, QString* reason) {
    QSaveFile file(path);
    return OpenSaveTarget(file, reason) && CommitWhole(file, content, reason);
}
