#include "InstallationManifest.h"
#include "InstallationModel.h"
#include "InstallationTransaction.h"
#include "JournalTrust.h"
#include "Platform/Bundle.h"
#include "Platform/DispatchGroup.h"
#include "Platform/FileManager.h"
#include "Platform/HostPrograms.h"
#include "Platform/Loopback.h"
#include "Platform/Path.h"
#include "Platform/SafeFolder.h"
#include "Platform/ServiceManager.h"
#include "Platform/Task.h"
#include "Platform/TextFile.h"
#include "Platform/UserLock.h"
#include "SettingsValidation.h"

#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <thread>
#include <unistd.h>

using namespace platform;

namespace {

using namespace std::chrono_literals;

// How long a second run waits for the first before it gives up.
constexpr auto lockWait = 5s;

// The names the installer writes into an installation folder besides the agent's own files.
const QString pendingFileName = QStringLiteral("pending-installation");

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

QString pendingFilePath() {
    return userStateFolder() + QLatin1Char('/') + pendingFileName;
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
        stopEarlierAgent();
        if (!failIfStepFailed()) {
            prepareWorkFolder(settings_.installationPath.value_or(QString()),
                              includeReplacingArguments);
            failIfStepFailed();
        }
    }
    finishBlock(std::nullopt);
}

