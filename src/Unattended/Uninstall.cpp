#include "Uninstall.h"

#include "AgentFiles.h"
#include "InstallationModel/AgentLaunch.h"
#include "InstallationModel/InstallationManifest.h"
#include "InstallationModel/InstallationModel.h"
#include "InstallationModel/InstallationOutcome.h"
#include "InstallationModel/InstallationSteps.h"
#include "InstallationModel/InstallationTransaction.h"
#include "InstallationModel/InstalledSettings.h"
#include "Platform/Bundle.h"
#include "Platform/FileManager.h"
#include "Platform/Interruption.h"
#include "Platform/ListeningSockets.h"
#include "Platform/ProcessIdentity.h"
#include "Platform/SafeFolder.h"
#include "Platform/ServiceManager.h"
#include "Platform/UserLock.h"
#include "RemovalPlan.h"
#include "ResultJson.h"
#include "SettingsFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace unattended {

namespace {

const QString archiveFolderName = QStringLiteral("Archive");

class Uninstallation {
public:
    Uninstallation(const UninstallRequest& request, Console& console)
        : request_(request), console_(console) {
        result_.mode = QStringLiteral("uninstall");
    }

    int run() {
        const QString given = request_.installationFolder.value_or(defaultInstallationFolder());
        if (!given.startsWith(QLatin1Char('/')))
            return refuse(
                QCoreApplication::translate(
                    "Uninstall", "--installation-folder must be an absolute path (given \"%1\")")
                    .arg(given));
        folder_ = QDir::cleanPath(given);
        result_.installationFolder = folder_;
        // As the installation: the installer's own files are never a folder to act in.
        if (platform::isInsideFolder(folder_, platform::Bundle::mainBundle().bundlePath()))
            return refuse(QCoreApplication::translate(
                              "Uninstall",
                              "the installation folder %1 lies inside the installer; nothing was "
                              "removed")
                              .arg(folder_));

        QString problem;
        const std::optional<AgentFiles> files = AgentFiles::ofBundle(&problem);
        if (!files)
            return fail(problem, false);
        files_ = *files;
        if (!QFileInfo(folder_).isDir())
            return refuse(
                QCoreApplication::translate(
                    "Uninstall", "%1 holds no installation of the agent; nothing was removed")
                    .arg(folder_));
        for (const QString& own : {folder_, platform::userStateFolder()})
            if (const QString owner = platform::folderOwnershipProblem(own); !owner.isEmpty())
                return refuse(
                    QCoreApplication::translate("Uninstall", "%1; nothing was removed").arg(owner));
        // Only what the installer recorded as its own is taken away.
        const std::optional<installation_manifest::Entries> manifest =
            installation_manifest::read(folder_, &problem);
        if (!problem.isEmpty())
            return refuse(
                QCoreApplication::translate("Uninstall", "%1; nothing was removed").arg(problem));
        // A run cut off here is finished or undone first, whatever it left.
        const std::optional<InstallationTransaction::Journal> cutOff =
            InstallationTransaction::pendingJournal(folder_);
        const bool interrupted = cutOff.has_value();
        if (!interrupted && !holdsInstallation(manifest))
            return refuse(
                QCoreApplication::translate(
                    "Uninstall", "%1 holds no installation of the agent; nothing was removed")
                    .arg(folder_));

        // The installations' lock: no installation may run while the agent is taken off.
        platform::createDirectory(platform::userStateFolder());
        qint64 holder = 0;
        const std::unique_ptr<platform::UserLock> lock = platform::UserLock::acquire(
            platform::userStateFolder() + QStringLiteral("/installation.lock"),
            std::chrono::seconds(5), &holder, &problem);
        if (!lock)
            return refuse(problem.isEmpty()
                              ? QCoreApplication::translate(
                                    "Uninstall",
                                    "Another installation is running (process %1); nothing was "
                                    "removed")
                                    .arg(holder)
                              : QCoreApplication::translate("Uninstall",
                                                            "Can't take the installation lock %1")
                                    .arg(problem));

        // A run that was cut off, here or elsewhere, first finishes or is undone, as the next
        // installation would do it.
        {
            const auto model = InstallationModel::create();
            model->setProgressBlock([this](const QString& text) { console_.out(text); });
            const QString pending = InstallationTransaction::pendingFolder();
            if (!pending.isEmpty() && !platform::isSameFolder(pending, folder_))
                model->recoverInterruptedRunIn(pending);
            if (!model->recoverInterruptedRunIn(folder_))
                return refuse(QCoreApplication::translate("Uninstall", "%1; nothing was removed")
                                  .arg(model->outcome().reason));
        }
        std::optional<installation_manifest::Entries> current = manifest;
        if (interrupted) {
            current = installation_manifest::read(folder_, &problem);
            // An uninstallation cut off once it had removed everything, now finished: this
            // one's work is done.
            if (problem.isEmpty() && !holdsInstallation(current) && cutOff->mode == u"uninstall")
                return uninstalled(current ? removalPlan(folder_, *current, request_.purge).kept
                                           : QStringList());
            if (!problem.isEmpty() || !holdsInstallation(current))
                return refuse(
                    problem.isEmpty()
                        ? QCoreApplication::translate(
                              "Uninstall", "%1 holds no installation of the agent; nothing was "
                                           "removed")
                              .arg(folder_)
                        : QCoreApplication::translate("Uninstall", "%1; nothing was removed")
                              .arg(problem));
        }

        if (const std::optional<QString> settings = agentFilesIn(folder_).settings)
            result_.port = installed_settings::agentPortOfFile(*settings);

        const auto manager = platform::ServiceManager::forHost(
            [this](const QString& text) { console_.out(text); }, InstallationModel::plistName());
        result_.registration = manager->registrationName(files_.label);

        const platform::ServiceRegistration earlier = manager->currentRegistration(files_.label);
        const bool ours =
            earlier.exists() && (earlier.installationFolder.isEmpty() ||
                                 platform::isSameFolder(earlier.installationFolder, folder_));

        // Every step is in the journal before it changes anything: a run killed at any point is
        // finished or undone by the next one.
        const auto out = [this](const QString& text) { console_.out(text); };
        InstallationTransaction transaction(folder_, manager.get(), out);
        InstallationTransaction::Journal journal;
        journal.mode = QStringLiteral("uninstall");
        journal.firstInstallation = false;
        journal.registration = earlier;
        if (!transaction.begin(journal, &problem)) {
            transaction.commit();
            return fail(problem, true);
        }
        // A signal from here undoes the uninstallation, once the step that runs has ended.
        const platform::SignalInterruption signals;
        const auto undo = [&](const QString& reason) {
            const QStringList failures = transaction.rollBack();
            if (platform::SignalInterruption::received())
                return interruptedRun(failures);
            return fail(reason, failures.isEmpty(), failures.join(QStringLiteral("; ")));
        };
        const auto perform = [&](std::unique_ptr<Operation> step) {
            return transaction.perform(std::move(step), &problem) &&
                   !platform::SignalInterruption::received();
        };

        // The registration first: with the agent still running its files are in use.
        steps_.begin(installationStepName(InstallationStep::Stopping));
        if (ours) {
            console_.out(QCoreApplication::translate("Uninstall",
                                                     "Stopping the agent and removing the %1 %2")
                             .arg(manager->kind(), result_.registration));
            if (!perform(std::make_unique<UnregisterStep>(earlier)))
                return undo(problem);
        } else {
            if (earlier.exists())
                console_.out(
                    QCoreApplication::translate(
                        "Uninstall", "The %1 %2 runs the agent from %3: it stays registered")
                        .arg(manager->kind(), result_.registration, earlier.installationFolder));
            result_.registration.clear();
        }
        // An agent its StartAgent.sh ran is started so again when the uninstallation is undone.
        // One the manager ran is its unregistration's to put back.
        StopStep::UnmanagedFinder findUnmanaged;
        if (!ours || !earlier.running)
            findUnmanaged = [this] { return unmanagedAgentsIn(folder_); };
        transaction.perform(std::make_unique<StopStep>(
                                platform::ServiceRegistration(),
                                [this](QString*) {
                                    stopUnmanagedAgent();
                                    return true;
                                },
                                findUnmanaged,
                                // The undo's report names them; the result records them.
                                [this](qint64 pid, Port port) {
                                    result_.agentPid = pid;
                                    result_.port = port;
                                }),
                            &problem);

        steps_.begin(QCoreApplication::translate("Uninstall", "Removing the agent's files"));
        const RemovalPlan plan = removalPlan(folder_, *current, request_.purge);
        QStringList kept = plan.kept;
        if (!request_.purge)
            for (const QString& log : recordedLogs())
                if (QFileInfo::exists(log))
                    kept.append(log);
        for (const QString& name : plan.changed)
            console_.out(QCoreApplication::translate(
                             "Uninstall", "%1 has changed since the installation: it stays")
                             .arg(name));
        auto removal = std::make_unique<RemoveFilesStep>(plan.remove);
        const RemoveFilesStep* removing = removal.get();
        if (!perform(std::move(removal)))
            return undo(problem);
        result_.removed = removing->removed();
        // What stays stays recorded, for a later --purge; an emptied archive folder goes.
        installation_manifest::write(folder_, plan.remaining);
        // Past this point everything is out of place: only the deletion is left, and a run
        // killed now is finished by the next one.
        transaction.setPhase(QStringLiteral("finishing"));
        transaction.commit();
        const QString state =
            folder_ + QLatin1Char('/') + InstallationTransaction::stateFolderName();
        if (QFileInfo::exists(state)) {
            result_.reason =
                QCoreApplication::translate("Uninstall", "%1 could not be deleted wholly")
                    .arg(state);
            console_.err(result_.reason);
        }
        // What a run cut off in the middle of writing a file left: the installer's own names.
        for (const QString& name : QDir(folder_).entryList({QStringLiteral(".installer-*.tmp")},
                                                           QDir::Files | QDir::Hidden))
            QFile::remove(folder_ + QLatin1Char('/') + name);
        if (request_.purge) {
            ::rmdir(QFile::encodeName(folder_ + QLatin1Char('/') + archiveFolderName).constData());
            removeLogs();
        }
        steps_.end();
        return uninstalled(kept);
    }

private:
    int uninstalled(const QStringList& kept) {
        // The folder itself goes only when nothing else is left in it.
        QDir().rmdir(folder_);
        result_.kept = kept;
        result_.steps = steps_.steps();
        result_.outcome = QStringLiteral("uninstalled");
        result_.exitStatus = Completed;
        console_.out(QCoreApplication::translate("Uninstall", "Uninstalled the agent from %1.")
                         .arg(folder_));
        if (!kept.isEmpty())
            console_.out(
                QCoreApplication::translate("Uninstall", "Kept (remove them with --purge): %1")
                    .arg(kept.join(QStringLiteral(", "))));
        writeResult();
        return Completed;
    }

