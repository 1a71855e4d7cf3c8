// Linux: the kernel's socket tables in /proc/net and each process's descriptors in /proc.

#include "ListeningSockets.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

// /proc files tell no size: read until the end.
QByteArray readProcFile(const QByteArray& path) {
    QByteArray contents;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return contents;
    char block[16384];
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        contents.append(block, got);
    }
    ::close(fd);
    return contents;
}

struct Listening {
    quint64 inode = 0;
    uid_t uid = 0;
};

// The listening sockets on the port, asked of the kernel by sock_diag: it walks only its table
// of listeners, where /proc/net/tcp walks every connection of the host. Absent when the kernel
// does not answer that way.
std::optional<QList<Listening>> listeningSocketsByDiag(Port port) {
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return std::nullopt;
    QList<Listening> found;
    bool answered = true;
    for (const int family : {AF_INET, AF_INET6}) {
        struct {
            nlmsghdr header;
            inet_diag_req_v2 request;
        } message{};
        message.header.nlmsg_len = sizeof message;
        message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
        message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        message.request.sdiag_family = quint8(family);
        message.request.sdiag_protocol = IPPROTO_TCP;
        message.request.idiag_states = 1U << TCP_LISTEN;
        message.request.id.idiag_sport = htons(port.number());
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        if (::sendto(fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel),
                     sizeof kernel) < 0) {
            answered = false;
            break;
        }
        bool done = false;
        while (!done) {
            alignas(nlmsghdr) char buffer[16384];
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                answered = false;
                break;
            }
            int left = int(got);
            for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, left);
                 header = NLMSG_NEXT(header, left)) {
                if (header->nlmsg_type == NLMSG_DONE) {
                    done = true;
                    break;
                }
                if (header->nlmsg_type == NLMSG_ERROR) {
                    answered = false;
                    done = true;
                    break;
                }
                const auto* socket = reinterpret_cast<const inet_diag_msg*>(
                    reinterpret_cast<const char*>(header) + NLMSG_ALIGN(sizeof(nlmsghdr)));
                if (ntohs(socket->id.idiag_sport) == port.number() && socket->idiag_inode != 0)
                    found.append({socket->idiag_inode, uid_t(socket->idiag_uid)});
            }
        }
        if (!answered)
            break;
    }
    ::close(fd);
    if (!answered)
        return std::nullopt;
    return found;
}

// The listening sockets on the port, from /proc/net/tcp and tcp6: "sl local rem st ... uid
// timeout inode", the local address as HEX:HEXPORT, state 0A for LISTEN.
QList<Listening> listeningSockets(Port port) {
    if (std::optional<QList<Listening>> asked = listeningSocketsByDiag(port))
        return *asked;
    QList<Listening> found;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        const QList<QByteArray> lines = readProcFile(table).split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
            if (fields.size() < 10 || fields.at(3) != "0A")
                continue;
            const QByteArray& local = fields.at(1);
            const qsizetype colon = local.lastIndexOf(':');
            bool ok = false;
            if (colon < 0 || local.mid(colon + 1).toUInt(&ok, 16) != port.number() || !ok)
                continue;
            Listening socket;
            socket.uid = uid_t(fields.at(7).toUInt(&ok));
            socket.inode = fields.at(9).toULongLong();
            if (ok && socket.inode != 0)
                found.append(socket);
        }
    }
    return found;
}

// Visits the process and its descendants, each once, the root first, until visit says it has
// found what it looks for; whether it did. A process's children are read only when it is not it.
bool findInProcessTree(qint64 root, const std::function<bool(qint64)>& visit) {
    QList<qint64> tree{root};
    QSet<qint64> seen{root};
    for (qsizetype next = 0; next < tree.size(); ++next) {
        if (visit(tree.at(next)))
            return true;
        const QByteArray tasks = "/proc/" + QByteArray::number(tree.at(next)) + "/task";
        DIR* folder = ::opendir(tasks.constData());
        if (!folder)
            continue;
        while (const dirent* entry = ::readdir(folder)) {
            if (entry->d_name[0] == '.')
                continue;
            const QByteArray children =
                readProcFile(tasks + '/' + QByteArray(entry->d_name) + "/children");
            for (const QByteArray& word : children.simplified().split(' ')) {
                bool ok = false;
                const qint64 child = word.toLongLong(&ok);
                if (ok && child > 0 && !seen.contains(child)) {
                    seen.insert(child);
                    tree.append(child);
                }
            }
        }
        ::closedir(folder);
    }
    return false;
}

bool holdsSocket(qint64 pid, const QSet<quint64>& inodes) {
    const QByteArray fds = "/proc/" + QByteArray::number(pid) + "/fd";
    DIR* folder = ::opendir(fds.constData());
    if (!folder)
        return false;
    bool holds = false;
    char target[PATH_MAX];
    while (!holds) {
        const dirent* entry = ::readdir(folder);
        if (!entry)
            break;
        if (entry->d_name[0] == '.')
            continue;
        const QByteArray link = fds + '/' + QByteArray(entry->d_name);
        const ssize_t size = ::readlink(link.constData(), target, sizeof target - 1);
        if (size <= 0)
            continue;
        const QByteArray text(target, size);
        // "socket:[12345]"
        if (text.startsWith("socket:[") && text.endsWith(']'))
            holds = inodes.contains(text.mid(8, text.size() - 9).toULongLong());
    }
    ::closedir(folder);
    return holds;
}

} // namespace

bool processTreeListensOn(qint64 pid, Port port) {
    if (pid <= 0)
        return false;
    QSet<quint64> inodes;
    for (const Listening& socket : listeningSockets(port))
        inodes.insert(socket.inode);
    if (inodes.isEmpty())
        return false;
    // The agent's main process holds its listener: its children are looked at only when not.
    return findInProcessTree(pid, [&inodes](qint64 member) { return holdsSocket(member, inodes); });
}

std::optional<uid_t> listeningSocketOwner(Port port) {
    const QList<Listening> sockets = listeningSockets(port);
    if (sockets.isEmpty())
        return std::nullopt;
    return sockets.first().uid;
}

ProcessWatch::ProcessWatch(qint64 pid) : pid_(pid) {
#ifdef SYS_pidfd_open
    if (pid > 0)
        descriptor_ = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
#endif
}

bool ProcessWatch::waitOnDescriptor(std::chrono::milliseconds timeout) const {
    // Readable once the process has ended, a zombie included.
    pollfd watched{descriptor_, POLLIN, 0};
    int result = 0;
    do {
        result = ::poll(&watched, 1, int(timeout.count()));
    } while (result < 0 && errno == EINTR);
    return result > 0;
}

bool ProcessWatch::isZombie(qint64 pid) {
    // "pid (command) S ...": the state follows the last parenthesis, as the command may hold one.
    const QByteArray stat = readProcFile("/proc/" + QByteArray::number(pid) + "/stat");
    const qsizetype close = stat.lastIndexOf(')');
    return close >= 0 && stat.size() > close + 2 &&
           (stat.at(close + 2) == 'Z' || stat.at(close + 2) == 'X');
}

bool ProcessWatch::sendSignal(int number) const {
#ifdef SYS_pidfd_send_signal
    // The pidfd names this process, never a later one under its number.
    if (descriptor_ >= 0)
        return ::syscall(SYS_pidfd_send_signal, descriptor_, number, nullptr, 0) == 0;
#endif
    return ::kill(pid_t(pid_), number) == 0;
}

} // namespace platform
