#include "SystemdUserManager.h"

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
#include <plist/plist++.h>
#include <pwd.h>
#include <unistd.h>

namespace platform {
namespace {

const QString agentDescription = QStringLiteral("Brellix Data Extractor Agent");
// Seconds between a crash and the next start: well above the manager's start-limit rate, so a
// crashing agent keeps being started again instead of being given up.
const int restartDelaySeconds = 5;

bool isControl(QChar c) {
    return c.unicode() < 0x20 || c.unicode() == 0x7f;
}

// The program word is not subject to "$" substitution, and systemd refuses quotes, backslashes
// and control characters in it outright.
std::optional<QString> programWord(const QString& program, QString* problem) {
    if (!program.startsWith(QLatin1Char('/'))) {
        *problem = QCoreApplication::translate("SystemdUserManager",
                                               "the program \"%1\" is not an absolute path")
                       .arg(program);
        return std::nullopt;
    }
    QString word = QStringLiteral("\"");
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('\\') ||
            isControl(c)) {
            *problem =
                QCoreApplication::translate(
                    "SystemdUserManager", "systemd can't start a program whose path holds quotes, "
                                          "backslashes or control characters: %1")
                    .arg(program);
            return std::nullopt;
        }
        if (c == QLatin1Char('%'))
            word += QLatin1Char('%');
        word += c;
    }
    return word + QLatin1Char('"');
}

QString commandLine(const QStringList& arguments) {
    return QStringLiteral("systemctl --user ") + arguments.join(QLatin1Char(' '));
}

} // namespace

SystemdUserManager::SystemdUserManager(Report report, ManagerCheck managerReachable)
    : report_(std::move(report)), managerReachable_(std::move(managerReachable)) {
    if (!report_)
        report_ = [](const QString&) {};
    if (!managerReachable_)
        managerReachable_ = sessionBusAvailable;
}

std::optional<QString> SystemdUserManager::unitName(const std::optional<QString>& label) {
    if (!label)
        return std::nullopt;
    const std::string unit = systemdUnitOf(label->toStdString());
    if (unit.empty())
        return std::nullopt;
    return QString::fromStdString(unit);
}

QString SystemdUserManager::quoted(const QString& argument) {
    QString word;
    word.reserve(argument.size() + 2);
    word += QLatin1Char('"');
    for (const QChar c : argument) {
        switch (c.unicode()) {
        case '"':
            word += QStringLiteral("\\\"");
            break;
        case '\\':
            word += QStringLiteral("\\\\");
            break;
        // Specifiers and environment variables would otherwise be expanded.
        case '%':
            word += QStringLiteral("%%");
            break;
        case '$':
            word += QStringLiteral("$$");
            break;
        // A raw line break would end the ExecStart line and start a new setting.
        case '\n':
            word += QStringLiteral("\\n");
            break;
        case '\r':
            word += QStringLiteral("\\r");
            break;
        case '\t':
            word += QStringLiteral("\\t");
            break;
        default:
            if (isControl(c))
                word += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                word += c;
        }
    }
    word += QLatin1Char('"');
    return word;
}

