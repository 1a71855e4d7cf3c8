#include "Check.h"

#include "AgentFiles.h"
#include "InstallationModel/AgentLaunch.h"
#include "InstallationModel/InstallationModel.h"
#include "InstallationModel/InstallationTransaction.h"
#include "InstallationModel/InstalledSettings.h"
#include "InstallationModel/JournalTrust.h"
#include "InstallationModel/SettingsRewrite.h"
#include "Platform/Bundle.h"
#include "Platform/FileManager.h"
#include "Platform/HostPrograms.h"
#include "Platform/ListeningSockets.h"
#include "Platform/Loopback.h"
#include "Platform/PropertyList.h"
#include "Platform/SafeFolder.h"
#include "Platform/ServiceManager.h"
#include "Platform/TextFile.h"
#include "Platform/UserLock.h"
#include "ResultJson.h"
#include "SettingsFile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <functional>
#include <map>
#include <plist/plist++.h>
#include <thread>
#include <vector>

namespace unattended {

namespace {

// Regular files only, read without blocking and bounded: a FIFO or a device planted under an
// agent file's name never makes the check wait or read without end.
std::optional<QByteArray> bytesOf(const QString& path) {
    return platform::readBoundedFile(path, qint64(512) * 1024 * 1024);
}

constexpr qint64 blockSize = 64 * 1024;

// Hands the file's bytes to the sink block by block; false when it cannot be read.
bool streamFile(const QString& path, const std::function<void(QByteArrayView)>& sink) {
    QFile file;
    if (!platform::openRegularFile(path, file))
        return false;
    QByteArray block(blockSize, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(block.data(), blockSize);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        sink(QByteArrayView(block.constData(), n));
    }
}

// Whether the two files hold the same bytes, compared block by block; absent when the first
// cannot be read (a second that cannot is different).
std::optional<bool> sameBytes(const QString& path, const QString& other) {
    QFile file;
    if (!platform::openRegularFile(path, file))
        return std::nullopt;
    QFile otherFile;
    if (!platform::openRegularFile(other, otherFile) || file.size() != otherFile.size())
        return false;
    QByteArray block(blockSize, Qt::Uninitialized);
    QByteArray otherBlock(blockSize, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(block.data(), blockSize);
        if (n < 0)
            return false;
        if (n == 0)
            return otherFile.read(otherBlock.data(), 1) == 0;
        if (otherFile.read(otherBlock.data(), n) != n ||
            std::memcmp(block.constData(), otherBlock.constData(), size_t(n)) != 0)
            return false;
    }
}

// A setting line as the agent reads it, on the bytes: a line that is empty or begins with "#"
// is none, the key stands before the first "=" and is not empty.
bool settingOf(QByteArrayView line, QByteArrayView* key, QByteArrayView* value) {
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty() || line.front() == '#')
        return false;
    const qsizetype equals = line.indexOf('=');
    if (equals <= 0)
        return false;
    *key = line.first(equals);
    *value = line.sliced(equals + 1);
    return true;
}

// Feeds a stream's lines, handed in blocks of any size, one at a time to the line function.
class LineSplitter {
public:
    explicit LineSplitter(std::function<void(QByteArrayView)> line) : line_(std::move(line)) {}
    void add(QByteArrayView bytes) {
        for (qsizetype end = bytes.indexOf('\n'); end >= 0; end = bytes.indexOf('\n')) {
            if (partial_.isEmpty()) {
                line_(bytes.first(end));
            } else {
                partial_ += bytes.first(end);
                line_(partial_);
                partial_.clear();
            }
            bytes = bytes.sliced(end + 1);
        }
        partial_ += bytes;
    }
    void finish() {
        line_(partial_);
        partial_.clear();
    }

private:
    std::function<void(QByteArrayView)> line_;
    QByteArray partial_;
};

// A settings file summed up in a fixed size while it streams past: a hash of all its bytes, and
// one of the setting lines of each group of keys (all lines of a key fall into the same group).
// The groups that differ name the keys to compare, so nothing holds a whole file.
class SettingsDigest {
public:
    static constexpr size_t groups = 1 << 14;
    static size_t groupOf(QByteArrayView key) { return qHash(key) % groups; }

