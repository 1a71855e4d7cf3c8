#include "AgentLaunch.h"
#include "InstallationCore.h"
#include "InstallationSteps.h"
#include "InstallationTransaction.h"
#include "Platform/Path.h"
#include "Platform/PropertyList.h"
#include "Platform/ServiceManager.h"
#include "ReportTexts.h"

#include <QCoreApplication>
#include <plist/plist++.h>

using namespace platform;

namespace {

// The launch command goes into a freshly read template; every other entry stays as it is.
void putLaunchCommand(PList::Dictionary& launchAgent, const QStringList& arguments) {
    setStringArrayValue(launchAgent, QStringLiteral("ProgramArguments"), arguments);
}

} // namespace

void InstallationCore::removeRegistration() {
    // The label always comes from the template, never from the file it removes.
    const std::unique_ptr<PList::Dictionary> launchAgent = launchAgentTemplate();
    const QString label =
        launchAgent ? stringValue(*launchAgent, QStringLiteral("Label")).value_or(QString())
                    : QString();
    if (!launchAgent)
        progress(
            QCoreApplication::translate("InstallationCore",
                                        "Can't read the launch agent template %1: the launch agent "
                                        "is not removed")
                .arg(launchAgentTemplateName()));
    else if (label.isEmpty())
        progress(QCoreApplication::translate(
                     "InstallationCore", "The launch agent template %1 has no Label: the launch "
                                         "agent is not removed")
                     .arg(launchAgentTemplateName()));
    else
        serviceManager()->removeService(label, nullptr);
}

void InstallationCore::registerAgent(const QStringList& arguments) {
    if (unsupportedJava_) {
        finishReport(report_texts::relaunchRefused());
        failInstallation(report_texts::relaunchRefused(),
                         InstallationOutcome::Status::UnsupportedJava);
        return;
    }
    beginStep(InstallationStep::Registering);
    const std::unique_ptr<PList::Dictionary> launchAgent = launchAgentTemplate();
    if (!launchAgent) {
        // Nothing will run the agent: a failure of the installation.
        failInstallation(
            QCoreApplication::translate("InstallationCore",
                                        "Can't read the launch agent template %1: the launch "
                                        "agent is not registered")
                .arg(launchAgentTemplateName()));
        return;
    }
    putLaunchCommand(*launchAgent, arguments);
    const QString folder = settings().installationPath.value_or(QString());
    const QString label = stringValue(*launchAgent, QStringLiteral("Label")).value_or(QString());
    const std::unique_ptr<ServiceManager> manager = serviceManager();

    InstallationOutcome outcome;
    outcome.port = port_;
    outcome.startScript = appendingPathComponent(folder, QStringLiteral("StartAgent.sh"));
    const ServiceRegistration earlier =
        transaction_ ? transaction_->journal().registration : manager->currentRegistration(label);
    // The copies of the definition that the manager writes into the installation folder.
    const QStringList copyNames{manager->registrationName(label), launchAgentTemplateName()};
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
    if (performed)
        outputFiles_ = manager->outputFiles(*launchAgent);
    if (performed && !registered) {
        outcome.status = InstallationOutcome::Status::InstalledNotRegistered;
        completeInstallation(outcome);
        return;
    }
    if (!performed) {
        failInstallation(problem.isEmpty()
                             ? QCoreApplication::translate("InstallationCore",
                                                           "the agent could not be registered")
                             : problem);
        return;
    }
    outcome.registration = manager->registrationName(label);
    progress(QCoreApplication::translate("InstallationCore", "Registered the agent as the %1 %2")
                 .arg(manager->kind(), outcome.registration));

    // "--wait 0": registered and started, but nobody looked whether it runs.
    if (request_.verifiesInstallation && request_.waitSeconds <= 0) {
        outcome.status = InstallationOutcome::Status::InstalledNotVerified;
        completeInstallation(outcome);
        return;
    }
    if (request_.verifiesInstallation) {
        beginStep(InstallationStep::Waiting);
        std::optional<qint64> pid;
        const auto wait = [&](QString*) {
            pid = waitForAgent(port_, &problem);
            return pid.has_value();
        };
        if (!runStep(std::make_unique<WaitStep>(wait), &problem)) {
            for (const QString& line : manager->statusLines(label))
                progress(line);
            failInstallation(problem);
            return;
        }
        outcome.agentPid = pid;
        progress(port_ ? QCoreApplication::translate(
                             "InstallationCore",
                             "The agent runs as process %1 of %2 and answers on port %3")
                             .arg(QString::number(*pid), outcome.registration, port_->text())
                       : QCoreApplication::translate("InstallationCore",
                                                     "The agent runs as process %1 of %2")
                             .arg(QString::number(*pid), outcome.registration));
    }
    outcome.status = InstallationOutcome::Status::Completed;
    completeInstallation(outcome);
}
