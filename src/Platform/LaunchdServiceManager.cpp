#include "LaunchdServiceManager.h"

#include "FileManager.h"
#include "HomeFolder.h"
#include "HostPrograms.h"
#include "PropertyList.h"
#include "RegistrationQuery.h"
#include "SystemLog.h"
#include "Task.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <plist/plist++.h>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

using namespace std::chrono_literals;

// launchd sends SIGTERM at "remove" and SIGKILL after the job's ExitTimeOut (20 s by default,
// launchd.plist(5)); the job is listed until its process has ended.
constexpr std::chrono::milliseconds jobEndLimit = 25s;
constexpr std::chrono::milliseconds jobEndLook = 50ms;
// launchd.plist(5): a job is started no sooner than this after its last start, unless told.
constexpr std::chrono::seconds defaultThrottleInterval = 10s;
// Where launchd sends the agent's output.
const char* const outputKeys[] = {"StandardOutPath", "StandardErrorPath"};

// The job's listing, asked as the executable may already have asked it.
QStringList listQuery(const QString& label) {
    QStringList arguments;
    for (const std::string& argument : launchdListQuery(label.toStdString()))
        arguments.append(QString::fromStdString(argument));
    return arguments;
}

// The user's GUI domain, where launch agents run (launchctl(1), "DOMAINS").
QString guiDomain() {
    return QStringLiteral("gui/%1").arg(::geteuid());
}

// The folder of the jar that the launch command runs.
QString installationFolderOf(const PList::Dictionary& definition) {
    const std::optional<QStringList> arguments =
        stringArrayValue(definition, QStringLiteral("ProgramArguments"));
    if (!arguments)
        return QString();
    const qsizetype jar = arguments->indexOf(QStringLiteral("-jar"));
    if (jar < 0 || jar + 1 >= arguments->size())
        return QString();
    return QFileInfo(arguments->at(jar + 1)).absolutePath();
}

} // namespace

LaunchdServiceManager::LaunchdServiceManager(Report report, QString definitionFileName)
    : report_(std::move(report)), definitionFileName_(std::move(definitionFileName)) {
    if (!report_)
        report_ = [](const QString&) {};
}

QString LaunchdServiceManager::kind() const {
    return QCoreApplication::translate("LaunchdServiceManager", "launch agent");
}

bool LaunchdServiceManager::reachable() const {
    // Over ssh, or for a launch daemon, the session has no GUI domain: the legacy verbs then act
    // on user/UID, where a launch agent is loaded but never runs.
    return QFileInfo(HostPrograms::current().launchctl).isExecutable() &&
           launchctlStatus({QStringLiteral("print"), guiDomain()}) == 0;
}

void LaunchdServiceManager::reportNoGuiSession(const QString& label,
                                               const QString& installationFolder) const {
    report_(QCoreApplication::translate(
                "LaunchdServiceManager",
                "No GUI session of this user answers (launchctl print %1 finds none, as "
                "over ssh or from a launch daemon), so the agent does not run as the "
                "launch agent %2: launch agents run only for a user logged in at the "
                "Mac. Log in at the Mac and run the installer there, or start the "
                "agent with \"%3\".")
                .arg(guiDomain(), label, installationFolder + QStringLiteral("/StartAgent.sh")));
}

QString LaunchdServiceManager::registrationName(const QString& label) const {
    return label;
}

QString LaunchdServiceManager::definitionPath() const {
    return homeFolder() + QStringLiteral("/Library/LaunchAgents/") + definitionFileName_;
}

std::unique_ptr<PList::Dictionary>
LaunchdServiceManager::forThisUser(const PList::Dictionary& definition) {
    std::unique_ptr<PList::Dictionary> copy(static_cast<PList::Dictionary*>(definition.Clone()));
    for (const char* key : outputKeys) {
        const std::optional<QString> path = stringValue(*copy, QString::fromLatin1(key));
        if (path && path->startsWith(QStringLiteral("~/")))
            copy->Set(key, PList::String((homeFolder() + path->mid(1)).toStdString()));
    }
    return copy;
}

