#include "InstallationCore.h"

#include "AgentLaunch.h"
#include "AgentWait.h"
#include "InstallationManifest.h"
#include "InstallationSteps.h"
#include "InstallationTransaction.h"
#include "InstalledSettings.h"
#include "Platform/Bundle.h"
#include "Platform/FileManager.h"
#include "Platform/HomeFolder.h"
#include "Platform/ListeningSockets.h"
#include "Platform/Loopback.h"
#include "Platform/Path.h"
#include "Platform/PropertyList.h"
#include "Platform/SafeFolder.h"
#include "Platform/ServiceManager.h"
#include "Platform/TextFile.h"
#include "Platform/UserLock.h"
#include "PortHolder.h"
#include "SettingsValidation.h"

#include <QCoreApplication>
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

} // namespace

namespace {
std::atomic<bool> verifiedByDefault = true;
} // namespace

bool installationsVerifiedByDefault() {
    return verifiedByDefault.load();
}

void setInstallationsVerifiedByDefault(bool value) {
    verifiedByDefault = value;
}

InstallationOutcome runInstallation(const InstallationRequest& request,
                                    InstallationReporter& reporter) {
    InstallationCore core(request, reporter);
    return core.run();
}

InstallationCore::InstallationCore(InstallationRequest request, InstallationReporter& reporter)
    : request_(std::move(request)), reporter_(reporter) {}

InstallationCore::~InstallationCore() = default;

InstallationOutcome InstallationCore::run() {
    runFirstHalf();
    runSecondHalf();
    return outcome();
}

void InstallationCore::fail(const QString& problem) {
    {
        std::lock_guard lock(stepMutex_);
        if (stepFailure_.isEmpty())
            stepFailure_ = problem;
    }
    reporter_.failure(problem);
}

// The service manager's reports reach the user as progress texts.
std::unique_ptr<ServiceManager> InstallationCore::serviceManager() const {
    return ServiceManager::forHost([this](const QString& text) { progress(text); },
                                   launchAgentTemplateName());
}

QString InstallationCore::agentLabel() const {
    const std::unique_ptr<PList::Dictionary> launchAgent = launchAgentTemplate();
    if (!launchAgent)
        return QString();
    return stringValue(*launchAgent, QStringLiteral("Label")).value_or(QString());
}

std::optional<QString> InstallationCore::otherRegisteredFolder() const {
    const QString label = agentLabel();
    if (label.isEmpty() || !settings().installationPath)
        return std::nullopt;
    const ServiceRegistration registration = serviceManager()->currentRegistration(label);
    if (!registration.exists() || registration.installationFolder.isEmpty() ||
        isSameFolder(registration.installationFolder, *settings().installationPath))
        return std::nullopt;
    return registration.installationFolder;
}

std::optional<Port> InstallationCore::newPort(QString* problem) const {
    if (settings().portValue) {
        const std::optional<Port> port = Port::parse(*settings().portValue);
        if (!port) {
            // Port 0 makes the agent listen on whatever port the system picks.
            *problem = settings_validation::checkPortText(*settings().portValue) ==
                               settings_validation::PortText::Zero
                           ? QCoreApplication::translate(
                                 "InstallationCore", "port 0 is no port an agent can be reached on")
                           : QCoreApplication::translate("InstallationCore",
                                                         "\"%1\" is not a port from 1 to 65535")
                                 .arg(*settings().portValue);
            return std::nullopt;
        }
        return port;
    }
    // The installed settings file's port, kept as it is; the agent's own default without one.
    const std::optional<QList<Port>> installed = installedPorts(problem);
    if (!installed || installed->isEmpty())
        return std::nullopt;
    return installed->last();
}

void InstallationCore::beginStep(InstallationStep step) {
    reporter_.step(step);
}

QString InstallationCore::takeStepFailure() {
    std::lock_guard lock(stepMutex_);
    return std::exchange(stepFailure_, QString());
}

bool InstallationCore::failIfStepFailed() {
    const QString failure = takeStepFailure();
    if (failure.isEmpty())
        return false;
    failInstallation(failure);
    return true;
}

