#include "Uninstall.h"

#include "AgentFiles.h"
#include "InstallationModel/InstallationModel.h"
#include "InstallationModel/InstallationOutcome.h"
#include "InstallationModel/InstallationSteps.h"
#include "InstallationModel/InstallationTransaction.h"
#include "Platform/FileManager.h"
#include "Platform/Interruption.h"
#include "Platform/ServiceManager.h"
#include "Platform/UserLock.h"
#include "ResultJson.h"
#include "SettingsFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <csignal>
#include <vector>

namespace unattended {

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("Uninstall", text);
}

const QString archiveFolderName = QStringLiteral("Archive");

bool isSavedLog(const QString& name) {
    return name.startsWith(QLatin1String("Installation log ")) &&
           name.endsWith(QLatin1String(".log"));
}

// The first active port line of the agent settings file.
std::optional<int> portIn(const QString& settingsPath) {
    QFile file(settingsPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.startsWith("port="))
            continue;
        bool number = false;
        const int port = line.mid(5).trimmed().toInt(&number);
        return number ? std::optional<int>(port) : std::nullopt;
    }
    return std::nullopt;
}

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
                tr("--installation-folder must be an absolute path (given \"%1\")").arg(given));
        folder_ = QDir::cleanPath(given);
        result_.installationFolder = folder_;

        QString problem;
        const std::optional<AgentFiles> files = AgentFiles::ofBundle(&problem);
        if (!files)
            return fail(problem, false);
        files_ = *files;
        // Refused before the lock is made; a folder with a journal left is finished or undone.
        if (!holdsInstallation() && !InstallationTransaction::pendingJournal(folder_))
            return refuse(
                tr("%1 holds no installation of the agent; nothing was removed").arg(folder_));

        // The installations' lock: no installation may run while the agent is taken off.
        platform::createDirectory(platform::userStateFolder());
        qint64 holder = 0;
        const std::unique_ptr<platform::UserLock> lock = platform::UserLock::acquire(
            platform::userStateFolder() + QStringLiteral("/installation.lock"),
            std::chrono::seconds(5), &holder, &problem);
        if (!lock)
            return refuse(problem.isEmpty()
                              ? tr("Another installation is running (process %1); nothing was "
                                   "removed")
                                    .arg(holder)
                              : tr("Can't take the installation lock %1").arg(problem));

        const auto manager = platform::ServiceManager::forHost(
            [this](const QString& text) { console_.out(text); }, InstallationModel::plistName());
        // A run that was killed, here or elsewhere, is finished or undone first.
        const auto out = [this](const QString& text) { console_.out(text); };
        const QString pending = InstallationTransaction::pendingFolder();
        if (!pending.isEmpty() && !platform::isSameFolder(pending, folder_))
            recoverInterruptedRun(pending, *manager, out);
        recoverInterruptedRun(folder_, *manager, out);

        if (!holdsInstallation())
            return refuse(
                tr("%1 holds no installation of the agent; nothing was removed").arg(folder_));

        if (!files_.settingsName.isEmpty())
            result_.port = portIn(folder_ + QLatin1Char('/') + files_.settingsName);
        result_.registration = manager->registrationName(files_.label);

        const platform::ServiceRegistration earlier = manager->currentRegistration(files_.label);
        const bool ours =
            earlier.exists() && (earlier.installationFolder.isEmpty() ||
                                 platform::isSameFolder(earlier.installationFolder, folder_));

        // Every step is in the journal before it changes anything: a run killed at any point is
        // finished or undone by the next one.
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
                return interrupted(failures);
            return fail(reason, failures.isEmpty(), failures.join(QStringLiteral("; ")));
        };
        const auto perform = [&](std::unique_ptr<Operation> step) {
            return transaction.perform(std::move(step), &problem) &&
                   !platform::SignalInterruption::received();
        };

        // The registration first: with the agent still running its files are in use.
        steps_.begin(installationStepName(InstallationStep::Stopping));
        if (ours) {
            console_.out(tr("Stopping the agent and removing the %1 %2")
                             .arg(manager->kind(), result_.registration));
            if (!perform(std::make_unique<UnregisterStep>(earlier)))
                return undo(problem);
        } else {
            if (earlier.exists())
                console_.out(
                    tr("The %1 %2 runs the agent from %3: it stays registered")
                        .arg(manager->kind(), result_.registration, earlier.installationFolder));
            result_.registration.clear();
        }
        transaction.perform(std::make_unique<StopStep>(QString(), false,
                                                       [this](QString*) {
                                                           stopUnmanagedAgent();
                                                           return true;
                                                       }),
                            &problem);

        steps_.begin(tr("Removing the agent's files"));
        QStringList names = files_.names + files_.dataNames + files_.definitionCopyNames(*manager);
        QStringList kept;
        const QStringList entries = QDir(folder_).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& entry : entries) {
            if (entry == archiveFolderName || isSavedLog(entry)) {
                if (request_.purge)
                    names.append(entry);
                else
                    kept.append(entry);
            }
        }
        names.removeDuplicates();
        auto removal = std::make_unique<RemoveFilesStep>(names);
        const RemoveFilesStep* removing = removal.get();
        if (!perform(std::move(removal)))
            return undo(problem);
        result_.removed = removing->removed();
        // Past this point everything is out of place: only the deletion is left, and a run
        // killed now is finished by the next one.
        transaction.setPhase(QStringLiteral("finishing"));
        transaction.commit();
        if (QFileInfo::exists(folder_ + QLatin1Char('/') +
                              InstallationTransaction::stateFolderName())) {
            result_.reason =
                tr("%1 could not be deleted wholly")
                    .arg(folder_ + QLatin1Char('/') + InstallationTransaction::stateFolderName());
            console_.err(result_.reason);
        }
        // The folder itself goes only when nothing else is left in it.
        QDir().rmdir(folder_);
        steps_.end();

        result_.kept = kept;
        result_.steps = steps_.steps();
        result_.outcome = QStringLiteral("uninstalled");
        result_.exitStatus = Completed;
        console_.out(tr("Uninstalled the agent from %1.").arg(folder_));
        if (!kept.isEmpty())
            console_.out(
                tr("Kept (remove them with --purge): %1").arg(kept.join(QStringLiteral(", "))));
        writeResult();
        return Completed;
    }

