// The command line's entry, loaded by the executable from the bundle's PlugIns folder.
#include "Platform/EarlyProcess.h"
#include "Platform/Task.h"
#include "Unattended/CommandLine.h"

// early: what the executable started before it loaded this module, or null.
extern "C" __attribute__((visibility("default"))) int
installerCommandLineMain(int argc, char* argv[], bool* handled,
                         const platform::EarlyProcessHandover* early) {
    if (early)
        platform::Task::offerEarlyProcess(platform::earlyProcessOf(*early));
    const int status = runCommandLine(argc, argv, handled);
    platform::Task::endUnclaimedEarlyProcess();
    return status;
}

extern "C" __attribute__((visibility("default"))) int installerRefuseWizardArguments(int argc,
                                                                                     char* argv[]) {
    return refuseWizardArguments(argc, argv);
}
