// The wizard's entry, loaded by main() from the bundle's PlugIns folder.
#include "AppDelegate.h"
#include "Platform/Ui/Application.h"
#include "ViewControllers/InstallatorNavigationController.h"

// refuseArguments answers what Qt's own options leave of the command line.
extern "C" __attribute__((visibility("default"))) int
installerWizardMain(int argc, char* argv[], int (*refuseArguments)(int, char**)) {
    AppDelegate delegate;
    return platform::applicationMain(
        argc, argv, &InstallatorNavigationController::instantiate,
        [&delegate] { delegate.applicationDidFinishLaunching(); },
        [refuseArguments](int left, char** arguments) {
            return refuseArguments ? refuseArguments(left, arguments) : 2;
        });
}
