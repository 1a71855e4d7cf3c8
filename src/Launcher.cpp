#include "Launcher.h"

#include "Platform/EarlyProcess.h"

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <optional>

namespace {

using CommandLineEntry = int (*)(int, char**, bool*, const platform::EarlyProcessHandover*);
using RefuseEntry = int (*)(int, char**);
using WizardEntry = int (*)(int, char**, RefuseEntry);

// The module's entry; null after a line that says why, the module named as what it is.
void* entryOf(const std::string& module, const char* entry, const char* what) {
    void* loaded = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* symbol = loaded ? ::dlsym(loaded, entry) : nullptr;
    if (!symbol)
        std::fprintf(stderr, "Can't load the %s: %s\n", what, ::dlerror());
    return symbol;
}

bool asksForCheck(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--check") == 0)
            return true;
    return false;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

} // namespace

LaunchPlaces LaunchPlaces::ofExecutable() {
    LaunchPlaces places;
    places.contents = folderOf(folderOf(platform::host::executableFile()));
    places.commandLineModule = places.contents + "/PlugIns/CommandLine.so";
    places.wizardModule = places.contents + "/PlugIns/Wizard.so";
    return places;
}

void dropProcessSerialNumber(int& argc, char** argv) {
    int kept = argc > 0 ? 1 : 0;
    for (int i = kept; i < argc; ++i)
        if (std::strncmp(argv[i], "-psn_", 5) != 0)
            argv[kept++] = argv[i];
    if (kept < argc)
        argv[kept] = nullptr;
    argc = kept;
}

int launchInstaller(int argc, char** argv, const LaunchPlaces& places) {
    // The check's one program runs while the engine's libraries load.
    std::optional<platform::EarlyProcess> early;
    if (asksForCheck(argc, argv))
        early = platform::startRegistrationQuery(places.contents, places.programsFolder);

    const auto commandLine = reinterpret_cast<CommandLineEntry>(
        entryOf(places.commandLineModule, "installerCommandLineMain", "command line"));
    if (!commandLine) {
        if (early)
            platform::endEarlyProcess(*early);
        return 1;
    }
    bool handled = false;
    // From here on the module owns the process: it takes it over or ends it.
    const std::optional<platform::EarlyHandover> handover =
        early ? std::optional<platform::EarlyHandover>(std::in_place, *early) : std::nullopt;
    const int status = commandLine(argc, argv, &handled, handover ? handover->get() : nullptr);
    if (handled)
        return status;

    // The wizard and the GUI libraries it needs are loaded only now.
    const auto wizard = reinterpret_cast<WizardEntry>(
        entryOf(places.wizardModule, "installerWizardMain", "wizard"));
    const auto refuse = reinterpret_cast<RefuseEntry>(
        entryOf(places.commandLineModule, "installerRefuseWizardArguments", "command line"));
    if (!wizard || !refuse)
        return 1;
    // The wizard's application takes Qt's options first; what is left comes back here.
    return wizard(argc, argv, refuse);
}
