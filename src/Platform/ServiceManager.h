#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace PList {
class Dictionary;
}

namespace platform {

// What the per-user service manager holds for the agent's label, taken before an installation
// changes anything, so that a failed installation can put it back as it was.
struct ServiceRegistration {
    // The label of the launch-agent definition it was registered from.
    QString label;
    // The unit ("com.brellix.DataExtractorAgent.service") or the launch agent's label.
    QString name;
    // Where its definition file lies (the unit file or the property list).
    QString definitionPath;
    // The definition file's bytes; absent when nothing is registered.
    std::optional<QByteArray> definition;
    // Started at login (systemd: enabled; launchd: loaded).
    bool enabled = false;
    // Whether the manager runs the agent now, and as which process.
    bool running = false;
    std::optional<qint64> mainProcess;
    // The installation folder its launch command runs the agent from; empty when unknown.
    QString installationFolder;

    bool exists() const { return definition.has_value(); }
};

// Whether the user's manager, and the agent with it, outlives the user's sessions and starts at
// boot (logind's "lingering").
struct Lingering {
    enum class State {
        On,
        Off,
        Unknown,       // no logind answers (a container), or it gave no answer
        NotApplicable, // a manager of the login session by design (launchd's launch agents)
    };
    State state = State::NotApplicable;
    QString user;
    // logind's own answer, or why there is none.
    QString detail;
};

// The per-user service manager that runs the agent: launchd through "launchctl", or systemd's
// user manager through "systemctl --user". One small interface, one file per manager.
//
// Every call blocks until the commands it runs have ended and may be made from any thread.
// Failures come back as false with the reason in problem; the reports are the manager's own
// texts for the user's log.
class ServiceManager {
public:
    using Report = std::function<void(const QString&)>;

    virtual ~ServiceManager() = default;

    // The manager of this host (as HostPrograms::current() names it), reporting through report.
    // definitionFileName names the launch agent's property list in the user's folder.
    static std::unique_ptr<ServiceManager> forHost(Report report,
                                                   const QString& definitionFileName);

    // "systemd user unit" or "launch agent", for texts.
    virtual QString kind() const = 0;
    // Whether a manager answers in this session at all; without one nothing can be registered.
    virtual bool reachable() const = 0;
    // Why a manager that answers in this session cannot be driven (its command cannot run);
    // empty when nothing is wrong. Asked before the first change: such a run changes nothing.
    virtual QString unusable() const { return QString(); }
    // The bytes of the definition file it writes for the definition (a unit, a property list);
    // absent, with the reason, when the definition makes none.
    virtual std::optional<QByteArray> definitionBytes(const PList::Dictionary& definition,
                                                      QString* problem) const = 0;
    // What the label registers as: "<label>.service" or the label itself; empty if unusable.
    virtual QString registrationName(const QString& label) const = 0;

    // The registration of that label now.
    virtual ServiceRegistration currentRegistration(const QString& label) const = 0;
    // Stops the agent it runs, keeping its definition so that it can be started again.
    virtual bool stopService(const QString& label, QString* problem) = 0;
    // Writes the definition (replacing an earlier one by rename, never deleting it first) and a
    // copy into the installation folder, then makes the manager load and start it.
    virtual bool registerService(const PList::Dictionary& definition,
                                 const QString& installationFolder, QString* problem) = 0;
    // Stops the agent and removes the label's registration and definition file.
    virtual bool removeService(const QString& label, QString* problem) = 0;
    // Puts back the definition of a registration as currentRegistration() returned it, with the
    // state it was enabled in, and stops what the manager runs for its label now; an absent one
    // is removed. A definition that is as it was is not written: the folder may be read-only.
    virtual bool restoreDefinition(const ServiceRegistration& earlier, QString* problem) = 0;
    // Starts the agent of the registered definition, as it ran before stopService.
    virtual bool startService(const QString& label, QString* problem) = 0;
    // Puts back what stopService changed of that registration: the agent started when it ran.
    virtual bool resumeService(const ServiceRegistration& earlier, QString* problem) {
        return !earlier.running || startService(earlier.label, problem);
    }
    // restoreDefinition, then resumeService.
    bool restoreRegistration(const ServiceRegistration& earlier, QString* problem);

    // The agent's process id while the manager says it runs.
    virtual std::optional<qint64> runningProcess(const QString& label) const = 0;
    // The manager's own status lines for the label, and the agent's last output where the
    // manager keeps it.
    virtual QStringList statusLines(const QString& label) const = 0;
    // Since when the manager runs the agent; absent when it does not, or cannot tell.
    virtual std::optional<QDateTime> runningSince(const QString&) const { return std::nullopt; }
    // The manager's own state ("running", "degraded", ...); empty when none answers.
    virtual QString managerState() const {
        return reachable() ? QStringLiteral("running") : QString();
    }
    // The user's lingering now.
    virtual Lingering lingering() const { return {}; }
    // Asks for lingering (allowed to a user for itself on common systems) and returns what
    // logind then says, its refusal in detail.
    virtual Lingering enableLingering() { return {}; }
    // How long after its start an agent that ended is started again at the soonest (launchd's
    // ThrottleInterval, systemd's RestartSec): the wait for its first answer covers that.
    virtual std::chrono::seconds restartDelay(const QString&) const {
        return std::chrono::seconds(0);
    }
    // Where the agent's standard output and error go, for texts.
    virtual QString outputLocation(const QString&) const;
    // The files outside the installation folder that the manager writes the agent's output to
    // for that definition (launchd's StandardErrorPath), by absolute path; the journal keeps
    // systemd's.
    virtual QStringList outputFiles(const PList::Dictionary&) const { return {}; }
};

} // namespace platform
