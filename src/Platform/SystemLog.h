#pragma once

#include <QString>
#include <functional>

namespace platform {

// Diagnostic lines for the system log; never shown in the window.
void systemLog(const QString& line);

// Tests read the diagnostic lines through a sink; an empty sink restores the system log.
using SystemLogSink = std::function<void(const QString&)>;
void setSystemLogSink(SystemLogSink sink);

} // namespace platform