void InstallationCore::runFirstHalf() {
    if (beginTransaction()) {
        beginStep(InstallationStep::Stopping);
        const ServiceRegistration& earlier = transaction_->journal().registration;
        QString problem;
        // An earlier agent that no manager runs may run all the same, from its StartAgent.sh.
        StopStep::UnmanagedFinder findUnmanaged;
        if (!earlier.running)
            findUnmanaged = [this] { return unmanagedAgents(); };
        auto stop = std::make_unique<StopStep>(
            earlier,
            [this](QString*) {
                stopEarlierAgent();
                return stepSucceeded();
            },
            findUnmanaged,
            [this](qint64 pid, Port port) { restartedFromFolder_ = std::pair(pid, port); });
        if (!runStep(std::move(stop), &problem) && !problem.isEmpty())
            fail(problem);
        if (!failIfStepFailed()) {
            deploy(settings().installationPath.value_or(QString()), request_.applySettings);
            failIfStepFailed();
        }
    }
}

bool InstallationCore::stepSucceeded() const {
    std::lock_guard lock(stepMutex_);
    return stepFailure_.isEmpty();
}

bool InstallationCore::interrupted() const {
    return !undoing_ && reporter_.interrupted();
}

bool InstallationCore::runStep(std::unique_ptr<Operation> step, QString* problem) {
    const QString interruption =
        QCoreApplication::translate("InstallationCore", "the installation was interrupted");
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
    context.folder = settings().installationPath.value_or(QString());
    return step->perform(context, problem);
}

bool InstallationCore::beginTransaction() {
    outcome_.reset();
    ended_ = false;
    restartedFromFolder_.reset();
    takeStepFailure();
    // A record that starts again keeps what its unfinished earlier start changed.
    if (transaction_) {
        transaction_->commit();
        transaction_.reset();
    }
    lock_.reset();
    proceeds_.reset();

    if (const QString home = homeOwnershipProblem(); !home.isEmpty()) {
        refuseInstallation(home);
        return false;
    }
    if (const QString moved = Bundle::mainBundle().translocationProblem(); !moved.isEmpty()) {
        refuseInstallation(moved);
        return false;
    }
    const QString folder = settings().installationPath.value_or(QString());
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) {
        refuseInstallation(QCoreApplication::translate("InstallationCore",
                                                       "no absolute installation folder is given"));
        return false;
    }
    if (isInsideFolder(folder, Bundle::mainBundle().bundlePath())) {
        refuseInstallation(
            QCoreApplication::translate("InstallationCore",
                                        "the installation folder %1 lies inside the installer")
                .arg(folder));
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
                ? QCoreApplication::translate("InstallationCore",
                                              "Another installation is running (process %1)")
                      .arg(holder)
                : QCoreApplication::translate("InstallationCore",
                                              "Can't take the installation lock %1")
                      .arg(problem));
        return false;
    }

    // A run that was killed left its journal: its folder first, then this one. A pointer or a
    // journal that may not be trusted is not followed.
    QString pointerProblem;
    const QString pending = InstallationTransaction::pendingFolder(&pointerProblem);
    if (!pointerProblem.isEmpty() && !mayProceed())
        return false;
    if (!pointerProblem.isEmpty()) {
        progress(pointerProblem);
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
            launchAgentTemplate()
                ? QCoreApplication::translate("InstallationCore",
                                              "The launch agent template %1 has no Label: the "
                                              "agent cannot be registered without one")
                      .arg(launchAgentTemplateName())
                : QCoreApplication::translate("InstallationCore",
                                              "Can't read the launch agent template %1")
                      .arg(launchAgentTemplateName()));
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
    if (otherFolder && !request_.allowsReplacingRegistration) {
        refuseInstallation(
            QCoreApplication::translate("InstallationCore",
                                        "the agent registered as %1 runs from another "
                                        "installation folder, %2; replacing that registration "
                                        "stops it")
                .arg(earlier.name, earlier.installationFolder));
        return false;
    }

    const std::optional<QList<Port>> installed = installedPorts(&problem);
    if (!installed) {
        refuseInstallation(problem);
        return false;
    }
    journal.earlierPorts = *installed;
    const QList<Port>* const earlierPorts = &journal.earlierPorts;
    problem.clear();
    port_ = newPort(&problem);
    if (!problem.isEmpty()) {
        refuseInstallation(problem);
        return false;
    }
    // The new port must be free, or served by the agent this installation replaces.
    if (port_) {
        const std::optional<qint64> earlierAgent =
            earlier.running ? manager->runningProcess(label) : std::nullopt;
        std::vector<PortListener> listeners;
        listenersOn(*port_, &listeners);
        for (const PortListener& listener : listeners) {
            const bool ours =
                (earlierAgent && listener.pid == *earlierAgent) || earlierPorts->contains(*port_);
            if (!ours) {
                refuseInstallation(
                    QCoreApplication::translate("InstallationCore",
                                                "port %1 is in use by %2 (process %3)")
                        .arg(port_->text(),
                             listener.command.isEmpty()
                                 ? QCoreApplication::translate("InstallationCore", "a program")
                                 : listener.command,
                             QString::number(listener.pid)));
                return false;
            }
        }
        // Another user's program, which lsof does not show this user.
        if (listeners.empty())
            if (const std::optional<QString> held = portHeldUnseen(
                    *port_, earlierAgent.has_value() || earlierPorts->contains(*port_))) {
                refuseInstallation(*held);
                return false;
            }
    }
    // The first change comes next.
    if (!mayProceed())
        return false;
    if (otherFolder)
        progress(QCoreApplication::translate(
                     "InstallationCore", "Replacing the registration %1 of the installation in %2")
                     .arg(earlier.name, earlier.installationFolder));

    QString creation;
    if (!createDirectory(folder, &creation)) {
        refuseInstallation(creation);
        return false;
    }
    journal.firstInstallation = !agentFilesIn(folder).jar.has_value();

    manager_ = serviceManager();
    auto transaction = std::make_unique<InstallationTransaction>(
        folder, manager_.get(), [this](const QString& text) { progress(text); });
    if (!transaction->begin(journal, &problem)) {
        transaction->commit();
        refuseInstallation(problem);
        return false;
    }
    transaction_ = std::move(transaction);
    return true;
}

