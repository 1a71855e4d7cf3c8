#include "ProcessIdentity.h"
#include "SafeFolder.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace platform {

std::optional<ProcessIdentity> systemProcessIdentity(pid_t pid) {
    if (pid <= 0)
        return std::nullopt;
    const QString base = QStringLiteral("/proc/%1").arg(qint64(pid));
    struct stat info {};
    if (::stat(QFile::encodeName(base).constData(), &info) != 0)
        return std::nullopt;
    ProcessIdentity process;
    process.pid = pid;
    process.owner = info.st_uid;
    process.executable = QFileInfo(base + QStringLiteral("/exe")).symLinkTarget();
    process.workingFolder = QFileInfo(base + QStringLiteral("/cwd")).symLinkTarget();
    // A command line is short; a bound keeps a strange one from costing memory.
    const std::optional<QByteArray> words =
        readBoundedFile(base + QStringLiteral("/cmdline"), 1 << 20);
    if (words) {
        QByteArray text = *words;
        if (text.endsWith('\0'))
            text.chop(1);
        if (!text.isEmpty())
            for (const QByteArray& word : text.split('\0'))
                process.arguments.append(QFile::decodeName(word));
    }
    return process;
}

} // namespace platform
