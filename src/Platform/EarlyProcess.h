#pragma once

#include "Spawn.h"

#include <optional>
#include <string>
#include <vector>

// The one host program the executable starts before it loads the engine and its libraries:
// the check's question to the service manager, which then runs while they load. The task that
// would start the same command with the same environment takes it over instead (Task.h); one
// that nobody takes is ended.
namespace platform {

struct EarlyProcess {
    std::vector<std::string> command;
    std::vector<std::string> environment;
    // Both outputs piped.
    StartedProcess process;
};

// The registration query for the agent of the bundle whose Contents folder is given (the label
// of its launch-agent template), with the host's program or the one of that name in
// programsFolder; absent where there is nothing to ask or it cannot start.
std::optional<EarlyProcess> startRegistrationQuery(const std::string& contents,
                                                   const std::string& programsFolder);

// Ends and reaps a process nobody took over: our own child, so its id was not reused.
void endEarlyProcess(EarlyProcess& early);

} // namespace platform
