#include "InstallationModel.h"
#include "Platform/Bundle.h"
#include "Platform/FileManager.h"
#include "Platform/HomeFolder.h"
#include "Platform/HostPrograms.h"
#include "Platform/PropertyList.h"
#include "Platform/SystemLog.h"
#include "Platform/Task.h"

#include <plist/plist++.h>
#include <thread>

using namespace platform;

namespace {

const QString unsupportedJavaReport =
    QStringLiteral("Relaunch didn't setup, coz unsupported Java version");

QString joined(const QString& folder, const QString& name) {
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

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

// The template with the launch command in it; the template itself stays untouched.
std::unique_ptr<PList::Dictionary>
launchAgentWithArguments(const PList::Dictionary& launchAgentTemplate,
                         const QStringList& arguments) {
    auto launchAgent = std::make_unique<PList::Dictionary>(launchAgentTemplate);
    setStringArrayValue(*launchAgent, QStringLiteral("ProgramArguments"), arguments);
    return launchAgent;
}

// Completions of the service manager's commands arrive on a background thread; so do those of
// the commands that could not be built.
void completeInBackground(ErrorBlock finishBlock) {
    std::thread([finishBlock = std::move(finishBlock)] {
        if (finishBlock)
            finishBlock(std::nullopt);
    }).detach();
}

} // namespace

QString InstallationModel::plistName() {
    return Bundle::mainBundle().bundleIdentifier() + QStringLiteral(".plist");
}

QString InstallationModel::plistResultPath() const {
    const QString folder = joined(homeFolder(), QStringLiteral("Library/LaunchAgents"));
    createDirectory(folder);
    return joined(folder, plistName());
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

void InstallationModel::resetRelaunch(ErrorBlock finishBlock) {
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
        handleProgressLog(unsupportedJavaReport);
        return;
    }
    const std::unique_ptr<PList::Dictionary> launchAgentTemplate = getPlistInfo();
    if (!launchAgentTemplate) {
        reportProgress(
            QStringLiteral("Can't read the launch agent template %1: the launch agent is "
                           "not registered")
                .arg(plistName()));
        completeInBackground(std::move(finishBlock));
        return;
    }
    const auto launchAgent = launchAgentWithArguments(*launchAgentTemplate, arguments);
    const QString resultPath = plistResultPath();
    QStringList targets = {resultPath};
    if (installationPath_ && !installationPath_->isEmpty())
        targets.append(joined(*installationPath_, plistName()));
    for (const QString& target : targets) {
        OptionalError error;
        if (!writeDictionaryXml(*launchAgent, target, &error) && error)
            reportProgress(error->localizedDescription);
    }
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
