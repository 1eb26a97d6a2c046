#pragma once
// Files that fight back, for the tests of saving and opening: a file-size limit and a tiny
// file system that make writes fail like a full disk, and a named pipe that cannot hang a
// test that opens it by mistake.
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// While it lives, no file of this process may grow past `bytes`: a write beyond fails with
// EFBIG ("File too large"), as a full disk fails with ENOSPC. SIGXFSZ, which would end the
// process, is ignored meanwhile.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previous_)(int) = SIG_DFL;
};

// A tmpfs of a few KiB mounted on a temporary folder (root only). When it cannot be mounted,
// problem() says why not, and the test fails with it: the test command runs as root, as the
// README says.
class TinyTmpfs {
public:
    explicit TinyTmpfs(int kib) {
        if (geteuid() != 0) {
            problem_ = QStringLiteral("mounting a tmpfs needs root");
            return;
        }
        const QString options = QStringLiteral("size=%1k,mode=0700").arg(kib);
        if (mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs",
                  MS_NOSUID | MS_NODEV, options.toLatin1().constData()) != 0) {
            problem_ = QStringLiteral("cannot mount a tmpfs here: %1").arg(std::strerror(errno));
            return;
        }
        mounted_ = true;
    }
    ~TinyTmpfs() {
        if (mounted_)
            umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }
    TinyTmpfs(const TinyTmpfs&) = delete;
    TinyTmpfs& operator=(const TinyTmpfs&) = delete;

    QString problem() const { return problem_; }
    QString path(const QString& name) const { return dir_.filePath(name); }
    QStringList files() const { return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden); }
    // Fills the free space with a file of its own, so that nothing more fits.
    void fill(const QString& name) const {
        QFile f(path(name));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return;
        const QByteArray block(512, 'f');
        while (f.write(block) > 0) {
        }
    }

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
    QString problem_;
};

// A named pipe. Should the code under test block in opening it for reading, a writer opened
// from another thread releases it (with an empty stream), so the test fails instead of hanging.
class NamedPipe {
public:
    explicit NamedPipe(const QString& path) : path_(QFile::encodeName(path)) {
        ok_ = mkfifo(path_.constData(), 0600) == 0;
        if (ok_)
            releaser_ = std::thread([this] {
                while (!done_) {
                    const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK);
                    if (fd >= 0)
                        ::close(fd); // a reader was waiting in open(): it goes on, at end of file
                    ::usleep(20000);
                }
            });
    }
    ~NamedPipe() {
        done_ = true;
        if (releaser_.joinable())
            releaser_.join();
    }
    NamedPipe(const NamedPipe&) = delete;
    NamedPipe& operator=(const NamedPipe&) = delete;

    bool ok() const { return ok_; }
    // Still a pipe: nothing replaced it.
    bool stillAPipe() const {
        struct stat st {};
        return ::stat(path_.constData(), &st) == 0 && S_ISFIFO(st.st_mode);
    }

private:
    QByteArray path_;
    bool ok_ = false;
    std::atomic<bool> done_{false};
    std::thread releaser_;
};
