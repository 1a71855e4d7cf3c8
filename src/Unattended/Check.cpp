#include "Check.h"

#include "AgentFiles.h"
#include "InstallationModel/AgentLaunch.h"
#include "InstallationModel/InstallationModel.h"
#include "InstallationModel/InstallationTransaction.h"
#include "InstallationModel/InstalledSettings.h"
#include "InstallationModel/JournalTrust.h"
#include "Platform/Bundle.h"
#include "Platform/FileManager.h"
#include "Platform/HostPrograms.h"
#include "Platform/ListeningSockets.h"
#include "Platform/Loopback.h"
#include "Platform/PropertyList.h"
#include "Platform/SafeFolder.h"
#include "Platform/ServiceManager.h"
#include "Platform/UserLock.h"
#include "ResultJson.h"
#include "SettingsFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <map>
#include <plist/plist++.h>

namespace unattended {

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("Check", text);
}

// Regular files only, read without blocking and bounded: a FIFO or a device planted under an
// agent file's name never makes the check wait or read without end.
std::optional<QByteArray> bytesOf(const QString& path) {
    return platform::readBoundedFile(path, qint64(512) * 1024 * 1024);
}

// The active setting lines, first line of a key wins, as the agent reads them.
std::map<QString, QString> settingValues(const QByteArray& contents) {
    std::map<QString, QString> values;
    for (QString line : QString::fromUtf8(contents).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        values.emplace(line.left(equals), line.mid(equals + 1));
    }
    return values;
}

// A parameter the agent keeps in its store of imported values, a Java properties file beside
// its settings file; absent when the store or the parameter is not there.
std::optional<QString> importedParameter(const QString& folder, const QString& name) {
    const QString storeName = platform::Bundle::mainBundle()
                                  .objectForInfoDictionaryKey(QStringLiteral("AgentDataFiles"))
                                  .value_or(QString())
                                  .section(QLatin1Char(' '), 0, 0);
    if (storeName.isEmpty())
        return std::nullopt;
    const std::optional<QByteArray> store = bytesOf(folder + QLatin1Char('/') + storeName);
    if (!store)
        return std::nullopt;
    const QString key = QStringLiteral("parameter.") + name;
    for (const QString& line : QString::fromUtf8(*store).split(QLatin1Char('\n'))) {
        const qsizetype separator = line.indexOf(QLatin1Char('='));
        if (line.startsWith(QLatin1Char('#')) || separator < 0 || line.left(separator) != key)
            continue;
        // The escapes that Properties.store writes.
        QString value;
        const QString raw = line.mid(separator + 1).trimmed();
        for (qsizetype i = 0; i < raw.size(); ++i) {
            QChar c = raw.at(i);
            if (c == QLatin1Char('\\') && i + 1 < raw.size()) {
                c = raw.at(++i);
                if (c == QLatin1Char('u') && i + 4 < raw.size()) {
                    c = QChar(char16_t(raw.mid(i + 1, 4).toUShort(nullptr, 16)));
                    i += 4;
                } else if (c == QLatin1Char('t')) {
                    c = QLatin1Char('\t');
                } else if (c == QLatin1Char('n')) {
                    c = QLatin1Char('\n');
                } else if (c == QLatin1Char('r')) {
                    c = QLatin1Char('\r');
                }
            }
            value += c;
        }
        return value;
    }
    return std::nullopt;
}

QString shown(const QString& value) {
    return QStringLiteral("\"%1\"").arg(value);
}

// What an installation would write: the bundle's agent settings file rewritten from the plan,
// in a scratch folder.
std::optional<QByteArray> expectedSettings(const AgentFiles& files, const InstallationPlan& plan) {
    QTemporaryDir scratch;
    if (!scratch.isValid() || files.settingsName.isEmpty())
        return std::nullopt;
    const QString copy = scratch.filePath(files.settingsName);
    if (!QFile::copy(files.source + QLatin1Char('/') + files.settingsName, copy))
        return std::nullopt;
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    const auto model = InstallationModel::create();
    plan.applyTo(*model);
    bool failed = false;
    model->setCheckErrorBlock([&failed](const OptionalError& error) {
        failed = failed || error.has_value();
        return !error;
    });
    model->setErrorBlock([](const OptionalError&) {});
    model->prepareArguments(copy);
    if (failed)
        return std::nullopt;
    return bytesOf(copy);
}

void compareSettings(const QByteArray& installed, const QByteArray& expected,
                     QStringList* changes) {
    if (installed == expected)
        return;
    const auto have = settingValues(installed);
    const auto want = settingValues(expected);
    const qsizetype before = changes->size();
    for (const auto& [key, value] : want) {
        const auto found = have.find(key);
        if (found == have.end())
            changes->append(tr("settings: %1 is not set, would be %2").arg(key, shown(value)));
        else if (found->second != value)
            changes->append(
                tr("settings: %1 is %2, would be %3").arg(key, shown(found->second), shown(value)));
    }
    for (const auto& [key, value] : have)
        if (want.find(key) == want.end())
            changes->append(tr("settings: %1 is %2, would be left out").arg(key, shown(value)));
    if (changes->size() == before)
        changes->append(tr("settings: the agent settings file differs from the one an "
                           "installation would write"));
}

