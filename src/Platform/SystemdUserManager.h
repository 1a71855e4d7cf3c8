#pragma once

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
class SystemdUserManager {
public:
    using Report = std::function<void(const QString&)>;
    // Whether a user manager can be reached from this session at all.
    using ManagerCheck = std::function<bool()>;

    explicit SystemdUserManager(Report report, ManagerCheck managerReachable = sessionBusAvailable);

    // Writes the unit for the definition into the unit folder and into the installation folder,
    // reloads the manager and enables and starts the unit.
    void registerService(const PList::Dictionary& definition, const QString& installationFolder);
    // Stops and disables the unit of that label, deletes its file and reloads the manager.
    // Nothing happens when no unit of that name was written.
    void removeService(const std::optional<QString>& label);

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
    Outcome systemctl(const QStringList& arguments) const;
    void reportNoManager(const QString& unit, const QString& installationFolder) const;

    Report report_;
    ManagerCheck managerReachable_;
};

} // namespace platform
