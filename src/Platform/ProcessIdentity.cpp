#include "ProcessIdentity.h"

#include "FileManager.h"
#include "SafeFolder.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <mutex>
#include <unistd.h>

namespace platform {
namespace {

std::mutex sourceMutex;
ProcessIdentitySource& source() {
    static ProcessIdentitySource installed;
    return installed;
}

} // namespace

void setProcessIdentitySource(ProcessIdentitySource replacement) {
    std::lock_guard lock(sourceMutex);
    source() = std::move(replacement);
}

std::optional<ProcessIdentity> processIdentity(pid_t pid) {
    ProcessIdentitySource installed;
    {
        std::lock_guard lock(sourceMutex);
        installed = source();
    }
    return installed ? installed(pid) : systemProcessIdentity(pid);
}

bool runsAgentJar(const ProcessIdentity& process, const QString& jarPath) {
    if (process.owner != ::geteuid() || jarPath.isEmpty())
        return false;
    if (QFileInfo(process.executable).fileName() != u"java")
        return false;
    const QString jar = resolvedPath(jarPath);
    const QString jarName = QFileInfo(jarPath).fileName();
    const QString jarFolder = QFileInfo(jar).absolutePath();
    const qsizetype option = process.arguments.indexOf(QStringLiteral("-jar"));
    if (option < 0 || option + 1 >= process.arguments.size())
        return false;
    const QString given = process.arguments.at(option + 1);
    if (given.startsWith(QLatin1Char('/')))
        return resolvedPath(given) == jar;
    return given == jarName && !process.workingFolder.isEmpty() &&
           resolvedPath(process.workingFolder) == jarFolder;
}

QString describeProcess(pid_t pid) {
    const std::optional<ProcessIdentity> process = processIdentity(pid);
    if (!process)
        return QCoreApplication::translate("ProcessIdentity", "process %1").arg(qint64(pid));
    QString name = QFileInfo(process->executable).fileName();
    if (name.isEmpty())
        name = QFileInfo(process->arguments.value(0)).fileName();
    if (name.isEmpty())
        name = QCoreApplication::translate("ProcessIdentity", "a program");
    return QCoreApplication::translate("ProcessIdentity", "%1 (process %2, user %3)")
        .arg(name, QString::number(qint64(pid)), userNameOf(process->owner));
}

} // namespace platform