void printChanges(const InstallationCheck& check, Console& console) {
    for (const QString& change : check.changes)
        console.out(tr("Would change: %1").arg(change));
}

RunResult resultOf(const QString& mode, const InstallationCheck& check,
                   const QString& installationFolder, int exitStatus) {
    RunResult result;
    result.mode = mode;
    result.exitStatus = exitStatus;
    result.installationFolder = installationFolder;
    result.port = check.port;
    result.registration = check.registration;
    result.agentPid = check.agentPid;
    result.changes = check.changes;
    return result;
}

// The plan of a settings file, or the refusals printed.
std::optional<InstallationPlan> planOf(const CheckRequest& request, Console& console, bool quiet) {
    QString problem;
    const std::optional<QByteArray> contents = readSettingsFile(request.settingsPath, &problem);
    if (!contents) {
        if (!quiet)
            console.err(problem);
        return std::nullopt;
    }
    const SettingsFile settings = SettingsFile::parse(*contents);
    std::vector<Refusal> refusals;
    std::optional<InstallationPlan> plan = makePlan(settings, request.keepOldSettings, &refusals);
    if (!plan && !quiet) {
        const QString fileName = QFileInfo(request.settingsPath).fileName();
        for (const Refusal& refusal : refusals)
            console.err(refusal.text(fileName));
    }
    return plan;
}

} // namespace

InstallationCheck checkInstallation(const InstallationPlan& plan) {
    InstallationCheck check;
    const QString folder = plan.installationFolder;
    QString problem;
    const std::optional<AgentFiles> files = AgentFiles::ofBundle(&problem);
    if (!files) {
        check.changes.append(problem);
        return check;
    }

    const auto manager = platform::ServiceManager::forHost({}, InstallationModel::plistName());
    // A run that was cut off left a journal: the next installation must finish or undo it, or
    // refuses it when what it names is not the folder's and the manager's own.
    QString untrusted;
    if (InstallationTransaction::pendingJournal(folder, &untrusted)) {
        const journal_trust::Expected expected{
            folder, files->label, manager->currentRegistration(files->label).definitionPath};
        if (InstallationTransaction::pendingJournal(folder, &untrusted, &expected))
            check.changes.append(
                tr("an installation into %1 was interrupted and has to be finished or undone")
                    .arg(folder));
    }
    // What an installation would refuse: it cannot be up to date.
    if (!untrusted.isEmpty())
        check.changes.append(untrusted);
    if (const QString owner = platform::folderOwnershipProblem(folder); !owner.isEmpty())
        check.changes.append(owner);

    const AgentFilesInFolder found = agentFilesIn(folder);
    const Text jar = found.jar;
    const Text settings = found.settings;
    if (!jar || !QFileInfo::exists(folder + QLatin1Char('/') + files->jarName)) {
        check.changes.append(tr("the agent is not installed in %1").arg(folder));
        if (plan.settings.portValue)
            check.port = plan.settings.portValue->toInt();
        return check;
    }

    // The deployed files, the agent settings file apart.
    for (const QString& name : files->names) {
        if (name == files->settingsName)
            continue;
        const QString deployed = folder + QLatin1Char('/') + name;
        const QString source = files->source + QLatin1Char('/') + name;
        const std::optional<QByteArray> have = bytesOf(deployed);
        if (!have)
            check.changes.append(tr("files: %1 is missing").arg(name));
        else if (*have != bytesOf(source) ||
                 QFileInfo(deployed).isExecutable() != QFileInfo(source).isExecutable())
            check.changes.append(tr("files: %1 differs from the installer's").arg(name));
    }

    const QString installedSettings =
        settings ? *settings : folder + QLatin1Char('/') + files->settingsName;
    const std::optional<QByteArray> installed = bytesOf(installedSettings);
    if (!installed) {
        check.changes.append(tr("files: %1 is missing").arg(files->settingsName));
    } else if (!plan.keepOldSettings) {
        if (const std::optional<QByteArray> expected = expectedSettings(*files, plan))
            compareSettings(*installed, *expected, &check.changes);
        else
            check.changes.append(tr("settings: the settings an installation would write cannot "
                                    "be worked out"));
    }
    // The name the agent would be given: a new one, or the empty one that the settings turn off;
    // kept as it is when the installed settings are kept and no name is given.
    if (!plan.keepOldSettings || plan.settings.useAgentName) {
        const QString wanted = plan.settings.useAgentName
                                   ? plan.settings.agentNameValue.value_or(QString())
                                   : QString();
        const QString have =
            importedParameter(folder, QStringLiteral("agentName")).value_or(QString());
        if (have != wanted)
            check.changes.append(tr("agent name: is \"%1\", would be \"%2\"").arg(have, wanted));
    }

    // The port these settings ask for; the installed one when they leave it out.
    check.port = plan.settings.portValue && !plan.keepOldSettings
                     ? std::optional<int>(plan.settings.portValue->toInt())
                     : [&]() -> std::optional<int> {
        const std::optional<quint16> port = installed_settings::agentPortOfFile(installedSettings);
        return port ? std::optional<int>(*port) : std::nullopt;
    }();

    // The registration, as an installation would make it.
    check.registration = manager->registrationName(files->label);
    if (!manager->reachable()) {
        check.changes.append(
            tr("registration: no service manager answers, so the agent cannot run as the %1 %2")
                .arg(manager->kind(), check.registration));
    } else {
        const platform::ServiceRegistration registration =
            manager->currentRegistration(files->label);
        const QStringList launchArguments = agentLaunchArguments(*jar, installedSettings);
        if (!registration.exists()) {
            check.changes.append(tr("registration: the agent is not registered as the %1 %2")
                                     .arg(manager->kind(), check.registration));
        } else if (!registration.installationFolder.isEmpty() &&
                   !platform::isSameFolder(registration.installationFolder, folder)) {
            check.changes.append(tr("registration: %1 runs the agent from %2")
                                     .arg(check.registration, registration.installationFolder));
        } else if (const std::unique_ptr<PList::Dictionary> launchAgent = launchAgentTemplate();
                   !launchAgent || registration.definition !=
                                       definitionBytes(*manager, *launchAgent, launchArguments)) {
            check.changes.append(tr("registration: %1 differs from the one an installation "
                                    "would register")
                                     .arg(check.registration));
        } else if (!registration.running) {
            check.changes.append(
                tr("registration: the service manager does not run %1").arg(check.registration));
        }
        // Asked once, with the registration.
        check.agentPid = registration.mainProcess;
    }

    if (!check.port)
        check.changes.append(tr("port: the agent settings file names no port"));
    else if (!platform::answersOnLoopback(*check.port))
        check.changes.append(tr("port: the agent does not answer on port %1").arg(*check.port));
    // The answer must be the agent's own, not that of another program on its port.
    else if (check.agentPid && !platform::processTreeListensOn(*check.agentPid, *check.port))
        check.changes.append(tr("port: port %1 answers, but not from the agent (process %2)")
                                 .arg(*check.port)
                                 .arg(*check.agentPid));
    return check;
}

