#pragma once

#include "ServiceManager.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace PList {
class Dictionary;
}

namespace platform {

// The agent's service under systemd's per-user manager, driven through "systemctl --user".
//
// The launch-agent dictionary stays the one description of the service: its "Label" names the
// unit, its "ProgramArguments" become ExecStart, "RunAtLoad" enables it at login and "KeepAlive"
// restarts it after a crash. Every call blocks until the commands it runs have ended and may be
// made from any thread. Failures are reported as texts for the user and never end the sequence.
class SystemdUserManager : public ServiceManager {
public:
    // Whether a user manager can be reached from this session at all.
    using ManagerCheck = std::function<bool()>;

    explicit SystemdUserManager(Report report, ManagerCheck managerReachable = sessionBusAvailable);

    QString kind() const override;
    bool reachable() const override;
    QString unusable() const override;
    std::optional<QByteArray> definitionBytes(const PList::Dictionary& definition,
                                              QString* problem) const override;
    QString registrationName(const QString& label) const override;
    ServiceRegistration currentRegistration(const QString& label) const override;
    bool stopService(const QString& label, QString* problem) override;
    // Writes the unit for the definition into the unit folder (by rename) and into the
    // installation folder, reloads the manager and enables and starts the unit.
    bool registerService(const PList::Dictionary& definition, const QString& installationFolder,
                         QString* problem) override;
    // Stops and disables the unit of that label, deletes its file and reloads the manager.
    // Nothing happens when no unit of that name was written.
    bool removeService(const QString& label, QString* problem) override;
    bool restoreDefinition(const ServiceRegistration& earlier, QString* problem) override;
    bool startService(const QString& label, QString* problem) override;
    std::optional<qint64> runningProcess(const QString& label) const override;
    QStringList statusLines(const QString& label) const override;
    std::optional<QDateTime> runningSince(const QString& label) const override;
    // What "systemctl --user is-system-running" answers.
    QString managerState() const override;
    // Through "loginctl show-user" and "loginctl enable-linger".
    Lingering lingering() const override;
    Lingering enableLingering() override;
    // "journalctl --user -u <unit>".
    QString outputLocation(const QString& label) const override;
    std::chrono::seconds restartDelay(const QString&) const override;

    // The installation folder that a unit's ExecStart runs the agent jar from; empty if none.
    static QString installationFolderOfUnit(const QString& unitText);
    // The words of a unit's command line, as systemd splits and unquotes them.
    static QStringList unquotedWords(const QString& commandLine);

    // "<label>.service"; absent when the label is missing or not usable as a unit name.
    static std::optional<QString> unitName(const std::optional<QString>& label);
    // The unit for the definition; absent, with the reason in problem, when it has none.
    static std::optional<QString> unitText(const PList::Dictionary& definition,
                                           QString* problem = nullptr);
    // One command-line word that systemd hands to the program exactly as given.
    static QString quoted(const QString& argument);
    // $XDG_CONFIG_HOME/systemd/user, or ~/.config/systemd/user.
    static QString unitFolder();
    // Whether this session has a bus or a user manager socket that systemctl --user can use.
    static bool sessionBusAvailable();

private:
    enum class Outcome { Succeeded, Failed, NoManager };
    // Reports a failure unless quiet; the standard output, when asked for.
    Outcome systemctl(const QStringList& arguments, QString* problem = nullptr,
                      QByteArray* output = nullptr, bool quiet = false) const;
    QString unitPath(const QString& unit) const;
    QString wantsLink(const QString& unit) const;
    void reportNoManager(const QString& unit, const QString& installationFolder) const;

    Report report_;
    ManagerCheck managerReachable_;
    // Set once a command found no manager: one that has gone stays gone for this object.
    mutable bool lost_ = false;
    // Why systemctl itself could not run (it could not be started, or its loader or interpreter
    // failed), once a command found so; empty otherwise.
    mutable QString cannotRun_;
};

} // namespace platform
