#include "Spawn.h"

#include <cerrno>
#include <string_view>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

bool namesUtf8(std::string_view locale) {
    std::string lowered(locale);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return lowered.find("utf-8") != std::string::npos || lowered.find("utf8") != std::string::npos;
}

void closeBoth(int fds[2]) {
    for (int i = 0; i < 2; ++i)
        if (fds[i] >= 0) {
            ::close(fds[i]);
            fds[i] = -1;
        }
}

} // namespace

std::vector<std::string> utf8Environment() {
    std::string_view all;
    std::string_view ctype;
    std::string_view lang;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view pair(*entry);
        if (pair.starts_with("LC_ALL="))
            all = pair.substr(7);
        else if (pair.starts_with("LC_CTYPE="))
            ctype = pair.substr(9);
        else if (pair.starts_with("LANG="))
            lang = pair.substr(5);
    }
    // The character type comes from the first of these that is set.
    const std::string_view effective = !all.empty() ? all : !ctype.empty() ? ctype : lang;
    const bool replace = !namesUtf8(effective);
    std::vector<std::string> environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view pair(*entry);
        if (replace && (pair.starts_with("LC_ALL=") || pair.starts_with("LC_CTYPE=")))
            continue;
        environment.emplace_back(pair);
    }
    // LC_ALL only where it was set (it would override the language of messages too).
    if (replace)
        environment.push_back(std::string(all.empty() ? "LC_CTYPE=" : "LC_ALL=") +
                              host::utf8LocaleName());
    return environment;
}

int startProcess(const std::vector<std::string>& command,
                 const std::vector<std::string>& environment, bool pipeOutput, bool pipeError,
                 StartedProcess* started) {
    if (command.empty())
        return ENOENT;
    int output[2] = {-1, -1};
    int error[2] = {-1, -1};
    if ((pipeOutput && !host::openPipe(output)) || (pipeError && !host::openPipe(error))) {
        const int why = errno;
        closeBoth(output);
        return why;
    }

    std::vector<char*> argv;
    for (const std::string& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& pair : environment)
        envp.push_back(const_cast<char*>(pair.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    host::keepOnlyGivenDescriptors(attributes, actions);
    if (output[1] >= 0)
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    if (error[1] >= 0)
        posix_spawn_file_actions_adddup2(&actions, error[1], STDERR_FILENO);
    short flags = 0;
    posix_spawnattr_getflags(&attributes, &flags);
    posix_spawnattr_setflags(&attributes, short(flags | POSIX_SPAWN_SETPGROUP));
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    const int result =
        posix_spawn(&pid, argv.front(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // Only the child writes into the pipes.
    for (int* pipe : {output, error})
        if (pipe[1] >= 0) {
            ::close(pipe[1]);
            pipe[1] = -1;
        }
    if (result != 0) {
        closeBoth(output);
        closeBoth(error);
        return result;
    }
    started->pid = pid;
    started->output = output[0];
    started->error = error[0];
    return 0;
}

} // namespace platform