    void add(QByteArrayView bytes) {
        all_.addData(bytes);
        lines_.add(bytes);
    }
    void finish() { lines_.finish(); }
    QByteArray hash() const { return all_.result(); }
    const std::vector<size_t>& groupDigests() const { return groupDigests_; }
    // The setting lines of each group: at most the keys its values would hold.
    const std::vector<quint32>& groupLines() const { return groupLines_; }

private:
    void line(QByteArrayView text) {
        QByteArrayView key;
        QByteArrayView value;
        if (!settingOf(text, &key, &value))
            return;
        const size_t group = groupOf(key);
        size_t& digest = groupDigests_[group];
        digest = (digest ^ qHash(key, 1) ^ (qHash(value, 2) << 1)) * 1099511628211ULL + 1;
        ++groupLines_[group];
    }

    QCryptographicHash all_{QCryptographicHash::Sha256};
    std::vector<size_t> groupDigests_ = std::vector<size_t>(groups, 0);
    std::vector<quint32> groupLines_ = std::vector<quint32>(groups, 0);
    LineSplitter lines_{[this](QByteArrayView text) { line(text); }};
};

// The first value of each key in the wanted groups, as the agent reads them.
class GroupValues {
public:
    explicit GroupValues(const std::vector<bool>& wanted) : wanted_(wanted) {}
    void add(QByteArrayView bytes) { lines_.add(bytes); }
    void finish() { lines_.finish(); }
    const std::map<QString, QString>& values() const { return values_; }

private:
    void line(QByteArrayView text) {
        QByteArrayView key;
        QByteArrayView value;
        if (settingOf(text, &key, &value) && wanted_[SettingsDigest::groupOf(key)])
            values_.emplace(QString::fromUtf8(key), QString::fromUtf8(value));
    }

    const std::vector<bool>& wanted_;
    std::map<QString, QString> values_;
    LineSplitter lines_{[this](QByteArrayView text) { line(text); }};
};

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

// What an installation would write, handed to the sink piece by piece: the bundle's agent
// settings file rewritten from the plan. False when that cannot be worked out.
bool expectedSettings(const AgentFiles& files, const InstallationPlan& plan,
                      const std::function<void(QByteArrayView)>& sink) {
    if (files.settingsName.isEmpty())
        return false;
    const SettingsRewrite rewrite(plan.settings);
    if (!rewrite.problems().isEmpty())
        return false;
    platform::TextLineReader reader(files.source + QLatin1Char('/') + files.settingsName);
    if (!reader.open())
        return false;
    rewrite.write([&reader](QByteArray* line) { return reader.next(line); }, sink);
    return reader.problem().isEmpty();
}

// At most this many differing groups of keys are looked into, holding at most about this many
// keys (a group of a large file holds more); past them, one line says more.
constexpr qsizetype shownGroups = 64;
constexpr qint64 shownKeys = 256;

// The installed agent settings file against the one an installation would write. Both are
// streamed, twice at most: once for their digests and, when they differ, once more for the
// values of the keys in the groups that differ.
void compareSettings(const QString& installedPath, const AgentFiles& files,
                     const InstallationPlan& plan, QStringList* changes) {
    const QString unknown = QCoreApplication::translate(
        "Check", "settings: the settings an installation would write cannot be worked out");
    SettingsDigest have;
    SettingsDigest want;
    if (!streamFile(installedPath, [&have](QByteArrayView bytes) { have.add(bytes); })) {
        changes->append(
            QCoreApplication::translate("Check", "files: %1 is missing").arg(files.settingsName));
        return;
    }
    if (!expectedSettings(files, plan, [&want](QByteArrayView bytes) { want.add(bytes); })) {
        changes->append(unknown);
        return;
    }
    if (have.hash() == want.hash())
        return;
    have.finish();
    want.finish();

    std::vector<bool> differing(SettingsDigest::groups, false);
    qsizetype count = 0;
    qint64 keys = 0;
    bool more = false;
    for (size_t group = 0; group < SettingsDigest::groups; ++group) {
        if (have.groupDigests()[group] == want.groupDigests()[group])
            continue;
        const qint64 groupKeys = std::max(have.groupLines()[group], want.groupLines()[group]);
        // The first group always, so that a change is named whatever the file's size.
        if (count == shownGroups || (count > 0 && keys + groupKeys > shownKeys)) {
            more = true;
            break;
        }
        differing[group] = true;
        ++count;
        keys += groupKeys;
    }
    GroupValues haveValues(differing);
    GroupValues wantValues(differing);
    if (!streamFile(installedPath,
                    [&haveValues](QByteArrayView bytes) { haveValues.add(bytes); }) ||
        !expectedSettings(files, plan,
                          [&wantValues](QByteArrayView bytes) { wantValues.add(bytes); })) {
        changes->append(unknown);
        return;
    }
    haveValues.finish();
    wantValues.finish();
    const std::map<QString, QString>& installedValues = haveValues.values();
    const std::map<QString, QString>& expectedValues = wantValues.values();
    const qsizetype before = changes->size();
    for (const auto& [key, value] : expectedValues) {
        const auto found = installedValues.find(key);
        if (found == installedValues.end())
            changes->append(
                QCoreApplication::translate("Check", "settings: %1 is not set, would be %2")
                    .arg(key, shown(value)));
        else if (found->second != value)
            changes->append(QCoreApplication::translate("Check", "settings: %1 is %2, would be %3")
                                .arg(key, shown(found->second), shown(value)));
    }
    for (const auto& [key, value] : installedValues)
        if (expectedValues.find(key) == expectedValues.end())
            changes->append(
                QCoreApplication::translate("Check", "settings: %1 is %2, would be left out")
                    .arg(key, shown(value)));
    if (more)
        changes->append(QCoreApplication::translate(
            "Check", "settings: more setting lines differ from those an installation "
                     "would write"));
    else if (changes->size() == before)
        changes->append(QCoreApplication::translate(
            "Check", "settings: the agent settings file differs from the one an "
                     "installation would write"));
}

void printChanges(const InstallationCheck& check, Console& console) {
    for (const QString& change : check.changes)
        console.out(QCoreApplication::translate("Check", "Would change: %1").arg(change));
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
                QCoreApplication::translate(
                    "Check",
                    "an installation into %1 was interrupted and has to be finished or undone")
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
        check.changes.append(
            QCoreApplication::translate("Check", "the agent is not installed in %1").arg(folder));
        if (plan.settings.portValue)
            check.port = Port::parse(*plan.settings.portValue);
        return check;
    }

