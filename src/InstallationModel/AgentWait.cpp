#include "AgentWait.h"

#include "Platform/ListeningSockets.h"
#include "Platform/Loopback.h"
#include "Platform/ServiceManager.h"

#include <QCoreApplication>
#include <thread>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

// The start of a JVM is noticed within this much of its first answer: a refused connection on
// the loopback costs microseconds.
constexpr milliseconds answerLook = 2ms;
// Asking the manager spawns a program: not that often.
constexpr milliseconds managerLook = 100ms;
// While it settles, a look at the port this often; its end wakes the wait at once.
constexpr milliseconds settleLook = 100ms;
// A port that answers for somebody else: the kernel's tables are read this often.
constexpr milliseconds foreignLook = 50ms;

// "30", or "2.3" where the time is not whole seconds.
QString secondsText(milliseconds time) {
    if (time.count() % 1000 == 0)
        return QString::number(time.count() / 1000);
    return QString::number(double(time.count()) / 1000.0, 'f', 1);
}

} // namespace

AgentWaitResult waitForWorkingAgent(AgentProbe& probe, const AgentWaitLimits& limits) {
    const auto start = probe.now();
    const auto since = [&] { return duration_cast<milliseconds>(probe.now() - start); };
    auto deadline = start + limits.wait;
    // A process that ended soon after its start is started again only after the manager's
    // throttle; the wait covers that restart and a settle time for its start.
    const auto restartCovered = start + limits.restart + limits.settle;
    AgentWaitResult result;
    std::optional<qint64> pid = probe.mainProcess();
    auto managerAsked = probe.now();
    // Since when the manager names this process.
    auto pidSince = managerAsked;
    bool everRan = pid.has_value();
    const auto askManager = [&] {
        const std::optional<qint64> named = probe.mainProcess();
        managerAsked = probe.now();
        if (named && named != pid)
            pidSince = managerAsked;
        pid = named;
        everRan = everRan || pid.has_value();
    };
    bool foreign = false;
    auto foreignAsked = start - foreignLook;

    // Until the first answer from the agent's own socket. An end before it is a slow start that
    // the manager answers with the next process.
    for (;;) {
        if (probe.now() - foreignAsked >= foreignLook && probe.answers()) {
            if (!pid)
                askManager();
            if (pid && probe.listensFrom(*pid))
                break;
            foreign = true;
            foreignAsked = probe.now();
        }
        // None runs, or one just started: the throttled restart has not had its time yet.
        if (probe.now() >= deadline && deadline < restartCovered &&
            (!pid || probe.now() - pidSince < limits.settle)) {
            deadline = restartCovered;
            continue;
        }
        if (probe.now() >= deadline) {
            result.waited = duration_cast<milliseconds>(deadline - start);
            result.pid = pid;
            result.status = foreign   ? AgentWaitResult::Status::NotItsAnswer
                            : everRan ? AgentWaitResult::Status::Silent
                                      : AgentWaitResult::Status::NotRunning;
            result.failedAt = since();
            return result;
        }
        if (probe.waitForEnd(pid, answerLook))
            pid.reset();
        if ((!pid || foreign) && probe.now() - managerAsked >= managerLook)
            askManager();
    }
    result.pid = pid;
    result.firstAnswer = since();

    // The same process keeps running and answering.
    const auto settled = probe.now() + limits.settle;
    while (probe.now() < settled) {
        const auto left = duration_cast<milliseconds>(settled - probe.now());
        if (probe.waitForEnd(pid, std::min(left, settleLook))) {
            result.status = AgentWaitResult::Status::Ended;
            result.failedAt = since();
            result.restartedAs = probe.mainProcess();
            if (result.restartedAs == pid)
                result.restartedAs.reset();
            return result;
        }
        if (!probe.answers()) {
            result.status = AgentWaitResult::Status::StoppedAnswering;
            result.failedAt = since();
            return result;
        }
    }
    result.status = AgentWaitResult::Status::Works;
    return result;
}

QString agentWaitProblem(const AgentWaitResult& result, std::optional<Port> port,
                         const AgentWaitLimits& limits) {
    const QString pid = result.pid ? QString::number(*result.pid) : QStringLiteral("?");
    const QString portText = port ? port->text() : QStringLiteral("?");
    const milliseconds after =
        result.failedAt && result.firstAnswer ? *result.failedAt - *result.firstAnswer : 0ms;
    switch (result.status) {
    case AgentWaitResult::Status::Works:
        return QString();
    case AgentWaitResult::Status::NotRunning:
        return QCoreApplication::translate("AgentWait",
                                           "the service manager does not run the agent within %1 s")
            .arg(secondsText(std::max(limits.wait, result.waited)));
    case AgentWaitResult::Status::Silent:
        return QCoreApplication::translate(
                   "AgentWait",
                   "the agent runs (process %1) but does not answer on port %2 within %3 s")
            .arg(pid, portText, secondsText(std::max(limits.wait, result.waited)));
    case AgentWaitResult::Status::NotItsAnswer:
        return QCoreApplication::translate(
                   "AgentWait",
                   "port %1 answers, but not from the agent (process %2): another program "
                   "listens on it")
            .arg(portText, pid);
    case AgentWaitResult::Status::Ended:
        if (result.restartedAs)
            return QCoreApplication::translate(
                       "AgentWait",
                       "the agent (process %1) answered on port %2, then ended %3 s later; the "
                       "service manager started it again as process %4")
                .arg(pid, portText, secondsText(after), QString::number(*result.restartedAs));
        return QCoreApplication::translate(
                   "AgentWait", "the agent (process %1) answered on port %2, then ended %3 s later")
            .arg(pid, portText, secondsText(after));
    case AgentWaitResult::Status::StoppedAnswering:
        return QCoreApplication::translate(
                   "AgentWait",
                   "the agent (process %1) answered on port %2, then stopped answering %3 s later")
            .arg(pid, portText, secondsText(after));
    }
    return QString();
}

namespace {

class HostAgentProbe : public AgentProbe {
public:
    HostAgentProbe(const platform::ServiceManager& manager, QString label, std::optional<Port> port)
        : manager_(manager), label_(std::move(label)), port_(port) {}

    std::optional<qint64> mainProcess() override { return manager_.runningProcess(label_); }
    bool answers() override { return !port_ || platform::answersOnLoopback(*port_, 1000); }
    bool listensFrom(qint64 pid) override {
        return !port_ || platform::processTreeListensOn(pid, *port_);
    }
    bool waitForEnd(std::optional<qint64> pid, milliseconds timeout) override {
        if (!pid) {
            std::this_thread::sleep_for(timeout);
            return false;
        }
        // One watch per process, kept across the looks.
        if (!watch_ || watch_->pid() != *pid)
            watch_ = std::make_unique<platform::ProcessWatch>(*pid);
        return watch_->waitForEnd(timeout);
    }
    steady_clock::time_point now() override { return steady_clock::now(); }

private:
    const platform::ServiceManager& manager_;
    QString label_;
    std::optional<Port> port_;
    std::unique_ptr<platform::ProcessWatch> watch_;
};

} // namespace

std::unique_ptr<AgentProbe> hostAgentProbe(const platform::ServiceManager& manager,
                                           const QString& label, std::optional<Port> port) {
    return std::make_unique<HostAgentProbe>(manager, label, port);
}
