#include "RegistrationQuery.h"
#include "Spawn.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <mach-o/dyld.h>
#include <unistd.h>

namespace platform::host {
namespace {
bool closeOnExec(int fd) {
    return ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}
} // namespace

// macOS has no pipe2: the flag follows at once, and every spawn closes what it was not given
// (POSIX_SPAWN_CLOEXEC_DEFAULT), so the gap in between leaks nothing.
bool openPipe(int fds[2]) {
    if (::pipe(fds) != 0)
        return false;
    if (!closeOnExec(fds[0]) || !closeOnExec(fds[1])) {
        const int why = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        errno = why;
        return false;
    }
    return true;
}

void keepOnlyGivenDescriptors(posix_spawnattr_t& attributes, posix_spawn_file_actions_t& actions) {
    short flags = 0;
    posix_spawnattr_getflags(&attributes, &flags);
    posix_spawnattr_setflags(&attributes, short(flags | POSIX_SPAWN_CLOEXEC_DEFAULT));
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        posix_spawn_file_actions_addinherit_np(&actions, fd);
}

const char* utf8LocaleName() {
    // macOS has no "C.UTF-8"; its UTF-8 character type goes by this name.
    return "UTF-8";
}

std::string executableFile() {
    char path[4096];
    uint32_t size = sizeof path;
    char resolved[PATH_MAX];
    if (_NSGetExecutablePath(path, &size) != 0 || !::realpath(path, resolved))
        return {};
    return resolved;
}

std::vector<std::string> registrationQuery(const std::string& label) {
    if (label.empty())
        return {};
    std::vector<std::string> command{launchctlProgram};
    for (std::string& argument : launchdListQuery(label))
        command.push_back(std::move(argument));
    return command;
}

} // namespace platform::host