std::optional<qint64> LaunchdServiceManager::processIdOfListing(const QString& listing) {
    // The old-style dump: { "Key" = value; "Array" = ( ... ); "Dict" = { ... }; };
    int depth = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < listing.size(); ++i) {
        const QChar c = listing.at(i);
        if (quoted) {
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == QLatin1Char('"'))
                quoted = false;
            continue;
        }
        if (c == QLatin1Char('{') || c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char('}') || c == QLatin1Char(')'))
            --depth;
        else if (c == QLatin1Char('"')) {
            if (depth <= 1 && QStringView(listing).mid(i).startsWith(u"\"PID\"")) {
                qsizetype at = i + 5;
                while (at < listing.size() && listing.at(at).isSpace())
                    ++at;
                if (at >= listing.size() || listing.at(at) != QLatin1Char('='))
                    return std::nullopt;
                ++at;
                while (at < listing.size() && listing.at(at).isSpace())
                    ++at;
                const qsizetype digits = at;
                while (at < listing.size() && listing.at(at).isDigit())
                    ++at;
                bool number = false;
                const qint64 id = listing.mid(digits, at - digits).toLongLong(&number);
                while (at < listing.size() && listing.at(at).isSpace())
                    ++at;
                if (!number || at >= listing.size() || listing.at(at) != QLatin1Char(';'))
                    return std::nullopt;
                return id > 0 ? std::optional<qint64>(id) : std::nullopt;
            }
            quoted = true;
        }
    }
    return std::nullopt;
}

QString LaunchdServiceManager::loadFailure(const QString& path, const Answer& answer) {
    if (answer.status < 0)
        return QCoreApplication::translate("LaunchdServiceManager",
                                           "launchctl could not be started");
    // "Load failed: 5: Input/output error" comes with status 0 for a job already loaded, a
    // broken list or a missing program (launchctl(1); homebrew-services issue 111).
    const QString words = QString::fromUtf8(answer.error + answer.output)
                              .trimmed()
                              .replace(QLatin1Char('\n'), QStringLiteral("; "));
    if (answer.status == 0 && answer.error.trimmed().isEmpty() && !answer.output.contains("failed"))
        return QString();
    if (words.isEmpty())
        return QCoreApplication::translate("LaunchdServiceManager",
                                           "launchctl load %1 failed (exit status %2)")
            .arg(path, QString::number(answer.status));
    return QCoreApplication::translate("LaunchdServiceManager", "launchctl load %1 failed: %2")
        .arg(path, words);
}

ServiceRegistration LaunchdServiceManager::currentRegistration(const QString& label) const {
    ServiceRegistration registration;
    registration.label = label;
    registration.name = label;
    registration.definitionPath = definitionPath();
    QFile file(registration.definitionPath);
    if (!file.open(QIODevice::ReadOnly))
        return registration;
    registration.definition = file.readAll();
    QByteArray listing;
    registration.enabled = !label.isEmpty() && launchctlStatus(listQuery(label), &listing) == 0;
    if (registration.enabled)
        registration.mainProcess = processIdOfListing(QString::fromUtf8(listing));
    registration.running = registration.mainProcess.has_value();
    if (const std::unique_ptr<PList::Dictionary> definition =
            readDictionary(registration.definitionPath))
        registration.installationFolder = installationFolderOf(*definition);
    return registration;
}

bool LaunchdServiceManager::stopService(const QString& label, QString* problem) {
    if (label.isEmpty())
        return true;
    // Unloads the job; its property list stays for a restore.
    return removeJob(label, problem);
}

