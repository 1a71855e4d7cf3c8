#pragma once

#include "AgentStatus.h"
#include "CommandLine.h"
#include "Platform/ServiceManager.h"

#include <QString>
#include <optional>

namespace unattended {

AgentStatus agentStatus(const QString& installationFolder);

// The user's lingering where the agent is registered; asked for first when enable is true.
platform::Lingering agentLingering(bool enable = false);
// What to tell about it: nothing when it is on and was not asked for, or where it does not
// apply; else why the agent may stop and how to change that.
QStringList lingeringLines(const platform::Lingering& lingering, bool askedFor = false);

struct StatusRequest {
    std::optional<QString> installationFolder;
    std::optional<QString> resultJson;
};

// --status: Completed when the agent runs and answers on its port, NotRunning when it does not
// run, NotAnswering when it runs but does not answer (the statuses of an init script's
// "status").
int runStatus(const StatusRequest& request, Console& console);

} // namespace unattended
