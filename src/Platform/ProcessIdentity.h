#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <sys/types.h>

// Who a process is, as the installer must know before it signals one: its owner, its executable
// and its command line. One file per system (/proc on Linux, sysctl on macOS).
namespace platform {

struct ProcessIdentity {
    pid_t pid = 0;
    uid_t owner = 0;
    // The executable's path; empty when the system does not tell it (another user's process).
    QString executable;
    // Its working folder; empty when not told.
    QString workingFolder;
    QStringList arguments;
};

// What the system tells about the process; absent when there is no such process.
std::optional<ProcessIdentity> processIdentity(pid_t pid);
// The same from the system itself, one implementation per system.
std::optional<ProcessIdentity> systemProcessIdentity(pid_t pid);

// Tests that fake the host's programs fake its process table here too; null gives the system's.
using ProcessIdentitySource = std::function<std::optional<ProcessIdentity>(pid_t)>;
void setProcessIdentitySource(ProcessIdentitySource source);

// Whether the process belongs to the user who runs the installer, is Java and runs the jar at
// jarPath: its command line names the jar by that path, or by its name from a working folder
// that is the jar's folder (as the start script runs it).
bool runsAgentJar(const ProcessIdentity& process, const QString& jarPath);

// "java (process 123, user agent)", for a refusal that says which program holds a port.
QString describeProcess(pid_t pid);

} // namespace platform
