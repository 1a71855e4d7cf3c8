#pragma once

#include "Problem.h"

#include <QByteArray>
#include <QString>

namespace platform {

// Writes a result a program reads: "-" is standard output; a regular file (or none yet) is
// replaced atomically; an existing device, FIFO, socket or terminal (/dev/stdout, /dev/null) is
// written into and never replaced. False, with the problem, when the data did not all get there.
bool writeResultFile(const QString& path, const QByteArray& data, QString* problem = nullptr);

} // namespace platform
