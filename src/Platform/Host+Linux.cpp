#include "Host.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::host {

int openStreamSocket(int family, bool nonBlocking) {
    return ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
}

JavaPrograms javaPrograms() {
    // The alternatives system points both at one JDK.
    return {QStringLiteral("/usr/bin/java"), QStringLiteral("/usr/bin/javac")};
}

QString lsofPath() {
    return QStringLiteral("/usr/bin/lsof");
}

ServiceManagerKind nativeServiceManager() {
    return ServiceManagerKind::SystemdUser;
}

bool translocatesApps() {
    return false;
}

bool guardsPrivacyFolders() {
    return false;
}

QString stateFolderIn(const QString& home, const QString&, const QString& bundleIdentifier) {
    // A relative XDG_STATE_HOME is to be ignored.
    const QString stateHome = qEnvironmentVariable("XDG_STATE_HOME");
    const QString base =
        stateHome.startsWith(QLatin1Char('/')) ? stateHome : home + QStringLiteral("/.local/state");
    return QDir::cleanPath(base + QLatin1Char('/') + bundleIdentifier);
}

bool syncToDisk(int fd) {
    return ::fsync(fd) == 0;
}

bool syncDataToDisk(int fd) {
    return ::fdatasync(fd) == 0;
}

off_t copyInKernel(int in, int out, off_t size, int* why) {
    off_t copied = 0;
    *why = 0;
    while (copied < size) {
        const ssize_t n =
            ::copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(size - copied), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *why = n < 0 ? errno : 0;
            break;
        }
        copied += n;
    }
    return copied;
}

int openUnnamedFile(const QByteArray& folder, mode_t mode) {
    return ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
}

bool nameUnnamedFile(int fd, const QByteArray& path) {
    // Through /proc: AT_EMPTY_PATH needs a capability on older kernels.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, path.constData(), AT_SYMLINK_FOLLOW) == 0;
}

} // namespace platform::host
