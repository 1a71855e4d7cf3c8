/*
 * Turns the end of a run into one JSON object and writes it where the caller asked. StepTimes
 * gathers step times under a mutex while the run goes on; installationResult joins them with the
 * typed outcome into a RunResult, which writeResultJson masks on a copy, turns into text and hands
 * to the platform layer. writeRequestedResult is the guarded way in: it refuses a path that
 * belongs to the installer before anything is written. A failure there is kept in one process-wide
 * flag, so takeResultFileFailure has to be asked after the write, not before.
 */
#include "ResultJson.h"

#include "AgentFiles.h"
#include "InstallationModel/InstallationManifest.h"
#include "InstallationModel/InstallationTransaction.h"
#include "Platform/FileManager.h"
#include "Platform/ResultFile.h"
#include "Platform/UserLock.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <sys/stat.h>

namespace unattended {

namespace {

// Set when a requested result file could not be written: the run's exit status says so.
std::atomic<bool> resultFileFailed = false;

// Converted to UTC first, so the text ends in Z whatever the machine's zone: 10:00 at two hours
// ahead of UTC is written as 08:00:00.000Z.
QString isoTime(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace

// One reading of the clock both ends the running step and starts the new one, so steps follow each
// other without a gap: begun at 0 ms and at 250 ms, the first has lasted 250.
void StepTimes::begin(const QString& name) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::lock_guard lock(mutex_);
    if (running_ && !steps_.empty())
        steps_.back().durationMs = steps_.back().started.msecsTo(now);
    // The duration stays 0 here until the next begin() or end() fills it in; steps() works it out
    // for its own copy.
    steps_.push_back({name, now, 0});
    running_ = true;
}

// Clearing running_ freezes the last duration: a second end() finds nothing running, and a begin()
// after a pause does not stretch the step before it.
void StepTimes::end() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::lock_guard lock(mutex_);
    if (running_ && !steps_.empty())
        steps_.back().durationMs = steps_.back().started.msecsTo(now);
    running_ = false;
}

// Works on a copy taken under the lock. The time of a running step goes into the copy alone, so a
// later call measures it again from its start.
std::vector<StepTime> StepTimes::steps() const {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::lock_guard lock(mutex_);
    std::vector<StepTime> result = steps_;
    // A step that still runs has lasted until now.
    if (running_ && !result.empty())
        result.back().durationMs = result.back().started.msecsTo(now);
    return result;
}

// Sets what an installation knows. The lists, the agent status and the lingering state keep their
// defaults, and resultJsonText then leaves their keys out.
RunResult installationResult(int exitStatus, const InstallationOutcome& outcome,
                             const std::vector<StepTime>& steps, const QString& installationFolder,
                             const QString& logPath) {
    RunResult result;
    result.mode = QStringLiteral("install");
    result.outcome = installationOutcomeStatusName(outcome.status);
    result.exitStatus = exitStatus;
    result.steps = steps;
    result.installationFolder = installationFolder;
    result.port = outcome.port;
    result.registration = outcome.registration;
    result.agentPid = outcome.agentPid;
    result.logPath = logPath;
    // A failure is never left without a reason if the outcome can give a summary; on success the
    // reason stays empty and is written as null.
    if (!outcome.succeeded())
        result.reason = outcome.reason.isEmpty() ? outcome.summary() : outcome.reason;
    return result;
}

// The keys up to "reason" are in every result, with null for some absent values; the later groups
// appear only for the runs they concern. QJsonObject keeps its keys sorted, so the order of the
// insertions does not show in the text.
QByteArray resultJsonText(const RunResult& result) {
    QJsonObject object;
    object.insert(QStringLiteral("schemaVersion"), resultSchemaVersion);
    object.insert(QStringLiteral("mode"), result.mode);
    object.insert(QStringLiteral("outcome"), result.outcome);
    object.insert(QStringLiteral("exitStatus"), result.exitStatus);
    QJsonArray steps;
    for (const StepTime& step : result.steps)
        steps.append(QJsonObject{{QStringLiteral("name"), step.name},
                                 {QStringLiteral("start"), isoTime(step.started)},
                                 {QStringLiteral("durationMs"), step.durationMs}});
    object.insert(QStringLiteral("steps"), steps);
    object.insert(QStringLiteral("installationFolder"), result.installationFolder);
    // Absent values are null, so that a reader finds every key.
    object.insert(QStringLiteral("port"),
                  result.port ? QJsonValue(result.port->number()) : QJsonValue());
    object.insert(QStringLiteral("registration"),
                  result.registration.isEmpty() ? QJsonValue() : QJsonValue(result.registration));
    object.insert(QStringLiteral("agentPid"),
                  result.agentPid ? QJsonValue(*result.agentPid) : QJsonValue());
    object.insert(QStringLiteral("logPath"),
                  result.logPath.isEmpty() ? QJsonValue() : QJsonValue(result.logPath));
    object.insert(QStringLiteral("reason"),
                  result.reason.isEmpty() ? QJsonValue() : QJsonValue(result.reason));
    // Decided by the mode, not by the list: a check that found nothing to change writes an empty
    // array, while other modes have no such key.
    if (result.mode == u"check")
        object.insert(QStringLiteral("changes"), QJsonArray::fromStringList(result.changes));
    if (result.lingering && result.lingering->state != platform::Lingering::State::NotApplicable) {
        using State = platform::Lingering::State;
        const State state = result.lingering->state;
        // Three answers in one key: On gives true, Unknown gives null, and a state that is neither
        // gives false. Not applicable leaves both lingering keys out.
        object.insert(QStringLiteral("lingering"),
                      state == State::Unknown ? QJsonValue() : QJsonValue(state == State::On));
        object.insert(QStringLiteral("lingeringDetail"),
                      result.lingering->detail.isEmpty() ? QJsonValue()
                                                         : QJsonValue(result.lingering->detail));
    }
    // Hangs on the status being present, not on the mode, so whoever fills in the status gets
    // these keys.
    if (const std::optional<AgentStatus>& status = result.status) {
        object.insert(QStringLiteral("installed"), status->installed);
        object.insert(QStringLiteral("registered"), status->registered);
        object.insert(QStringLiteral("registeredFolder"),
                      status->registeredFolder.isEmpty() ? QJsonValue()
                                                         : QJsonValue(status->registeredFolder));
        object.insert(QStringLiteral("enabled"), status->enabled);
        object.insert(QStringLiteral("since"),
                      status->since ? QJsonValue(isoTime(*status->since)) : QJsonValue());
        object.insert(QStringLiteral("answers"), status->answers);
        object.insert(QStringLiteral("managerState"), status->managerState.isEmpty()
                                                          ? QJsonValue()
                                                          : QJsonValue(status->managerState));
        object.insert(QStringLiteral("output"), status->output);
    }
    if (result.mode == u"uninstall") {
        object.insert(QStringLiteral("removed"), QJsonArray::fromStringList(result.removed));
        object.insert(QStringLiteral("kept"), QJsonArray::fromStringList(result.kept));
    }
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

// The mask runs on the plain texts before the JSON is built. Afterwards a quote or backslash would
// be escaped, and a mask searching for a value that holds one could miss it. The caller's result
// is left unchanged, and an empty mask skips the step.
bool writeResultJson(const QString& path, const RunResult& result, QString* problem,
                     const std::function<QString(const QString&)>& mask) {
    RunResult masked = result;
    if (mask) {
        for (QString* text :
             {&masked.reason, &masked.logPath, &masked.installationFolder, &masked.registration})
            *text = mask(*text);
        for (QStringList* list : {&masked.changes, &masked.removed, &masked.kept})
            for (QString& text : *list)
                text = mask(text);
    }
    return platform::writeResultFile(path, resultJsonText(masked), problem);
}

// Whether a result written to the path would replace a file the installer itself keeps: the
// lock and the pointer in the state folder, the transaction folder, the manifest and every file
// the manifest or the bundle names in the installation folder.
bool isInstallersOwnFile(const QString& path, const QString& installationFolder) {
    struct stat info {};
    const QString resolved = platform::resolvedPath(path);
    // A device or FIFO is written into, never replaced.
    if (::stat(QFile::encodeName(resolved).constData(), &info) == 0 && !S_ISREG(info.st_mode))
        return false;
    // Comes before the test for an empty installation folder, because the state folder exists
    // apart from it. A path where stat found nothing gets here too, so a new file in the state
    // folder is refused as well.
    if (platform::isInsideFolder(resolved, platform::userStateFolder()))
        return true;
    if (installationFolder.isEmpty())
        return false;
    const QString folder = platform::resolvedPath(installationFolder);
    if (platform::isInsideFolder(resolved, folder + QLatin1Char('/') +
                                               InstallationTransaction::stateFolderName()))
        return true;
    // The manifest's own name is put in by hand, so it is covered even when the manifest cannot be
    // read; an unreadable one counts as having no entries.
    QStringList names{installation_manifest::fileName()};
    for (const auto& [name, states] :
         installation_manifest::read(folder, nullptr).value_or(installation_manifest::Entries()))
        names.append(name);
    QString noAgent;
    // The bundle's names cover agent files that the manifest in the folder does not name. Without
    // an agent in the bundle nothing is added, and the reason is not needed here.
    if (const std::optional<AgentFiles> files = AgentFiles::ofBundle(&noAgent))
        names += files->names;
    // Both sides go through resolvedPath, so the comparison is between paths in the same form.
    for (const QString& name : names)
        if (resolved == platform::resolvedPath(folder + QLatin1Char('/') + name))
            return true;
    return false;
}

// Success leaves through the else branch. What comes after it is shared by both failures, a
// refused path and a failed write, so each sets the flag and is reported through err.
void writeRequestedResult(const std::optional<QString>& path, const RunResult& result,
                          const std::function<void(const QString&)>& err) {
    if (!path)
        return;
    QString problem;
    if (isInstallersOwnFile(*path, result.installationFolder))
        problem =
            QCoreApplication::translate("ResultJson", "%1 is one of the installer's own files")
                .arg(*path);
    else if (writeResultJson(*path, result, &problem))
        return;
    resultFileFailed = true;
    err(QCoreApplication::translate("ResultJson", "The result file was not written: %1")
            .arg(problem));
}

// Reads and clears in one atomic step, so one failure is reported once: a second call gives false
// unless another write has failed in between.
bool takeResultFileFailure() {
    return resultFileFailed.exchange(false);
}

// Takes the step times at the moment of the call, so a step that still runs is listed with its
// time so far.
bool writeResultJson(const QString& path, int exitStatus, const InstallationOutcome& outcome,
                     const StepTimes& steps, const QString& installationFolder,
                     const QString& logPath, QString* problem,
                     const std::function<QString(const QString&)>& mask) {
    return writeResultJson(
        path, installationResult(exitStatus, outcome, steps.steps(), installationFolder, logPath),
        problem, mask);
}

} // namespace unattended