    // An agent that its start script runs from the folder, without a service manager: it would
    // keep running from removed files. Only a process of the user's that runs this folder's jar
    // is stopped.
    void stopUnmanagedAgent() {
        const std::optional<QByteArray> text =
            platform::readBoundedFile(folder_ + QStringLiteral("/agent.pid"), 64);
        if (!text)
            return;
        bool number = false;
        const pid_t pid = pid_t(text->trimmed().toLongLong(&number));
        if (!number || pid <= 0)
            return;
        // Watched before it is looked at and signalled: its end is seen at once, a zombie its
        // parent has not reaped included, and no later process under its number gets a signal.
        platform::ProcessWatch watch(pid);
        const QString jar = folder_ + QLatin1Char('/') + files_.jarName;
        const std::optional<platform::ProcessIdentity> process = platform::processIdentity(pid);
        if (!process || !platform::runsAgentJar(*process, jar))
            return;
        console_.out(QCoreApplication::translate("Uninstall",
                                                 "Stopping the agent started from %1 (process %2)")
                         .arg(folder_)
                         .arg(qint64(pid)));
        if (!watch.signal(SIGTERM) || watch.waitForEnd(std::chrono::seconds(10)))
            return;
        // Still the agent after the wait, where the host cannot pin the process itself.
        if (const std::optional<platform::ProcessIdentity> still = platform::processIdentity(pid);
            still && platform::runsAgentJar(*still, jar))
            watch.signal(SIGKILL);
    }

