/*
 * Turns the course and the end of an installation into text: a translated title for each step, a
 * fixed word for each status, and the one sentence that tells the user how the run ended. The
 * sentence is chosen by status first and, after a rollback, by the flags that say how the earlier
 * agent came back. Nothing here changes the outcome or checks its fields against each other, so
 * they must be filled in before summary() is asked for.
 */
#include "InstallationOutcome.h"

// The switch has no default label, so a compiler that checks enum switches can point out a step
// that was added without a name.
QString installationStepName(InstallationStep step) {
    switch (step) {
    case InstallationStep::Stopping:
        return QCoreApplication::translate("InstallationOutcome", "Stopping the running agent");
    case InstallationStep::Archiving:
        return QCoreApplication::translate("InstallationOutcome", "Archiving the settings");
    case InstallationStep::Copying:
        return QCoreApplication::translate("InstallationOutcome", "Copying the agent's files");
    case InstallationStep::WritingSettings:
        return QCoreApplication::translate("InstallationOutcome", "Writing the settings");
    case InstallationStep::HandingOverPasswords:
        return QCoreApplication::translate("InstallationOutcome", "Handing over the passwords");
    case InstallationStep::Registering:
        return QCoreApplication::translate("InstallationOutcome", "Registering the agent");
    case InstallationStep::Waiting:
        return QCoreApplication::translate("InstallationOutcome",
                                           "Waiting for the agent to answer");
    }
    // Reached only by a value outside the enumerators, such as a cast integer; the caller then
    // gets a null string.
    return QString();
}

// These words are plain literals, not passed through translate() as the step names are, so they
// read the same in every language and can be compared as text.
QString installationOutcomeStatusName(InstallationOutcome::Status status) {
    switch (status) {
    case InstallationOutcome::Status::Completed:
        return QStringLiteral("completed");
    case InstallationOutcome::Status::InstalledNotRegistered:
        return QStringLiteral("installed-not-registered");
    case InstallationOutcome::Status::InstalledNotVerified:
        return QStringLiteral("installed-not-verified");
    case InstallationOutcome::Status::Refused:
        return QStringLiteral("refused");
    case InstallationOutcome::Status::FailedRestored:
        return QStringLiteral("failed-restored");
    case InstallationOutcome::Status::Failed:
        return QStringLiteral("failed");
    case InstallationOutcome::Status::UnsupportedJava:
        return QStringLiteral("unsupported-java");
    case InstallationOutcome::Status::Interrupted:
        return QStringLiteral("interrupted");
    }
    return QString();
}

