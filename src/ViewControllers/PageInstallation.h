#pragma once

#include "InstallationModel/InstallationModel.h"

#include <QString>
#include <memory>

class BaseViewController;
class PathControl;
class QWidget;

// What the two settings pages share when they take their values and start an installation.
namespace page_installation {

// The path of an enabled control that has an address; absent otherwise.
Text enabledPath(const PathControl* control);
// Whether the control is enabled and its address names an existing folder.
bool enabledPathIsFolder(const PathControl* control);
// No control of the page's window keeps the keyboard focus, so typed text is taken.
void endEditing(QWidget* page);

// Puts the page's callbacks on the record (log and instructions, button refresh, both on the
// main queue and only while the page exists), refreshes the buttons and starts both halves of
// the installation with the flag.
void start(BaseViewController* page, const std::shared_ptr<InstallationModel>& installationModel,
           bool includeReplacingArguments);

} // namespace page_installation
