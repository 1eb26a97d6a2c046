#pragma once
// Files the user names in a file dialog or on the command line. Only regular files are read:
// a named pipe or a device would block the program in open() or never end. Files are written
// whole or not at all: into a temporary file beside the target, every write and the flush
// checked, and put in place only when all of it is on the disk.
#include <QByteArray>
#include <QString>

class QFile;
class QSaveFile;

// Opens the file named by file.fileName() for reading. A folder, named pipe, device or socket
// is refused before it is opened, and the open itself cannot block, so a file swapped for a
// pipe in between is refused too. On failure *reason says why ("it is a folder", "No such
// file or directory", ...).
bool OpenRegularFile(QFile& file, QString* reason);

// Opens a QSaveFile (its target already named) for writing. A target that exists and is not
// a regular file is refused, so a save never replaces a pipe, device or folder.
bool OpenSaveTarget(QSaveFile& file, QString* reason);

// Writes content to a file opened by OpenSaveTarget, checks every write, flushes and syncs it,
// and only then replaces the target. On failure nothing of the new file is left, the target
// is as it was and *reason names the cause ("No space left on device", "File too large").
bool CommitWhole(QSaveFile& file, const QByteArray& content, QString* reason);

// OpenSaveTarget and CommitWhole in one.
bool SaveWhole(const QString& path, const QByteArray& content, QString* reason);
