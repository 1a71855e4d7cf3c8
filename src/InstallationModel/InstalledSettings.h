#pragma once

#include "InstallationSettings.h"
#include "Platform/Port.h"

#include <QList>
#include <QString>
#include <optional>

// What an installed agent settings file holds, read back: the port lines that tell which agent
// to stop, and the values an installation that leaves them out keeps.
namespace installed_settings {

// The most an agent settings file may hold: it is a regular file, read line by line without
// blocking, and refused beyond this.
constexpr qint64 sizeLimit = qint64(1) << 30;

// The ports of the file's port lines (the key port, as the agent reads it; commented lines are
// comments), in file order, each once. Absent, with a one-line problem that names the file, the
// line and its text, when a port line holds no port (0 among them: the agent then listens where
// the system puts it) or the file cannot be read: the agent that runs from it may still run,
// and nobody can tell on which port.
std::optional<QList<Port>> portsOfFile(const QString& path, QString* problem);
// The port the agent of the file serves: its last port line, as the agent's properties reader
// takes it. Absent without one, or as portsOfFile.
std::optional<Port> agentPortOfFile(const QString& path, QString* problem = nullptr);

// The installer's settings as the file sets them (the first line of a key counts, as for the
// agent, and the installer writes its lines at the top); a key the file does not set stays
// absent. The passwords and the agent name never are
// in the file. Absent, with the problem, when the file cannot be read or its port line is no
// port number. *setsSSL tells whether the file has an ssl.option line at all.
std::optional<InstallationSettings> readFile(const QString& path, QString* problem,
                                             bool* setsSSL = nullptr);

} // namespace installed_settings
