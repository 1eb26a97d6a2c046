#pragma once
// Files the user names in a file dialog or on the command line. Only regular files are read:
// a named pipe or a device would block the program in open() or never end. Files are written
// whole or not at all: into a temporary file beside the target, every write and the sync
// checked, and put in place only when all of it is on the disk.
#include <QByteArray>
#include <QString>

#include <memory>

class QFile;

// A file being saved: the checks of its target, a temporary file beside the final target,
// created exclusively, and the rename that puts it in place. A symbolic link another user
// planted in a world-writable folder (/tmp) is not followed: a program run as root must not
// be turned into a writer of any file. A link is followed only when it belongs to the user
// running the program or to the owner of the folder it sits in, or that folder is not
// world-writable (the kernel's own rule for protected links). The temporary file gets the
// target's permissions (a new file: the umask's) and never outlives a failed save.
class SaveTarget {
public:
    explicit SaveTarget(const QString& path);
    ~SaveTarget(); // removes the temporary file unless it was put in place
    SaveTarget(const SaveTarget&) = delete;
    SaveTarget& operator=(const SaveTarget&) = delete;

    const QString& path() const { return path_; }
    // The file the save replaces once the links were followed (empty before open()).
    const QString& finalPath() const { return final_; }

private:
    friend bool OpenSaveTarget(SaveTarget& file, QString* reason);
    friend bool CommitWhole(SaveTarget& file, const QByteArray& content, QString* reason);
    void discard();

    QString path_;
    QString final_;
    QByteArray temp_; // the temporary file's name; empty when there is none
    int fd_ = -1;
};

// Opens the file named by file.fileName() for reading. A folder, named pipe, device or socket
// is refused before it is opened, and the open itself cannot block, so a file swapped for a
// pipe in between is refused too. On failure *reason says why ("it is a folder", "No such
// file or directory", ...).
bool OpenRegularFile(QFile& file, QString* reason);

// Checks the target and creates the temporary file. A target that exists and is not a regular
// file is refused, so a save never replaces a pipe, device or folder; so is a link the rule
// above does not follow ("/tmp/x.mot is a symbolic link of user mallory in the world-writable
// folder /tmp; it is not followed"). Nothing is written anywhere on a refusal.
bool OpenSaveTarget(SaveTarget& file, QString* reason);

// Writes content to a file opened by OpenSaveTarget, checks every write, syncs it, and only
// then replaces the target. On failure nothing of the new file is left, the target is as it
// was and *reason names the cause ("No space left on device", "File too large").
bool CommitWhole(SaveTarget& file, const QByteArray& content, QString* reason);

// OpenSaveTarget and CommitWhole in one.
bool SaveWhole(const QString& path, const QByteArray& content, QString* reason);
