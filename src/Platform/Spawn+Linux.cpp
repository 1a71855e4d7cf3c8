#include "RegistrationQuery.h"
#include "Spawn.h"

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace platform::host {

bool openPipe(int fds[2]) {
    return ::pipe2(fds, O_CLOEXEC) == 0;
}

void keepOnlyGivenDescriptors(posix_spawnattr_t&, posix_spawn_file_actions_t&) {
    // Every descriptor we open is close-on-exec from the start.
}

const char* utf8LocaleName() {
    return "C.UTF-8";
}

std::string executableFile() {
    char path[PATH_MAX];
    if (!::realpath("/proc/self/exe", path))
        return {};
    return path;
}

std::vector<std::string> registrationQuery(const std::string& label) {
    const std::string unit = systemdUnitOf(label);
    if (unit.empty())
        return {};
    std::vector<std::string> command{systemctlProgram, systemdUserOption};
    for (std::string& argument : systemdStateQuery(unit))
        command.push_back(std::move(argument));
    return command;
}

} // namespace platform::host
