#include "AgentLaunch.h"
#include "AgentWait.h"
#include "InstallationManifest.h"
#include "InstallationModel.h"
#include "InstallationSteps.h"
#include "InstallationTransaction.h"
#include "InstalledSettings.h"
#include "Platform/Bundle.h"
#include "Platform/DispatchGroup.h"
#include "Platform/FileManager.h"
#include "Platform/HomeFolder.h"
#include "Platform/HostPrograms.h"
#include "Platform/Loopback.h"
#include "Platform/Path.h"
#include "Platform/SafeFolder.h"
#include "Platform/ServiceManager.h"
#include "Platform/Task.h"
#include "Platform/TextFile.h"
#include "Platform/UserLock.h"
#include "PortHolder.h"
#include "SettingsValidation.h"

#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <csignal>
#include <plist/plist++.h>
#include <thread>
#include <unistd.h>

using namespace platform;

namespace {

using namespace std::chrono_literals;

// How long a second run waits for the first before it gives up.
constexpr auto lockWait = 5s;

struct Listener {
    qint64 pid = 0;
    QString name;
};

// The processes that listen on the TCP port, with their command names.
std::vector<Listener> listenersOn(int port) {
    auto task = Task::create(HostPrograms::current().lsof,
                             {QStringLiteral("-nP"), QStringLiteral("-iTCP:%1").arg(port),
                              QStringLiteral("-sTCP:LISTEN"), QStringLiteral("-Fpc")});
    task->setCaptureStandardOutput(true);
    task->launch();
    task->waitUntilExit();
    std::vector<Listener> listeners;
    for (const QString& line : QString::fromUtf8(task->standardOutput()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('p'))) {
            bool isNumber = false;
            const qint64 pid = line.mid(1).toLongLong(&isNumber);
            if (isNumber && pid > 0)
                listeners.push_back({pid, QString()});
        } else if (line.startsWith(QLatin1Char('c')) && !listeners.empty()) {
            listeners.back().name = line.mid(1);
        }
    }
    return listeners;
}

} // namespace

InstallationOutcome InstallationModel::outcome() const {
    std::lock_guard lock(outcomeMutex_);
    return outcome_.value_or(InstallationOutcome{});
}

std::optional<QString> InstallationModel::otherRegisteredFolder() const {
    const QString label = agentLabel();
    if (label.isEmpty() || !settings_.installationPath)
        return std::nullopt;
    const ServiceRegistration registration = serviceManager()->currentRegistration(label);
    if (!registration.exists() || registration.installationFolder.isEmpty() ||
        isSameFolder(registration.installationFolder, *settings_.installationPath))
        return std::nullopt;
    return registration.installationFolder;
}

std::optional<int> InstallationModel::newPort(QString* problem) const {
    if (settings_.portValue) {
        const std::optional<quint16> port = settings_validation::portNumber(*settings_.portValue);
        if (!port) {
            *problem =
                QStringLiteral("\"%1\" is not a port from 0 to 65535").arg(*settings_.portValue);
            return std::nullopt;
        }
        return int(*port);
    }
    // The installed settings file's port, kept as it is; the agent's own default without one.
    const std::optional<QList<quint16>> installed = installedPorts(problem);
    if (!installed || installed->isEmpty())
        return std::nullopt;
    return installed->last();
}

void InstallationModel::beginStep(InstallationStep step) {
    if (stepBlock_)
        stepBlock_(step);
}

QString InstallationModel::takeStepFailure() {
    std::lock_guard lock(stepMutex_);
    return std::exchange(stepFailure_, QString());
}

bool InstallationModel::failIfStepFailed() {
    const QString failure = takeStepFailure();
    if (failure.isEmpty())
        return false;
    failInstallation(failure);
    return true;
}

