#include "AppDelegate.h"
#include "Platform/Ui/Application.h"
#include "Unattended/CommandLine.h"
#include "ViewControllers/InstallatorNavigationController.h"

int main(int argc, char* argv[]) {
    // The command-line mode first: it must run with no display, so before any GUI exists.
    bool handled = false;
    const int status = runCommandLine(argc, argv, &handled);
    if (handled)
        return status;

    AppDelegate delegate;
    return platform::applicationMain(argc, argv, &InstallatorNavigationController::instantiate,
                                     [&delegate] { delegate.applicationDidFinishLaunching(); });
}