bool InstallationCore::recoverInterruptedInstallation(const QString& folder) {
    // Finishing or undoing an interrupted run changes things.
    if (QString refusal;
        (InstallationTransaction::pendingJournal(folder, &refusal) || !refusal.isEmpty()) &&
        !mayProceed())
        return false;
    QString untrusted;
    const std::unique_ptr<ServiceManager> manager = serviceManager();
    // A registered agent that runs is kept only when its own socket answers on the folder's
    // port within the wait: one that runs but never answers is undone like the rest.
    const auto works = [this, &folder, &manager](qint64) {
        const std::optional<QString> settings = agentFilesIn(folder).settings;
        const std::optional<QList<Port>> ports =
            settings ? installed_settings::portsOfFile(*settings, nullptr) : std::nullopt;
        // Nothing to look at, or told not to look: running is all that can be told.
        if (!ports || ports->isEmpty() || request_.waitSeconds <= 0 ||
            !request_.verifiesInstallation)
            return true;
        const std::unique_ptr<AgentProbe> probe =
            hostAgentProbe(*manager, agentLabel(), ports->last());
        return waitForWorkingAgent(*probe, {std::chrono::seconds(request_.waitSeconds),
                                            std::chrono::milliseconds(0)})
            .works();
    };
    recoverInterruptedRun(
        folder, *manager, [this](const QString& text) { progress(text); }, agentLabel(), &untrusted,
        works);
    if (untrusted.isEmpty())
        return true;
    refuseInstallation(untrusted);
    return false;
}

QStringList InstallationCore::namesOfItsFiles() const {
    const Bundle bundle = Bundle::mainBundle();
    QStringList names = contentsOfDirectory(appendingPathComponent(bundle.resourcePath(),
                                                                   QStringLiteral("Extractor")))
                            .value_or(QStringList());
    names.append(serviceManager()->registrationName(agentLabel()));
    names.append(launchAgentTemplateName());
    names += bundle.objectForInfoDictionaryKey(QStringLiteral("AgentDataFiles"))
                 .value_or(QString())
                 .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return names;
}

void InstallationCore::stopEarlierAgent() {
    const InstallationTransaction::Journal& journal = transaction_->journal();
    QString problem;
    if (journal.registration.exists() &&
        !serviceManager()->stopService(journal.registration.label, &problem)) {
        fail(QCoreApplication::translate("InstallationCore", "Can't stop the agent %1: %2")
                 .arg(journal.registration.name, problem));
        problem.clear();
    }
    // An agent of this folder that no manager runs, found by its ports.
    if (!stopAgentsOnPorts(&problem))
        fail(problem);
}

