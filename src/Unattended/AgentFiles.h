#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace platform {
class ServiceManager;
}

namespace unattended {

// What the installer's bundle deploys, as the check and the uninstall need to know it.
struct AgentFiles {
    // The bundle's agent resource folder and the names of its files.
    QString source;
    QStringList names;
    // The agent's jar and agent settings file among them (empty when there is none).
    QString jarName;
    QString settingsName;
    // What the agent's import writes beside its settings file (its store of imported values,
    // the passwords among them): made by the installation, so removed with it.
    QStringList dataNames;
    // The label of the launch-agent template; empty when the template cannot be read.
    QString label;

    // Absent, with the reason, when the bundle has no agent to deploy.
    static std::optional<AgentFiles> ofBundle(QString* problem);
    // The copies of the registration's definition that an installation puts into its folder.
    QStringList definitionCopyNames(const platform::ServiceManager& manager) const;
};

} // namespace unattended
