#pragma once

#include <QColor>
#include <QLocale>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

namespace platform {

void beep();
// Says the text at once to assistive technology, as the object's alert.
void announce(QObject* object, const QString& text);
// Opens a web address in the user's browser; whether it opened.
bool openURL(const QUrl& url);
// The orderly end of the application: windows close and the event loop ends, also when it has
// not started yet.
void terminate();
bool terminationRequested();

// The installer's name as the window titles show it, in the user's language.
QString installerName();

// Loads the translation of the user's language from the bundle's resources
// (Resources/translations/AgentInstaller_<language>.qm); English, the texts' own language,
// where there is none. Whether one was loaded.
bool installTranslation(const QLocale& locale);
// The folder of the bundle that holds the translations.
QString translationsFolder();

// A placeholder colour that stands out from the field's background at least 4.5:1, the
// contrast asked of text: halfway from the background to the text, or nearer the text.
QColor readablePlaceholderColor(const QColor& text, const QColor& base);
// The contrast ratio of two colours, from 1 to 21.
double contrastRatio(const QColor& a, const QColor& b);

using MainWindowLoader = std::function<std::shared_ptr<QWidget>()>;
// Answers the arguments that the application's own options left (argc and argv as they are
// then): the installer refuses them with its exit status.
using ArgumentsRefusal = std::function<int(int argc, char** argv)>;

// Runs the application: makes the application object, which takes Qt's own options (-reverse,
// -platform, -style ...); refuses what is left; loads the translation, the main window, shows
// it unless loading already ended the application, tells the delegate, and runs the event loop.
int applicationMain(int& argc, char** argv, const MainWindowLoader& loadMainWindow,
                    const std::function<void()>& didFinishLaunching,
                    const ArgumentsRefusal& refuseArguments = {});

} // namespace platform