// Within FailedRestored and Interrupted the tests run from the most special case to the most
// general, and the first that holds wins, so their order matters. Sentences with several values
// pass them to one arg() call, which fills all markers at once: a "%1" inside a reason or a label
// is not taken for a marker.
QString InstallationOutcome::summary() const {
    // The reason ends where the sentence does.
    QString shownReason = reason.trimmed();
    // The sentences put their own full stop after the reason: "Disk full..." is cut to "Disk
    // full". Trimming comes first, as a space after the last dot would end this loop at once.
    while (shownReason.endsWith(QLatin1Char('.')))
        shownReason.chop(1);
    // The port is optional, and a run may end before one is known; the question mark avoids
    // reading an empty optional.
    const QString portText = port ? port->text() : QStringLiteral("?");
    switch (status) {
    case Status::Completed:
        // A registration without a process id is worded as unchecked. Both conditions must hold:
        // with an empty registration the sentence below is used, whether or not there is a process
        // id.
        if (!agentPid && !registration.isEmpty())
            return QCoreApplication::translate(
                       "InstallationOutcome",
                       "Installation completed. The agent is registered as %1 for port %2; "
                       "whether it answers was not checked.")
                .arg(registration, portText);
        // The markers are the other way round than above: here %1 is the port and %2 the
        // registration. Without a registration the bracket is left out instead of being shown
        // empty.
        return registration.isEmpty()
                   ? QCoreApplication::translate(
                         "InstallationOutcome",
                         "Installation completed. The agent runs on port %1.")
                         .arg(portText)
                   : QCoreApplication::translate(
                         "InstallationOutcome",
                         "Installation completed. The agent runs on port %1 (registered as %2).")
                         .arg(portText, registration);
    // Counts as a success in succeeded(). Nothing else will start the agent, so startScript must
    // be set for this status; the port is not mentioned.
    case Status::InstalledNotRegistered:
        return QCoreApplication::translate(
                   "InstallationOutcome",
                   "Installation completed, but the agent is not registered: no service manager "
                   "answers. Start it with \"%1\".")
            .arg(startScript);
    // Both the registration and the port are needed here. The wording claims the start but not
    // that the agent is running, as the run did not wait for it.
    case Status::InstalledNotVerified:
        return QCoreApplication::translate(
                   "InstallationOutcome",
                   "Installation completed, not verified: the agent is registered as %1 for port "
                   "%2 and was started; whether it runs and answers was not checked.")
            .arg(registration, portText);
    // That nothing was changed follows from the status alone and is not checked here, so Refused
    // may be set only by a run that ends before its first change.
    case Status::Refused:
        return QCoreApplication::translate("InstallationOutcome",
                                           "Installation failed: %1. Nothing was changed.")
            .arg(shownReason);
    case Status::FailedRestored:
        // Tested before startedWithoutManager: when both flags are set, the user reads that the
        // agent ran without a manager before, not that the manager is missing now.
        if (earlierAgentRuns && earlierAgentUnmanaged)
            return QCoreApplication::translate(
                       "InstallationOutcome",
                       "Installation failed: %1. The earlier installation was restored; its agent, "
                       "which ran without a service manager, was started again from its folder "
                       "and runs as process %2 on port %3.")
                .arg(shownReason, agentPid ? QString::number(*agentPid) : QStringLiteral("?"),
                     portText);
        // The earlier agent had not been marked as unmanaged, so the sentence explains why it now
        // runs as a plain process. The process id is shown because no manager can be asked for it.
        if (earlierAgentRuns && startedWithoutManager)
            return QCoreApplication::translate(
                       "InstallationOutcome",
                       "Installation failed: %1. The earlier installation was restored; no service "
                       "manager answers, so its agent was started from its folder and runs as "
                       "process %2 on port %3.")
                .arg(shownReason, agentPid ? QString::number(*agentPid) : QStringLiteral("?"),
                     portText);
        // Neither special flag is set, so the agent came back in the ordinary way and the port is
        // enough.
        if (earlierAgentRuns)
            return QCoreApplication::translate(
                       "InstallationOutcome",
                       "Installation failed: %1. The earlier installation was restored and its "
                       "agent runs again on port %2.")
                .arg(shownReason, portText);
        // With earlierAgentRuns false no agent is mentioned, whatever the other two flags hold.
        return QCoreApplication::translate(
                   "InstallationOutcome",
                   "Installation failed: %1. The earlier installation was restored.")
            .arg(shownReason);
    // Makes no statement about the earlier installation, since this status means that it could not
    // be wholly brought back.
    case Status::Failed:
        return QCoreApplication::translate("InstallationOutcome", "Installation failed: %1.")
            .arg(shownReason);
    // A fixed sentence: a reason, if one is set, is not shown.
    case Status::UnsupportedJava:
        return QCoreApplication::translate(
            "InstallationOutcome",
            "Installation failed: the Java runtime is too old for the agent.");
    case Status::Interrupted:
        // A reason takes precedence over the flags below, so with one set the sentence does not
        // mention a restored installation.
        if (!shownReason.isEmpty())
            return QCoreApplication::translate("InstallationOutcome",
                                               "Installation interrupted: %1.")
                .arg(shownReason);
        // Unlike FailedRestored, this status does not itself say that an earlier installation came
        // back, so each of the next branches tests restored as well.
        if (restored && earlierAgentRuns && earlierAgentUnmanaged)
            return QCoreApplication::translate(
                       "InstallationOutcome",
                       "Installation interrupted: the earlier installation was restored; its "
                       "agent, which ran without a service manager, was started again from its "
                       "folder and runs as process %1 on port %2.")
                .arg(agentPid ? QString::number(*agentPid) : QStringLiteral("?"), portText);
        if (restored && earlierAgentRuns && startedWithoutManager)
            return QCoreApplication::translate(
                       "InstallationOutcome",
                       "Installation interrupted: the earlier installation was restored; no "
                       "service "
                       "manager answers, so its agent was started from its folder and runs as "
                       "process %1 on port %2.")
                .arg(agentPid ? QString::number(*agentPid) : QStringLiteral("?"), portText);
        if (restored && earlierAgentRuns)
            return QCoreApplication::translate(
                       "InstallationOutcome",
                       "Installation interrupted: the earlier installation was restored and its "
                       "agent runs again on port %1.")
                .arg(portText);
        if (restored)
            return QCoreApplication::translate(
                "InstallationOutcome",
                "Installation interrupted: the earlier installation was restored.");
        // Restored is false and there is no reason to give: the run was undone without an earlier
        // installation to bring back.
        return QCoreApplication::translate(
            "InstallationOutcome",
            "Installation interrupted: it was undone, nothing was installed.");
    }
    return QString();
}