bool InstallationModel::beginTransaction(bool includeReplacingArguments) {
    {
        std::lock_guard lock(outcomeMutex_);
        outcome_.reset();
    }
    ended_ = false;
    takeStepFailure();
    // A record that starts again keeps what its unfinished earlier start changed.
    if (transaction_) {
        transaction_->commit();
        transaction_.reset();
        removeItem(pendingFilePath());
    }
    lock_.reset();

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

    const QString label = agentLabel();
    if (label.isEmpty()) {
        refuseInstallation(
            QStringLiteral("Can't read the launch agent template %1").arg(plistName()));
        return false;
    }
    const std::unique_ptr<ServiceManager> manager = serviceManager();

    // A run that was killed left its journal: its folder first, then this one. A pointer or a
    // journal that may not be trusted is not followed.
    QString pointerProblem;
    const std::optional<QString> pending =
        journal_trust::readPointer(pendingFilePath(), &pointerProblem);
    if (!pointerProblem.isEmpty()) {
        reportProgress(pointerProblem);
        removeItem(pendingFilePath());
    }
    if (pending && !isSameFolder(*pending, folder) && !recoverInterruptedInstallation(*pending))
        return false;
    if (!recoverInterruptedInstallation(folder))
        return false;

    InstallationTransaction::Journal journal;
    journal.registration = manager->currentRegistration(label);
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
    // The new port must be free, or served by the agent this installation replaces.
    if (port_ && *port_ != 0) {
        const std::optional<qint64> earlierAgent =
            earlier.running ? manager->runningProcess(label) : std::nullopt;
        for (const Listener& listener : listenersOn(*port_)) {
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
    journal.createdNames = namesOfItsFiles(*manager, label);

    auto transaction = std::make_unique<InstallationTransaction>(folder);
    if (!transaction->begin(journal, &problem)) {
        transaction->commit();
        refuseInstallation(problem);
        return false;
    }
    OptionalError pendingError;
    removeItem(pendingFilePath());
    writeFileAtomically(pendingFilePath(), folder.toUtf8() + '\n', &pendingError, {0600});

    // Undone in reverse: the registration last, once the files are back for it to run.
    const std::weak_ptr<InstallationModel> weak = weak_from_this();
    transaction->addUndo(QStringLiteral("Restoring the earlier registration"),
                         [weak, earlier](QString* undoProblem) {
                             const auto self = weak.lock();
                             return self && self->serviceManager()->restoreRegistration(
                                                earlier, undoProblem);
                         });
    InstallationTransaction* files = transaction.get();
    transaction->addUndo(
        QStringLiteral("Restoring the earlier files"),
        [files](QString* undoProblem) { return files->restoreFiles(undoProblem); });
    transaction_ = std::move(transaction);
    (void)includeReplacingArguments;
    return true;
}

QStringList InstallationModel::namesOfItsFiles(const ServiceManager& manager,
                                               const QString& label) const {
    QStringList names =
        contentsOfDirectory(appendingPathComponent(Bundle::mainBundle().resourcePath(),
                                                   QStringLiteral("Extractor")))
            .value_or(QStringList());
    names.append(manager.registrationName(label));
    names.append(plistName());
    for (const QString& name : Bundle::mainBundle()
                                   .objectForInfoDictionaryKey(QStringLiteral("AgentDataFiles"))
                                   .value_or(QString())
                                   .split(QLatin1Char(' '), Qt::SkipEmptyParts))
        names.append(name);
    return names;
}

journal_trust::Expected InstallationModel::journalExpectation(const QString& folder) const {
    const QString label = agentLabel();
    return {folder, label, serviceManager()->currentRegistration(label).definitionPath};
}

bool InstallationModel::recoverInterruptedInstallation(const QString& folder) {
    QString untrusted;
    std::optional<InstallationTransaction::Journal> journal =
        InstallationTransaction::pendingJournal(folder, &untrusted);
    // Its contents only where there is one: asking the manager costs a command.
    if (journal) {
        const journal_trust::Expected expected = journalExpectation(folder);
        journal = InstallationTransaction::pendingJournal(folder, &untrusted, &expected);
    }
    if (!untrusted.isEmpty()) {
        refuseInstallation(untrusted);
        return false;
    }
    if (!journal)
        return true;
    InstallationTransaction interrupted = InstallationTransaction::resume(folder, *journal);
    const std::unique_ptr<ServiceManager> manager = serviceManager();
    const QString label = journal->registration.label;
    // Nearly done: registered, and the agent answers. Keeping it is safe.
    if (journal->phase == u"registered") {
        QString problem;
        const QString savedFolder = settings_.installationPath.value_or(QString());
        if (const std::optional<qint64> pid = manager->runningProcess(label)) {
            interrupted.commit();
            reportProgress(QStringLiteral("An earlier installation into %1 was interrupted after "
                                          "its registration; it is kept, its agent runs "
                                          "(process %2)")
                               .arg(folder, QString::number(*pid)));
            removeItem(pendingFilePath());
            return true;
        }
        (void)savedFolder;
    }
    QString problem;
    const bool filesBack = interrupted.restoreFiles(&problem);
    QString registrationProblem;
    const bool registrationBack =
        manager->restoreRegistration(journal->registration, &registrationProblem);
    interrupted.commit();
    removeItem(pendingFilePath());
    if (filesBack && registrationBack)
        reportProgress(
            QStringLiteral("An earlier installation into %1 was interrupted; the installation "
                           "before it was restored")
                .arg(folder));
    else
        reportProgress(QStringLiteral("An earlier installation into %1 was interrupted; it could "
                                      "not be wholly undone: %2")
                           .arg(folder, filesBack ? registrationProblem : problem));
    return true;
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

std::optional<qint64> InstallationModel::waitForAgent(int port, QString* problem) {
    const QString label = agentLabel();
    const std::unique_ptr<ServiceManager> manager = serviceManager();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds_);
    std::optional<qint64> pid;
    bool answers = false;
    do {
        pid = manager->runningProcess(label);
        answers = pid && (port == 0 || answersOnLoopback(port));
        if (answers)
            return pid;
        std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < deadline);
    *problem =
        pid ? QStringLiteral("the agent runs (process %1) but does not answer on port %2 "
                             "within %3 s")
                  .arg(QString::number(*pid), QString::number(port), QString::number(waitSeconds_))
            : QStringLiteral("the service manager does not run the agent within %1 s")
                  .arg(waitSeconds_);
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
    InstallationOutcome outcome;
    outcome.status = status;
    outcome.reason = reason;
    outcome.port = port_;
    if (transaction_) {
        reportProgress(QStringLiteral("Undoing the installation"));
        const InstallationTransaction::Journal journal = transaction_->journal();
        const QStringList failures = transaction_->rollBack();
        transaction_.reset();
        removeItem(pendingFilePath());
        for (const QString& failure : failures)
            reportProgress(failure);
        if (failures.isEmpty() && !journal.firstInstallation) {
            if (status == InstallationOutcome::Status::Failed)
                outcome.status = InstallationOutcome::Status::FailedRestored;
            outcome.port =
                journal.earlierPorts.isEmpty() ? std::optional<int>() : journal.earlierPorts.last();
            if (journal.registration.running && verifiesInstallation_) {
                QString problem;
                const std::optional<qint64> pid = waitForAgent(outcome.port.value_or(0), &problem);
                outcome.earlierAgentRuns = pid.has_value();
                outcome.agentPid = pid;
                if (!pid)
                    reportProgress(
                        QStringLiteral("The earlier agent does not run again: %1").arg(problem));
            }
        } else if (!failures.isEmpty()) {
            outcome.reason +=
                QStringLiteral("; undoing it failed: ") + failures.join(QStringLiteral("; "));
        }
    }
    endInstallation(outcome);
}

void InstallationModel::completeInstallation(InstallationOutcome outcome) {
    // What the uninstall may take away again: these files, as they are now.
    if (settings_.installationPath) {
        QString problem;
        if (!installation_manifest::record(*settings_.installationPath,
                                           namesOfItsFiles(*serviceManager(), agentLabel()),
                                           &problem, true))
            reportProgress(problem);
    }
    if (transaction_) {
        transaction_->commit();
        transaction_.reset();
        removeItem(pendingFilePath());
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