void InstallationModel::runFirstHalf(bool includeReplacingArguments,
                                     const ErrorBlock& finishBlock) {
    if (beginTransaction(includeReplacingArguments)) {
        beginStep(InstallationStep::Stopping);
        const ServiceRegistration& earlier = transaction_->journal().registration;
        QString problem;
        // An earlier agent that no manager runs may run all the same, from its StartAgent.sh.
        StopStep::UnmanagedFinder findUnmanaged;
        if (!earlier.running)
            findUnmanaged = [this] { return unmanagedAgents(); };
        auto stop = std::make_unique<StopStep>(
            earlier.label, earlier.running,
            [this](QString*) {
                stopEarlierAgent();
                return stepSucceeded();
            },
            findUnmanaged,
            [this](qint64 pid, quint16 port) { restartedFromFolder_ = std::pair(pid, port); });
        if (!runStep(std::move(stop), &problem) && !problem.isEmpty())
            checkError(Error{QStringLiteral("InstallationModel"), 6, problem});
        if (!failIfStepFailed()) {
            prepareWorkFolder(settings_.installationPath.value_or(QString()),
                              includeReplacingArguments);
            failIfStepFailed();
        }
    }
    finishBlock(std::nullopt);
}

bool InstallationModel::stepSucceeded() const {
    std::lock_guard lock(stepMutex_);
    return stepFailure_.isEmpty();
}

bool InstallationModel::interrupted() const {
    if (undoing_)
        return false;
    return interruptionRequested_ || (interruptionCheck_ && interruptionCheck_());
}

bool InstallationModel::runStep(std::unique_ptr<Operation> step, QString* problem) {
    const QString interruption = QStringLiteral("the installation was interrupted");
    if (interrupted()) {
        *problem = interruption;
        return false;
    }
    if (transaction_) {
        if (!transaction_->perform(std::move(step), problem))
            return false;
        // Done, but the run is to be undone all the same: the step is in the journal.
        if (interrupted()) {
            *problem = interruption;
            return false;
        }
        return true;
    }
    // A step run on its own, outside an installation: its work alone.
    StepContext context;
    context.folder = settings_.installationPath.value_or(QString());
    return step->perform(context, problem);
}

