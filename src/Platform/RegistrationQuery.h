#pragma once

#include <string>
#include <string_view>
#include <vector>

// How each service manager is asked about the agent's registration, without Qt: the check's
// question, which the executable also asks early (EarlyProcess.h).
namespace platform {

// The systemd unit of a label: unit-name characters only (no "/" to leave the folder, no "@"
// templates, no "\" escapes) and at most 255 of them with the suffix; empty otherwise.
std::string systemdUnitOf(std::string_view label);

// Where the managers' programs are on their hosts.
inline constexpr const char* systemctlProgram = "/usr/bin/systemctl";
inline constexpr const char* launchctlProgram = "/bin/launchctl";

// What makes systemctl speak to the user's own manager; it comes before every other argument.
inline constexpr const char* systemdUserOption = "--user";

// systemctl's arguments for the unit's state and main process (after systemdUserOption).
std::vector<std::string> systemdStateQuery(const std::string& unit);

// launchctl's arguments for the job's listing, with its process id while it runs.
std::vector<std::string> launchdListQuery(const std::string& label);

} // namespace platform
