#include "InstallationModel.h"
#include "Platform/Bundle.h"
#include "Platform/FileManager.h"
#include "Platform/HomeFolder.h"
#include "Platform/HostPrograms.h"
#include "Platform/Path.h"
#include "Platform/PropertyList.h"
#include "Platform/SystemLog.h"
#include "Platform/SystemdUserManager.h"
#include "Platform/Task.h"
#include "ReportTexts.h"

#include <plist/plist++.h>
#include <thread>

using namespace platform;

namespace {

// The service manager's commands, kept apart from running them.
std::optional<QStringList> launchctlRemovalArguments(const PList::Dictionary* launchAgent) {
    if (!launchAgent)
        return std::nullopt;
    const std::optional<QString> label = stringValue(*launchAgent, QStringLiteral("Label"));
    if (!label)
        return std::nullopt;
    return QStringList{QStringLiteral("remove"), *label};
}

QStringList launchctlLoadArguments(const QString& plistPath) {
    return {QStringLiteral("load"), plistPath};
}

// The launch command goes into a freshly read template; every other entry stays as it is.
void putLaunchCommand(PList::Dictionary& launchAgent, const QStringList& arguments) {
    setStringArrayValue(launchAgent, QStringLiteral("ProgramArguments"), arguments);
}

// Writes the launch agent to every target, atomically, as XML; the failures, as texts.
QStringList writeLaunchAgent(const PList::Dictionary& launchAgent, const QStringList& targets) {
    QStringList failures;
    for (const QString& target : targets) {
        OptionalError error;
        if (!writeDictionaryXml(launchAgent, target, &error))
            failures.append(error ? error->localizedDescription
                                  : QStringLiteral("Can't write %1").arg(target));
    }
    return failures;
}

// Completions of the service manager's commands arrive on a background thread; so do those of
// the commands that could not be built.
void completeInBackground(ErrorBlock finishBlock) {
    std::thread([finishBlock = std::move(finishBlock)] {
        if (finishBlock)
            finishBlock(std::nullopt);
    }).detach();
}

bool usesSystemd() {
    return HostPrograms::current().serviceManager == ServiceManagerKind::SystemdUser;
}

} // namespace

QString InstallationModel::plistName() {
    return Bundle::mainBundle().bundleIdentifier() + QStringLiteral(".plist");
}

QString InstallationModel::plistResultPath() const {
    const QString folder =
        appendingPathComponent(homeFolder(), QStringLiteral("Library/LaunchAgents"));
    createDirectory(folder);
    return appendingPathComponent(folder, plistName());
}

std::unique_ptr<PList::Dictionary> InstallationModel::getPlistInfo() const {
    const QString name = plistName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const std::optional<QString> path =
        Bundle::mainBundle().pathForResource(name.left(dot), name.mid(dot + 1));
    if (!path)
        return nullptr;
    return readDictionary(*path);
}

// The service manager's reports reach the user as progress texts, while the record exists.
SystemdUserManager InstallationModel::systemdUserManager() const {
    return SystemdUserManager([weak = weak_from_this()](const QString& text) {
        if (auto self = weak.lock())
            self->reportProgress(text);
    });
}

void InstallationModel::resetRelaunch(ErrorBlock finishBlock) {
    if (usesSystemd()) {
        const std::unique_ptr<PList::Dictionary> launchAgentTemplate = getPlistInfo();
        systemdUserManager().removeService(
            launchAgentTemplate ? stringValue(*launchAgentTemplate, QStringLiteral("Label"))
                                : std::nullopt);
        completeInBackground(std::move(finishBlock));
        return;
    }
    removeItem(plistResultPath());
    // The label always comes from the template, never from the deleted file.
    const std::unique_ptr<PList::Dictionary> launchAgentTemplate = getPlistInfo();
    const std::optional<QStringList> arguments =
        launchctlRemovalArguments(launchAgentTemplate.get());
    if (!arguments) {
        reportProgress(launchAgentTemplate
                           ? QStringLiteral("The launch agent template %1 has no Label: the launch "
                                            "agent is not removed")
                                 .arg(plistName())
                           : QStringLiteral("Can't read the launch agent template %1: the launch "
                                            "agent is not removed")
                                 .arg(plistName()));
        completeInBackground(std::move(finishBlock));
        return;
    }
    executeLaunchctlWithArguments(*arguments,
                                  [finishBlock = std::move(finishBlock)](const OptionalError&) {
                                      if (finishBlock)
                                          finishBlock(std::nullopt);
                                  });
}

void InstallationModel::setupRelaunchWithArguments(const QStringList& arguments,
                                                   ErrorBlock finishBlock) {
    if (hasUnsupportedJavaVersion_) {
        handleProgressLog(report_texts::relaunchRefused());
        return;
    }
    const std::unique_ptr<PList::Dictionary> launchAgent = getPlistInfo();
    if (!launchAgent) {
        // Nothing will run the agent: a failure of the installation.
        checkError(Error{QStringLiteral("InstallationModel"), 2,
                         QStringLiteral("Can't read the launch agent template %1: the launch "
                                        "agent is not registered")
                             .arg(plistName())});
        completeInBackground(std::move(finishBlock));
        return;
    }
    putLaunchCommand(*launchAgent, arguments);
    if (usesSystemd()) {
        systemdUserManager().registerService(*launchAgent, settings_.installationPath.value_or(QString()));
        completeInBackground(std::move(finishBlock));
        return;
    }
    const QString resultPath = plistResultPath();
    // Without this copy the service manager has nothing to load.
    for (const QString& failure : writeLaunchAgent(*launchAgent, {resultPath}))
        checkError(Error{QStringLiteral("PropertyList"), 1, failure});
    if (settings_.installationPath && !settings_.installationPath->isEmpty())
        for (const QString& failure : writeLaunchAgent(
                 *launchAgent, {appendingPathComponent(*settings_.installationPath, plistName())}))
            reportProgress(failure);
    executeLaunchctlWithArguments(
        launchctlLoadArguments(resultPath),
        [finishBlock = std::move(finishBlock)](const OptionalError& error) {
            if (finishBlock)
                finishBlock(error);
        });
}

void InstallationModel::executeLaunchctlWithArguments(const QStringList& arguments,
                                                      ErrorBlock finishBlock) {
    auto task = Task::create(HostPrograms::current().launchctl, arguments);
    task->setTerminationHandler(
        [weak = weak_from_this(), finishBlock = std::move(finishBlock)](const Task& ended) {
            reportLaunchFailure(weak, ended);
            if (finishBlock)
                finishBlock(std::nullopt);
            systemLog(QStringLiteral("terminationHandler %1").arg(ended.description()));
        });
    task->launch();
    task->waitUntilExit();
}
