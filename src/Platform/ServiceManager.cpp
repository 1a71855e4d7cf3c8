/*
 * Picks the implementation for the host and supplies the interface's shared defaults, leaving the
 * real work to the two managers.
 */
#include "ServiceManager.h"

#include "HostPrograms.h"
#include "LaunchdServiceManager.h"
#include "SystemdUserManager.h"

#include <QCoreApplication>

namespace platform {

std::unique_ptr<ServiceManager> ServiceManager::forHost(Report report,
                                                        const QString& definitionFileName) {
    // Every other kind gets launchd, the only one that needs definitionFileName.
    if (HostPrograms::current().serviceManager == ServiceManagerKind::SystemdUser)
        return std::make_unique<SystemdUserManager>(std::move(report));
    return std::make_unique<LaunchdServiceManager>(std::move(report), definitionFileName);
}

bool ServiceManager::restoreRegistration(const ServiceRegistration& earlier, QString* problem) {
    if (!restoreDefinition(earlier, problem))
        return false;
    // Without an earlier definition there is nothing to start, so restoring the definition alone
    // decides the result.
    return !earlier.exists() || resumeService(earlier, problem);
}

QString ServiceManager::outputLocation(const QString&) const {
    return QCoreApplication::translate("ServiceManager",
                                       "the agent's own log in its installation folder");
}

} // namespace platform
