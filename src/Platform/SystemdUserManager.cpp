#include "SystemdUserManager.h"

#include "FileManager.h"
#include "HomeFolder.h"
#include "HostPrograms.h"
#include "PropertyList.h"
#include "SystemLog.h"
#include "Task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <plist/plist++.h>

namespace platform {
namespace {

const QString serviceSuffix = QStringLiteral(".service");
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
        *problem = QStringLiteral("the program \"%1\" is not an absolute path").arg(program);
        return std::nullopt;
    }
    QString word = QStringLiteral("\"");
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('\\') ||
            isControl(c)) {
            *problem = QStringLiteral("systemd can't start a program whose path holds quotes, "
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

bool writeAtomically(const QString& path, const QByteArray& contents, QString* problem) {
    OptionalError error;
    if (writeFileAtomically(path, contents, &error))
        return true;
    *problem = error ? error->localizedDescription : QString();
    return false;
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
    if (!label || label->isEmpty() || label->size() + serviceSuffix.size() > 255)
        return std::nullopt;
    // Unit-name characters only: no "/" to leave the folder, no "@" templates, no "\" escapes.
    for (const QChar c : *label) {
        const bool allowed = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                             (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                             (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                             c == QLatin1Char('.') || c == QLatin1Char('-') ||
                             c == QLatin1Char('_') || c == QLatin1Char(':');
        if (!allowed)
            return std::nullopt;
    }
    return *label + serviceSuffix;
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
        reason = label ? QStringLiteral("the label \"%1\" can't name a systemd unit").arg(*label)
                       : QStringLiteral("the launch-agent template has no \"Label\"");
        return std::nullopt;
    }
    const std::optional<QStringList> arguments =
        stringArrayValue(definition, QStringLiteral("ProgramArguments"));
    if (!arguments || arguments->isEmpty()) {
        reason = QStringLiteral("the launch-agent template has no \"ProgramArguments\"");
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

void SystemdUserManager::registerService(const PList::Dictionary& definition,
                                         const QString& installationFolder) {
    QString problem;
    const std::optional<QString> text = unitText(definition, &problem);
    if (!text) {
        report_(QStringLiteral("Can't register the agent with systemd: %1.").arg(problem));
        return;
    }
    const QString unit = *unitName(stringValue(definition, QStringLiteral("Label")));
    const QByteArray contents = text->toUtf8();

    const QString folder = unitFolder();
    createDirectory(folder);
    const QString unitPath = folder + QLatin1Char('/') + unit;
    if (!writeAtomically(unitPath, contents, &problem)) {
        report_(QStringLiteral("Can't write the service unit %1: %2").arg(unitPath, problem));
        // The manager would only run an older unit, or none.
        return;
    }
    const QString copyPath = installationFolder + QLatin1Char('/') + unit;
    if (!writeAtomically(copyPath, contents, &problem))
        report_(QStringLiteral("Can't write the service unit %1: %2").arg(copyPath, problem));

    if (!managerReachable_()) {
        reportNoManager(unit, installationFolder);
        return;
    }
    if (systemctl({QStringLiteral("daemon-reload")}) == Outcome::NoManager) {
        reportNoManager(unit, installationFolder);
        return;
    }
    // As launchd does at load: a login item starts now and at every login, a kept-alive job
    // starts now.
    QStringList start;
    if (boolValue(definition, QStringLiteral("RunAtLoad")))
        start = {QStringLiteral("enable"), QStringLiteral("--now"), unit};
    else if (boolValue(definition, QStringLiteral("KeepAlive")))
        start = {QStringLiteral("start"), unit};
    if (!start.isEmpty() && systemctl(start) == Outcome::NoManager)
        reportNoManager(unit, installationFolder);
}

void SystemdUserManager::removeService(const std::optional<QString>& label) {
    const std::optional<QString> unit = unitName(label);
    if (!unit) {
        systemLog(QStringLiteral("No systemd unit to remove for the label %1")
                      .arg(label.value_or(QStringLiteral("(none)"))));
        return;
    }
    const QString unitPath = unitFolder() + QLatin1Char('/') + *unit;
    const QString wantsLink = unitFolder() + QStringLiteral("/default.target.wants/") + *unit;
    // A first installation: nothing registered, nothing to report.
    if (!QFileInfo::exists(unitPath) && !QFileInfo(wantsLink).isSymLink())
        return;

    bool reachable = managerReachable_();
    if (reachable && systemctl({QStringLiteral("disable"), QStringLiteral("--now"), *unit}) ==
                         Outcome::NoManager)
        reachable = false;
    // Left behind when disable could not run; it would point at nothing once the unit is gone.
    if (QFileInfo(wantsLink).isSymLink())
        QFile::remove(wantsLink);
    OptionalError error;
    if (QFileInfo::exists(unitPath) && !removeItem(unitPath, &error))
        report_(QStringLiteral("Can't remove the service unit %1: %2")
                    .arg(unitPath, error ? error->localizedDescription : QString()));
    if (reachable)
        systemctl({QStringLiteral("daemon-reload")});
    else
        systemLog(QStringLiteral("No systemd user manager answers: %1 removed without stopping it")
                      .arg(*unit));
}

SystemdUserManager::Outcome SystemdUserManager::systemctl(const QStringList& arguments) const {
    auto task = Task::create(HostPrograms::current().systemctl,
                             QStringList{QStringLiteral("--user")} + arguments);
    task->setCaptureStandardOutput(true);
    task->setCaptureStandardError(true);
    task->setTerminationHandler([](const Task& ended) {
        systemLog(QStringLiteral("terminationHandler %1").arg(ended.description()));
    });
    task->launch();
    task->waitUntilExit();
    if (!task->launched()) {
        systemLog(task->launchError());
        return Outcome::NoManager;
    }
    if (task->terminationStatus() == 0)
        return Outcome::Succeeded;
    const QString output = QString::fromUtf8(task->standardError()).simplified();
    // No bus, or a bus without systemd on it: there is no manager to tell anything.
    if (output.contains(QStringLiteral("Failed to connect to")) ||
        output.contains(QStringLiteral("org.freedesktop.systemd1")))
        return Outcome::NoManager;
    QString line = QStringLiteral("%1 failed (exit status %2)")
                       .arg(commandLine(arguments))
                       .arg(task->terminationStatus());
    if (!output.isEmpty())
        line += QStringLiteral(": ") + output;
    report_(line);
    return Outcome::Failed;
}

void SystemdUserManager::reportNoManager(const QString& unit,
                                         const QString& installationFolder) const {
    report_(QStringLiteral("No systemd user manager answers in this session, so the agent does "
                           "not run as the service %1. Start it with \"%2\".")
                .arg(unit, installationFolder + QStringLiteral("/StartAgent.sh")));
}

} // namespace platform
