#pragma once

#include "CommandLine.h"
#include "ResultJson.h"

#include <QString>
#include <QStringList>
#include <mutex>
#include <optional>

namespace unattended {

struct InstallationPlan;

// What an installation with the plan would change, found without changing anything: the
// deployed files against the bundle's, the agent settings file against the one an installation
// would write, the registration against the one it would make, and whether the agent answers
// on its port, and the agent's name in its store. The passwords are kept there too and cannot
// be compared.
struct InstallationCheck {
    QStringList changes; // one line each; empty when nothing would change
    std::optional<Port> port;
    QString registration;
    std::optional<qint64> agentPid;

    bool upToDate() const { return changes.isEmpty(); }
};

InstallationCheck checkInstallation(const InstallationPlan& plan);

struct CheckRequest {
    QString settingsPath;
    bool keepOldSettings = false;
    std::optional<QString> resultJson;
};

// --check: 0 when nothing would change, WouldChange listing what would, InvalidSettings.
int runCheck(const CheckRequest& request, Console& console);

// Before an installation without --force: when its check answers 0, prints "Nothing to change",
// writes the result file and returns Completed; absent when the installation has to run (the
// settings are then read and refused by the installation itself).
std::optional<int> skipUnchangedInstallation(const CheckRequest& request, Console& console);

} // namespace unattended
