#pragma once

#include "InstallationOutcome.h"
#include "InstallationRun.h"
#include "InstallationSettings.h"
#include "Platform/Port.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace platform {
class ServiceManager;
class Task;
class UserLock;
} // namespace platform
class InstallationTransaction;
class Operation;
struct UnmanagedAgent;

// One installation as it runs: the checks before the first change, the steps in a transaction,
// the rollback of a failed or interrupted one, and how it ended. It says everything through its
// reporter, on the thread it runs on; each of its parts fails as a bool and a problem text.
//
// Its parts also run on their own, outside an installation (the record's operations of the same
// names do that): they then change what they change without a journal.
class InstallationCore {
public:
    InstallationCore(InstallationRequest request, InstallationReporter& reporter);
    ~InstallationCore();
    InstallationCore(const InstallationCore&) = delete;
    InstallationCore& operator=(const InstallationCore&) = delete;

    // What the next part works with.
    void setRequest(InstallationRequest request) { request_ = std::move(request); }
    const InstallationSettings& settings() const { return request_.settings; }
    // An agent command said that this Java cannot run the agent: no registration is made.
    bool hasUnsupportedJava() const { return unsupportedJava_; }
    void noteUnsupportedJava() { unsupportedJava_ = true; }

    // The whole installation: both halves, to its outcome.
    InstallationOutcome run();
    // The checks, the stop and the deployment.
    void runFirstHalf();
    // The rewrite, the imports, the registration and the wait; nothing once the run has ended.
    void runSecondHalf();
    // How the run ended; Failed with no reason until then.
    InstallationOutcome outcome() const { return outcome_.value_or(InstallationOutcome{}); }

    // Deployment into the folder: the archive copy of the installed settings file, then the
    // agent's files.
    void deploy(const QString& folder, bool includeReplacingArguments);
    bool copyAgentFiles(const QString& folder, bool includeReplacingArguments, QString* problem);
    // The agent settings file rewritten from the settings: every value that can be written is,
    // each problem reported as it is met; false when there was one.
    bool rewriteSettingsFile(const Text& path);
    // One agent command ("java" and these arguments), to its end; its error output reported as
    // it comes. ended, when given, is told of the ended command on its own thread. False, with
    // the problem reported, when it could not be started.
    using TaskEnded = std::function<void(const platform::Task&)>;
    bool runAgentCommand(const QStringList& arguments, int* exitStatus, QString* problem,
                         const TaskEnded& ended = {});
    // The command lines of the agent's imports: a key's value, and the agent's name.
    static QStringList keyImportArguments(const QString& key, const QString& value,
                                          const QString& jar, const QString& settings);
    static QStringList nameImportArguments(const QString& agentName, const QString& jar,
                                           const QString& settings);
    // A piece of an agent command's error output, on the command's reader thread.
    void agentOutput(const QByteArray& chunk);
    // A finish report: an agent's error output, or the refusal of a registration.
    void finishReport(const QString& text);

    // The port numbers of the installed agent settings file (none without one); absent, with
    // the problem, when a port line holds no port number or the file cannot be read.
    std::optional<QList<Port>> installedPorts(QString* problem) const;
    // The registration removed, then the folder's own agent ended on each installed port.
    bool stopAgent(QString* problem);
    // The folder's own agent ended on each installed port; another program there is named.
    bool stopAgentsOnPorts(QString* problem);
    // The ids of the installing user's processes that listen on the port.
    QStringList listenerIds(Port port);
    // Sends the processes the default termination signal.
    void signalProcesses(const QStringList& ids);

    // The launch agent of the template removed from the manager.
    void removeRegistration();
    // Registers the agent with this command line, and waits until it works.
    void registerAgent(const QStringList& arguments);

    // An interrupted run of the folder finished or undone; false, the run refused, when its
    // journal may not be trusted.
    bool recoverInterruptedInstallation(const QString& folder);
    // The installation folder of the agent registered now, when it is another than the chosen
    // one. Blocks on the manager.
    std::optional<QString> otherRegisteredFolder() const;

private:
    void progress(const QString& text) const { reporter_.progress(text); }
    // A failure of the step under way: the first one is the step's.
    void fail(const QString& problem);
    std::unique_ptr<platform::ServiceManager> serviceManager() const;
    QString agentLabel() const;
    // The names of what an installation puts into its folder.
    QStringList namesOfItsFiles() const;

    // Everything before the first change. False when the installation has ended already.
    bool beginTransaction();
    void stopEarlierAgent();
    // The folder's agents that listen on its installed ports, which no manager runs: the caller
    // knows none runs the earlier agent.
    std::vector<UnmanagedAgent> unmanagedAgents();
    void beginStep(InstallationStep step);
    // Runs the step in the run's transaction, which lists it in the journal first; outside an
    // installation the step does its work alone.
    bool runStep(std::unique_ptr<Operation> step, QString* problem);
    bool stepSucceeded() const;
    QString takeStepFailure();
    bool failIfStepFailed();
    bool interrupted() const;
    std::optional<Port> newPort(QString* problem) const;
    // Without a port, running is all that is looked at.
    std::optional<qint64> waitForAgent(std::optional<Port> port, QString* problem,
                                       bool settles = true);
    std::optional<qint64> startEarlierAgentWithoutManager(const InstallationTransaction& journal,
                                                          bool registrationTried,
                                                          std::optional<Port> earlierPort);
    // Whether the process started from the folder answers on the port within the wait.
    bool folderAgentAnswers(qint64 pid, std::optional<Port> port);
    void refuseInstallation(const QString& reason);
    // The request's go-ahead, asked once a run; false once the run has ended without it.
    bool mayProceed();
    void failInstallation(const QString& reason,
                          InstallationOutcome::Status status = InstallationOutcome::Status::Failed);
    void completeInstallation(InstallationOutcome outcome);
    void endInstallation(InstallationOutcome outcome);

    InstallationRequest request_;
    InstallationReporter& reporter_;
    std::atomic<bool> unsupportedJava_ = false;

    // The run's manager, transaction and lock, while it runs.
    std::unique_ptr<platform::ServiceManager> manager_;
    std::unique_ptr<InstallationTransaction> transaction_;
    std::unique_ptr<platform::UserLock> lock_;
    std::optional<Port> port_;
    // The earlier agent that ran without a manager, as the undo started it again: process, port.
    std::optional<std::pair<qint64, Port>> restartedFromFolder_;
    // The agent's log outside the folder that the written definition makes the manager write.
    QStringList outputFiles_;
    // The step's failure and the agent command's error output: the command's output arrives on
    // its reader thread.
    mutable std::mutex stepMutex_;
    QString stepFailure_;
    QString commandErrorOutput_;
    std::optional<InstallationOutcome> outcome_;
    bool ended_ = false;
    std::optional<bool> proceeds_;
    bool undoing_ = false;
};
