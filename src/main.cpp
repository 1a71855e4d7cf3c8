#include "Platform/Bundle.h"
#include "Unattended/CommandLine.h"

#include <QFile>
#include <cstdio>
#include <dlfcn.h>

int main(int argc, char* argv[]) {
    // The command-line mode first: it must run with no display, so before any GUI exists.
    dropProcessSerialNumber(argc, argv);
    bool handled = false;
    const int status = runCommandLine(argc, argv, &handled);
    if (handled)
        return status;

    // The wizard and the GUI libraries it needs are loaded only now.
    const QString module =
        platform::Bundle::mainBundle().bundlePath() + QStringLiteral("/Contents/PlugIns/Wizard.so");
    void* wizard = ::dlopen(QFile::encodeName(module).constData(), RTLD_NOW | RTLD_LOCAL);
    using Entry = int (*)(int, char**, int (*)(int, char**));
    const auto entry =
        wizard ? reinterpret_cast<Entry>(::dlsym(wizard, "installerWizardMain")) : nullptr;
    if (!entry) {
        std::fprintf(stderr, "Can't load the wizard: %s\n", ::dlerror());
        return 1;
    }
    // The wizard's application takes Qt's options first; what is left comes back here.
    return entry(argc, argv, &refuseWizardArguments);
}