    QStringList recordedLogs() const {
        return installation_manifest::readLogs(folder_, nullptr).value_or(QStringList());
    }

    // The agent's log that launchd wrote where the installation's property list said: only a
    // regular file of the user's own, never through a link.
    void removeLogs() {
        for (const QString& log : recordedLogs()) {
            struct stat info {};
            if (::lstat(QFile::encodeName(log).constData(), &info) != 0)
                continue;
            if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
                console_.out(QCoreApplication::translate(
                                 "Uninstall", "%1 is not a regular file of this user: it stays")
                                 .arg(log));
                continue;
            }
            if (::unlink(QFile::encodeName(log).constData()) == 0)
                result_.removed.append(log);
            else
                console_.err(QCoreApplication::translate("Uninstall", "Can't remove %1: %2")
                                 .arg(log, QString::fromLocal8Bit(std::strerror(errno))));
        }
        installation_manifest::writeLogs(folder_, {});
    }

    // The agent's files, or with --purge what an earlier uninstallation kept.
    bool holdsInstallation(const std::optional<installation_manifest::Entries>& manifest) const {
        bool installed = false;
        bool leftOver = false;
        if (request_.purge)
            for (const QString& log : recordedLogs())
                leftOver = leftOver || QFileInfo::exists(log);
        for (const auto& [name, states] : manifest.value_or(installation_manifest::Entries())) {
            const bool exists =
                !installation_manifest::stateOf(folder_ + QLatin1Char('/') + name).isEmpty();
            const bool record = name.contains(QLatin1Char('/')) || isSavedLogName(name);
            installed = installed || (exists && !record);
            leftOver = leftOver || (exists && record);
        }
        return installed || (request_.purge && leftOver);
    }

