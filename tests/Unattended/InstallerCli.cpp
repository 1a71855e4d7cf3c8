// The installer's entry as main() runs it once hooked in: the command-line mode first, the
// wizard only when the command line does not ask for it. For tests, the host programs can be
// pointed at recording fakes through INSTALLER_CLI_FAKE_HOST, or launchctl alone at another
// one (the stand-in under tests/macos) through INSTALLER_CLI_LAUNCHCTL.
#include "InstallationModel/InstallationModel.h"
#include "Platform/HostPrograms.h"
#include "Unattended/CommandLine.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    const QString fakes = qEnvironmentVariable("INSTALLER_CLI_FAKE_HOST");
    if (!fakes.isEmpty()) {
        platform::HostPrograms::setCurrent(platform::HostPrograms().withProgramsIn(fakes));
        // The fakes run no agent that could answer.
        InstallationModel::setVerifiesInstallationByDefault(false);
    }
    const QString launchctl = qEnvironmentVariable("INSTALLER_CLI_LAUNCHCTL");
    if (!launchctl.isEmpty()) {
        platform::HostPrograms programs = platform::HostPrograms::platformDefaults();
        programs.launchctl = launchctl;
        programs.serviceManager = platform::ServiceManagerKind::Launchd;
        platform::HostPrograms::setCurrent(programs);
    }
    bool handled = false;
    const int status = runCommandLine(argc, argv, &handled);
    if (handled)
        return status;
    // As the wizard's entry: Qt takes its own options, the rest is refused.
    QApplication application(argc, argv);
    if (argc > 1)
        return refuseWizardArguments(argc, argv);
    std::puts("The wizard opens.");
    return 0;
}
