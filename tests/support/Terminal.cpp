/*
 * Opens a pseudo-terminal pair and forks: the child starts a new session on the named end, the
 * parent keeps the controller.
 */
#include "Terminal.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace testing {

pid_t forkWithTerminal(int* terminal) {
    const int controller = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (controller < 0)
        return -1;
    const char* name = nullptr;
    if (::grantpt(controller) != 0 || ::unlockpt(controller) != 0 ||
        !(name = ::ptsname(controller))) {
        ::close(controller);
        return -1;
    }
    // Copied, since ptsname() may return static storage that a later call overwrites.
    const std::string path = name;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(controller);
        return -1;
    }
    if (child == 0) {
        ::close(controller);
        ::setsid();
        const int own = ::open(path.c_str(), O_RDWR);
        if (own < 0)
            ::_exit(127);
        // Linux takes the first terminal a session leader opens; macOS wants to be told.
        ::ioctl(own, TIOCSCTTY, 0);
        for (int fd = 0; fd < 3; ++fd)
            ::dup2(own, fd);
        // If open() itself returned 0, 1 or 2, closing it would take away a standard stream.
        if (own > 2)
            ::close(own);
        return 0;
    }
    *terminal = controller;
    return child;
}

} // namespace testing
