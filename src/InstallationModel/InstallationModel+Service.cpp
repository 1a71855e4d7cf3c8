#include "AgentLaunch.h"
#include "InstallationModel.h"
#include "InstallationSteps.h"
#include "Platform/Bundle.h"
#include "Platform/DispatchGroup.h"
#include "Platform/HostPrograms.h"
#include "Platform/SystemLog.h"
#include "Platform/Task.h"
#include "ReportTexts.h"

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

// A program that could not be started says nothing itself, and its step did not happen: a
// failure, not a progress note, or the installation would end as if it had succeeded.
void InstallationModel::reportLaunchFailure(const std::weak_ptr<InstallationModel>& weak,
                                            const Task& task) {
    if (task.launched())
        return;
    if (auto self = weak.lock())
        self->checkError(Error{QStringLiteral("Task"), 1, task.launchError()});
}

void InstallationModel::runInstalledService(bool includeReplacingArguments) {
    // Ended already in its first half: refused, or failed and undone.
    if (hasEnded())
        return;
    Text service;
    Text settings;
    searchForExecuteFilesInFolder(settings_.installationPath, &service, &settings);
    if (!service || service->isEmpty()) {
        if (finishBlock_)
            finishBlock_(report_texts::noJar());
        failInstallation(report_texts::noJar());
        return;
    }
    beginStep(InstallationStep::WritingSettings);
    if (includeReplacingArguments && settings) {
        QString problem;
        const auto rewrite = [this, settings](QString*) {
            prepareArguments(settings);
            return stepSucceeded();
        };
        if (!runStep(std::make_unique<FilesStep>(QStringLiteral("rewrite"),
                                                 QStringList{QFileInfo(*settings).fileName()},
                                                 rewrite),
                     &problem) &&
            !problem.isEmpty())
            checkError(Error{QStringLiteral("InstallationModel"), 1, problem});
    } else if (includeReplacingArguments) {
        prepareArguments(settings);
    }
    if (failIfStepFailed())
        return;
    const QString jar = *service;
    const QString settingsPath = settings.value_or(QString());

    // Each import must have done its work: a JVM that cannot start, or an agent that ends with
    // an error, leaves the agent without its values.
    beginStep(InstallationStep::HandingOverPasswords);
    // The import's failure, for the rollback once the step has ended.
    QString importFailure;
    InstallationOutcome::Status importStatus = InstallationOutcome::Status::Failed;
    const auto run = [&](const QString& what, const auto& start) {
        const auto group = std::make_shared<DispatchGroup>();
        const auto result = std::make_shared<QString>();
        {
            std::lock_guard lock(stepMutex_);
            commandErrorOutput_.clear();
        }
        group->enter();
        start([group, result, what](const Task& ended) {
            if (!ended.launched())
                *result =
                    QStringLiteral("%1 could not be started: %2").arg(what, ended.launchError());
            else if (ended.terminationStatus() != 0)
                *result = QStringLiteral("%1 failed (exit status %2)")
                              .arg(what, QString::number(ended.terminationStatus()));
            group->leave();
        });
        group->wait();
        QString output;
        {
            std::lock_guard lock(stepMutex_);
            output = commandErrorOutput_;
        }
        // The agent's own word for a failure, whatever its exit status.
        const QString lowered = output.toLower();
        if (result->isEmpty() && lowered.contains(QLatin1String("error")) &&
            lowered.contains(QLatin1String("stopped")))
            *result = QStringLiteral("%1 failed").arg(what);
        if (result->isEmpty())
            return true;
        // The whole output is in the log already; the reason takes its telling line.
        const QString line = tellingLine(output);
        importFailure = line.isEmpty() ? *result : *result + QStringLiteral(": ") + line;
        importStatus = hasUnsupportedJavaVersion_ ? InstallationOutcome::Status::UnsupportedJava
                                                  : InstallationOutcome::Status::Failed;
        return false;
    };
    const auto imports = [&](QString*) {
        if (settings_.useSSL && includeReplacingArguments) {
            if (!run(QStringLiteral("the import of the trust store password"), [&](auto leave) {
                    executeImportForKey(QStringLiteral("controllerTruststorePassword"),
                                        settings_.trustStorePasswordValue.value_or(QString()), jar,
                                        settingsPath, leave);
                }))
                return false;
            if (!run(QStringLiteral("the import of the key store password"), [&](auto leave) {
                    executeImportForKey(QStringLiteral("controllerKeystorePassword"),
                                        settings_.keyStorePasswordValue.value_or(QString()), jar,
                                        settingsPath, leave);
                }))
                return false;
        }
        // Keeping the installed settings keeps the agent's name too, unless a new one is given.
        const bool importsName = includeReplacingArguments || settings_.useAgentName;
        return !importsName || run(QStringLiteral("the import of the agent name"), [&](auto leave) {
            executeAgentNameImport(
                settings_.useAgentName ? settings_.agentNameValue.value_or(QString()) : QString(),
                jar, settingsPath, leave);
        });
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
    if (hasUnsupportedJavaVersion_) {
        handleProgressLog(report_texts::relaunchRefused());
        failInstallation(report_texts::relaunchRefused(),
                         InstallationOutcome::Status::UnsupportedJava);
        return;
    }

    const QStringList launchArguments = agentLaunchArguments(jar, settingsPath);
    setupRelaunchWithArguments(launchArguments, {});
}

void InstallationModel::executeImportForKey(const QString& key, const QString& value,
                                            const QString& service, const QString& arguments,
                                            TerminationHandler terminationHandler) {
    executeCommandWithArguments({QStringLiteral("-jar"), service, arguments,
                                 QStringLiteral("-import"), QStringLiteral("-key"), key,
                                 QStringLiteral("-value"), value},
                                std::move(terminationHandler));
}

void InstallationModel::executeAgentNameImport(const QString& agentName, const QString& service,
                                               const QString& arguments,
                                               TerminationHandler terminationHandler) {
    executeCommandWithArguments({QStringLiteral("-jar"), service, arguments,
                                 QStringLiteral("-import"), QStringLiteral("-parameter"),
                                 QStringLiteral("agentName"), QStringLiteral("-value"), agentName},
                                std::move(terminationHandler));
}

void InstallationModel::executeCommandWithArguments(const QStringList& arguments,
                                                    TerminationHandler terminationHandler) {
    reportProgress(QStringLiteral("Start with arguments [%1]").arg(renderedArguments(arguments)));

    auto task = Task::create(HostPrograms::current().java, arguments);
    const std::weak_ptr<InstallationModel> weak = weak_from_this();
    task->setTerminationHandler(
        [weak, terminationHandler = std::move(terminationHandler)](const Task& ended) {
            // Program and process id only: the arguments hold passwords.
            systemLog(QStringLiteral("terminationHandler %1").arg(ended.description()));
            reportLaunchFailure(weak, ended);
            if (terminationHandler)
                terminationHandler(ended);
        });
    // Delivered on the task's own reader thread, never on the thread that waits for the import.
    task->setStandardErrorHandler([weak](const QByteArray& chunk) {
        if (auto self = weak.lock())
            self->receivedData(chunk);
    });
    task->launch();
}

void InstallationModel::receivedData(const QByteArray& data) {
    // End of the stream.
    if (data.isEmpty())
        return;
    const QString text = QString::fromUtf8(data);
    {
        std::lock_guard lock(stepMutex_);
        commandErrorOutput_ += text;
    }
    handleProgressLog(text);
}

void InstallationModel::handleProgressLog(const QString& text) {
    systemLog(text);
    // The registration is refused then, and the earlier one comes back with the rollback.
    if (text.contains(unsupportedMarker) || text.contains(unsupportedClassVersionMarker))
        hasUnsupportedJavaVersion_ = true;
    // Logged at once; the installation is not over before its outcome.
    if (finishBlock_)
        finishBlock_(text);
}
