#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace unattended {

// Exit statuses of the unattended mode.
enum ExitStatus : int {
    Completed = 0,
    InstallationFailed = 1,
    InvalidSettings = 2,        // also a wrong command line; nothing has been touched
    UnsupportedJava = 3,        // the Java compiler or the Java runtime is too old
    InstalledNotRegistered = 4, // the files are in place; no service manager runs the agent
    InstalledNotVerified = 5,   // --wait 0: registered and started, not waited for
    ResultNotWritten = 6,       // the run ended, but its --result-json file could not be written
    Interrupted = 7,            // a signal ended the run; it was undone
    WouldChange = 10,           // --check: an installation would change something
    // --status, as an init script's "status" answers: 3 the agent does not run, 4 no service
    // manager answers, so nobody can tell; 150 (an application's own) it runs but does not
    // answer on its port.
    NotRunning = 3,
    StatusUnknown = 4,
    NotAnswering = 150,
};

// Where the unattended mode reads and writes. The real one is the process's standard streams
// and terminal; tests give their own.
struct Console {
    // Safe to call from any thread; each call is one whole line or block of text.
    std::function<void(const QString&)> out;
    std::function<void(const QString&)> err;
    // The two store passwords: from standard input when it is not a terminal (one a line), or
    // asked for without echo. Absent when there is none to read.
    std::function<std::optional<QString>(const QString& prompt)> readPassword;
    bool inputIsTerminal = false;
    // The program's name as it was invoked (argv[0] without its folder), for the messages and
    // --help; empty: the executable's own name.
    QString programName;

    static Console standard();
};

// Whether the arguments ask for the command-line mode rather than the wizard: any of the
// installer's own options does. Others go to the wizard, whose application takes Qt's own
// options (-reverse, -platform, -style ...) and refuses what is left as this mode would.
bool isCommandLineRequest(const QStringList& arguments);
// Whether the process can reach a display (or was given a platform plugin of its own).
bool hasDisplay();
// The one line printed when the wizard is asked for where there is no display.
QString noDisplayText(const QString& programName = QString());

// The whole command-line mode, with the arguments after the program name.
int run(const QStringList& arguments, Console& console);

QString usageText(const QString& programName = QString());
QString versionText();

} // namespace unattended

// The hook for main(), called before any application object exists: handles every command
// line (the installation, --uninstall, --help, --version) and returns the exit status with *handled
// set to true; sets it to false (and returns 0) when the arguments hold none of the installer's
// own options and there is a display, so that main opens the wizard. Never creates a GUI
// application: works with no display.
int runCommandLine(int argc, char** argv, bool* handled);

// The arguments the wizard's application left after taking Qt's own options: refused as the
// command-line mode refuses an unknown option, with its exit status.
int refuseWizardArguments(int argc, char** argv);
