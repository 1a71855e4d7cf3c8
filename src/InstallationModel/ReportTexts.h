#pragma once

#include <QString>

// Texts the installation reports that its readers (the wizard, the unattended mode, the saved
// log) recognise: one place, so a reader cannot drift from the engine.
namespace report_texts {

// The finish report when the folder holds no agent jar to run.
inline QString noJar() {
    return QStringLiteral("Can't find correct .jar file");
}
// The finish report when the registration is refused after an unsupported Java runtime.
inline QString relaunchRefused() {
    return QStringLiteral("Relaunch didn't setup, coz unsupported Java version");
}
// The instructions that name the agent's scripts, three lines each ending in a line feed.
inline QString agentInstructions() {
    return QStringLiteral("Use the StartAgent.sh script to launch the service.\n"
                          "Use the RestartAgent.sh script to restart the service.\n"
                          "Use the StopAgent.sh script to stop the service.\n");
}

} // namespace report_texts
