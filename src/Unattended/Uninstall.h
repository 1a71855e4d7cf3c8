#pragma once

#include "CommandLine.h"

#include <QString>
#include <optional>

namespace unattended {

struct UninstallRequest {
    // Absent: the wizard's default installation folder.
    std::optional<QString> installationFolder;
    // Also the archived settings files and the saved installation logs.
    bool purge = false;
    std::optional<QString> resultJson;
};

// --uninstall: stops the agent of the folder and removes its registration and the files the
// installer deployed there, as one step: a failure puts back what was removed. Refuses
// (InvalidSettings) a folder that holds no installation of the agent, before touching anything.
int runUninstall(const UninstallRequest& request, Console& console);

} // namespace unattended