    int interruptedRun(const QStringList& failures) {
        steps_.end();
        result_.steps = steps_.steps();
        result_.outcome = QStringLiteral("interrupted");
        result_.exitStatus = Interrupted;
        result_.removed.clear();
        result_.reason = failures.join(QStringLiteral("; "));
        console_.err(failures.isEmpty()
                         ? QCoreApplication::translate(
                               "Uninstall", "Uninstall interrupted: the installation is as it was.")
                         : QCoreApplication::translate(
                               "Uninstall", "Uninstall interrupted; undoing it failed: %1.")
                               .arg(result_.reason));
        writeResult();
        return Interrupted;
    }

    int refuse(const QString& reason) {
        console_.err(reason);
        result_.outcome = QStringLiteral("refused");
        result_.exitStatus = InvalidSettings;
        result_.reason = reason;
        writeResult();
        return InvalidSettings;
    }

    int fail(const QString& reason, bool restored, const QString& restoreProblem = QString()) {
        steps_.end();
        result_.steps = steps_.steps();
        result_.outcome = restored ? QStringLiteral("failed-restored") : QStringLiteral("failed");
        result_.exitStatus = InstallationFailed;
        result_.reason = reason;
        result_.removed.clear();
        console_.err(
            restored
                ? QCoreApplication::translate(
                      "Uninstall", "Uninstall failed: %1. The installation is as it was.")
                      .arg(reason)
                : QCoreApplication::translate("Uninstall", "Uninstall failed: %1.").arg(reason));
        if (!restoreProblem.isEmpty())
            console_.err(restoreProblem);
        writeResult();
        return InstallationFailed;
    }

    void writeResult() { writeRequestedResult(request_.resultJson, result_, console_.err); }

    const UninstallRequest& request_;
    Console& console_;
    QString folder_;
    AgentFiles files_;
    StepTimes steps_;
    RunResult result_;
};

} // namespace

int runUninstall(const UninstallRequest& request, Console& console) {
    return Uninstallation(request, console).run();
}

} // namespace unattended
