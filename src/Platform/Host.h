#pragma once

#include "HostPrograms.h"
#include "Spawn.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <spawn.h>
#include <sys/types.h>

// What differs between the hosts the installer runs on: one file per platform (Host+Mac.cpp,
// Host+Linux.cpp), chosen by the build. Nothing else branches on the platform.
namespace platform::host {

// A TCP socket (AF_INET or AF_INET6) that no child inherits, non-blocking when asked; -1 with
// errno set.
int openStreamSocket(int family, bool nonBlocking);

// The java and javac of one JDK: the agent runs the java of the JDK whose javac was checked.
struct JavaPrograms {
    QString java;
    QString javac;
};
JavaPrograms javaPrograms();
// Where the host's lsof lives, and the service manager that runs the agent here.
QString lsofPath();
ServiceManagerKind nativeServiceManager();
// Whether the host keeps programs a service manager starts out of the home folder's Documents,
// Desktop, Downloads and iCloud Drive unless they were given Full Disk Access.
bool guardsPrivacyFolders();
// Whether the host runs a quarantined app from a copy elsewhere (Gatekeeper's App
// Translocation, macOS 10.12 and later).
bool translocatesApps();
// The folder for the installer's own state and lock in the user's home folder.
QString stateFolderIn(const QString& home, const QString& bundleName,
                      const QString& bundleIdentifier);

// Flushes a written file to the disk itself, not only to the drive's cache: false with errno.
bool syncToDisk(int fd);
// The same for the file's data and what reading it back needs (its size), not its times.
bool syncDataToDisk(int fd);
// Copies up to size bytes from in to out inside the kernel; returns what it copied, with why
// set to errno when it stopped early (0 where the host has no such copy).
off_t copyInKernel(int in, int out, off_t size, int* why);
// A file in the folder that has no name yet (it vanishes if never named), open for writing:
// -1 with errno, EOPNOTSUPP where the host or the file system has none.
int openUnnamedFile(const QByteArray& folder, mode_t mode);
// Gives such a file its name, which must not exist yet: false with errno (EEXIST when taken).
bool nameUnnamedFile(int fd, const QByteArray& path);

} // namespace platform::host