bool LaunchdServiceManager::registerService(const PList::Dictionary& definition,
                                            const QString& installationFolder, QString* problem) {
    QString ignored;
    QString& reason = problem ? *problem : ignored;
    const QString path = definitionPath();
    const std::unique_ptr<PList::Dictionary> written = forThisUser(definition);
    createDirectory(QFileInfo(path).absolutePath());
    // launchd does not make the folder of a log: without it the job cannot start.
    for (const char* key : outputKeys)
        if (const std::optional<QString> log = stringValue(*written, QString::fromLatin1(key)))
            createDirectory(QFileInfo(*log).absolutePath());
    // Written by rename: the earlier property list stays until this one is whole.
    if (!writeDictionaryXml(*written, path, &reason)) {
        report_(reason);
        return false;
    }
    if (!installationFolder.isEmpty()) {
        QString copyProblem;
        if (!writeDictionaryXml(*written,
                                installationFolder + QLatin1Char('/') + definitionFileName_,
                                &copyProblem))
            report_(copyProblem);
    }
    // A launchctl that cannot start has said so through the report.
    const int session = launchctlStatus({QStringLiteral("print"), guiDomain()});
    if (session < 0) {
        reason =
            QCoreApplication::translate("LaunchdServiceManager", "launchctl could not be started");
        return false;
    }
    if (session != 0) {
        reportNoGuiSession(stringValue(definition, QStringLiteral("Label")).value_or(QString()),
                           installationFolder);
        reason = QCoreApplication::translate("LaunchdServiceManager",
                                             "no GUI session answers for launchd's launch agents");
        return false;
    }
    return load(path, &reason);
}

bool LaunchdServiceManager::load(const QString& path, QString* problem) {
    const QString failure = loadFailure(path, launchctl({QStringLiteral("load"), path}));
    if (failure.isEmpty())
        return true;
    if (problem)
        *problem = failure;
    return false;
}

bool LaunchdServiceManager::removeJob(const QString& label, QString* problem) {
    if (label.isEmpty())
        return true;
    const Answer removed = launchctl({QStringLiteral("remove"), label});
    if (removed.status < 0) {
        if (problem)
            *problem = QCoreApplication::translate("LaunchdServiceManager",
                                                   "launchctl could not be started");
        return false;
    }
    // An unknown label: nothing to wait for.
    if (removed.status != 0)
        return true;
    // "remove" returns before the job has stopped (launchctl(1)): a load right after it would
    // find the label still loaded, a look at the port the old process.
    const auto deadline = std::chrono::steady_clock::now() + jobEndLimit;
    while (launchctlStatus(listQuery(label)) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            if (problem)
                *problem =
                    QCoreApplication::translate(
                        "LaunchdServiceManager",
                        "the launch agent %1 still runs %2 s after launchctl "
                        "remove")
                        .arg(label)
                        .arg(std::chrono::duration_cast<std::chrono::seconds>(jobEndLimit).count());
            return false;
        }
        std::this_thread::sleep_for(jobEndLook);
    }
    return true;
}

bool LaunchdServiceManager::removeService(const QString& label, QString* problem) {
    const QString path = definitionPath();
    if (!removeJob(label, problem))
        return false;
    return !QFileInfo::exists(path) || removeItem(path, problem);
}

std::optional<QByteArray>
LaunchdServiceManager::definitionBytes(const PList::Dictionary& definition,
                                       QString* problem) const {
    // launchctl refuses a property list without a label: no definition to compare or write.
    if (stringValue(definition, QStringLiteral("Label")).value_or(QString()).isEmpty()) {
        if (problem)
            *problem = QCoreApplication::translate("LaunchdServiceManager",
                                                   "the launch-agent template has no \"Label\"");
        return std::nullopt;
    }
    return QByteArray::fromStdString(forThisUser(definition)->ToXml());
}

