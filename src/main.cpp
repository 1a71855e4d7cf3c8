#include "AppDelegate.h"
#include "Platform/Ui/Application.h"
#include "ViewControllers/InstallatorNavigationController.h"

int main(int argc, char* argv[]) {
    AppDelegate delegate;
    return platform::applicationMain(argc, argv, &InstallatorNavigationController::instantiate,
                                     [&delegate] { delegate.applicationDidFinishLaunching(); });
}