bool InstallationModel::beginTransaction(bool includeReplacingArguments) {
    {
        std::lock_guard lock(outcomeMutex_);
        outcome_.reset();
    }
    ended_ = false;
    restartedFromFolder_.reset();
    takeStepFailure();
    // A record that starts again keeps what its unfinished earlier start changed.
    if (transaction_) {
        transaction_->commit();
        transaction_.reset();
    }
    lock_.reset();

    if (const QString home = homeOwnershipProblem(); !home.isEmpty()) {
        refuseInstallation(home);
        return false;
    }
    const QString folder = settings_.installationPath.value_or(QString());
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) {
        refuseInstallation(QStringLiteral("no absolute installation folder is given"));
        return false;
    }
    if (isInsideFolder(folder, Bundle::mainBundle().bundlePath())) {
        refuseInstallation(
            QStringLiteral("the installation folder %1 lies inside the installer").arg(folder));
        return false;
    }
    // As ssh treats ~/.ssh: a folder someone else may write is no place to install into.
    for (const QString& own : {folder, userStateFolder()})
        if (const QString owner = folderOwnershipProblem(own); !owner.isEmpty()) {
            refuseInstallation(owner);
            return false;
        }

    qint64 holder = 0;
    QString problem;
    lock_ = UserLock::acquire(userStateFolder() + QStringLiteral("/installation.lock"), lockWait,
                              &holder, &problem);
    if (!lock_) {
        refuseInstallation(
            problem.isEmpty()
                ? QStringLiteral("Another installation is running (process %1)").arg(holder)
                : QStringLiteral("Can't take the installation lock %1").arg(problem));
        return false;
    }

    // A run that was killed left its journal: its folder first, then this one. A pointer or a
    // journal that may not be trusted is not followed.
    QString pointerProblem;
    const QString pending = InstallationTransaction::pendingFolder(&pointerProblem);
    if (!pointerProblem.isEmpty()) {
        reportProgress(pointerProblem);
        removeItem(userStateFolder() + QStringLiteral("/pending-installation"));
    }
    if (!pending.isEmpty() && !isSameFolder(pending, folder) &&
        !recoverInterruptedInstallation(pending))
        return false;
    if (!recoverInterruptedInstallation(folder))
        return false;

    const QString label = agentLabel();
    if (label.isEmpty()) {
        // Read but without a label, it says so: the manager's registration is named by it.
        refuseInstallation(
            getPlistInfo()
                ? QStringLiteral("The launch agent template %1 has no Label: the "
                                 "agent cannot be registered without one")
                      .arg(plistName())
                : QStringLiteral("Can't read the launch agent template %1").arg(plistName()));
        return false;
    }
    const std::unique_ptr<ServiceManager> manager = serviceManager();
    InstallationTransaction::Journal journal;
    journal.registration = manager->currentRegistration(label);
    // Stopping the earlier agent and then finding that nothing can start one would leave none;
    // asked after the first look at the registration, which runs the manager's command.
    if (const QString unusable = manager->unusable(); !unusable.isEmpty()) {
        refuseInstallation(unusable);
        return false;
    }
    const ServiceRegistration& earlier = journal.registration;
    const bool otherFolder = earlier.exists() && !earlier.installationFolder.isEmpty() &&
                             !isSameFolder(earlier.installationFolder, folder);
    if (otherFolder && !allowsReplacingRegistration_) {
        refuseInstallation(QStringLiteral("the agent registered as %1 runs from another "
                                          "installation folder, %2; replacing that registration "
                                          "stops it")
                               .arg(earlier.name, earlier.installationFolder));
        return false;
    }

    const std::optional<QList<quint16>> installed = installedPorts(&problem);
    if (!installed) {
        refuseInstallation(problem);
        return false;
    }
    for (const quint16 port : *installed)
        journal.earlierPorts.append(port);
    const QList<int>* const earlierPorts = &journal.earlierPorts;
    problem.clear();
    port_ = newPort(&problem);
    if (!problem.isEmpty()) {
        refuseInstallation(problem);
        return false;
    }
    // A kept settings file may say port 0 too; the agent would listen on a port nobody knows.
    if (port_ == 0) {
        refuseInstallation(QStringLiteral("port 0 is no port an agent can be reached on"));
        return false;
    }
    // The new port must be free, or served by the agent this installation replaces.
    if (port_ && *port_ != 0) {
        const std::optional<qint64> earlierAgent =
            earlier.running ? manager->runningProcess(label) : std::nullopt;
        const std::vector<Listener> listeners = listenersOn(*port_);
        for (const Listener& listener : listeners) {
            const bool ours =
                (earlierAgent && listener.pid == *earlierAgent) || earlierPorts->contains(*port_);
            if (!ours) {
                refuseInstallation(
                    QStringLiteral("port %1 is in use by %2 (process %3)")
                        .arg(QString::number(*port_),
                             listener.name.isEmpty() ? QStringLiteral("a program") : listener.name,
                             QString::number(listener.pid)));
                return false;
            }
        }
        // Another user's program, which lsof does not show this user.
        if (listeners.empty())
            if (const std::optional<QString> held = portHeldUnseen(
                    quint16(*port_), earlierAgent.has_value() || earlierPorts->contains(*port_))) {
                refuseInstallation(*held);
                return false;
            }
    }
    if (otherFolder)
        reportProgress(QStringLiteral("Replacing the registration %1 of the installation in %2")
                           .arg(earlier.name, earlier.installationFolder));

    OptionalError error;
    if (!createDirectory(folder, &error)) {
        refuseInstallation(error ? error->localizedDescription
                                 : QStringLiteral("Can't create the folder %1").arg(folder));
        return false;
    }
    Text service;
    searchForExecuteFilesInFolder(settings_.installationPath, &service, nullptr);
    journal.firstInstallation = !service.has_value();

    manager_ = serviceManager();
    auto transaction = std::make_unique<InstallationTransaction>(
        folder, manager_.get(), [this](const QString& text) { reportProgress(text); });
    if (!transaction->begin(journal, &problem)) {
        transaction->commit();
        refuseInstallation(problem);
        return false;
    }
    transaction_ = std::move(transaction);
    (void)includeReplacingArguments;
    return true;
}

