#include "AgentLaunch.h"
#include "InstallationCore.h"
#include "InstallationSteps.h"
#include "Platform/Bundle.h"
#include "Platform/HostPrograms.h"
#include "Platform/SystemLog.h"
#include "Platform/Task.h"
#include "ReportTexts.h"

#include <QCoreApplication>
#include <QFileInfo>

using namespace platform;

namespace {

const QString unsupportedMarker = QStringLiteral("Unsupported major.minor version");
// What Java 9 and later print instead: "... UnsupportedClassVersionError: ... compiled by a
// more recent version of the Java Runtime ...". Java 8 prints both.
const QString unsupportedClassVersionMarker = QStringLiteral("UnsupportedClassVersionError");
const QString mask = QStringLiteral("********");

// One element per line inside parentheses; in a key import the value after "-value" is masked.
QString renderedArguments(const QStringList& arguments) {
    const bool secret = arguments.contains(QStringLiteral("-key"));
    QStringList shown;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const bool masked = secret && i > 0 && arguments[i - 1] == QLatin1String("-value");
        QString element = masked ? mask : arguments[i];
        element.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        element.replace(QLatin1Char('"'), QLatin1String("\\\""));
        element.replace(QLatin1Char('\n'), QLatin1String("\\n"));
        element.replace(QLatin1Char('\r'), QLatin1String("\\r"));
        shown.append(QStringLiteral("    \"%1\"").arg(element));
    }
    if (shown.isEmpty())
        return QStringLiteral("()");
    return QStringLiteral("(\n%1\n)").arg(shown.join(QStringLiteral(",\n")));
}

// The line of a command's error output that says what went wrong: the first that names an
// error, else the last one.
QString tellingLine(const QString& output) {
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines)
        if (line.contains(QLatin1String("rror")))
            return line.trimmed();
    return lines.isEmpty() ? QString() : lines.last().trimmed();
}

} // namespace

QStringList InstallationCore::keyImportArguments(const QString& key, const QString& value,
                                                 const QString& jar, const QString& settings) {
    return {QStringLiteral("-jar"),
            jar,
            settings,
            QStringLiteral("-import"),
            QStringLiteral("-key"),
            key,
            QStringLiteral("-value"),
            value};
}

QStringList InstallationCore::nameImportArguments(const QString& agentName, const QString& jar,
                                                  const QString& settings) {
    return {QStringLiteral("-jar"),
            jar,
            settings,
            QStringLiteral("-import"),
            QStringLiteral("-parameter"),
            QStringLiteral("agentName"),
            QStringLiteral("-value"),
            agentName};
}