namespace {

// The process of an installation of this user that runs now: it holds the installations' lock.
std::optional<qint64> runningInstallation() {
    return platform::UserLock::holder(platform::userStateFolder() +
                                      QStringLiteral("/installation.lock"));
}

} // namespace

int runCheck(const CheckRequest& request, Console& console) {
    // Its half-done journal is the running installation's, not one that was interrupted.
    if (const std::optional<qint64> running = runningInstallation()) {
        const QString reason = tr("Another installation is running (process %1)").arg(*running);
        console.err(reason + tr(": nothing was checked."));
        RunResult result;
        result.mode = QStringLiteral("check");
        result.outcome = QStringLiteral("refused");
        result.exitStatus = InvalidSettings;
        result.reason = reason;
        writeRequestedResult(request.resultJson, result, console.err);
        return InvalidSettings;
    }
    const std::optional<InstallationPlan> plan = planOf(request, console, false);
    if (!plan) {
        console.err(tr("Nothing was checked."));
        RunResult result;
        result.mode = QStringLiteral("check");
        result.outcome = QStringLiteral("invalid");
        result.exitStatus = InvalidSettings;
        result.reason = tr("the settings are invalid");
        writeRequestedResult(request.resultJson, result, console.err);
        return InvalidSettings;
    }
    const InstallationCheck check = checkInstallation(*plan);
    const int status = check.upToDate() ? Completed : WouldChange;
    RunResult result = resultOf(QStringLiteral("check"), check, plan->installationFolder, status);
    if (check.upToDate()) {
        result.outcome = QStringLiteral("up-to-date");
        console.out(tr("Up to date: the agent is installed in %1 with these settings and answers "
                       "on port %2.")
                        .arg(plan->installationFolder)
                        .arg(check.port.value_or(0)));
    } else {
        result.outcome = QStringLiteral("would-change");
        printChanges(check, console);
    }
    writeRequestedResult(request.resultJson, result, console.err);
    return status;
}

std::optional<int> skipUnchangedInstallation(const CheckRequest& request, Console& console) {
    const std::optional<InstallationPlan> plan = planOf(request, console, true);
    if (!plan)
        return std::nullopt;
    const InstallationCheck check = checkInstallation(*plan);
    if (!check.upToDate())
        return std::nullopt;
    console.out(tr("Nothing to change"));
    RunResult result =
        resultOf(QStringLiteral("install"), check, plan->installationFolder, Completed);
    result.outcome = QStringLiteral("nothing-to-change");
    writeRequestedResult(request.resultJson, result, console.err);
    return Completed;
}

} // namespace unattended
