#pragma once

#include <QString>

namespace platform {

// The per-user service manager that runs the agent.
enum class ServiceManagerKind {
    Launchd,     // "launchctl load" of a launch-agent property list
    SystemdUser, // a unit of systemd's per-user manager, through "systemctl --user"
};

// Where the host programs that the installer starts live. Tests point these at recording fakes.
struct HostPrograms {
    QString java;
    QString javac;
    QString lsof;
    QString kill;
    QString launchctl;
    QString systemctl;
    QString loginctl;
    // The platform's own is chosen at build time; tests pick either.
    ServiceManagerKind serviceManager = ServiceManagerKind::Launchd;

    // The same, with every program taken from one folder under its usual name.
    HostPrograms withProgramsIn(const QString& folder) const;

    static HostPrograms platformDefaults();
    static HostPrograms current();
    static void setCurrent(const HostPrograms& programs);
};

} // namespace platform
