#include "ListeningSockets.h"

#include "Host.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

// EADDRINUSE when a listener holds the port; as the agent binds (SO_REUSEADDR, as Java's
// ServerSocket sets it), so that a closing connection's TIME_WAIT does not count.
bool bindFails(int family, quint16 port) {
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
        address.sin6_port = htons(port);
        address.sin6_addr = in6addr_any;
        result = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } else {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        result = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    const bool inUse = result != 0 && errno == EADDRINUSE;
    ::close(fd);
    return inUse;
}

} // namespace

PortUse portUse(quint16 port) {
    PortUse use;
    use.held = port != 0 && (bindFails(AF_INET, port) || bindFails(AF_INET6, port));
    if (use.held)
        use.owner = listeningSocketOwner(port);
    return use;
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
