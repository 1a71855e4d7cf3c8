#include "ProcessIdentity.h"

#include <QFile>
#include <cstring>
#include <libproc.h>
#include <sys/proc_info.h>
#include <sys/sysctl.h>
#include <vector>

namespace platform {

std::optional<ProcessIdentity> systemProcessIdentity(pid_t pid) {
    if (pid <= 0)
        return std::nullopt;
    kinfo_proc info{};
    size_t size = sizeof info;
    int query[] = {CTL_KERN, KERN_PROC, KERN_PROC_PID, int(pid)};
    if (::sysctl(query, 4, &info, &size, nullptr, 0) != 0 || size == 0)
        return std::nullopt;
    ProcessIdentity process;
    process.pid = pid;
    process.owner = info.kp_eproc.e_ucred.cr_uid;

    proc_vnodepathinfo paths{};
    if (::proc_pidinfo(pid, PROC_PIDVNODEPATHINFO, 0, &paths, sizeof paths) == sizeof paths)
        process.workingFolder = QFile::decodeName(paths.pvi_cdir.vip_path);

    // KERN_PROCARGS2: argc, the executable's path, padding, then argc NUL-ended arguments.
    int maximum = 0;
    size = sizeof maximum;
    int argumentsMaximum[] = {CTL_KERN, KERN_ARGMAX};
    if (::sysctl(argumentsMaximum, 2, &maximum, &size, nullptr, 0) != 0 || maximum <= 0)
        return process;
    std::vector<char> buffer(static_cast<size_t>(maximum));
    size = buffer.size();
    int arguments[] = {CTL_KERN, KERN_PROCARGS2, int(pid)};
    if (::sysctl(arguments, 3, buffer.data(), &size, nullptr, 0) != 0 || size < sizeof(int))
        return process;
    int count = 0;
    std::memcpy(&count, buffer.data(), sizeof count);
    const char* at = buffer.data() + sizeof count;
    const char* const end = buffer.data() + size;
    const char* executable = at;
    while (at < end && *at)
        ++at;
    if (at >= end)
        return process;
    process.executable = QFile::decodeName(QByteArray(executable, at - executable));
    while (at < end && !*at)
        ++at;
    for (int i = 0; i < count && at < end; ++i) {
        const char* word = at;
        while (at < end && *at)
            ++at;
        process.arguments.append(QFile::decodeName(QByteArray(word, at - word)));
        ++at;
    }
    return process;
}

} // namespace platform
