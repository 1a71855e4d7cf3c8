#pragma once

#include "AgentStatus.h"
#include "CommandLine.h"

#include <QString>
#include <optional>

namespace unattended {

AgentStatus agentStatus(const QString& installationFolder);

struct StatusRequest {
    std::optional<QString> installationFolder;
    std::optional<QString> resultJson;
};

// --status: Completed when the agent runs and answers on its port, NotRunning when it does not
// run, NotAnswering when it runs but does not answer (the statuses of an init script's
// "status").
int runStatus(const StatusRequest& request, Console& console);

} // namespace unattended
