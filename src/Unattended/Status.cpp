/*
 * Reports how an installed agent is doing: gathers facts from the folder, the service manager and
 * the agent's port, prints them, and reduces them to an outcome word and an exit status. runStatus
 * checks and normalizes the folder, has agentStatus collect everything into one AgentStatus, and
 * then both the printed lines and the result are derived from that single snapshot. Lingering is
 * looked up separately, since it belongs to the user and not to the folder. It is printed and
 * recorded but has no influence on the exit status.
 */
#include "Status.h"

#include "AgentFiles.h"
#include "InstallationModel/AgentLaunch.h"
#include "InstallationModel/InstallationModel.h"
#include "InstallationModel/InstalledSettings.h"
#include "Platform/FileManager.h"
#include "Platform/Loopback.h"
#include "Platform/ServiceManager.h"
#include "ResultJson.h"
#include "SettingsFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace unattended {

namespace {

QString yesNo(bool value) {
    return value ? QCoreApplication::translate("Status", "yes")
                 : QCoreApplication::translate("Status", "no");
}

} // namespace

// Builds its own manager on each call, with an empty callback where a progress printer can go.
// With enable set, the state returned is the one enableLingering() reports, so a caller learns
// from it whether the request took effect.
platform::Lingering agentLingering(bool enable) {
    const auto manager = platform::ServiceManager::forHost({}, InstallationModel::plistName());
    return enable ? manager->enableLingering() : manager->lingering();
}

// Returns finished lines for the caller to print, possibly none. For example, Off with askedFor
// and a detail gives two lines, the refusal and then the advice; Off without askedFor gives the
// advice alone.
QStringList lingeringLines(const platform::Lingering& lingering, bool askedFor) {
    using State = platform::Lingering::State;
    const QString user = lingering.user;
    // Stays empty unless lingering was asked for and a detail came back, so a plain status query
    // does not speak of a refusal. The Off and Unknown cases test it before adding it.
    const QString refused =
        askedFor && !lingering.detail.isEmpty()
            ? QCoreApplication::translate("Status", "logind did not enable lingering: %1")
                  .arg(lingering.detail)
            : QString();
    QStringList lines;
    switch (lingering.state) {
    case State::NotApplicable:
        break;
    case State::On:
        if (askedFor)
            lines.append(QCoreApplication::translate(
                             "Status",
                             "Lingering is on for %1: the agent keeps running after %1 logs out "
                             "and starts at boot.")
                             .arg(user));
        break;
    case State::Off:
        if (!refused.isEmpty())
            lines.append(refused);
        lines.append(QCoreApplication::translate(
                         "Status",
                         "Lingering is off for %1: the agent stops when %1's last session ends "
                         "and does not start at boot. To keep it running, run \"loginctl "
                         "enable-linger %1\" (or install with --enable-linger).")
                         .arg(user));
        break;
    case State::Unknown:
        if (!refused.isEmpty())
            lines.append(refused);
        // The detail and the user go in through one arg() call, which replaces both markers in a
        // single pass: a "%2" inside the detail text is left as it is.
        lines.append(
            QCoreApplication::translate(
                "Status", "No logind answers here (%1), so lingering cannot be told: without it "
                          "the agent stops when %2's last session ends and does not start at boot.")
                .arg(lingering.detail.isEmpty() ? QCoreApplication::translate("Status", "no answer")
                                                : lingering.detail,
                     user));
        break;
    }
    return lines;
}

// Fills the status from three sources in turn: the files in the folder, the service manager, the
// port. What cannot be found out leaves its field unassigned and does not stop the rest; the text
// in problem is not passed on.
AgentStatus agentStatus(const QString& installationFolder) {
    AgentStatus status;
    status.installationFolder = installationFolder;
    QString problem;
    const std::optional<AgentFiles> files = AgentFiles::ofBundle(&problem);
    const QString label = files ? files->label : QString();

    const AgentFilesInFolder found = agentFilesIn(installationFolder);
    // A jar path alone is not enough: the file has to exist on disk as well.
    status.installed = found.jar.has_value() && QFileInfo::exists(*found.jar);
    if (found.jar && found.settings)
        status.port = installed_settings::agentPortOfFile(*found.settings, &problem);

    const auto manager = platform::ServiceManager::forHost({}, InstallationModel::plistName());
    status.registration = manager->registrationName(label);
    status.output = manager->outputLocation(label);
    status.managerState = manager->managerState();
    // Without a manager that answers, or without a label to ask for, the registration is not
    // queried and its fields keep their initial values.
    if (!status.managerState.isEmpty() && !label.isEmpty()) {
        const platform::ServiceRegistration registration = manager->currentRegistration(label);
        // One label can be registered for another folder. If it runs /opt/a and /opt/b is asked
        // about, here is false: registered is false, registeredFolder becomes /opt/a, and that
        // agent's process is not credited to /opt/b. A registration that names no folder counts as
        // this one.
        const bool here =
            registration.installationFolder.isEmpty() ||
            platform::isSameFolder(registration.installationFolder, installationFolder);
        status.registered = registration.exists() && here;
        if (registration.exists() && !here)
            status.registeredFolder = registration.installationFolder;
        status.enabled = status.registered && registration.enabled;
        if (status.registered) {
            // Read with the registration: asking again costs a command.
            status.agentPid = registration.mainProcess;
            // The start time is asked for only when there is a main process.
            if (status.agentPid)
                status.since = manager->runningSince(label);
        }
    }
    // The probe gets just the port, not the process, so it says nothing about who answers.
    // runStatus therefore looks at runs() before it looks at this. Without a port the result is
    // false.
    status.answers = status.port && platform::answersOnLoopback(*status.port);
    return status;
}

