#pragma once

#include "Platform/Port.h"

#include <QString>
#include <chrono>
#include <memory>
#include <optional>

namespace platform {
class ServiceManager;
}

// What the wait for a registered agent asks of the host. The engine's probe asks the service
// manager, the kernel and the port; tests give a scripted one with a clock of its own.
class AgentProbe {
public:
    virtual ~AgentProbe() = default;
    // The agent's main process as the service manager names it now.
    virtual std::optional<qint64> mainProcess() = 0;
    // Whether something accepts a connection on the agent's port now.
    virtual bool answers() = 0;
    // Whether the port's listening socket belongs to the process or one of its children.
    virtual bool listensFrom(qint64 pid) = 0;
    // Blocks for up to the time, or until the process (when one is given) has ended; true when
    // it has ended.
    virtual bool waitForEnd(std::optional<qint64> pid, std::chrono::milliseconds timeout) = 0;
    virtual std::chrono::steady_clock::time_point now() = 0;
};

struct AgentWaitLimits {
    // For the first answer.
    std::chrono::milliseconds wait{std::chrono::seconds(30)};
    // After it: the same process must keep running and answering this long.
    std::chrono::milliseconds settle{std::chrono::seconds(5)};
    // How long after its start the manager starts an agent that ended again at the soonest
    // (launchd throttles it): with no process at the end of the wait, it goes on until this
    // and the settle time have passed since its start.
    std::chrono::milliseconds restart{0};
};

struct AgentWaitResult {
    enum class Status {
        // It answered from its own socket and kept running and answering through the settle time.
        Works,
        // The service manager ran no process for it in the time.
        NotRunning,
        // It ran, but nothing answered on the port in the time.
        Silent,
        // The port answered, but its socket was not the agent's.
        NotItsAnswer,
        // It answered, then its process ended within the settle time.
        Ended,
        // It answered, then the port fell silent within the settle time.
        StoppedAnswering,
    };
    Status status = Status::NotRunning;
    // The agent's process (the one that answered, when it did).
    std::optional<qint64> pid;
    // Since the start of the wait, when it first answered and, after that, when it failed.
    std::optional<std::chrono::milliseconds> firstAnswer;
    std::optional<std::chrono::milliseconds> failedAt;
    // After an end: the process the manager runs instead, if any.
    std::optional<qint64> restartedAs;
    // How long it waited for the first answer: the wait, or longer for a throttled restart.
    std::chrono::milliseconds waited{0};

    bool works() const { return status == Status::Works; }
};

// Waits for the agent's first answer, noticed within a few milliseconds, then watches it for
// the settle time.
AgentWaitResult waitForWorkingAgent(AgentProbe& probe, const AgentWaitLimits& limits);

// Why the wait failed, as the installation's reason.
QString agentWaitProblem(const AgentWaitResult& result, std::optional<Port> port,
                         const AgentWaitLimits& limits);

// The probe of this host: the manager's main process for the label, the port on 127.0.0.1, the
// kernel's sockets and process ends. Without a port only the process is watched.
std::unique_ptr<AgentProbe> hostAgentProbe(const platform::ServiceManager& manager,
                                           const QString& label, std::optional<Port> port);
