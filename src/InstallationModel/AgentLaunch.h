#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace PList {
class Dictionary;
}
namespace platform {
class ServiceManager;
}

// The agent's files in a folder: its jar (absent when the folder holds none, or more than one
// candidate) and its settings file (absent without one). Named as the bundle names them where
// the folder holds those; else the only candidate there.
struct AgentFilesInFolder {
    std::optional<QString> jar;
    std::optional<QString> settings;
    // A folder that bears the bundle's name of one of them: nothing can be installed there.
    std::optional<QString> folderInTheWay;
};
AgentFilesInFolder agentFilesIn(const QString& folder);

// The name of the bundle's launch-agent template: its bundle identifier and ".plist".
QString launchAgentTemplateName();
// The bundle's launch-agent template; null when it cannot be read.
std::unique_ptr<PList::Dictionary> launchAgentTemplate();

// The definition the manager keeps for the template with this command line, as its bytes;
// absent, with the problem, when the template cannot make one.
std::optional<QByteArray> definitionBytes(const platform::ServiceManager& manager,
                                          const PList::Dictionary& launchAgentTemplate,
                                          const QStringList& launchArguments,
                                          QString* problem = nullptr);

// The agent's command line, java first: what the registration runs, what the check compares
// and what a start from the folder runs.
QStringList agentLaunchArguments(const QString& jar, const QString& settings);

// Starts the agent of the folder as its StartAgent.sh does where no service manager holds it:
// in the background, its output appended to agent.log, its process id in agent.pid. The
// process id, or absent with the problem.
std::optional<qint64> startAgentInFolder(const QString& folder, const QString& jar,
                                         const QString& settings, QString* problem);