void InstallationCore::runSecondHalf() {
    // Ended already in its first half: refused, or failed and undone.
    if (ended_)
        return;
    const bool includeReplacingArguments = request_.applySettings;
    const AgentFilesInFolder files = agentFilesIn(settings().installationPath.value_or(QString()));
    const std::optional<QString>& service = files.jar;
    const std::optional<QString>& settingsFile = files.settings;
    if (!service || service->isEmpty()) {
        reporter_.finishReport(report_texts::noJar(), false);
        failInstallation(report_texts::noJar());
        return;
    }
    beginStep(InstallationStep::WritingSettings);
    if (includeReplacingArguments && settingsFile) {
        QString problem;
        const auto rewrite = [this, settingsFile](QString*) {
            return rewriteSettingsFile(settingsFile);
        };
        if (!runStep(std::make_unique<FilesStep>(QStringLiteral("rewrite"),
                                                 QStringList{QFileInfo(*settingsFile).fileName()},
                                                 rewrite),
                     &problem) &&
            !problem.isEmpty())
            fail(problem);
    }
    if (failIfStepFailed())
        return;
    const QString jar = *service;
    const QString settingsPath = settingsFile.value_or(QString());

    // Each import must have done its work: a JVM that cannot start, or an agent that ends with
    // an error, leaves the agent without its values.
    beginStep(InstallationStep::HandingOverPasswords);
    // The import's failure, for the rollback once the step has ended.
    QString importFailure;
    InstallationOutcome::Status importStatus = InstallationOutcome::Status::Failed;
    const auto run = [&](const QString& what, const QStringList& arguments) {
        {
            std::lock_guard lock(stepMutex_);
            commandErrorOutput_.clear();
        }
        QString result;
        int status = 0;
        QString launchProblem;
        if (!runAgentCommand(arguments, &status, &launchProblem))
            result = QCoreApplication::translate("InstallationCore", "%1 could not be started: %2")
                         .arg(what, launchProblem);
        else if (status != 0)
            result = QCoreApplication::translate("InstallationCore", "%1 failed (exit status %2)")
                         .arg(what, QString::number(status));
        QString output;
        {
            std::lock_guard lock(stepMutex_);
            output = commandErrorOutput_;
        }
        // The agent's own word for a failure, whatever its exit status.
        const QString lowered = output.toLower();
        if (result.isEmpty() && lowered.contains(QLatin1String("error")) &&
            lowered.contains(QLatin1String("stopped")))
            result = QCoreApplication::translate("InstallationCore", "%1 failed").arg(what);
        if (result.isEmpty())
            return true;
        // The whole output is in the log already; the reason takes its telling line.
        const QString line = tellingLine(output);
        importFailure = line.isEmpty() ? result : result + QStringLiteral(": ") + line;
        importStatus = unsupportedJava_ ? InstallationOutcome::Status::UnsupportedJava
                                        : InstallationOutcome::Status::Failed;
        return false;
    };
    const InstallationSettings& chosen = settings();
    const auto imports = [&](QString*) {
        if (chosen.useSSL && includeReplacingArguments) {
            if (!run(QCoreApplication::translate("InstallationCore",
                                                 "the import of the trust store password"),
                     keyImportArguments(QStringLiteral("controllerTruststorePassword"),
                                        chosen.trustStorePasswordValue.value_or(QString()), jar,
                                        settingsPath)))
                return false;
            if (!run(QCoreApplication::translate("InstallationCore",
                                                 "the import of the key store password"),
                     keyImportArguments(QStringLiteral("controllerKeystorePassword"),
                                        chosen.keyStorePasswordValue.value_or(QString()), jar,
                                        settingsPath)))
                return false;
        }
        // Keeping the installed settings keeps the agent's name too, unless a new one is given.
        const bool importsName = includeReplacingArguments || chosen.useAgentName;
        return !importsName ||
               run(QCoreApplication::translate("InstallationCore", "the import of the agent name"),
                   nameImportArguments(
                       chosen.useAgentName ? chosen.agentNameValue.value_or(QString()) : QString(),
                       jar, settingsPath));
    };
    // The agent's store of imported values, as the bundle names it.
    const QStringList storeNames = Bundle::mainBundle()
                                       .objectForInfoDictionaryKey(QStringLiteral("AgentDataFiles"))
                                       .value_or(QString())
                                       .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString problem;
    if (!runStep(std::make_unique<FilesStep>(QStringLiteral("import"), storeNames, imports),
                 &problem)) {
        failInstallation(importFailure.isEmpty() ? problem : importFailure, importStatus);
        return;
    }
    if (unsupportedJava_) {
        finishReport(report_texts::relaunchRefused());
        failInstallation(report_texts::relaunchRefused(),
                         InstallationOutcome::Status::UnsupportedJava);
        return;
    }
    registerAgent(agentLaunchArguments(jar, settingsPath));
}

bool InstallationCore::runAgentCommand(const QStringList& arguments, int* exitStatus,
                                       QString* problem, const TaskEnded& ended) {
    progress(QStringLiteral("Start with arguments [%1]").arg(renderedArguments(arguments)));
    auto task = Task::create(HostPrograms::current().java, arguments);
    task->setTerminationHandler([&ended](const Task& finished) {
        // Program and process id only: the arguments hold passwords.
        systemLog(QStringLiteral("terminationHandler %1").arg(finished.description()));
        if (ended)
            ended(finished);
    });
    // On the task's own reader thread, never on this one, which waits for the command.
    task->setStandardErrorHandler([this](const QByteArray& chunk) { agentOutput(chunk); });
    task->launch();
    task->waitUntilExit();
    if (!task->launched()) {
        // A program that could not be started says nothing itself, and its step did not
        // happen: a failure, or the installation would end as if it had succeeded.
        fail(task->launchError());
        *problem = task->launchError();
        return false;
    }
    *exitStatus = task->terminationStatus();
    return true;
}

void InstallationCore::agentOutput(const QByteArray& chunk) {
    // End of the stream.
    if (chunk.isEmpty())
        return;
    const QString text = QString::fromUtf8(chunk);
    {
        std::lock_guard lock(stepMutex_);
        commandErrorOutput_ += text;
    }
    finishReport(text);
}

void InstallationCore::finishReport(const QString& text) {
    systemLog(text);
    // The registration is refused then, and the earlier one comes back with the rollback.
    const bool unsupported =
        text.contains(unsupportedMarker) || text.contains(unsupportedClassVersionMarker);
    if (unsupported)
        unsupportedJava_ = true;
    // Logged at once; the installation is not over before its outcome.
    reporter_.finishReport(text, unsupported);
}
