#include "AgentLaunch.h"
#include "InstallationModel.h"
#include "InstallationSteps.h"
#include "InstallationTransaction.h"
#include "Platform/Bundle.h"
#include "Platform/FileManager.h"
#include "Platform/HomeFolder.h"
#include "Platform/HostPrograms.h"
#include "Platform/Path.h"
#include "Platform/PropertyList.h"
#include "Platform/ServiceManager.h"
#include "Platform/SystemLog.h"
#include "Platform/Task.h"
#include "ReportTexts.h"

#include <plist/plist++.h>

using namespace platform;

namespace {

// The launch command goes into a freshly read template; every other entry stays as it is.
void putLaunchCommand(PList::Dictionary& launchAgent, const QStringList& arguments) {
    setStringArrayValue(launchAgent, QStringLiteral("ProgramArguments"), arguments);
}

// Completions are called on the thread the run is on, once the commands have ended.
void completeInBackground(ErrorBlock finishBlock) {
    if (finishBlock)
        finishBlock(std::nullopt);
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
    return launchAgentTemplate();
}

// The service manager's reports reach the user as progress texts, while the record exists.
std::unique_ptr<ServiceManager> InstallationModel::serviceManager() const {
    return ServiceManager::forHost(
        [weak = weak_from_this()](const QString& text) {
            if (auto self = weak.lock())
                self->reportProgress(text);
        },
        plistName());
}

QString InstallationModel::agentLabel() const {
    const std::unique_ptr<PList::Dictionary> launchAgentTemplate = getPlistInfo();
    if (!launchAgentTemplate)
        return QString();
    return stringValue(*launchAgentTemplate, QStringLiteral("Label")).value_or(QString());
}

void InstallationModel::resetRelaunch(ErrorBlock finishBlock) {
    // The label always comes from the template, never from the file it removes.
    const std::unique_ptr<PList::Dictionary> launchAgentTemplate = getPlistInfo();
    const QString label =
        launchAgentTemplate
            ? stringValue(*launchAgentTemplate, QStringLiteral("Label")).value_or(QString())
            : QString();
    if (!launchAgentTemplate)
        reportProgress(QStringLiteral("Can't read the launch agent template %1: the launch agent "
                                      "is not removed")
                           .arg(plistName()));
    else if (label.isEmpty())
        reportProgress(QStringLiteral("The launch agent template %1 has no Label: the launch "
                                      "agent is not removed")
                           .arg(plistName()));
    else
        serviceManager()->removeService(label, nullptr);
    completeInBackground(std::move(finishBlock));
}

void InstallationModel::setupRelaunchWithArguments(const QStringList& arguments,
                                                   ErrorBlock finishBlock) {
    if (hasUnsupportedJavaVersion_) {
        handleProgressLog(report_texts::relaunchRefused());
        failInstallation(report_texts::relaunchRefused(),
                         InstallationOutcome::Status::UnsupportedJava);
        completeInBackground(std::move(finishBlock));
        return;
    }
    beginStep(InstallationStep::Registering);
    const std::unique_ptr<PList::Dictionary> launchAgent = getPlistInfo();
    if (!launchAgent) {
        // Nothing will run the agent: a failure of the installation.
        failInstallation(QStringLiteral("Can't read the launch agent template %1: the launch "
                                        "agent is not registered")
                             .arg(plistName()));
        completeInBackground(std::move(finishBlock));
        return;
    }
    putLaunchCommand(*launchAgent, arguments);
    const QString folder = settings_.installationPath.value_or(QString());
    const QString label = stringValue(*launchAgent, QStringLiteral("Label")).value_or(QString());
    const std::unique_ptr<ServiceManager> manager = serviceManager();

    InstallationOutcome outcome;
    outcome.port = port_;
    outcome.startScript = appendingPathComponent(folder, QStringLiteral("StartAgent.sh"));
    const ServiceRegistration earlier =
        transaction_ ? transaction_->journal().registration : manager->currentRegistration(label);
    // The copies of the definition that the manager writes into the installation folder.
    const QStringList copyNames{manager->registrationName(label), plistName()};
    bool registered = false;
    QString problem;
    const auto registration = [&](QString*) {
        registered = manager->registerService(*launchAgent, folder, &problem);
        // Without a manager the files are written all the same, for a later session with one
        // and for the scripts.
        return registered || !manager->reachable();
    };
    const bool performed =
        runStep(std::make_unique<RegisterStep>(earlier, copyNames, registration), &problem);
    if (performed && !registered) {
        outcome.status = InstallationOutcome::Status::InstalledNotRegistered;
        completeInstallation(outcome);
        completeInBackground(std::move(finishBlock));
        return;
    }
    if (!performed) {
        failInstallation(problem.isEmpty() ? QStringLiteral("the agent could not be registered")
                                           : problem);
        completeInBackground(std::move(finishBlock));
        return;
    }
    outcome.registration = manager->registrationName(label);
    reportProgress(QStringLiteral("Registered the agent as the %1 %2")
                       .arg(manager->kind(), outcome.registration));

    // "--wait 0": registered and started, but nobody looked whether it runs.
    if (verifiesInstallation_ && waitSeconds_ <= 0) {
        outcome.status = InstallationOutcome::Status::InstalledNotVerified;
        completeInstallation(outcome);
        completeInBackground(std::move(finishBlock));
        return;
    }
    if (verifiesInstallation_) {
        beginStep(InstallationStep::Waiting);
        std::optional<qint64> pid;
        const auto wait = [&](QString*) {
            pid = waitForAgent(port_, &problem);
            return pid.has_value();
        };
        if (!runStep(std::make_unique<WaitStep>(wait), &problem)) {
            for (const QString& line : manager->statusLines(label))
                reportProgress(line);
            failInstallation(problem);
            completeInBackground(std::move(finishBlock));
            return;
        }
        outcome.agentPid = pid;
        reportProgress(
            port_ ? QStringLiteral("The agent runs as process %1 of %2 and answers on port %3")
                        .arg(QString::number(*pid), outcome.registration, port_->text())
                  : QStringLiteral("The agent runs as process %1 of %2")
                        .arg(QString::number(*pid), outcome.registration));
    }
    outcome.status = InstallationOutcome::Status::Completed;
    completeInstallation(outcome);
    completeInBackground(std::move(finishBlock));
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