bool InstallationModel::recoverInterruptedInstallation(const QString& folder) {
    QString untrusted;
    const std::unique_ptr<ServiceManager> manager = serviceManager();
    // A registered agent that runs is kept only when its own socket answers on the folder's
    // port within the wait: one that runs but never answers is undone like the rest.
    const auto works = [this, &folder, &manager](qint64) {
        Text service;
        Text settings;
        searchForExecuteFilesInFolder(folder, &service, &settings);
        const std::optional<QList<quint16>> ports =
            settings ? installed_settings::portsOfFile(*settings, nullptr) : std::nullopt;
        // Nothing to look at, or told not to look: running is all that can be told.
        if (!ports || ports->isEmpty() || waitSeconds_ <= 0 || !verifiesInstallation_)
            return true;
        const std::unique_ptr<AgentProbe> probe =
            hostAgentProbe(*manager, agentLabel(), ports->last());
        return waitForWorkingAgent(
                   *probe, {std::chrono::seconds(waitSeconds_), std::chrono::milliseconds(0)})
            .works();
    };
    recoverInterruptedRun(
        folder, *manager, [this](const QString& text) { reportProgress(text); }, agentLabel(),
        &untrusted, works);
    if (untrusted.isEmpty())
        return true;
    refuseInstallation(untrusted);
    return false;
}

QStringList InstallationModel::namesOfItsFiles() const {
    const Bundle bundle = Bundle::mainBundle();
    QStringList names = contentsOfDirectory(appendingPathComponent(bundle.resourcePath(),
                                                                   QStringLiteral("Extractor")))
                            .value_or(QStringList());
    names.append(serviceManager()->registrationName(agentLabel()));
    names.append(plistName());
    names += bundle.objectForInfoDictionaryKey(QStringLiteral("AgentDataFiles"))
                 .value_or(QString())
                 .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return names;
}

void InstallationModel::stopEarlierAgent() {
    const InstallationTransaction::Journal& journal = transaction_->journal();
    if (journal.registration.exists()) {
        QString problem;
        if (!serviceManager()->stopService(journal.registration.label, &problem))
            checkError(Error{QStringLiteral("InstallationModel"), 6,
                             QStringLiteral("Can't stop the agent %1: %2")
                                 .arg(journal.registration.name, problem)});
    }
    // An agent of this folder that no manager runs, found by its ports.
    const auto group = std::make_shared<DispatchGroup>();
    group->enter();
    stopOldServiceByPortWithFinishBlock2([group](const OptionalError&) { group->leave(); });
    group->wait();
}

std::optional<qint64> InstallationModel::waitForAgent(int port, QString* problem, bool settles) {
    const std::unique_ptr<ServiceManager> manager = serviceManager();
    const AgentWaitLimits limits{std::chrono::seconds(waitSeconds_),
                                 std::chrono::seconds(settles ? settleSeconds_ : 0)};
    const std::unique_ptr<AgentProbe> hostProbe =
        hostAgentProbe(*manager, agentLabel(), quint16(port > 0 && port <= 65535 ? port : 0));
    // An interruption ends the wait at once: its clock jumps past every limit.
    class InterruptibleProbe : public AgentProbe {
    public:
        InterruptibleProbe(AgentProbe& inner, const InstallationModel& model)
            : inner_(inner), model_(model) {}
        std::optional<qint64> mainProcess() override { return inner_.mainProcess(); }
        bool answers() override { return inner_.answers(); }
        bool listensFrom(qint64 pid) override { return inner_.listensFrom(pid); }
        bool waitForEnd(std::optional<qint64> pid, std::chrono::milliseconds timeout) override {
            return inner_.waitForEnd(pid, timeout);
        }
        std::chrono::steady_clock::time_point now() override {
            return model_.interrupted() ? inner_.now() + std::chrono::hours(24) : inner_.now();
        }

    private:
        AgentProbe& inner_;
        const InstallationModel& model_;
    };
    InterruptibleProbe probe(*hostProbe, *this);
    const AgentWaitResult result = waitForWorkingAgent(probe, limits);
    if (result.works())
        return result.pid;
    *problem = agentWaitProblem(result, quint16(port), limits);
    return std::nullopt;
}