std::optional<QString> SystemdUserManager::unitText(const PList::Dictionary& definition,
                                                    QString* problem) {
    QString ignored;
    QString& reason = problem ? *problem : ignored;
    const std::optional<QString> label = stringValue(definition, QStringLiteral("Label"));
    if (!unitName(label)) {
        reason = label ? QCoreApplication::translate("SystemdUserManager",
                                                     "the label \"%1\" can't name a systemd unit")
                             .arg(*label)
                       : QCoreApplication::translate("SystemdUserManager",
                                                     "the launch-agent template has no \"Label\"");
        return std::nullopt;
    }
    const std::optional<QStringList> arguments =
        stringArrayValue(definition, QStringLiteral("ProgramArguments"));
    if (!arguments || arguments->isEmpty()) {
        reason = QCoreApplication::translate(
            "SystemdUserManager", "the launch-agent template has no \"ProgramArguments\"");
        return std::nullopt;
    }
    const std::optional<QString> program = programWord(arguments->first(), &reason);
    if (!program)
        return std::nullopt;

    QStringList words{*program};
    for (qsizetype i = 1; i < arguments->size(); ++i)
        words.append(quoted(arguments->at(i)));

    QString text;
    text += QStringLiteral("# Written by the installer from its launch-agent template %1.\n")
                .arg(*label);
    text += QStringLiteral("[Unit]\nDescription=%1\n\n").arg(agentDescription);
    text += QStringLiteral("[Service]\nExecStart=%1\n").arg(words.join(QLatin1Char(' ')));
    // The JVM ends with 143 on SIGTERM: a requested stop, not a crash to restart after.
    text += QStringLiteral("SuccessExitStatus=143\n");
    if (boolValue(definition, QStringLiteral("KeepAlive")))
        text += QStringLiteral("Restart=on-failure\nRestartSec=%1\n").arg(restartDelaySeconds);
    if (boolValue(definition, QStringLiteral("RunAtLoad")))
        text += QStringLiteral("\n[Install]\nWantedBy=default.target\n");
    return text;
}

QString SystemdUserManager::unitFolder() {
    // A relative XDG_CONFIG_HOME is to be ignored.
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString base = configHome.startsWith(QLatin1Char('/'))
                             ? configHome
                             : homeFolder() + QStringLiteral("/.config");
    return QDir::cleanPath(base + QStringLiteral("/systemd/user"));
}

bool SystemdUserManager::sessionBusAvailable() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return false;
    // systemctl --user tries the manager's private socket first, then the session bus.
    return QFileInfo::exists(runtime + QStringLiteral("/systemd/private")) ||
           QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

QString SystemdUserManager::kind() const {
    return QCoreApplication::translate("SystemdUserManager", "systemd user unit");
}

bool SystemdUserManager::reachable() const {
    return !lost_ && QFileInfo(HostPrograms::current().systemctl).isExecutable() &&
           managerReachable_();
}

std::optional<QByteArray> SystemdUserManager::definitionBytes(const PList::Dictionary& definition,
                                                              QString* problem) const {
    const std::optional<QString> text = unitText(definition, problem);
    if (!text)
        return std::nullopt;
    return text->toUtf8();
}

QString SystemdUserManager::unusable() const {
    const QString program = HostPrograms::current().systemctl;
    if (!managerReachable_() || (QFileInfo(program).isExecutable() && cannotRun_.isEmpty()))
        return QString();
    QString text = QCoreApplication::translate(
                       "SystemdUserManager",
                       "a systemd user manager runs in this session, but %1 can't be run")
                       .arg(program);
    if (!cannotRun_.isEmpty())
        text += QStringLiteral(": ") + cannotRun_;
    return text;
}

QString SystemdUserManager::registrationName(const QString& label) const {
    return unitName(label).value_or(QString());
}

QString SystemdUserManager::unitPath(const QString& unit) const {
    return unitFolder() + QLatin1Char('/') + unit;
}

QString SystemdUserManager::wantsLink(const QString& unit) const {
    return unitFolder() + QStringLiteral("/default.target.wants/") + unit;
}

QStringList SystemdUserManager::unquotedWords(const QString& commandLine) {
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < commandLine.size(); ++i) {
        const QChar c = commandLine.at(i);
        if (!quoted && (c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (c == QLatin1Char('\\') && i + 1 < commandLine.size()) {
            const QChar next = commandLine.at(++i);
            word += next == QLatin1Char('n')   ? QChar(QLatin1Char('\n'))
                    : next == QLatin1Char('r') ? QChar(QLatin1Char('\r'))
                    : next == QLatin1Char('t') ? QChar(QLatin1Char('\t'))
                                               : next;
        } else if ((c == QLatin1Char('%') || c == QLatin1Char('$')) && i + 1 < commandLine.size() &&
                   commandLine.at(i + 1) == c) {
            word += c;
            ++i;
        } else {
            word += c;
        }
    }
    if (inWord)
        words.append(word);
    return words;
}

QString SystemdUserManager::installationFolderOfUnit(const QString& unitText) {
    for (const QString& line : unitText.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("ExecStart=")))
            continue;
        const QStringList words = unquotedWords(line.mid(int(qstrlen("ExecStart="))));
        const qsizetype jar = words.indexOf(QStringLiteral("-jar"));
        if (jar >= 0 && jar + 1 < words.size())
            return QFileInfo(words.at(jar + 1)).absolutePath();
    }
    return QString();
}

