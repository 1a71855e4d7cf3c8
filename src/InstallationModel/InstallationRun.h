#pragma once

#include "InstallationOutcome.h"
#include "InstallationSettings.h"

#include <QString>
#include <functional>

// Whether runs check that the registered agent works, unless a request says otherwise; tests
// over stand-in service managers, which run nothing, turn it off.
bool installationsVerifiedByDefault();
void setInstallationsVerifiedByDefault(bool value);

// What one installation is asked to do.
struct InstallationRequest {
    InstallationSettings settings;
    // The apply-settings flag: off keeps the installed agent settings file as it is.
    bool applySettings = true;
    // How long the run waits for the registered agent to answer; 0: it does not wait, and the
    // outcome is InstalledNotVerified.
    int waitSeconds = 30;
    // How long the agent must keep running and answering once it has answered.
    int settleSeconds = 5;
    // Whether a registration that runs the agent from another folder may be replaced.
    bool allowsReplacingRegistration = false;
    // Whether the run ends by checking that the agent answers.
    bool verifiesInstallation = installationsVerifiedByDefault();
    // Asked once, before the run changes or refuses anything or reports a word: whether it may
    // go on. A caller's own slow check (the Java compiler's version) so runs beside the checks
    // before it, which change nothing; false ends the run there, Refused, without a report.
    std::function<bool()> proceeds;
};

// Where a run reports, on the thread it runs on.
class InstallationReporter {
public:
    virtual ~InstallationReporter() = default;
    // Every text of the run for its log: progress, failures, the agent's error output.
    virtual void progress(const QString& text) = 0;
    // A failure as it happens, before the outcome says what it meant for the run.
    virtual void failure(const QString& text) { progress(text); }
    // A finish report: a piece of an agent command's error output (on the command's reader
    // thread), or the refusal of a registration. unsupportedJava: it says that this Java
    // cannot run the agent.
    virtual void finishReport(const QString& text, bool unsupportedJava) {
        (void)unsupportedJava;
        progress(text);
    }
    // As each step begins.
    virtual void step(InstallationStep) {}
    // Once, as the run ends; its summary line is the last progress text.
    virtual void ended(const InstallationOutcome& outcome) { progress(outcome.summary()); }
    // Asked between the steps and while it waits: whether the run is to be undone.
    virtual bool interrupted() const { return false; }
};

// One whole installation, synchronously on the calling thread: the checks, the steps, and the
// rollback of a failed one. Returns how it ended.
InstallationOutcome runInstallation(const InstallationRequest& request,
                                    InstallationReporter& reporter);
