// The command line's module of UnattendedProbe: the installer's own, with the bundle and the
// host programs the benchmark gives.
#include "BenchSupport.h"
#include "Platform/EarlyProcess.h"
#include "Platform/Task.h"
#include "Unattended/CommandLine.h"

extern "C" __attribute__((visibility("default"))) int
installerCommandLineMain(int argc, char* argv[], bool* handled,
                         const platform::EarlyProcessHandover* early) {
    bench::useProbeHost();
    if (early)
        platform::Task::offerEarlyProcess(platform::earlyProcessOf(*early));
    const int status = runCommandLine(argc, argv, handled);
    platform::Task::endUnclaimedEarlyProcess();
    *handled = true;
    return bench::reportingPeak(status);
}
