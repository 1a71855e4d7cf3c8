#pragma once

#include "ServiceManager.h"

namespace platform {

// The agent as a launch agent of the user's launchd, driven through "launchctl".
//
// The property list lives in ~/Library/LaunchAgents under the installer's file name for it;
// "launchctl list LABEL" tells whether the job is loaded and its process id.
class LaunchdServiceManager : public ServiceManager {
public:
    LaunchdServiceManager(Report report, QString definitionFileName);

    QString kind() const override;
    bool reachable() const override;
    QString registrationName(const QString& label) const override;
    ServiceRegistration currentRegistration(const QString& label) const override;
    bool stopService(const QString& label, QString* problem) override;
    bool registerService(const PList::Dictionary& definition, const QString& installationFolder,
                         QString* problem) override;
    bool removeService(const QString& label, QString* problem) override;
    bool restoreDefinition(const ServiceRegistration& earlier, QString* problem) override;
    bool startService(const QString& label, QString* problem) override;
    std::optional<qint64> runningProcess(const QString& label) const override;
    QStringList statusLines(const QString& label) const override;

    // ~/Library/LaunchAgents/<definition file name>.
    QString definitionPath() const;
    // The "PID" of a "launchctl list LABEL" answer.
    static std::optional<qint64> processIdOfListing(const QString& listing);

private:
    // The exit status, or -1 when launchctl could not be started; its output when asked for.
    int launchctl(const QStringList& arguments, QByteArray* output = nullptr) const;

    Report report_;
    QString definitionFileName_;
};

} // namespace platform