ServiceRegistration SystemdUserManager::currentRegistration(const QString& label) const {
    ServiceRegistration registration;
    registration.label = label;
    const std::optional<QString> unit = unitName(label);
    if (!unit)
        return registration;
    registration.name = *unit;
    registration.definitionPath = unitPath(*unit);
    QFile file(registration.definitionPath);
    if (!file.open(QIODevice::ReadOnly))
        return registration;
    registration.definition = file.readAll();
    registration.enabled = QFileInfo(wantsLink(*unit)).isSymLink();
    registration.mainProcess = runningProcess(label);
    registration.running = registration.mainProcess.has_value();
    registration.installationFolder =
        installationFolderOfUnit(QString::fromUtf8(*registration.definition));
    return registration;
}

bool SystemdUserManager::stopService(const QString& label, QString* problem) {
    const std::optional<QString> unit = unitName(label);
    if (!unit || !QFileInfo::exists(unitPath(*unit)) || !managerReachable_())
        return true;
    return systemctl({QStringLiteral("stop"), *unit}, problem) != Outcome::Failed;
}

bool SystemdUserManager::registerService(const PList::Dictionary& definition,
                                         const QString& installationFolder, QString* problem) {
    QString ignored;
    QString& reason = problem ? *problem : ignored;
    const std::optional<QString> text = unitText(definition, &reason);
    if (!text) {
        reason = QCoreApplication::translate("SystemdUserManager",
                                             "Can't register the agent with systemd: %1.")
                     .arg(reason);
        report_(reason);
        return false;
    }
    const QString unit = *unitName(stringValue(definition, QStringLiteral("Label")));
    const QByteArray contents = text->toUtf8();

    const QString folder = unitFolder();
    createDirectory(folder);
    const QString path = unitPath(unit);
    if (!writeFileAtomically(path, contents, &reason)) {
        reason =
            QCoreApplication::translate("SystemdUserManager", "Can't write the service unit %1: %2")
                .arg(path, reason);
        report_(reason);
        // The manager would only run an older unit, or none.
        return false;
    }
    const QString copyPath = installationFolder + QLatin1Char('/') + unit;
    QString copyProblem;
    if (!writeFileAtomically(copyPath, contents, &copyProblem))
        report_(
            QCoreApplication::translate("SystemdUserManager", "Can't write the service unit %1: %2")
                .arg(copyPath, copyProblem));

    if (!managerReachable_()) {
        reportNoManager(unit, installationFolder);
        reason =
            QCoreApplication::translate("SystemdUserManager", "no systemd user manager answers");
        return false;
    }
    const Outcome reload = systemctl({QStringLiteral("daemon-reload")}, &reason);
    if (reload == Outcome::NoManager) {
        reportNoManager(unit, installationFolder);
        reason =
            QCoreApplication::translate("SystemdUserManager", "no systemd user manager answers");
        return false;
    }
    // As launchd does at load: a login item starts now and at every login, a kept-alive job
    // starts now. A unit that still runs an earlier definition is restarted with this one.
    QStringList start;
    if (boolValue(definition, QStringLiteral("RunAtLoad")))
        start = {QStringLiteral("enable"), QStringLiteral("--now"), unit};
    else if (boolValue(definition, QStringLiteral("KeepAlive")))
        start = {QStringLiteral("start"), unit};
    if (start.isEmpty())
        return reload == Outcome::Succeeded;
    const Outcome started = systemctl(start, &reason);
    if (started == Outcome::NoManager) {
        reportNoManager(unit, installationFolder);
        reason =
            QCoreApplication::translate("SystemdUserManager", "no systemd user manager answers");
    }
    return reload == Outcome::Succeeded && started == Outcome::Succeeded;
}

