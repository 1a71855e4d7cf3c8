#pragma once

#include <QString>

namespace platform {

// Where the host programs that the installer starts live. Tests point these at recording fakes.
struct HostPrograms {
    QString java;
    QString javac;
    QString lsof;
    QString kill;
    QString launchctl;
    QString systemctl;

    static HostPrograms platformDefaults();
    static HostPrograms current();
    static void setCurrent(const HostPrograms& programs);
};

} // namespace platform
