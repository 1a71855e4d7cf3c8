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

// The process as the executable hands it to its command line's module: plain C, as the two need
// not share a C++ runtime. Valid while the module's entry runs.
struct EarlyProcessHandover {
    pid_t pid;
    int output;
    int error;
    // Each ends with a null.
    const char* const* command;
    const char* const* environment;
};

// The handover of an early process, and the process a handover names (its own copy of the texts).
class EarlyHandover {
public:
    explicit EarlyHandover(const EarlyProcess& early);
    const EarlyProcessHandover* get() const { return &handover_; }

private:
    std::vector<const char*> command_;
    std::vector<const char*> environment_;
    EarlyProcessHandover handover_{};
};
EarlyProcess earlyProcessOf(const EarlyProcessHandover& handover);

// The registration query for the agent of the bundle whose Contents folder is given (the label
// of its launch-agent template), with the host's program or the one of that name in
// programsFolder; absent where there is nothing to ask or it cannot start.
std::optional<EarlyProcess> startRegistrationQuery(const std::string& contents,
                                                   const std::string& programsFolder);

// Ends and reaps a process nobody took over: our own child, so its id was not reused.
void endEarlyProcess(EarlyProcess& early);

} // namespace platform
