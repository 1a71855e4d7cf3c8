#include "HostPrograms.h"

#include "Host.h"
#include "RegistrationQuery.h"

#include <mutex>

namespace platform {
namespace {
std::mutex programsMutex;
HostPrograms& installed() {
    static HostPrograms programs = HostPrograms::platformDefaults();
    return programs;
}
} // namespace

HostPrograms HostPrograms::platformDefaults() {
    HostPrograms programs;
    const host::JavaPrograms java = host::javaPrograms();
    programs.java = java.java;
    programs.javac = java.javac;
    programs.lsof = host::lsofPath();
    programs.kill = QStringLiteral("/bin/kill");
    programs.launchctl = QString::fromLatin1(launchctlProgram);
    programs.systemctl = QString::fromLatin1(systemctlProgram);
    programs.loginctl = QStringLiteral("/usr/bin/loginctl");
    programs.serviceManager = host::nativeServiceManager();
    return programs;
}

HostPrograms HostPrograms::withProgramsIn(const QString& folder) const {
    HostPrograms programs = *this;
    programs.java = folder + QStringLiteral("/java");
    programs.javac = folder + QStringLiteral("/javac");
    programs.lsof = folder + QStringLiteral("/lsof");
    programs.kill = folder + QStringLiteral("/kill");
    programs.launchctl = folder + QStringLiteral("/launchctl");
    programs.systemctl = folder + QStringLiteral("/systemctl");
    programs.loginctl = folder + QStringLiteral("/loginctl");
    return programs;
}

HostPrograms HostPrograms::current() {
    std::lock_guard lock(programsMutex);
    return installed();
}

void HostPrograms::setCurrent(const HostPrograms& programs) {
    std::lock_guard lock(programsMutex);
    installed() = programs;
}

} // namespace platform
