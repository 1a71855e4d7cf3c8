#include "Host.h"
#include "Task.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <libproc.h>
#include <mach-o/dyld.h>
#include <sys/socket.h>
#include <sys/sysctl.h>
#include <unistd.h>
#include <vector>

namespace platform::host {
namespace {
bool closeOnExec(int fd) {
    return ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}
} // namespace

// macOS has neither pipe2 nor SOCK_CLOEXEC: the flag follows at once, and every spawn closes
// what it was not given (POSIX_SPAWN_CLOEXEC_DEFAULT), so the gap in between leaks nothing.
bool openPipe(int fds[2]) {
    if (::pipe(fds) != 0)
        return false;
    if (!closeOnExec(fds[0]) || !closeOnExec(fds[1])) {
        const int why = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        errno = why;
        return false;
    }
    return true;
}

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

void keepOnlyGivenDescriptors(posix_spawnattr_t& attributes, posix_spawn_file_actions_t& actions) {
    short flags = 0;
    posix_spawnattr_getflags(&attributes, &flags);
    posix_spawnattr_setflags(&attributes, short(flags | POSIX_SPAWN_CLOEXEC_DEFAULT));
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        posix_spawn_file_actions_addinherit_np(&actions, fd);
}

QByteArray utf8LocaleName() {
    // macOS has no "C.UTF-8"; its UTF-8 character type goes by this name.
    return "UTF-8";
}

QString executablePath() {
    char path[4096];
    uint32_t size = sizeof path;
    if (_NSGetExecutablePath(path, &size) == 0)
        return QFileInfo(QFile::decodeName(path)).canonicalFilePath();
    return {};
}

QString lsofPath() {
    return QStringLiteral("/usr/sbin/lsof");
}

ServiceManagerKind nativeServiceManager() {
    return ServiceManagerKind::Launchd;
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

off_t copyInKernel(int, int, off_t, int* why) {
    *why = 0;
    return 0;
}

std::optional<ProcessCommand> processCommand(pid_t pid) {
    // KERN_PROCARGS2: the argument count, the executable's path, padding NULs, then the
    // arguments, each ending in a NUL, and the environment after them.
    int request[] = {CTL_KERN, KERN_PROCARGS2, int(pid)};
    int maximum = 0;
    size_t length = sizeof maximum;
    int argumentsRequest[] = {CTL_KERN, KERN_ARGMAX};
    if (::sysctl(argumentsRequest, 2, &maximum, &length, nullptr, 0) != 0 || maximum <= 0)
        return std::nullopt;
    std::vector<char> buffer(static_cast<size_t>(maximum));
    length = buffer.size();
    if (::sysctl(request, 3, buffer.data(), &length, nullptr, 0) != 0 || length < sizeof(int))
        return std::nullopt;
    int count = 0;
    std::memcpy(&count, buffer.data(), sizeof count);
    size_t at = sizeof count;
    while (at < length && buffer[at] != '\0')
        ++at;
    while (at < length && buffer[at] == '\0')
        ++at;
    ProcessCommand command;
    for (int i = 0; i < count && at < length; ++i) {
        const size_t start = at;
        while (at < length && buffer[at] != '\0')
            ++at;
        command.arguments.append(buffer.data() + start, qsizetype(at - start));
        command.arguments.append('\0');
        ++at;
    }
    proc_vnodepathinfo paths{};
    if (::proc_pidinfo(int(pid), PROC_PIDVNODEPATHINFO, 0, &paths, sizeof paths) ==
        int(sizeof paths))
        command.workingFolder = QFile::decodeName(paths.pvi_cdir.vip_path);
    return command;
}

bool hasWindowServer() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;
    // Only a session at the Mac's screen has one: launchd names it "Aqua" there, and
    // "Background" or "StandardIO" over ssh or in a launch daemon (launchctl(1), managername).
    auto task = Task::create(HostPrograms::current().launchctl, {QStringLiteral("managername")});
    task->setCaptureStandardOutput(true);
    task->launch();
    task->waitUntilExit();
    return task->launched() && task->terminationStatus() == 0 &&
           task->standardOutput().trimmed() == "Aqua";
}

} // namespace platform::host
