// The command line as the executable runs it: the same launcher, which starts the check's one
// program before it loads the probe's module (QtCore, the engine). The bundle is the built one
// (or $BENCH_BUNDLE); BENCH_HOST_PROGRAMS points the host programs at a folder of stand-ins.
#include "Launcher.h"

#include <cstdlib>

int main(int argc, char* argv[]) {
    const char* bundle = std::getenv("BENCH_BUNDLE");
    const char* programs = std::getenv("BENCH_HOST_PROGRAMS");
    LaunchPlaces places;
    places.contents = std::string(bundle && *bundle ? bundle : BUILT_BUNDLE_DIR) + "/Contents";
    places.commandLineModule = PROBE_MODULE;
    places.programsFolder = programs ? programs : "";
    return launchInstaller(argc, argv, places);
}
