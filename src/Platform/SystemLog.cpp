#include "SystemLog.h"

#include <mutex>
#include <syslog.h>

namespace platform {
namespace {
std::mutex sinkMutex;
SystemLogSink& sink() {
    static SystemLogSink instance;
    return instance;
}
} // namespace

void systemLog(const QString& line) {
    SystemLogSink current;
    {
        std::lock_guard lock(sinkMutex);
        current = sink();
    }
    if (current) {
        current(line);
        return;
    }
    syslog(LOG_NOTICE, "%s", line.toUtf8().constData());
}

void setSystemLogSink(SystemLogSink newSink) {
    std::lock_guard lock(sinkMutex);
    sink() = std::move(newSink);
}

} // namespace platform
