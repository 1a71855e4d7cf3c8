#pragma once

#include "Port.h"

#include <QString>
#include <chrono>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace platform {

// Whether the process or one of its descendants holds the listening TCP socket on the port: the
// agent's own answer, not that of whatever else accepts connections there.
bool processTreeListensOn(qint64 pid, Port port);

// Whether a program could listen on the port now, as the agent does (every address, IPv4 and
// IPv6). A program of another user holds a port as well, though this user's lsof cannot see it.
struct PortUse {
    // Binding the port failed with EADDRINUSE.
    bool held = false;
    // The user that holds the listening socket, where the host tells it.
    std::optional<uid_t> owner;
};
PortUse portUse(Port port);
// The user of the listening TCP socket on the port, where the host tells it to this user.
std::optional<uid_t> listeningSocketOwner(Port port);

// A process that listens on a TCP port, with its command name.
struct PortListener {
    qint64 pid = 0;
    QString command;
};
// The installing user's processes that listen on the TCP port, as lsof lists them: a client of
// another server on that port is connected to it too, and another user's program is neither
// ours to end nor seen by a plain user's lsof (portUse finds that one). False, with the
// problem, when lsof cannot be started; nothing found is no failure.
bool listenersOn(Port port, std::vector<PortListener>* listeners, QString* problem = nullptr);

// The user's login name, or empty when there is none.
QString userName(uid_t uid);

// Watches one process for its end, without polling where the host can tell at once. Made
// before the process is told to end: a process that has exited counts as ended even while it is
// a zombie its parent has not reaped (kill(pid, 0) still succeeds on one).
class ProcessWatch {
public:
    explicit ProcessWatch(qint64 pid);
    ~ProcessWatch();
    ProcessWatch(const ProcessWatch&) = delete;
    ProcessWatch& operator=(const ProcessWatch&) = delete;

    qint64 pid() const { return pid_; }
    // Blocks for up to the time; true as soon as the process has ended (or never ran), and from
    // then on.
    bool waitForEnd(std::chrono::milliseconds timeout);
    // Sends the signal to the watched process while it has not ended; never to one that has,
    // whose number may be another process's by now (through the pidfd where there is one).
    // False when nothing was sent.
    bool signal(int number);

private:
    // The host's own way (a pidfd, a kqueue), where the constructor could set it up.
    bool waitOnDescriptor(std::chrono::milliseconds timeout) const;
    // Where the host cannot tell at once (Linux before 5.3): a look every few milliseconds.
    bool pollForEnd(std::chrono::milliseconds timeout) const;
    // Whether the process has exited but is not yet reaped; one implementation per host.
    static bool isZombie(qint64 pid);
    bool sendSignal(int number) const;

    qint64 pid_;
    int descriptor_ = -1;
    bool ended_ = false;
};

} // namespace platform
