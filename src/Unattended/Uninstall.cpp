#include "Uninstall.h"

#include "AgentFiles.h"
#include "InstallationModel/InstallationModel.h"
#include "InstallationModel/InstallationOutcome.h"
#include "Platform/FileManager.h"
#include "Platform/Host.h"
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

// A file moved aside, to be deleted once everything else has succeeded or put back otherwise.
struct Moved {
    QString original;
    QString aside;
};

bool putBack(const std::vector<Moved>& moved) {
    bool all = true;
    for (auto it = moved.rbegin(); it != moved.rend(); ++it)
        all = QDir().rename(it->aside, it->original) && all;
    return all;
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
        if (!QFileInfo(folder_).isDir() ||
            !QFileInfo(folder_ + QLatin1Char('/') + files_.jarName).isFile())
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

        if (!files_.settingsName.isEmpty())
            result_.port = portIn(folder_ + QLatin1Char('/') + files_.settingsName);

        const auto manager = platform::ServiceManager::forHost(
            [this](const QString& text) { console_.out(text); }, InstallationModel::plistName());
        result_.registration = manager->registrationName(files_.label);

        // The registration first: with the agent still running its files are in use.
        steps_.begin(installationStepName(InstallationStep::Stopping));
        const platform::ServiceRegistration earlier = manager->currentRegistration(files_.label);
        const bool ours =
            earlier.exists() && (earlier.installationFolder.isEmpty() ||
                                 platform::isSameFolder(earlier.installationFolder, folder_));
        if (ours) {
            console_.out(tr("Stopping the agent and removing the %1 %2")
                             .arg(manager->kind(), result_.registration));
            if (!manager->removeService(files_.label, &problem)) {
                QString restoreProblem;
                const bool restored = manager->restoreRegistration(earlier, &restoreProblem);
                return fail(problem, restored, restoreProblem);
            }
        } else {
            if (earlier.exists())
                console_.out(
                    tr("The %1 %2 runs the agent from %3: it stays registered")
                        .arg(manager->kind(), result_.registration, earlier.installationFolder));
            result_.registration.clear();
        }

        stopUnmanagedAgent();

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

        const QString aside =
            folder_ + QStringLiteral("/.uninstalling-%1").arg(QCoreApplication::applicationPid());
        if (!QDir().mkpath(aside)) {
            restore(*manager, earlier, ours, {});
            return fail(tr("%1 cannot be made").arg(aside), true);
        }
        std::vector<Moved> moved;
        for (const QString& name : names) {
            const QString original = folder_ + QLatin1Char('/') + name;
            if (!QFileInfo(original).exists() && !QFileInfo(original).isSymLink())
                continue;
            const QString target = aside + QLatin1Char('/') + name;
            if (!QDir().rename(original, target)) {
                const bool restored = restore(*manager, earlier, ours, moved);
                QDir(aside).removeRecursively();
                return fail(tr("%1 cannot be removed").arg(original), restored);
            }
            moved.push_back({original, target});
            result_.removed.append(name);
        }
        // Past this point everything is out of place: only the deletion is left.
        if (!QDir(aside).removeRecursively()) {
            result_.reason = tr("%1 could not be deleted wholly").arg(aside);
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
        const std::optional<platform::host::ProcessCommand> command =
            platform::host::processCommand(pid);
        if (!command)
            return;
        const QByteArray& words = command->arguments;
        // The start script runs the jar by its name from the folder.
        const bool fromHere =
            words.contains(QFile::encodeName(folder_ + QLatin1Char('/') + files_.jarName)) ||
            (words.contains(QFile::encodeName(files_.jarName)) &&
             platform::isSameFolder(command->workingFolder, folder_));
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

    bool restore(platform::ServiceManager& manager, const platform::ServiceRegistration& earlier,
                 bool ours, const std::vector<Moved>& moved) {
        bool restored = putBack(moved);
        QString problem;
        if (ours && !manager.restoreRegistration(earlier, &problem)) {
            console_.err(problem);
            restored = false;
        }
        return restored;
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
