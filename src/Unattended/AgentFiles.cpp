/*
 * Finds out which agent files the installer's bundle carries and which names an installation gives
 * to copies of the service definition. ofBundle reads the resource folder, then the bundle's
 * information dictionary, then the launch-agent template. Only a folder without files or without a
 * jar makes it fail; a missing settings file, data list or label is left empty.
 */
#include "AgentFiles.h"

#include "InstallationModel/AgentLaunch.h"
#include "InstallationModel/InstallationModel.h"
#include "Platform/Bundle.h"
#include "Platform/FileManager.h"
#include "Platform/PropertyList.h"
#include "Platform/ServiceManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <plist/plist++.h>

namespace unattended {

// problem must not be null: both failures write to it unchecked.
std::optional<AgentFiles> AgentFiles::ofBundle(QString* problem) {
    AgentFiles files;
    files.source = platform::Bundle::mainBundle().resourcePath() + QStringLiteral("/Extractor");
    const std::optional<QStringList> names = platform::contentsOfDirectory(files.source);
    if (!names || names->isEmpty()) {
        *problem = QCoreApplication::translate("AgentFiles",
                                               "the installer's bundle holds no agent files in %1")
                       .arg(files.source);
        return std::nullopt;
    }
    files.names = *names;
    // Sorting makes the choice below independent of the order in which the folder is listed. The
    // last match wins, so of a.jar and b.jar the jar is b.jar.
    files.names.sort();
    for (const QString& name : files.names) {
        const QString lowered = name.toLower();
        if (lowered.contains(QLatin1String(".jar")))
            files.jarName = name;
        if (lowered.contains(QLatin1String(".properties")))
            files.settingsName = name;
    }
    if (files.jarName.isEmpty()) {
        *problem = QCoreApplication::translate("AgentFiles",
                                               "the installer's bundle holds no agent jar in %1")
                       .arg(files.source);
        return std::nullopt;
    }
    // One string with names separated by spaces, so a single name cannot contain a space. Repeated
    // spaces add no empty names.
    files.dataNames = platform::Bundle::mainBundle()
                          .objectForInfoDictionaryKey(QStringLiteral("AgentDataFiles"))
                          .value_or(QString())
                          .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (const auto launchAgent = launchAgentTemplate())
        files.label =
            platform::stringValue(*launchAgent, QStringLiteral("Label")).value_or(QString());
    return files;
}

// The fixed plist name comes first. The manager's own name for the label follows only if it is
// neither empty nor the same, so no copy is listed twice.
QStringList AgentFiles::definitionCopyNames(const platform::ServiceManager& manager) const {
    QStringList copies{InstallationModel::plistName()};
    const QString registration = manager.registrationName(label);
    if (!registration.isEmpty() && !copies.contains(registration))
        copies.append(registration);
    return copies;
}

} // namespace unattended
