#include "ListeningSockets.h"

#include "Host.h"
#include "HostPrograms.h"
#include "Task.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

// EADDRINUSE when a listener holds the port; as the agent binds (SO_REUSEADDR, as Java's
// ServerSocket sets it), so that a closing connection's TIME_WAIT does not count.
bool bindFails(int family, Port port) {
    const int fd = host::openStreamSocket(family, false);
    if (fd < 0)
        return false;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    int result = 0;
    if (family == AF_INET6) {
        // The IPv4 side is tried on its own.
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(port.number());
        address.sin6_addr = in6addr_any;
        result = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } else {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port.number());
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        result = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    const bool inUse = result != 0 && errno == EADDRINUSE;
    ::close(fd);
    return inUse;
}

} // namespace

PortUse portUse(Port port) {
    PortUse use;
    use.held = bindFails(AF_INET, port) || bindFails(AF_INET6, port);
    if (use.held)
        use.owner = listeningSocketOwner(port);
    return use;
}

bool listenersOn(Port port, std::vector<PortListener>* listeners, QString* problem) {
    listeners->clear();
    // -F: one field a line, "p" the process id and "c" its command name; -w: lsof's warnings
    // about file systems it cannot look into are no answer.
    auto task = Task::create(HostPrograms::current().lsof,
                             {QStringLiteral("-a"), QStringLiteral("-u"),
                              QString::number(::getuid()), QStringLiteral("-w"),
                              QStringLiteral("-nP"), QStringLiteral("-iTCP:%1").arg(port.text()),
                              QStringLiteral("-sTCP:LISTEN"), QStringLiteral("-Fpc")});
    task->setCaptureStandardOutput(true);
    task->launch();
    task->waitUntilExit();
    if (!task->launched()) {
        if (problem)
            *problem = task->launchError();
        return false;
    }
    bool inProcess = false;
    for (const QString& line :
         QString::fromLocal8Bit(task->standardOutput()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('p'))) {
            // Digits only: a sign, a blank or 0 (our own process group to kill) is no process.
            const QString digits = line.mid(1);
            bool isNumber = !digits.isEmpty();
            for (const QChar c : digits)
                isNumber = isNumber && c >= QLatin1Char('0') && c <= QLatin1Char('9');
            const qint64 pid = isNumber ? digits.toLongLong() : 0;
            inProcess = pid > 0;
            if (inProcess)
                listeners->push_back({pid, QString()});
        } else if (line.startsWith(QLatin1Char('c')) && inProcess) {
            listeners->back().command = line.mid(1);
        }
    }
    return true;
}

ProcessWatch::~ProcessWatch() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

bool ProcessWatch::waitForEnd(std::chrono::milliseconds timeout) {
    if (pid_ <= 0 || ended_)
        return true;
    // Kept: a kqueue tells an end once.
    ended_ = descriptor_ >= 0 ? waitOnDescriptor(timeout) : pollForEnd(timeout);
    return ended_;
}

bool ProcessWatch::signal(int number) {
    if (waitForEnd(std::chrono::milliseconds(0)))
        return false;
    return sendSignal(number);
}

bool ProcessWatch::pollForEnd(std::chrono::milliseconds timeout) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if ((::kill(pid_t(pid_), 0) != 0 && errno == ESRCH) || isZombie(pid_))
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        ::usleep(2000);
    }
}

QString userName(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[1024];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) != 0 || !found)
        return QString();
    return QString::fromLocal8Bit(found->pw_name);
}

} // namespace platform
