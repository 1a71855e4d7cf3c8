// The command line's module of UnattendedProbe: the installer's own, with the bundle and the
// host programs the benchmark gives.
#include "BenchSupport.h"
#include "InstallationModel/InstallationModel.h"
#include "Platform/Bundle.h"
#include "Platform/EarlyProcess.h"
#include "Platform/HostPrograms.h"
#include "Platform/Task.h"
#include "Unattended/CommandLine.h"

extern "C" __attribute__((visibility("default"))) int
installerCommandLineMain(int argc, char* argv[], bool* handled,
                         const platform::EarlyProcessHandover* early) {
    // A copy of the built bundle that a benchmark changed (a larger agent settings file).
    platform::Bundle::setMainBundle(
        platform::Bundle(qEnvironmentVariable("BENCH_BUNDLE", QStringLiteral(BUILT_BUNDLE_DIR))));
    if (const QString folder = qEnvironmentVariable("BENCH_HOST_PROGRAMS"); !folder.isEmpty()) {
        platform::HostPrograms::setCurrent(
            platform::HostPrograms::current().withProgramsIn(folder));
        // The stand-ins run no agent that could answer; VerifiedReinstallBench times that wait.
        InstallationModel::setVerifiesInstallationByDefault(false);
    }
    if (early)
        platform::Task::offerEarlyProcess(platform::earlyProcessOf(*early));
    const int status = runCommandLine(argc, argv, handled);
    platform::Task::endUnclaimedEarlyProcess();
    *handled = true;
    return bench::reportingPeak(status);
}