void InstallationModel::refuseInstallation(const QString& reason) {
    InstallationOutcome outcome;
    outcome.status = InstallationOutcome::Status::Refused;
    outcome.reason = reason;
    outcome.port = port_;
    endInstallation(outcome);
}

void InstallationModel::failInstallation(const QString& reason,
                                         InstallationOutcome::Status status) {
    if (hasEnded())
        return;
    // Whatever failed once a signal or Cancel came: the run ends as interrupted.
    const bool interruption = interrupted();
    if (interruption)
        status = InstallationOutcome::Status::Interrupted;
    // Signals that come from here on change nothing: the undo runs to its end.
    undoing_ = true;
    InstallationOutcome outcome;
    outcome.status = status;
    outcome.reason = interruption ? QString() : reason;
    outcome.port = port_;
    if (transaction_) {
        reportProgress(QStringLiteral("Undoing the installation"));
        const InstallationTransaction::Journal journal = transaction_->journal();
        bool registrationTried = false;
        for (const auto& step : transaction_->steps())
            registrationTried = registrationTried || step->kind() == u"register";
        QStringList failures = transaction_->rollBack();
        const std::optional<int> earlierPort =
            journal.earlierPorts.isEmpty() ? std::optional<int>() : journal.earlierPorts.last();
        // The manager is gone: what it should have started again is started from the folder.
        if (manager_ && !manager_->reachable() && !journal.firstInstallation &&
            (journal.registration.running || journal.registration.exists())) {
            for (const QString& failure : failures)
                reportProgress(failure);
            failures.clear();
            const std::optional<qint64> pid =
                startEarlierAgentWithoutManager(*transaction_, registrationTried, earlierPort);
            outcome.startedWithoutManager = true;
            outcome.earlierAgentRuns = pid.has_value();
            outcome.agentPid = pid;
        }
        transaction_.reset();
        for (const QString& failure : failures)
            reportProgress(failure);
        if (failures.isEmpty() && !journal.firstInstallation) {
            if (status == InstallationOutcome::Status::Failed)
                outcome.status = InstallationOutcome::Status::FailedRestored;
            outcome.restored = true;
            outcome.port = earlierPort;
            if (restartedFromFolder_) {
                // It ran without a manager before, and runs so again: its process answers.
                const auto [pid, port] = *restartedFromFolder_;
                outcome.earlierAgentUnmanaged = true;
                outcome.earlierAgentRuns = folderAgentAnswers(pid, port);
                outcome.agentPid = pid;
                outcome.port = port;
                if (!outcome.earlierAgentRuns)
                    reportProgress(QStringLiteral("The earlier agent started from %1 does not "
                                                  "answer on port %2")
                                       .arg(settings_.installationPath.value_or(QString()),
                                            QString::number(port)));
            } else if (outcome.startedWithoutManager) {
                // Told above.
            } else if (journal.registration.running && verifiesInstallation_) {
                QString problem;
                // Its first answer is enough: the earlier agent ran before.
                const std::optional<qint64> pid =
                    waitForAgent(outcome.port.value_or(0), &problem, false);
                outcome.earlierAgentRuns = pid.has_value();
                outcome.agentPid = pid;
                if (!pid)
                    reportProgress(
                        QStringLiteral("The earlier agent does not run again: %1").arg(problem));
            }
        } else if (!failures.isEmpty()) {
            outcome.reason += (outcome.reason.isEmpty() ? QStringLiteral("undoing it failed: ")
                                                        : QStringLiteral("; undoing it failed: ")) +
                              failures.join(QStringLiteral("; "));
        }
    }
    endInstallation(outcome);
}

