#include "AgentLaunch.h"
#include "InstallationCore.h"
#include "InstallationModel.h"
#include "Platform/FileManager.h"
#include "Platform/HomeFolder.h"
#include "Platform/HostPrograms.h"
#include "Platform/Path.h"
#include "Platform/SystemLog.h"
#include "Platform/Task.h"

#include <plist/plist++.h>

using namespace platform;

QString InstallationModel::plistName() {
    return launchAgentTemplateName();
}

QString InstallationModel::plistResultPath() const {
    const QString folder =
        appendingPathComponent(homeFolder(), QStringLiteral("Library/LaunchAgents"));
    createDirectory(folder);
    return appendingPathComponent(folder, plistName());
}

std::unique_ptr<PList::Dictionary> InstallationModel::getPlistInfo() const {
    return launchAgentTemplate();
}

// Completions are called on the thread the run is on, once the commands have ended.
void InstallationModel::resetRelaunch(ErrorBlock finishBlock) {
    core().removeRegistration();
    if (finishBlock)
        finishBlock(std::nullopt);
}

void InstallationModel::setupRelaunchWithArguments(const QStringList& arguments,
                                                   ErrorBlock finishBlock) {
    core().registerAgent(arguments);
    if (finishBlock)
        finishBlock(std::nullopt);
}

void InstallationModel::executeLaunchctlWithArguments(const QStringList& arguments,
                                                      ErrorBlock finishBlock) {
    auto task = Task::create(HostPrograms::current().launchctl, arguments);
    task->launch();
    task->waitUntilExit();
    systemLog(QStringLiteral("terminationHandler %1").arg(task->description()));
    // A program that could not be started says nothing itself.
    if (!task->launched())
        reportFailure(task->launchError());
    if (finishBlock)
        finishBlock(std::nullopt);
}
