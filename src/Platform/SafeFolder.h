#pragma once

#include "Problem.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <optional>
#include <sys/types.h>

// What the installer trusts in a folder before it acts there: a folder or a data file of its own
// must belong to the user and be writable by nobody else, and nothing it removes or makes may
// follow a link that someone planted.
namespace platform {

// The user's name for a user id ("uid 1234" where there is none).
QString userNameOf(uid_t uid);

// Empty when the path is a folder (not a link) that belongs to the user who runs the installer
// and that nobody else may write; otherwise one line that names the folder, its owner and its
// mode. A missing folder is no problem: the run makes it.
QString folderOwnershipProblem(const QString& path);

// Empty when the path is a regular file (not a link) of the user's own with mode 0600 (no bits
// for group or others); otherwise one line that names the file and what is wrong with it.
QString dataFileProblem(const QString& path);

// Whether the name is one entry of a folder: not empty, no "/", not "." or "..", no NUL.
bool isPlainName(const QString& name);

// The file's bytes, from a regular file only, opened without blocking (a FIFO or a device named
// there never makes the run wait) and read up to `limit` bytes: a longer file is refused. A link
// at the path is followed when followLink is set, refused otherwise.
std::optional<QByteArray> readBoundedFile(const QString& path, qint64 limit,
                                          QString* problem = nullptr, bool followLink = true);

// Opens a regular file for reading in blocks, without blocking on the open (a FIFO or a device
// named there is refused, never waited on); a link at the path is followed. False, with the
// problem, when it cannot.
bool openRegularFile(const QString& path, QFile& file, QString* problem = nullptr);

// Makes a new folder under parent named prefix plus six random characters, exclusively (no name
// another user could guess and plant first), mode 0700. Its path, or absent with the problem.
std::optional<QString> makeExclusiveFolder(const QString& parent, const QString& prefix,
                                           QString* problem = nullptr);

// Removes the entry at path: a file or a link (never its target), or a folder with its contents.
// Works relative to folder descriptors, never follows a link and never crosses into another
// mounted file system (such a folder is left, and the removal fails).
bool removeTree(const QString& path, QString* problem = nullptr);

// Whether there is a symbolic link at the path itself.
bool isSymbolicLink(const QString& path);

} // namespace platform
