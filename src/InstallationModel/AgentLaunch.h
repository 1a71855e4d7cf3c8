#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The agent's command line, java first: what the registration runs, what the check compares
// and what a start from the folder runs.
QStringList agentLaunchArguments(const QString& jar, const QString& settings);

// Starts the agent of the folder as its StartAgent.sh does where no service manager holds it:
// in the background, its output appended to agent.log, its process id in agent.pid. The
// process id, or absent with the problem.
std::optional<qint64> startAgentInFolder(const QString& folder, const QString& jar,
                                         const QString& settings, QString* problem);
