#include "Host.h"
#include "Task.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::host {
namespace {
bool closeOnExec(int fd) {
    return ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}
} // namespace

int openStreamSocket(int family, bool nonBlocking) {
    const int fd = ::socket(family, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    if (!closeOnExec(fd) ||
        (nonBlocking && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) ||
        ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on) != 0) {
        const int why = errno;
        ::close(fd);
        errno = why;
        return -1;
    }
    return fd;
}

JavaPrograms javaPrograms() {
    // /usr/bin/java and /usr/bin/javac are stubs that run the JDK of JAVA_HOME, or else the
    // one /usr/libexec/java_home names (java_home(1)); without any JDK they only say "Unable to
    // locate a Java Runtime". The agent gets the programs of that JDK itself.
    QString home = qEnvironmentVariable("JAVA_HOME");
    if (home.isEmpty()) {
        auto task = Task::create(QStringLiteral("/usr/libexec/java_home"), {});
        task->setCaptureStandardOutput(true);
        task->setCaptureStandardError(true);
        task->launch();
        task->waitUntilExit();
        if (task->launched() && task->terminationStatus() == 0)
            home = QString::fromUtf8(task->standardOutput()).trimmed();
    }
    if (home.isEmpty() || !QFileInfo(home + QStringLiteral("/bin/javac")).isExecutable())
        return {QStringLiteral("/usr/bin/java"), QStringLiteral("/usr/bin/javac")};
    return {home + QStringLiteral("/bin/java"), home + QStringLiteral("/bin/javac")};
}

QString lsofPath() {
    return QStringLiteral("/usr/sbin/lsof");
}

ServiceManagerKind nativeServiceManager() {
    return ServiceManagerKind::Launchd;
}

bool translocatesApps() {
    return true;
}

bool guardsPrivacyFolders() {
    return true;
}

QString stateFolderIn(const QString& home, const QString& bundleName,
                      const QString& bundleIdentifier) {
    return home + QStringLiteral("/Library/Logs/") +
           (bundleName.isEmpty() ? bundleIdentifier : bundleName);
}

bool syncToDisk(int fd) {
    // fsync leaves the data in the drive's cache on macOS (fsync(2)); F_FULLFSYNC flushes it.
    // File systems that cannot take it (some network ones) get the plain fsync.
    if (::fcntl(fd, F_FULLFSYNC) == 0)
        return true;
    return ::fsync(fd) == 0;
}

bool syncDataToDisk(int fd) {
    // Only F_FULLFSYNC reaches the disk itself here.
    return syncToDisk(fd);
}

off_t copyInKernel(int, int, off_t, int* why) {
    *why = 0;
    return 0;
}

int openUnnamedFile(const QByteArray&, mode_t) {
    errno = EOPNOTSUPP;
    return -1;
}

bool nameUnnamedFile(int, const QByteArray&) {
    errno = EOPNOTSUPP;
    return false;
}

} // namespace platform::host
