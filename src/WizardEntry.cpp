// The wizard's entry, loaded by main() from the bundle's PlugIns folder.
#include "AppDelegate.h"
#include "Platform/Ui/Application.h"
#include "ViewControllers/InstallatorNavigationController.h"

extern "C" __attribute__((visibility("default"))) int installerWizardMain(int argc, char* argv[]) {
    AppDelegate delegate;
    return platform::applicationMain(argc, argv, &InstallatorNavigationController::instantiate,
                                     [&delegate] { delegate.applicationDidFinishLaunching(); });
}
