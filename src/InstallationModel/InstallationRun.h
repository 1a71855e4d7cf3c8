#pragma once

#include "InstallationOutcome.h"
#include "InstallationSettings.h"

#include <QString>

// What one installation is asked to do.
struct InstallationRequest {
    InstallationSettings settings;
    // The apply-settings flag: off keeps the installed agent settings file as it is.
    bool applySettings = true;
    // How long the run waits for the registered agent to answer.
    int waitSeconds = 30;
    // How long the agent must keep running and answering once it has answered.
    int settleSeconds = 5;
    // Whether a registration that runs the agent from another folder may be replaced.
    bool allowsReplacingRegistration = false;
};

// Where a run reports, on the thread it runs on.
class InstallationReporter {
public:
    virtual ~InstallationReporter() = default;
    // Every text of the run for its log: progress, failures, the agent's error output.
    virtual void progress(const QString& text) = 0;
    // As each step begins.
    virtual void step(InstallationStep) {}
    // Asked between the steps and while it waits: whether the run is to be undone.
    virtual bool interrupted() const { return false; }
};

// One whole installation, synchronously on the calling thread: the checks, the steps, and the
// rollback of a failed one. Returns how it ended.
InstallationOutcome runInstallation(const InstallationRequest& request,
                                    InstallationReporter& reporter);