bool SystemdUserManager::removeService(const QString& label, QString* problem) {
    const std::optional<QString> unit = unitName(label);
    if (!unit) {
        systemLog(QStringLiteral("No systemd unit to remove for the label %1")
                      .arg(label.isEmpty() ? QStringLiteral("(none)") : label));
        return true;
    }
    const QString path = unitPath(*unit);
    const QString link = wantsLink(*unit);
    // A first installation: nothing registered, nothing to report.
    if (!QFileInfo::exists(path) && !QFileInfo(link).isSymLink())
        return true;

    bool succeeded = true;
    bool reachable = managerReachable_();
    if (reachable) {
        const Outcome disabled =
            systemctl({QStringLiteral("disable"), QStringLiteral("--now"), *unit}, problem);
        reachable = disabled != Outcome::NoManager;
        succeeded = disabled != Outcome::Failed;
    }
    // Left behind when disable could not run; it would point at nothing once the unit is gone.
    if (QFileInfo(link).isSymLink())
        QFile::remove(link);
    QString removal;
    if (QFileInfo::exists(path) && !removeItem(path, &removal)) {
        const QString line = QCoreApplication::translate("SystemdUserManager",
                                                         "Can't remove the service unit %1: %2")
                                 .arg(path, removal);
        report_(line);
        if (problem)
            *problem = line;
        succeeded = false;
    }
    if (reachable)
        systemctl({QStringLiteral("daemon-reload")});
    else
        systemLog(QStringLiteral("No systemd user manager answers: %1 removed without stopping it")
                      .arg(*unit));
    return succeeded;
}

bool SystemdUserManager::restoreDefinition(const ServiceRegistration& earlier, QString* problem) {
    if (!earlier.exists())
        return removeService(earlier.label, problem);
    QString ignored;
    QString& reason = problem ? *problem : ignored;
    const bool reachable = managerReachable_() && !lost_;
    bool succeeded = true;
    // What the failed run started goes first. A unit the manager no longer holds (its file was
    // removed, and a run cut off before the reload) runs nothing: there is nothing to stop.
    if (reachable) {
        QString stopProblem;
        if (systemctl({QStringLiteral("stop"), earlier.name}, &stopProblem, nullptr, true) ==
                Outcome::Failed &&
            !stopProblem.contains(QLatin1String(" not loaded"))) {
            report_(stopProblem);
            reason = stopProblem;
            succeeded = false;
        }
    }
    QFile current(earlier.definitionPath);
    const bool unchanged =
        current.open(QIODevice::ReadOnly) && current.readAll() == *earlier.definition;
    current.close();
    if (!unchanged) {
        createDirectory(QFileInfo(earlier.definitionPath).absolutePath());
        if (!writeFileAtomically(earlier.definitionPath, *earlier.definition, &reason)) {
            reason = QCoreApplication::translate("SystemdUserManager",
                                                 "Can't write the service unit %1: %2")
                         .arg(earlier.definitionPath, reason);
            report_(reason);
            return false;
        }
    }
    // A manager that went away meanwhile cannot be told: the caller must start the agent.
    if (lost_) {
        reason =
            QCoreApplication::translate("SystemdUserManager", "no systemd user manager answers");
        return false;
    }
    if (!reachable)
        return succeeded;
    succeeded =
        systemctl({QStringLiteral("daemon-reload")}, &reason) == Outcome::Succeeded && succeeded;
    if (QFileInfo(wantsLink(earlier.name)).isSymLink() != earlier.enabled)
        succeeded =
            systemctl({earlier.enabled ? QStringLiteral("enable") : QStringLiteral("disable"),
                       earlier.name},
                      &reason) == Outcome::Succeeded &&
            succeeded;
    return succeeded;
}