std::optional<qint64>
InstallationModel::startEarlierAgentWithoutManager(const InstallationTransaction& transaction,
                                                   bool registrationTried,
                                                   std::optional<int> earlierPort) {
    // An agent the failed run had the manager start may still run, unmanaged, on the new port.
    if (registrationTried && port_ && *port_ > 0) {
        for (const Listener& listener : listenersOn(*port_)) {
            // The port was free or the earlier agent's before the run: only a Java program
            // there now can be the one it started.
            if (listener.name != u"java")
                continue;
            reportProgress(QStringLiteral("Stopping the agent the installation started (process "
                                          "%1 on port %2)")
                               .arg(QString::number(listener.pid), QString::number(*port_)));
            ::kill(pid_t(listener.pid), SIGTERM);
            for (int i = 0; i < 500 && ::kill(pid_t(listener.pid), 0) == 0; ++i)
                std::this_thread::sleep_for(10ms);
            if (::kill(pid_t(listener.pid), 0) == 0)
                ::kill(pid_t(listener.pid), SIGKILL);
        }
    }
    if (!transaction.journal().registration.running)
        return std::nullopt;
    Text service;
    Text settings;
    searchForExecuteFilesInFolder(transaction.folder(), &service, &settings);
    if (!service) {
        reportProgress(QStringLiteral("The earlier agent is not started: no agent in %1")
                           .arg(transaction.folder()));
        return std::nullopt;
    }
    QString problem;
    const std::optional<qint64> pid =
        startAgentInFolder(transaction.folder(), *service, settings.value_or(QString()), &problem);
    if (!pid) {
        reportProgress(QStringLiteral("The earlier agent could not be started: %1").arg(problem));
        return std::nullopt;
    }
    reportProgress(QStringLiteral("No service manager answers: the earlier agent was started from "
                                  "%1 as process %2")
                       .arg(transaction.folder(), QString::number(*pid)));
    const int port = earlierPort.value_or(0);
    if (folderAgentAnswers(*pid, port))
        return pid;
    reportProgress(QStringLiteral("The earlier agent started from %1 does not answer on port %2")
                       .arg(transaction.folder(), QString::number(port)));
    return std::nullopt;
}

bool InstallationModel::folderAgentAnswers(qint64 pid, int port) {
    // Told not to wait: that it runs is all that can be told.
    if (waitSeconds_ <= 0 || !verifiesInstallation_)
        return ::kill(pid_t(pid), 0) == 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds_);
    while (port > 0 && std::chrono::steady_clock::now() < deadline) {
        if (answersOnLoopback(port, 200))
            return true;
        if (::kill(pid_t(pid), 0) != 0)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    // Without a port to look at, running is all that can be told.
    return port <= 0 && ::kill(pid_t(pid), 0) == 0;
}

void InstallationModel::completeInstallation(InstallationOutcome outcome) {
    // What the uninstall may take away again: these files, as they are now.
    if (settings_.installationPath) {
        QString problem;
        if (!installation_manifest::record(*settings_.installationPath, namesOfItsFiles(), &problem,
                                           true))
            reportProgress(problem);
    }
    if (transaction_) {
        transaction_->commit();
        transaction_.reset();
    }
    isInstalled_ = true;
    endInstallation(outcome);
    if (finishBlock_)
        finishBlock_(QString(QLatin1String("")));
}

void InstallationModel::endInstallation(InstallationOutcome outcome) {
    if (ended_.exchange(true))
        return;
    lock_.reset();
    {
        std::lock_guard lock(outcomeMutex_);
        outcome_ = outcome;
    }
    reportProgress(outcome.summary());
    if (outcomeBlock_)
        outcomeBlock_(outcome);
}