std::optional<qint64> InstallationCore::waitForAgent(std::optional<Port> port, QString* problem,
                                                     bool settles) {
    const std::unique_ptr<ServiceManager> manager = serviceManager();
    const AgentWaitLimits limits{std::chrono::seconds(request_.waitSeconds),
                                 std::chrono::seconds(settles ? request_.settleSeconds : 0),
                                 manager->restartDelay(agentLabel())};
    const std::unique_ptr<AgentProbe> hostProbe = hostAgentProbe(*manager, agentLabel(), port);
    // An interruption ends the wait at once: its clock jumps past every limit.
    class InterruptibleProbe : public AgentProbe {
    public:
        InterruptibleProbe(AgentProbe& inner, const InstallationCore& core)
            : inner_(inner), core_(core) {}
        std::optional<qint64> mainProcess() override { return inner_.mainProcess(); }
        bool answers() override { return inner_.answers(); }
        bool listensFrom(qint64 pid) override { return inner_.listensFrom(pid); }
        bool waitForEnd(std::optional<qint64> pid, std::chrono::milliseconds timeout) override {
            return inner_.waitForEnd(pid, timeout);
        }
        std::chrono::steady_clock::time_point now() override {
            return core_.interrupted() ? inner_.now() + std::chrono::hours(24) : inner_.now();
        }

    private:
        AgentProbe& inner_;
        const InstallationCore& core_;
    };
    InterruptibleProbe probe(*hostProbe, *this);
    const AgentWaitResult result = waitForWorkingAgent(probe, limits);
    if (result.works())
        return result.pid;
    *problem = agentWaitProblem(result, port, limits);
    return std::nullopt;
}

bool InstallationCore::mayProceed() {
    if (!proceeds_)
        proceeds_ = !request_.proceeds || request_.proceeds();
    if (*proceeds_)
        return true;
    // Nothing was changed or reported: the caller tells why the run did not go on.
    if (!std::exchange(ended_, true)) {
        lock_.reset();
        InstallationOutcome outcome;
        outcome.status = InstallationOutcome::Status::Refused;
        outcome_ = outcome;
    }
    return false;
}

void InstallationCore::refuseInstallation(const QString& reason) {
    if (!mayProceed())
        return;
    InstallationOutcome outcome;
    outcome.status = InstallationOutcome::Status::Refused;
    outcome.reason = reason;
    outcome.port = port_;
    endInstallation(outcome);
}

void InstallationCore::failInstallation(const QString& reason, InstallationOutcome::Status status) {
    if (ended_)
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
        progress(QCoreApplication::translate("InstallationCore", "Undoing the installation"));
        const InstallationTransaction::Journal journal = transaction_->journal();
        bool registrationTried = false;
        for (const auto& step : transaction_->steps())
            registrationTried = registrationTried || step->kind() == u"register";
        QStringList failures = transaction_->rollBack();
        const std::optional<Port> earlierPort =
            journal.earlierPorts.isEmpty() ? std::optional<Port>() : journal.earlierPorts.last();
        // The manager is gone: what it should have started again is started from the folder.
        if (manager_ && !manager_->reachable() && !journal.firstInstallation &&
            (journal.registration.running || journal.registration.exists())) {
            for (const QString& failure : failures)
                progress(failure);
            failures.clear();
            const std::optional<qint64> pid =
                startEarlierAgentWithoutManager(*transaction_, registrationTried, earlierPort);
            outcome.startedWithoutManager = true;
            outcome.earlierAgentRuns = pid.has_value();
            outcome.agentPid = pid;
        }
        transaction_.reset();
        for (const QString& failure : failures)
            progress(failure);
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
                    progress(
                        QCoreApplication::translate(
                            "InstallationCore", "The earlier agent started from %1 does not answer "
                                                "on port %2")
                            .arg(settings().installationPath.value_or(QString()), port.text()));
            } else if (outcome.startedWithoutManager) {
                // Told above.
            } else if (journal.registration.running && request_.verifiesInstallation) {
                QString problem;
                // Its first answer is enough: the earlier agent ran before.
                const std::optional<qint64> pid = waitForAgent(outcome.port, &problem, false);
                outcome.earlierAgentRuns = pid.has_value();
                outcome.agentPid = pid;
                if (!pid)
                    progress(QCoreApplication::translate("InstallationCore",
                                                         "The earlier agent does not run again: %1")
                                 .arg(problem));
            }
        } else if (!failures.isEmpty()) {
            outcome.reason +=
                (outcome.reason.isEmpty()
                     ? QCoreApplication::translate("InstallationCore", "undoing it failed: ")
                     : QCoreApplication::translate("InstallationCore", "; undoing it failed: ")) +
                failures.join(QStringLiteral("; "));
        }
    }
    endInstallation(outcome);
}

