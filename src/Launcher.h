#pragma once

#include <string>

// The executable's own part, which links nothing of Qt: it loads the command line's module
// (QtCore, the engine) and, where that leaves the run to the wizard, the wizard's module.
struct LaunchPlaces {
    // The bundle's Contents folder.
    std::string contents;
    std::string commandLineModule;
    std::string wizardModule;
    // Where the host programs are; empty for the host's own.
    std::string programsFolder;

    // The places of the bundle the executable lies in (<bundle>/Contents/MacOS/<executable>).
    static LaunchPlaces ofExecutable();
};

// Drops the "-psn_0_N" process serial number that the Finder and LaunchServices add when they
// open the bundle: it is no option of ours, and would be refused as one. argc shrinks.
void dropProcessSerialNumber(int& argc, char** argv);

int launchInstaller(int argc, char** argv, const LaunchPlaces& places);