bool LaunchdServiceManager::restoreDefinition(const ServiceRegistration& earlier,
                                              QString* problem) {
    if (!earlier.exists())
        return removeService(earlier.label, problem);
    // The job may still be loaded from the failed installation's property list.
    if (!removeJob(earlier.label, problem))
        return false;
    QFile current(earlier.definitionPath);
    if (current.open(QIODevice::ReadOnly) && current.readAll() == *earlier.definition)
        return true;
    current.close();
    createDirectory(QFileInfo(earlier.definitionPath).absolutePath());
    return writeFileAtomically(earlier.definitionPath, *earlier.definition, problem);
}

bool LaunchdServiceManager::startService(const QString& label, QString* problem) {
    const QString path = definitionPath();
    if (label.isEmpty() || !QFileInfo::exists(path))
        return true;
    // Loaded already: a second load is refused, and launchd runs it as its list says.
    if (launchctlStatus(listQuery(label)) == 0)
        return true;
    return load(path, problem);
}

bool LaunchdServiceManager::resumeService(const ServiceRegistration& earlier, QString* problem) {
    // The stop unloaded the job. Loaded is launchd's "enabled": a job that was loaded, running
    // or not (throttled, or ended without KeepAlive), is loaded again.
    return !(earlier.running || earlier.enabled) || startService(earlier.label, problem);
}

std::optional<qint64> LaunchdServiceManager::runningProcess(const QString& label) const {
    QByteArray listing;
    if (label.isEmpty() || launchctlStatus(listQuery(label), &listing) != 0)
        return std::nullopt;
    return processIdOfListing(QString::fromUtf8(listing));
}

std::chrono::seconds LaunchdServiceManager::restartDelay(const QString&) const {
    const std::unique_ptr<PList::Dictionary> definition = readDictionary(definitionPath());
    const std::optional<qint64> interval =
        definition ? integerValue(*definition, QStringLiteral("ThrottleInterval")) : std::nullopt;
    return interval ? std::chrono::seconds(*interval) : defaultThrottleInterval;
}

QString LaunchdServiceManager::outputLocation(const QString& label) const {
    const std::unique_ptr<PList::Dictionary> definition = readDictionary(definitionPath());
    const std::optional<QString> log =
        definition ? stringValue(*definition, QStringLiteral("StandardErrorPath")) : std::nullopt;
    if (!log)
        return ServiceManager::outputLocation(label);
    return QCoreApplication::translate(
               "LaunchdServiceManager",
               "%1 (the agent's error output), and the agent's own log in its "
               "installation folder")
        .arg(*log);
}

QStringList LaunchdServiceManager::outputFiles(const PList::Dictionary& definition) const {
    const std::unique_ptr<PList::Dictionary> written = forThisUser(definition);
    QStringList files;
    for (const char* key : outputKeys)
        if (const std::optional<QString> log = stringValue(*written, QString::fromLatin1(key));
            log && log->startsWith(QLatin1Char('/')) && !files.contains(*log))
            files.append(QDir::cleanPath(*log));
    return files;
}

QStringList LaunchdServiceManager::statusLines(const QString& label) const {
    QByteArray listing;
    if (label.isEmpty())
        return {};
    launchctlStatus(listQuery(label), &listing);
    return QString::fromUtf8(listing).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

int LaunchdServiceManager::launchctlStatus(const QStringList& arguments, QByteArray* output) const {
    Answer answer = launchctl(arguments);
    if (output)
        *output = std::move(answer.output);
    return answer.status;
}

LaunchdServiceManager::Answer LaunchdServiceManager::launchctl(const QStringList& arguments) const {
    auto task = Task::create(HostPrograms::current().launchctl, arguments);
    task->setCaptureStandardOutput(true);
    task->setCaptureStandardError(true);
    task->setTerminationHandler([](const Task& ended) {
        systemLog(QStringLiteral("terminationHandler %1").arg(ended.description()));
    });
    task->launch();
    task->waitUntilExit();
    Answer answer;
    if (!task->launched()) {
        report_(task->launchError());
        return answer;
    }
    answer.status = task->terminationStatus();
    answer.output = task->standardOutput();
    answer.error = task->standardError();
    return answer;
}

} // namespace platform