std::optional<qint64>
InstallationCore::startEarlierAgentWithoutManager(const InstallationTransaction& transaction,
                                                  bool registrationTried,
                                                  std::optional<Port> earlierPort) {
    // An agent the failed run had the manager start may still run, unmanaged, on the new port.
    if (registrationTried && port_) {
        std::vector<PortListener> listeners;
        listenersOn(*port_, &listeners);
        for (const PortListener& listener : listeners) {
            // The port was free or the earlier agent's before the run: only a Java program
            // there now can be the one it started.
            if (listener.command != u"java")
                continue;
            progress(QCoreApplication::translate(
                         "InstallationCore", "Stopping the agent the installation started (process "
                                             "%1 on port %2)")
                         .arg(QString::number(listener.pid), port_->text()));
            ::kill(pid_t(listener.pid), SIGTERM);
            for (int i = 0; i < 500 && ::kill(pid_t(listener.pid), 0) == 0; ++i)
                std::this_thread::sleep_for(10ms);
            if (::kill(pid_t(listener.pid), 0) == 0)
                ::kill(pid_t(listener.pid), SIGKILL);
        }
    }
    if (!transaction.journal().registration.running)
        return std::nullopt;
    const AgentFilesInFolder files = agentFilesIn(transaction.folder());
    const std::optional<QString>& service = files.jar;
    const std::optional<QString>& settings = files.settings;
    if (!service) {
        progress(QCoreApplication::translate("InstallationCore",
                                             "The earlier agent is not started: no agent in %1")
                     .arg(transaction.folder()));
        return std::nullopt;
    }
    QString problem;
    const std::optional<qint64> pid =
        startAgentInFolder(transaction.folder(), *service, settings.value_or(QString()), &problem);
    if (!pid) {
        progress(QCoreApplication::translate("InstallationCore",
                                             "The earlier agent could not be started: %1")
                     .arg(problem));
        return std::nullopt;
    }
    progress(QCoreApplication::translate(
                 "InstallationCore",
                 "No service manager answers: the earlier agent was started from "
                 "%1 as process %2")
                 .arg(transaction.folder(), QString::number(*pid)));
    if (folderAgentAnswers(*pid, earlierPort))
        return pid;
    progress(
        QCoreApplication::translate("InstallationCore",
                                    "The earlier agent started from %1 does not answer on port %2")
            .arg(transaction.folder(), earlierPort ? earlierPort->text() : QStringLiteral("?")));
    return std::nullopt;
}

bool InstallationCore::folderAgentAnswers(qint64 pid, std::optional<Port> port) {
    // Told not to wait: that it runs is all that can be told.
    if (request_.waitSeconds <= 0 || !request_.verifiesInstallation)
        return ::kill(pid_t(pid), 0) == 0;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(request_.waitSeconds);
    while (port && std::chrono::steady_clock::now() < deadline) {
        if (answersOnLoopback(*port, 200))
            return true;
        if (::kill(pid_t(pid), 0) != 0)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    // Without a port to look at, running is all that can be told.
    return !port && ::kill(pid_t(pid), 0) == 0;
}

void InstallationCore::completeInstallation(InstallationOutcome outcome) {
    // What the uninstall may take away again: these files, as they are now.
    if (settings().installationPath) {
        QString problem;
        if (!installation_manifest::record(*settings().installationPath, namesOfItsFiles(),
                                           &problem, true) ||
            !installation_manifest::recordLogs(*settings().installationPath, outputFiles_,
                                               &problem))
            progress(problem);
    }
    if (transaction_) {
        transaction_->commit();
        transaction_.reset();
    }
    endInstallation(outcome);
}

void InstallationCore::endInstallation(InstallationOutcome outcome) {
    if (std::exchange(ended_, true))
        return;
    lock_.reset();
    outcome_ = outcome;
    reporter_.ended(outcome);
}
