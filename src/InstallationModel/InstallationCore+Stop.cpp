#include "AgentLaunch.h"
#include "InstallationCore.h"
#include "InstallationSteps.h"
#include "InstalledSettings.h"
#include "Platform/HostPrograms.h"
#include "Platform/ListeningSockets.h"
#include "Platform/ProcessIdentity.h"
#include "Platform/SystemLog.h"
#include "Platform/Task.h"

#include <QCoreApplication>
#include <algorithm>
#include <csignal>
#include <unistd.h>

using namespace platform;

std::optional<QList<Port>> InstallationCore::installedPorts(QString* problem) const {
    const AgentFilesInFolder files = agentFilesIn(settings().installationPath.value_or(QString()));
    // Found before anything is stopped: the agent's file could not be put there.
    if (files.folderInTheWay) {
        *problem =
            QCoreApplication::translate(
                "InstallationCore", "%1 is a folder, where the agent's file of that name belongs")
                .arg(*files.folderInTheWay);
        return std::nullopt;
    }
    const std::optional<QString>& settingsFile = files.settings;
    if (!settingsFile || settingsFile->isEmpty())
        return QList<Port>();
    return installed_settings::portsOfFile(*settingsFile, problem);
}

bool InstallationCore::stopAgent(QString* problem) {
    // Before anything changes: an agent whose port cannot be told may still run, and replacing
    // its files or its registration would leave it running from them.
    if (!installedPorts(problem))
        return false;
    removeRegistration();
    return stopAgentsOnPorts(problem);
}

bool InstallationCore::stopAgentsOnPorts(QString* problem) {
    const std::optional<QList<Port>> ports = installedPorts(problem);
    if (!ports)
        return false;
    const std::optional<QString> jar =
        agentFilesIn(settings().installationPath.value_or(QString())).jar;
    QStringList foreign;
    for (const Port port : *ports) {
        // Only the user's own Java that runs this folder's jar is the agent to stop.
        QStringList agents;
        for (const QString& id : listenerIds(port)) {
            const auto process = processIdentity(pid_t(id.toLongLong()));
            if (process && jar && runsAgentJar(*process, *jar))
                agents.append(id);
            else
                foreign.append(QCoreApplication::translate(
                                   "InstallationCore",
                                   "port %1 is held by %2, which is not the agent of this folder; "
                                   "it was not signalled")
                                   .arg(port.text(), describeProcess(pid_t(id.toLongLong()))));
        }
        // Each port's agent has ended its signal before the next port is looked up.
        if (!agents.isEmpty())
            signalProcesses(agents);
    }
    if (!foreign.isEmpty()) {
        *problem = foreign.first();
        return false;
    }
    return true;
}

std::vector<UnmanagedAgent> InstallationCore::unmanagedAgents() {
    return unmanagedAgentsIn(settings().installationPath.value_or(QString()));
}

QStringList InstallationCore::listenerIds(Port port) {
    std::vector<PortListener> listeners;
    QString problem;
    if (!listenersOn(port, &listeners, &problem))
        fail(problem);
    QStringList ids;
    for (const PortListener& listener : listeners)
        if (!ids.contains(QString::number(listener.pid)))
            ids.append(QString::number(listener.pid));
    return ids;
}

void InstallationCore::signalProcesses(const QStringList& ids) {
    systemLog(QStringLiteral("killProcessByPid ") + ids.join(QLatin1Char(' ')));
    if (ids.isEmpty())
        return;
    // Each id its own argument; no signal option: the tool's default termination signal.
    auto task = Task::create(HostPrograms::current().kill, ids);
    task->launch();
    task->waitUntilExit();
    if (!task->launched())
        fail(task->launchError());
}
