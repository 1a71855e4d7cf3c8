#pragma once

#include "AgentStatus.h"
#include "InstallationModel/InstallationOutcome.h"
#include "Platform/ServiceManager.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace unattended {

// One step of a run as the result file lists it.
struct StepTime {
    QString name;
    QDateTime started; // UTC
    qint64 durationMs = 0;
};

// Takes the time of each step as it begins, from any thread: a step lasts until the next one
// begins or the run ends.
class StepTimes {
public:
    void begin(const QString& name);
    void begin(InstallationStep step) { begin(installationStepName(step)); }
    // Ends the step that runs; later calls change nothing.
    void end();
    std::vector<StepTime> steps() const;

private:
    mutable std::mutex mutex_;
    std::vector<StepTime> steps_;
    bool running_ = false;
};

// The version of the result file's layout (resources/result.schema.json): grows when a key changes
// its meaning or goes, not when one is added.
inline constexpr int resultSchemaVersion = 1;

// What --result-json FILE holds after a run: one JSON object, written atomically. Built from
// values only; nothing here ever holds a password.
struct RunResult {
    QString mode;    // "install", "check", "uninstall" or "status"
    QString outcome; // "completed", "nothing-to-change", "up-to-date", "would-change",
                     // "uninstalled", "invalid", or an installation outcome's status name
    int exitStatus = 0;
    std::vector<StepTime> steps;
    QString installationFolder;
    std::optional<Port> port;
    QString registration;
    std::optional<qint64> agentPid;
    QString logPath;
    QString reason;                    // on failure
    QStringList changes;               // what an installation would change (check)
    QStringList removed;               // what the uninstall removed
    QStringList kept;                  // what the uninstall left in the folder on purpose
    std::optional<AgentStatus> status; // --status
    // Where the manager's life can outlast the user's sessions (systemd): whether it does.
    std::optional<platform::Lingering> lingering;
};

// The result of an installation from its typed outcome.
RunResult installationResult(int exitStatus, const InstallationOutcome& outcome,
                             const std::vector<StepTime>& steps, const QString& installationFolder,
                             const QString& logPath);

QByteArray resultJsonText(const RunResult& result);

// Writes the result to the path ("-": standard output; a regular file atomically, a device or
// FIFO written into); every text is passed through mask first (the
// installation log's, so that a secret in an agent's message never reaches the file). False,
// with the reason, when the file cannot be written.
bool writeResultJson(const QString& path, const RunResult& result, QString* problem = nullptr,
                     const std::function<QString(const QString&)>& mask = {});

// Where --result-json was given: writes the result, and says through `err` when it cannot.
void writeRequestedResult(const std::optional<QString>& path, const RunResult& result,
                          const std::function<void(const QString&)>& err);
// Whether a requested result file could not be written since the last call.
bool takeResultFileFailure();

// The call for the end of an installation: the typed outcome, the step times, the folder and
// the saved log's path.
bool writeResultJson(const QString& path, int exitStatus, const InstallationOutcome& outcome,
                     const StepTimes& steps, const QString& installationFolder,
                     const QString& logPath, QString* problem = nullptr,
                     const std::function<QString(const QString&)>& mask = {});

} // namespace unattended
