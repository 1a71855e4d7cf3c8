// Stands in for a host program: runs the real one (or nothing, for the service manager) and
// appends "<name> <wall ns> <start ns>" to $BENCH_CHILD_LOG, timed from its spawn to its exit,
// the start on the monotonic clock (so that programs that overlap can be told apart). Plain libc,
// so that its own start costs as little as it can.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

long long nowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

const char* realProgram(const char* name) {
    static const struct {
        const char* name;
        const char* path;
    } programs[] = {
        {"java", "/usr/bin/java"},
        {"javac", "/usr/bin/javac"},
        {"lsof", "/usr/bin/lsof"},
        {"kill", "/bin/kill"},
    };
    for (const auto& program : programs)
        if (std::strcmp(program.name, name) == 0)
            return program.path;
    // Beside a live user manager, its own systemctl.
    if (std::strcmp(name, "systemctl") == 0 && std::getenv("BENCH_REAL_SYSTEMCTL"))
        return "/usr/bin/systemctl";
    return nullptr; // launchctl, systemctl: a service manager that does nothing
}

// The agent itself, which the service manager starts from the unit: not one of the
// installation's programs, and its main process must be the JVM.
bool isTheAgent(const char* name, char* argv[]) {
    if (std::strcmp(name, "java") != 0)
        return false;
    for (char** argument = argv + 1; *argument; ++argument)
        if (std::strcmp(*argument, "-import") == 0)
            return false;
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    (void)argc;
    const char* slash = std::strrchr(argv[0], '/');
    const char* name = slash ? slash + 1 : argv[0];
    const char* real = realProgram(name);
    if (real && isTheAgent(name, argv)) {
        argv[0] = const_cast<char*>(real);
        execv(real, argv);
        return 127;
    }
    int status = 0;
    const long long start = nowNs();
    if (real) {
        argv[0] = const_cast<char*>(real);
        pid_t pid = -1;
        if (posix_spawn(&pid, real, nullptr, nullptr, argv, environ) != 0)
            return 127;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    const long long end = nowNs();
    if (const char* log = std::getenv("BENCH_CHILD_LOG")) {
        const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            char line[256];
            const int length =
                std::snprintf(line, sizeof line, "%s %lld %lld\n", name, end - start, start);
            if (length > 0) [[maybe_unused]]
                const ssize_t written = write(fd, line, size_t(length));
            close(fd);
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