    // The registration is asked of the manager (a command it runs) while the files are
    // compared; nothing else touches the manager until the answer is in.
    const bool managerReachable = manager->reachable();
    std::optional<platform::ServiceRegistration> registration;
    std::thread registrationQuery;
    if (managerReachable)
        registrationQuery = std::thread([&registration, &manager, &files] {
            registration = manager->currentRegistration(files->label);
        });

    // The deployed files, the agent settings file apart.
    for (const QString& name : files->names) {
        if (name == files->settingsName)
            continue;
        const QString deployed = folder + QLatin1Char('/') + name;
        const QString source = files->source + QLatin1Char('/') + name;
        const std::optional<bool> same = sameBytes(deployed, source);
        if (!same)
            check.changes.append(
                QCoreApplication::translate("Check", "files: %1 is missing").arg(name));
        else if (!*same || QFileInfo(deployed).isExecutable() != QFileInfo(source).isExecutable())
            check.changes.append(
                QCoreApplication::translate("Check", "files: %1 differs from the installer's")
                    .arg(name));
    }

    const QString installedSettings =
        settings ? *settings : folder + QLatin1Char('/') + files->settingsName;
    if (!plan.keepOldSettings)
        compareSettings(installedSettings, *files, plan, &check.changes);
    else if (QFile file; !platform::openRegularFile(installedSettings, file))
        check.changes.append(
            QCoreApplication::translate("Check", "files: %1 is missing").arg(files->settingsName));
    // The name the agent would be given: a new one, or the empty one that the settings turn off;
    // kept as it is when the installed settings are kept and no name is given.
    if (!plan.keepOldSettings || plan.settings.useAgentName) {
        const QString wanted = plan.settings.useAgentName
                                   ? plan.settings.agentNameValue.value_or(QString())
                                   : QString();
        const QString have =
            importedParameter(folder, QStringLiteral("agentName")).value_or(QString());
        if (have != wanted)
            check.changes.append(
                QCoreApplication::translate("Check", "agent name: is \"%1\", would be \"%2\"")
                    .arg(have, wanted));
    }

