#pragma once

#include "ServiceManager.h"

namespace platform {

// The agent as a launch agent of the user's launchd, driven through "launchctl".
//
// The property list lives in ~/Library/LaunchAgents under the installer's file name for it;
// "launchctl list LABEL" tells whether the job is loaded and its process id; launch agents run
// only in the user's GUI domain (gui/UID), which a session over ssh does not have.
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
    std::optional<QByteArray> definitionBytes(const PList::Dictionary& definition,
                                              QString* problem) const override;
    bool restoreDefinition(const ServiceRegistration& earlier, QString* problem) override;
    bool startService(const QString& label, QString* problem) override;
    bool resumeService(const ServiceRegistration& earlier, QString* problem) override;
    std::optional<qint64> runningProcess(const QString& label) const override;
    QStringList statusLines(const QString& label) const override;
    std::chrono::seconds restartDelay(const QString& label) const override;
    QString outputLocation(const QString& label) const override;
    QStringList outputFiles(const PList::Dictionary& definition) const override;

    // ~/Library/LaunchAgents/<definition file name>.
    QString definitionPath() const;
    // The definition as launchd is given it: a StandardOutPath or StandardErrorPath under "~/"
    // made the user's, as launchd takes paths as they are.
    static std::unique_ptr<PList::Dictionary> forThisUser(const PList::Dictionary& definition);
    // The "PID" of a "launchctl list LABEL" answer: the job's own entry, not one in a nested
    // dictionary or inside an argument's text.
    static std::optional<qint64> processIdOfListing(const QString& listing);

    // What launchctl answered.
    struct Answer {
        int status = -1; // -1: it could not be started
        QByteArray output;
        QByteArray error;
    };
    // Why a "load" failed, in launchctl's words; empty when it loaded. launchctl load exits 0
    // after "Load failed: 5: Input/output error", so its texts decide, not its status.
    static QString loadFailure(const QString& path, const Answer& answer);

private:
    Answer launchctl(const QStringList& arguments) const;
    int launchctlStatus(const QStringList& arguments, QByteArray* output = nullptr) const;
    bool load(const QString& path, QString* problem);
    // Removes the job and waits, bounded, until launchd no longer lists it.
    bool removeJob(const QString& label, QString* problem);
    void reportNoGuiSession(const QString& label, const QString& installationFolder) const;

    Report report_;
    QString definitionFileName_;
};

} // namespace platform
