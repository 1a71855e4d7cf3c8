#include "Display.h"
#include "HostPrograms.h"
#include "Task.h"

#include <QtGlobal>

namespace platform {

bool displayOpens() {
    // A platform plugin of the caller's own (offscreen, ...) needs no window server.
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;
    // Only a session at the Mac's screen has the window server: launchd names it "Aqua" there,
    // and "Background" or "StandardIO" over ssh or in a launch daemon (launchctl(1),
    // managername).
    auto task = Task::create(HostPrograms::current().launchctl, {QStringLiteral("managername")});
    task->setCaptureStandardOutput(true);
    task->launch();
    task->waitUntilExit();
    return task->launched() && task->terminationStatus() == 0 &&
           task->standardOutput().trimmed() == "Aqua";
}

} // namespace platform
