#include "Launcher.h"

int main(int argc, char* argv[]) {
    dropProcessSerialNumber(argc, argv);
    return launchInstaller(argc, argv, LaunchPlaces::ofExecutable());
}