int runStatus(const StatusRequest& request, Console& console) {
    const QString given = request.installationFolder.value_or(defaultInstallationFolder());
    RunResult result;
    result.mode = QStringLiteral("status");
    // Tested before anything is looked up. The refusal is also written as a result, so a caller
    // that reads only the result learns of it.
    if (!given.startsWith(QLatin1Char('/'))) {
        const QString problem =
            QCoreApplication::translate(
                "Status", "--installation-folder must be an absolute path (given \"%1\")")
                .arg(given);
        console.err(problem);
        result.outcome = QStringLiteral("invalid");
        result.exitStatus = InvalidSettings;
        result.reason = problem;
        writeRequestedResult(request.resultJson, result, console.err);
        return InvalidSettings;
    }
    // Normalized first, so that "/opt/x/../agent/" is looked up, printed and recorded as
    // "/opt/agent".
    const AgentStatus status = agentStatus(QDir::cleanPath(given));

    console.out(QCoreApplication::translate("Status", "Installation folder: %1 (%2)")
                    .arg(status.installationFolder,
                         status.installed
                             ? QCoreApplication::translate("Status", "installed")
                             : QCoreApplication::translate("Status", "no agent installed")));
    console.out(
        status.managerState.isEmpty()
            ? QCoreApplication::translate("Status", "Service manager: none answers in this session")
            : QCoreApplication::translate("Status", "Service manager: %1")
                  .arg(status.managerState));
    // Set only when the label is registered for a different folder, which is then named in place
    // of a plain "no".
    if (!status.registeredFolder.isEmpty())
        console.out(
            QCoreApplication::translate("Status", "Registered: no, %1 runs the agent from %2")
                .arg(status.registration, status.registeredFolder));
    else
        console.out(
            QCoreApplication::translate("Status", "Registered: %1 (%2)%3")
                .arg(yesNo(status.registered), status.registration,
                     status.registered
                         ? (status.enabled
                                ? QCoreApplication::translate("Status", ", starts at login")
                                : QCoreApplication::translate("Status", ", not started at login"))
                         : QString()));
    // Dereferencing agentPid relies on runs() being true only when it is set.
    if (status.runs())
        console.out(QCoreApplication::translate("Status", "Running: yes, main process %1%2")
                        .arg(*status.agentPid)
                        .arg(status.since ? QCoreApplication::translate("Status", ", since %1")
                                                .arg(status.since->toUTC().toString(Qt::ISODate))
                                          : QString()));
    else
        console.out(QCoreApplication::translate("Status", "Running: no"));
    if (status.port)
        console.out(QCoreApplication::translate("Status", "Answers on port %1: %2")
                        .arg(status.port->text(), yesNo(status.answers)));
    else
        console.out(QCoreApplication::translate(
            "Status", "Answers: unknown, the agent settings file names no port"));
    console.out(QCoreApplication::translate("Status", "Output: %1").arg(status.output));
    // Called without enable, so a status query reads lingering and does not change it.
    const platform::Lingering lingering = agentLingering();
    if (lingering.state == platform::Lingering::State::On)
        console.out(
            QCoreApplication::translate(
                "Status", "Lingering: on, the agent outlives %1's sessions and starts at boot")
                .arg(lingering.user));
    // lingeringLines adds nothing for On when it was not asked for, so the line printed above is
    // not doubled.
    for (const QString& line : lingeringLines(lingering))
        console.out(line);
    result.lingering = lingering;

    // The order decides: no manager makes the state unknown, whatever the port says; then comes
    // the process, and the port last. A running process 4321 whose port is silent ends as
    // NotAnswering, and so does one whose settings name no port, because answers is then false.
    int exitStatus = Completed;
    if (status.managerState.isEmpty()) {
        exitStatus = StatusUnknown;
        result.outcome = QStringLiteral("unknown");
    } else if (!status.runs()) {
        exitStatus = NotRunning;
        result.outcome = QStringLiteral("not-running");
    } else if (!status.answers) {
        exitStatus = NotAnswering;
        result.outcome = QStringLiteral("not-answering");
    } else {
        result.outcome = QStringLiteral("running");
    }
    result.exitStatus = exitStatus;
    result.installationFolder = status.installationFolder;
    result.port = status.port;
    result.registration = status.registration;
    result.agentPid = status.agentPid;
    result.status = status;
    // Written last, once the outcome and all the facts are in the result.
    writeRequestedResult(request.resultJson, result, console.err);
    return exitStatus;
}

} // namespace unattended
