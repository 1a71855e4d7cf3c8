#pragma once

#include <optional>
#include <spawn.h>
#include <string>
#include <sys/types.h>
#include <vector>

// How the installer starts host programs, without Qt: the executable starts one before the
// engine and its libraries are loaded (EarlyProcess.h), and Task starts every other the same way.
namespace platform {

// A started program: its process and the read ends of the pipes its output goes into (-1 where
// the output is not piped).
struct StartedProcess {
    pid_t pid = -1;
    int output = -1;
    int error = -1;
};

// Starts command[0] with the arguments that follow, directly (no shell), in a process group of
// its own (a Ctrl-C at the terminal reaches the installer, not the programs its undo needs), its
// standard output and error into pipes of their own where asked. 0, or the errno value.
int startProcess(const std::vector<std::string>& command,
                 const std::vector<std::string>& environment, bool pipeOutput, bool pipeError,
                 StartedProcess* started);

// Our environment ("NAME=value" each) with a UTF-8 character type wherever ours has none: every
// argument is handed over in UTF-8, so a program that decodes it by the locale must read UTF-8.
std::vector<std::string> utf8Environment();

} // namespace platform

// What differs between the hosts here: one file per platform (Spawn+Linux.cpp, Spawn+Mac.cpp).
namespace platform::host {

// A pipe whose ends no child inherits: false with errno set.
bool openPipe(int fds[2]);
// Makes a spawned child keep only its standard descriptors and those its later file actions give
// it, where the host can: a descriptor another thread has just opened never leaks into it.
void keepOnlyGivenDescriptors(posix_spawnattr_t& attributes, posix_spawn_file_actions_t& actions);
// The locale name that selects UTF-8 for a child whose own locale does not.
const char* utf8LocaleName();
// The running executable's path, links resolved; empty when the host does not tell.
std::string executableFile();
// The command that asks the host's own service manager about the agent's registration, as
// the check asks it; empty for a label the manager cannot name.
std::vector<std::string> registrationQuery(const std::string& label);

} // namespace platform::host
