// macOS: the process's descriptors through libproc, its end through kqueue.

#include "ListeningSockets.h"

#include <QList>
#include <QSet>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <libproc.h>
#include <sys/event.h>
#include <sys/proc.h>
#include <sys/proc_info.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

QList<qint64> processTree(qint64 root) {
    QList<qint64> tree{root};
    QSet<qint64> seen{root};
    for (qsizetype next = 0; next < tree.size(); ++next) {
        std::vector<pid_t> children(256);
        const int count = proc_listchildpids(pid_t(tree.at(next)), children.data(),
                                             int(children.size() * sizeof(pid_t)));
        for (int i = 0; i < count && i < int(children.size()); ++i)
            if (children[size_t(i)] > 0 && !seen.contains(children[size_t(i)])) {
                seen.insert(children[size_t(i)]);
                tree.append(children[size_t(i)]);
            }
    }
    return tree;
}

bool listensOn(qint64 pid, Port port) {
    const int size = proc_pidinfo(pid_t(pid), PROC_PIDLISTFDS, 0, nullptr, 0);
    if (size <= 0)
        return false;
    std::vector<proc_fdinfo> fds(size_t(size) / sizeof(proc_fdinfo) + 16);
    const int got = proc_pidinfo(pid_t(pid), PROC_PIDLISTFDS, 0, fds.data(),
                                 int(fds.size() * sizeof(proc_fdinfo)));
    for (int i = 0; i < got / int(sizeof(proc_fdinfo)); ++i) {
        if (fds[size_t(i)].proc_fdtype != PROX_FDTYPE_SOCKET)
            continue;
        socket_fdinfo info{};
        if (proc_pidfdinfo(pid_t(pid), fds[size_t(i)].proc_fd, PROC_PIDFDSOCKETINFO, &info,
                           sizeof info) != sizeof info)
            continue;
        if (info.psi.soi_kind != SOCKINFO_TCP)
            continue;
        const tcp_sockinfo& tcp = info.psi.soi_proto.pri_tcp;
        if (tcp.tcpsi_state == TSI_S_LISTEN && ntohs(tcp.tcpsi_ini.insi_lport) == port.number())
            return true;
    }
    return false;
}

} // namespace

bool processTreeListensOn(qint64 pid, Port port) {
    if (pid <= 0)
        return false;
    for (const qint64 member : processTree(pid))
        if (listensOn(member, port))
            return true;
    return false;
}

// Not told to a user about another user's socket.
std::optional<uid_t> listeningSocketOwner(Port) {
    return std::nullopt;
}

ProcessWatch::ProcessWatch(qint64 pid) : pid_(pid) {
    if (pid <= 0)
        return;
    descriptor_ = ::kqueue();
    if (descriptor_ < 0)
        return;
    struct kevent change;
    EV_SET(&change, uintptr_t(pid), EVFILT_PROC, EV_ADD | EV_ONESHOT, NOTE_EXIT, 0, nullptr);
    if (::kevent(descriptor_, &change, 1, nullptr, 0, nullptr) != 0) {
        // Already gone (ESRCH), or not to be watched: looked at by kill() instead.
        ::close(descriptor_);
        descriptor_ = -1;
    }
}

bool ProcessWatch::waitOnDescriptor(std::chrono::milliseconds timeout) const {
    // NOTE_EXIT comes at the exit, before the parent reaps it.
    struct kevent event;
    const timespec wait{time_t(timeout.count() / 1000), long(timeout.count() % 1000) * 1000000};
    int result = 0;
    do {
        result = ::kevent(descriptor_, nullptr, 0, &event, 1, &wait);
    } while (result < 0 && errno == EINTR);
    return result > 0;
}

bool ProcessWatch::isZombie(qint64 pid) {
    // libproc tells a zombie's state too.
    proc_bsdinfo info{};
    return proc_pidinfo(pid_t(pid), PROC_PIDTBSDINFO, 0, &info, int(sizeof info)) ==
               int(sizeof info) &&
           info.pbi_status == SZOMB;
}

bool ProcessWatch::sendSignal(int number) const {
    return ::kill(pid_t(pid_), number) == 0;
}

} // namespace platform
