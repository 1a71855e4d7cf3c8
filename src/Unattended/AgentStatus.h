#pragma once

#include "Platform/Port.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace unattended {

// What runs of the agent installed in a folder, as the service manager and the agent's port
// tell it now.
struct AgentStatus {
    QString installationFolder;
    bool installed = false;         // the folder holds the agent's jar
    QString registration;           // the unit or launch agent name
    bool registered = false;        // registered, and from this folder
    QString registeredFolder;       // where the registration runs an agent from, if elsewhere
    bool enabled = false;           // started at login
    std::optional<qint64> agentPid; // the manager's main process of the agent
    std::optional<QDateTime> since; // when the manager started it
    std::optional<Port> port;       // the port of the folder's agent settings file
    bool answers = false;           // something accepts connections on that port
    QString managerState;           // empty when no manager answers
    QString output;                 // where the agent's output goes

    bool runs() const { return agentPid.has_value(); }
};

} // namespace unattended