    // The port these settings ask for; the installed one when they leave it out.
    check.port = plan.settings.portValue && !plan.keepOldSettings
                     ? Port::parse(*plan.settings.portValue)
                     : installed_settings::agentPortOfFile(installedSettings);

    // What an installation would register, and whether the port answers, while the manager
    // is still being asked.
    const QStringList launchArguments = agentLaunchArguments(*jar, installedSettings);
    const std::unique_ptr<PList::Dictionary> launchAgent = launchAgentTemplate();
    const std::optional<QByteArray> wantedDefinition =
        launchAgent ? definitionBytes(*manager, *launchAgent, launchArguments) : std::nullopt;
    const bool answers = check.port && platform::answersOnLoopback(*check.port);
    if (registrationQuery.joinable())
        registrationQuery.join();

    // The registration, as an installation would make it.
    check.registration = manager->registrationName(files->label);
    if (!managerReachable) {
        check.changes.append(
            QCoreApplication::translate(
                "Check",
                "registration: no service manager answers, so the agent cannot run as the %1 %2")
                .arg(manager->kind(), check.registration));
    } else {
        if (!registration->exists()) {
            check.changes.append(
                QCoreApplication::translate(
                    "Check", "registration: the agent is not registered as the %1 %2")
                    .arg(manager->kind(), check.registration));
        } else if (!registration->installationFolder.isEmpty() &&
                   !platform::isSameFolder(registration->installationFolder, folder)) {
            check.changes.append(
                QCoreApplication::translate("Check", "registration: %1 runs the agent from %2")
                    .arg(check.registration, registration->installationFolder));
        } else if (!wantedDefinition || registration->definition != wantedDefinition) {
            check.changes.append(
                QCoreApplication::translate("Check",
                                            "registration: %1 differs from the one an installation "
                                            "would register")
                    .arg(check.registration));
        } else if (!registration->running) {
            check.changes.append(QCoreApplication::translate(
                                     "Check", "registration: the service manager does not run %1")
                                     .arg(check.registration));
        }
        // Asked once, with the registration.
        check.agentPid = registration->mainProcess;
    }

    if (!check.port)
        check.changes.append(
            QCoreApplication::translate("Check", "port: the agent settings file names no port"));
    else if (!answers)
        check.changes.append(
            QCoreApplication::translate("Check", "port: the agent does not answer on port %1")
                .arg(check.port->text()));
    // The answer must be the agent's own, not that of another program on its port.
    else if (check.agentPid && !platform::processTreeListensOn(*check.agentPid, *check.port))
        check.changes.append(
            QCoreApplication::translate(
                "Check", "port: port %1 answers, but not from the agent (process %2)")
                .arg(check.port->text())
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
        const QString reason =
            QCoreApplication::translate("Check", "Another installation is running (process %1)")
                .arg(*running);
        console.err(reason + QCoreApplication::translate("Check", ": nothing was checked."));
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
        console.err(QCoreApplication::translate("Check", "Nothing was checked."));
        RunResult result;
        result.mode = QStringLiteral("check");
        result.outcome = QStringLiteral("invalid");
        result.exitStatus = InvalidSettings;
        result.reason = QCoreApplication::translate("Check", "the settings are invalid");
        writeRequestedResult(request.resultJson, result, console.err);
        return InvalidSettings;
    }
    const InstallationCheck check = checkInstallation(*plan);
    const int status = check.upToDate() ? Completed : WouldChange;
    RunResult result = resultOf(QStringLiteral("check"), check, plan->installationFolder, status);
    if (check.upToDate()) {
        result.outcome = QStringLiteral("up-to-date");
        console.out(QCoreApplication::translate(
                        "Check",
                        "Up to date: the agent is installed in %1 with these settings and answers "
                        "on port %2.")
                        .arg(plan->installationFolder,
                             check.port ? check.port->text() : QStringLiteral("?")));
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
    console.out(QCoreApplication::translate("Check", "Nothing to change"));
    RunResult result =
        resultOf(QStringLiteral("install"), check, plan->installationFolder, Completed);
    result.outcome = QStringLiteral("nothing-to-change");
    writeRequestedResult(request.resultJson, result, console.err);
    return Completed;
}

} // namespace unattended
