/*
 * Passes the home folder through setURL, which also refreshes the icon and descriptions.
 */
#include "PathControl.h"
#include "Platform/HomeFolder.h"

void PathControl::setHomeFolder() {
    setURL(QUrl::fromLocalFile(platform::homeFolder()));
}
