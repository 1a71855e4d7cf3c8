#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <optional>

// What the installer made in an installation folder: the deployed files, the archive copies and
// the saved logs, each with the digests of the contents the installer gave it. The uninstall
// removes only what the manifest names and what still has one of those contents; everything else
// in the folder is the user's.
namespace installation_manifest {

// ".installer-manifest.json", in the installation folder, private to the user.
QString fileName();

// Name relative to the folder ("extractor-agent.jar", "Archive/Archive from … of x") to the
// states it had when the installer made it.
using Entries = std::map<QString, QStringList>;

// The file's state now, as the manifest keeps it: "sha256:<hex>" for a regular file,
// "link:<target>" for a link (the agent settings file may be one); empty for anything else.
QString stateOf(const QString& path);

// The manifest of the folder. Absent with an empty problem when the folder has none; absent with
// a problem that names the file when it may not be trusted (a link, another owner, not 0600, not
// a regular file, too large, not a manifest, or naming anything outside the folder).
std::optional<Entries> read(const QString& folder, QString* problem);

// Adds the files, as they are now, to the folder's manifest (making it when there is none). A
// name that is not there is left out. With onlyCurrent, an earlier state of those names is
// dropped (the installation they belonged to is gone for good). False, with the problem, when the
// manifest cannot be trusted or written.
bool record(const QString& folder, const QStringList& names, QString* problem = nullptr,
            bool onlyCurrent = false);

// Writes the manifest's files as given, its logs as they are; with neither it is removed.
bool write(const QString& folder, const Entries& entries, QString* problem = nullptr);

// Files outside the folder that the installation caused, by absolute path, without a digest (the
// agent writes them): the agent's log that the launch agent's StandardErrorPath names. Each lies
// in the user's ~/Library/Logs; a manifest that names another is not trusted. Only a purge
// removes them.
std::optional<QStringList> readLogs(const QString& folder, QString* problem);
// Adds the paths to the manifest's logs; a folder without a manifest gets none.
bool recordLogs(const QString& folder, const QStringList& paths, QString* problem = nullptr);
// Writes the manifest's logs as given, its files as they are; with neither it is removed.
bool writeLogs(const QString& folder, const QStringList& paths, QString* problem = nullptr);

} // namespace installation_manifest
