#pragma once

#include "InstallationModel/InstallationManifest.h"

#include <QString>
#include <QStringList>

namespace unattended {

// What an uninstallation takes from the folder: only what the manifest names and what still is
// as the installer made it. Archive copies and saved logs only with purge.
struct RemovalPlan {
    // Relative names, files of sub-folders after the folder's own.
    QStringList remove;
    // Top-level names kept on purpose without purge ("Archive", the saved logs).
    QStringList kept;
    // Named by the manifest but changed since (or no longer a file): left as they are.
    QStringList changed;
    // The manifest as it stays afterwards: what is kept.
    installation_manifest::Entries remaining;
};

RemovalPlan removalPlan(const QString& folder, const installation_manifest::Entries& manifest,
                        bool purge);

// "Installation log <date> <time>.log"
bool isSavedLogName(const QString& name);

} // namespace unattended