private:
    bool holdsInstallation() const {
        return QFileInfo(folder_).isDir() &&
               QFileInfo(folder_ + QLatin1Char('/') + files_.jarName).isFile();
    }

    // An agent that its start script runs from the folder, without a service manager: it would
    // keep running from removed files. Only a process whose command line names this folder's
    // jar is stopped.
    void stopUnmanagedAgent() {
        QFile pidFile(folder_ + QStringLiteral("/agent.pid"));
        if (!pidFile.open(QIODevice::ReadOnly))
            return;
        bool number = false;
        const pid_t pid = pid_t(pidFile.readAll().trimmed().toLongLong(&number));
        if (!number || pid <= 0)
            return;
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!commandLine.open(QIODevice::ReadOnly))
            return;
        const QByteArray words = commandLine.readAll();
        // The start script runs the jar by its name from the folder.
        const bool fromHere =
            words.contains(QFile::encodeName(folder_ + QLatin1Char('/') + files_.jarName)) ||
            (words.contains(QFile::encodeName(files_.jarName)) &&
             platform::isSameFolder(
                 QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).symLinkTarget(), folder_));
        if (!fromHere)
            return;
        console_.out(
            tr("Stopping the agent started from %1 (process %2)").arg(folder_).arg(qint64(pid)));
        ::kill(pid, SIGTERM);
        for (int i = 0; i < 100 && ::kill(pid, 0) == 0; ++i)
            QThread::msleep(100);
        if (::kill(pid, 0) == 0)
            ::kill(pid, SIGKILL);
    }

    int interrupted(const QStringList& failures) {
        steps_.end();
        result_.steps = steps_.steps();
        result_.outcome = QStringLiteral("interrupted");
        result_.exitStatus = Interrupted;
        result_.removed.clear();
        result_.reason = failures.join(QStringLiteral("; "));
        console_.err(failures.isEmpty()
                         ? tr("Uninstall interrupted: the installation is as it was.")
                         : tr("Uninstall interrupted; undoing it failed: %1.").arg(result_.reason));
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
        console_.err(restored
                         ? tr("Uninstall failed: %1. The installation is as it was.").arg(reason)
                         : tr("Uninstall failed: %1.").arg(reason));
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