bool SystemdUserManager::startService(const QString& label, QString* problem) {
    const std::optional<QString> unit = unitName(label);
    if (!unit || !QFileInfo::exists(unitPath(*unit)))
        return true;
    if (!managerReachable_() || lost_) {
        if (problem)
            *problem = QCoreApplication::translate("SystemdUserManager",
                                                   "no systemd user manager answers");
        return false;
    }
    return systemctl({QStringLiteral("start"), *unit}, problem) == Outcome::Succeeded;
}

std::optional<qint64> SystemdUserManager::runningProcess(const QString& label) const {
    const std::optional<QString> unit = unitName(label);
    if (!unit || !managerReachable_())
        return std::nullopt;
    QByteArray output;
    QStringList query;
    for (const std::string& argument : systemdStateQuery(unit->toStdString()))
        query.append(QString::fromStdString(argument));
    if (systemctl(query, nullptr, &output, true) != Outcome::Succeeded)
        return std::nullopt;
    QString active;
    QString sub;
    qint64 pid = 0;
    for (const QString& line : QString::fromUtf8(output).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("ActiveState=")))
            active = line.section(QLatin1Char('='), 1);
        else if (line.startsWith(QLatin1String("SubState=")))
            sub = line.section(QLatin1Char('='), 1);
        else if (line.startsWith(QLatin1String("MainPID=")))
            pid = line.section(QLatin1Char('='), 1).toLongLong();
    }
    if (active != u"active" || sub != u"running" || pid <= 0)
        return std::nullopt;
    return pid;
}

