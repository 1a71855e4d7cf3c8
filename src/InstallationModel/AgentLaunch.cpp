#include "AgentLaunch.h"

#include "Platform/FileManager.h"
#include "Platform/HostPrograms.h"
#include "Platform/Task.h"

QStringList agentLaunchArguments(const QString& jar, const QString& settings) {
    return {platform::HostPrograms::current().java,
            QStringLiteral("-Dsun.jnu.encoding=UTF-8"),
            QStringLiteral("-Dfile.encoding=UTF-8"),
            QStringLiteral("-jar"),
            jar,
            settings};
}

std::optional<qint64> startAgentInFolder(const QString& folder, const QString& jar,
                                         const QString& settings, QString* problem) {
    QStringList arguments = agentLaunchArguments(jar, settings);
    const QString program = arguments.takeFirst();
    const std::optional<qint64> pid = platform::Task::startDetached(
        program, arguments, folder, folder + QStringLiteral("/agent.log"), problem);
    if (pid)
        platform::writeFileAtomically(folder + QStringLiteral("/agent.pid"),
                                      QByteArray::number(*pid) + '\n');
    return pid;
}
