#pragma once

#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

namespace platform {

void beep();
// Opens a web address in the user's browser; whether it opened.
bool openURL(const QUrl& url);
// The orderly end of the application: windows close and the event loop ends, also when it has
// not started yet.
void terminate();
bool terminationRequested();

using MainWindowLoader = std::function<std::shared_ptr<QWidget>()>;

// Runs the application: loads the main window, shows it unless loading already ended the
// application, tells the delegate, and runs the event loop.
int applicationMain(int& argc, char** argv, const MainWindowLoader& loadMainWindow,
                    const std::function<void()>& didFinishLaunching);

} // namespace platform