QStringList SystemdUserManager::statusLines(const QString& label) const {
    const std::optional<QString> unit = unitName(label);
    if (!unit || !managerReachable_())
        return {};
    QByteArray output;
    systemctl({QStringLiteral("status"), QStringLiteral("--no-pager"), QStringLiteral("--full"),
               QStringLiteral("--lines=10"), *unit},
              nullptr, &output, true);
    return QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

std::optional<QDateTime> SystemdUserManager::runningSince(const QString& label) const {
    const std::optional<QString> unit = unitName(label);
    if (!unit || !managerReachable_())
        return std::nullopt;
    QByteArray output;
    if (systemctl({QStringLiteral("show"), QStringLiteral("--property=ActiveEnterTimestamp"),
                   QStringLiteral("--timestamp=unix"), *unit},
                  nullptr, &output, true) != Outcome::Succeeded)
        return std::nullopt;
    // "ActiveEnterTimestamp=@1767190771"; empty when the unit never became active.
    const QString value = QString::fromUtf8(output).trimmed().section(QLatin1Char('='), 1);
    bool number = false;
    const qint64 seconds = value.mid(1).toLongLong(&number);
    if (!value.startsWith(QLatin1Char('@')) || !number || seconds <= 0)
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

QString SystemdUserManager::managerState() const {
    if (!managerReachable_())
        return QString();
    QByteArray output;
    // Non-zero for every state but "running": the answer is what counts.
    if (systemctl({QStringLiteral("is-system-running")}, nullptr, &output, true) ==
        Outcome::NoManager)
        return QString();
    return QString::fromUtf8(output).trimmed();
}

namespace {

QString currentUserName() {
    if (const passwd* entry = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return QString::number(::geteuid());
}

// A run of loginctl: its exit status, output and error, or absent when it cannot start.
struct LoginctlRun {
    bool started = false;
    int status = -1;
    QString output;
    QString error;
};

LoginctlRun loginctl(const QStringList& arguments) {
    auto task = Task::create(HostPrograms::current().loginctl, arguments);
    task->setCaptureStandardOutput(true);
    task->setCaptureStandardError(true);
    task->launch();
    task->waitUntilExit();
    LoginctlRun run;
    if (!task->launched()) {
        run.error = task->launchError();
        return run;
    }
    run.started = true;
    run.status = task->terminationStatus();
    run.output = QString::fromUtf8(task->standardOutput()).trimmed();
    run.error = QString::fromUtf8(task->standardError()).simplified();
    return run;
}

} // namespace

Lingering SystemdUserManager::lingering() const {
    Lingering lingering;
    lingering.user = currentUserName();
    const LoginctlRun run =
        loginctl({QStringLiteral("show-user"), lingering.user, QStringLiteral("--property=Linger"),
                  QStringLiteral("--value")});
    lingering.state = Lingering::State::Unknown;
    if (!run.started) {
        lingering.detail = run.error;
    } else if (run.status == 0 && (run.output == u"yes" || run.output == u"no")) {
        lingering.state = run.output == u"yes" ? Lingering::State::On : Lingering::State::Off;
    } else if (run.error.contains(QLatin1String("is not logged in or lingering"))) {
        // logind knows only users with a session or lingering.
        lingering.state = Lingering::State::Off;
    } else {
        lingering.detail = run.error.isEmpty() ? run.output : run.error;
    }
    return lingering;
}

Lingering SystemdUserManager::enableLingering() {
    const QString user = currentUserName();
    const LoginctlRun run = loginctl({QStringLiteral("enable-linger"), user});
    Lingering now = lingering();
    if (!run.started || run.status != 0)
        now.detail =
            run.error.isEmpty()
                ? QCoreApplication::translate("SystemdUserManager",
                                              "loginctl enable-linger ended with exit status %1")
                      .arg(run.status)
                : run.error;
    return now;
}

std::chrono::seconds SystemdUserManager::restartDelay(const QString&) const {
    return std::chrono::seconds(restartDelaySeconds);
}

QString SystemdUserManager::outputLocation(const QString& label) const {
    return QStringLiteral("journalctl --user -u %1").arg(unitName(label).value_or(label));
}

SystemdUserManager::Outcome SystemdUserManager::systemctl(const QStringList& arguments,
                                                          QString* problem, QByteArray* output,
                                                          bool quiet) const {
    auto task = Task::create(HostPrograms::current().systemctl,
                             QStringList{QLatin1String(systemdUserOption)} + arguments);
    task->setCaptureStandardOutput(true);
    task->setCaptureStandardError(true);
    task->setTerminationHandler([](const Task& ended) {
        systemLog(QStringLiteral("terminationHandler %1").arg(ended.description()));
    });
    task->launch();
    task->waitUntilExit();
    if (!task->launched()) {
        systemLog(task->launchError());
        if (problem)
            *problem = task->launchError();
        lost_ = true;
        cannotRun_ = task->launchError();
        return Outcome::NoManager;
    }
    if (output)
        *output = task->standardOutput();
    if (task->terminationStatus() == 0)
        return Outcome::Succeeded;
    const QString error = QString::fromUtf8(task->standardError()).simplified();
    // systemctl's own statuses end at 4; these are its loader's or its interpreter's.
    if (task->terminationStatus() == 126 || task->terminationStatus() == 127)
        cannotRun_ = error.isEmpty()
                         ? QCoreApplication::translate("SystemdUserManager", "exit status %1")
                               .arg(task->terminationStatus())
                         : error;
    // No bus, or a bus without systemd on it: there is no manager to tell anything.
    if (error.contains(QStringLiteral("Failed to connect to")) ||
        error.contains(QStringLiteral("org.freedesktop.systemd1"))) {
        lost_ = true;
        return Outcome::NoManager;
    }
    QString line = QCoreApplication::translate("SystemdUserManager", "%1 failed (exit status %2)")
                       .arg(commandLine(arguments), QString::number(task->terminationStatus()));
    if (!error.isEmpty())
        line += QStringLiteral(": ") + error;
    if (problem)
        *problem = line;
    if (!quiet)
        report_(line);
    return Outcome::Failed;
}

void SystemdUserManager::reportNoManager(const QString& unit,
                                         const QString& installationFolder) const {
    report_(QCoreApplication::translate(
                "SystemdUserManager",
                "No systemd user manager answers in this session, so the agent does "
                "not run as the service %1. Start it with \"%2\".")
                .arg(unit, installationFolder + QStringLiteral("/StartAgent.sh")));
}

} // namespace platform
