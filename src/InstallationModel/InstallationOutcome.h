#pragma once

#include "Platform/Port.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

// The steps of an installation, in order, as the progress bar and the terminal show them.
enum class InstallationStep {
    Stopping,
    Archiving,
    Copying,
    WritingSettings,
    HandingOverPasswords,
    Registering,
    Waiting,
};
inline constexpr int installationStepCount = 7;

// "Copying the agent's files".
QString installationStepName(InstallationStep step);
// 1 for the first step.
inline int installationStepNumber(InstallationStep step) {
    return static_cast<int>(step) + 1;
}

// How an installation ended, as a value its callers read instead of report texts.
struct InstallationOutcome {
    enum class Status {
        // The agent is registered, the service manager runs it and it answers on its port.
        Completed,
        // The files are in place, but no service manager could be reached to run the agent.
        InstalledNotRegistered,
        // Registered and started, but not waited for ("--wait 0"): whether it runs is unknown.
        InstalledNotVerified,
        // Refused before anything was changed (port held, another run, another folder's
        // registration, a port line that is no port).
        Refused,
        // Failed; the earlier installation is back and its agent runs again (when it ran).
        FailedRestored,
        // Failed, and what was there before could not be wholly brought back.
        Failed,
        // The Java runtime cannot run the agent; the registration was refused.
        UnsupportedJava,
        // Ended by a signal or the wizard's Cancel, and undone.
        Interrupted,
    };

    Status status = Status::Failed;
    QString reason;
    // The port the agent serves (or the earlier agent serves again after a rollback).
    std::optional<Port> port;
    // The unit or launch agent label, when one was registered.
    QString registration;
    std::optional<qint64> agentPid;
    // Whether the earlier agent was running before and runs again after a rollback.
    bool earlierAgentRuns = false;
    // Where the agent's start script lies, for an installation that is not registered.
    QString startScript;
    // After a rollback: the earlier installation is back as it was.
    bool restored = false;
    // After a rollback without a service manager: the agent was started from its folder.
    bool startedWithoutManager = false;
    // After a rollback: the earlier agent ran without a service manager (its StartAgent.sh had
    // started it), and was started again so.
    bool earlierAgentUnmanaged = false;

    bool succeeded() const {
        return status == Status::Completed || status == Status::InstalledNotRegistered ||
               status == Status::InstalledNotVerified;
    }
    // The one line that says what happened, for the log's last block and the terminal.
    QString summary() const;
};

// The outcome a record builds while it runs; it is handed to the outcome callback once.
QString installationOutcomeStatusName(InstallationOutcome::Status status);
