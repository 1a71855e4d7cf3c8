/*
 * Drives the installer's command line from the outside: each test starts an executable as a child
 * process and judges it by its exit code, its output and the files it leaves behind. Most tests go
 * through run(), which copies the command-line test executable into the fixture's bundle, feeds it
 * standard input and collects a Result. The locale test builds its environment from nothing and
 * the terminal test forks onto a terminal, so both use installInto() directly. The tests named
 * after the built installer start that executable where it was built. RuntimeFolder and qputenv
 * change the test process's own environment, so they must act before a child's environment is
 * copied from it.
 */
#include "Terminal.h"
#include "UnattendedFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <tuple>
#include <unistd.h>

// Declared by no header on macOS.
extern char** environ;

using namespace testing;

// The installer's executable as a separate process, on a machine without a display: no
// DISPLAY, no WAYLAND_DISPLAY and no QT_QPA_PLATFORM.
// A runtime folder of the test's own while it lasts, so that a GUI application has nothing to
// say about a missing one.
struct RuntimeFolder {
    RuntimeFolder() : before(qgetenv("XDG_RUNTIME_DIR")) {
        // Owner-only access is what Qt expects of a runtime folder; with wider permissions it
        // would print a warning, and the exact comparisons of standard error would fail.
        QFile::setPermissions(folder.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder.path()));
    }
    ~RuntimeFolder() {
        // An unset variable and an empty one both read as empty here, so both end up unset
        // afterwards.
        if (before.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", before);
    }
    // Declared as a member so that the folder outlives the destructor's body: the variable is put
    // back first, then the folder is deleted.
    QTemporaryDir folder;
    QByteArray before;
};

// QtTest runs the private slots one by one, and a slot ending in _data supplies the rows for the
// slot of the same name. A failed check returns from its slot at once, so whatever must be undone
// is undone before the first check or in a destructor.
class CommandLineProcessTest : public QObject {
    Q_OBJECT

private:
    struct Result {
        // Stays -1 when the executable could not be copied or started, and is set to -1 after a
        // crash. The tests expect 0 or 2, so neither case can pass for a result.
        int status = -1;
        QString out;
        QString err;
    };

    // The executable sits in the fixture bundle, as the installer sits in its own.
    static QString installInto(const FixtureBundle& bundle) {
        const QString path = bundle.bundlePath() + QStringLiteral("/Contents/MacOS/installer-cli");
        // QFile::copy refuses to overwrite, and a test may call run() twice on one fixture, as
        // versionAndHelp does. Without the removal the second copy would fail and the path come
        // back empty.
        QFile::remove(path);
        if (!QFile::copy(QStringLiteral(INSTALLER_CLI_PATH), path))
            return QString();
        // Adds the execute bit for the owner and keeps the other permissions the copy has.
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
        return path;
    }

    // Runs the copied executable to its end with the given arguments and standard input. Pass
    // false for withDisplayless to keep the display variables of the test process, including a
    // QT_QPA_PLATFORM set just before the call.
    static Result run(const UnattendedFixture& fixture, const QStringList& arguments,
                      const QByteArray& input, bool withDisplayless = true) {
        const QString program = installInto(fixture.bundle);
        Result result;
        if (program.isEmpty())
            return result;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (withDisplayless) {
            environment.remove(QStringLiteral("DISPLAY"));
            environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
            environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        }
        environment.insert(QStringLiteral("HOME"), fixture.home.path());
        // The executable's main() reads this variable, switches to the recording programs in that
        // folder and turns off the check that a running agent answers.
        environment.insert(QStringLiteral("INSTALLER_CLI_FAKE_HOST"), fixture.host.folder());
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        if (!process.waitForStarted())
            return result;
        process.write(input);
        // Closes the channel once the written bytes have gone out, so the child sees the end of
        // its input after the last line. With empty input it sees the end straight away instead of
        // waiting for a password.
        process.closeWriteChannel();
        process.waitForFinished(240000);
        // exitCode() means nothing after a crash, hence the look at exitStatus() first.
        result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

private Q_SLOTS:
    // Passwords come from standard input; they never show in the output, the saved log or any
    // file the installer writes.
    void installsWithoutDisplayAndKeepsPasswordsSecret() {
        UnattendedFixture fixture;
        fixture.writeSettings();
        // One password a line, the trust store's first and the key store's second, the same order
        // as the prompts on a terminal.
        const QByteArray input =
            (trustPassword + QLatin1Char('\n') + keyPassword + QLatin1Char('\n')).toUtf8();
        const Result result = run(fixture, fixture.arguments(), input);
        QVERIFY2(result.status == 0, qPrintable(result.out + result.err));

        QVERIFY(result.out.contains(QLatin1String("Installation completed.")));
        QVERIFY(
            result.out.contains(QLatin1String("Use the StopAgent.sh script to stop the service.")));
        QCOMPARE(fixture.importedValue(QStringLiteral("key.controllerTruststorePassword")),
                 trustPassword);
        QCOMPARE(fixture.importedValue(QStringLiteral("key.controllerKeystorePassword")),
                 keyPassword);
        const QStringList logs =
            QDir(fixture.folder).entryList({QStringLiteral("Installation log *.log")});
        // Exactly one log must exist, which also makes logs.first() below valid.
        QCOMPARE(logs.size(), 1);
        QVERIFY(result.out.contains(
            QStringLiteral("Installation log: %1/%2").arg(fixture.folder, logs.first())));
        for (const QString& secret : {trustPassword, keyPassword}) {
            QVERIFY(!result.out.contains(secret));
            QVERIFY(!result.err.contains(secret));
            QCOMPARE(fixture.filesContaining(secret), QStringList());
        }
    }

    // With no locale at all (env -i) or the C locale, non-ASCII passwords, agent name and paths
    // still arrive exactly: read as UTF-8, and the agent's commands run with a UTF-8 locale.
    void nonAsciiValuesArriveWhateverTheLocale_data() {
        QTest::addColumn<QStringList>("locale"); // NAME=value pairs; nothing else is set
        QTest::newRow("env -i") << QStringList();
        QTest::newRow("LC_ALL=C") << QStringList{QStringLiteral("LC_ALL=C")};
        QTest::newRow("LANG=POSIX") << QStringList{QStringLiteral("LANG=POSIX")};
    }
    void nonAsciiValuesArriveWhateverTheLocale() {
        QFETCH(QStringList, locale);
        UnattendedFixture fixture;
        // The accented letters exist in Latin-1 but U+2603 does not, so neither ASCII nor Latin-1
        // handling of the path could get through by luck.
        fixture.folder = fixture.home.path() + QStringLiteral("/Agent \u00E9t\u00E9 \u2603");
        const QString name = QStringLiteral("Agent \u00D6st \u65E5\u672C");
        fixture.writeSettings({{QStringLiteral("agent.name"), name}});
        const QString program = installInto(fixture.bundle);
        QVERIFY(!program.isEmpty());
        // run() is not used here because it starts from the system environment, which would bring
        // the locale of the machine along.
        QProcessEnvironment environment; // empty, as env -i makes it
        environment.insert(QStringLiteral("HOME"), fixture.home.path());
        environment.insert(QStringLiteral("INSTALLER_CLI_FAKE_HOST"), fixture.host.folder());
        // The sanitizers' own settings, in the sanitized builds: no locale in them.
        for (const char* variable :
             {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
            if (qEnvironmentVariableIsSet(variable))
                environment.insert(QString::fromLatin1(variable), qEnvironmentVariable(variable));
        // Splits at the first equals sign: "LC_ALL=C" gives the name "LC_ALL" and the value "C".
        // The second section runs to the end, so a value could itself hold an equals sign.
        for (const QString& pair : locale)
            environment.insert(pair.section(QLatin1Char('='), 0, 0),
                               pair.section(QLatin1Char('='), 1));
        // Mixes letters found in Latin-1 with the euro sign, which is not; the key store password
        // below is wholly Cyrillic.
        const QString trust = QStringLiteral("P\u00E4ssw\u00F6rd \u20AC");
        const QString key = QStringLiteral("\u043A\u043B\u044E\u0447");
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, fixture.arguments());
        QVERIFY(process.waitForStarted());
        process.write((trust + QLatin1Char('\n') + key + QLatin1Char('\n')).toUtf8());
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(240000));
        const QByteArray output = process.readAllStandardOutput() + process.readAllStandardError();
        // The end of the output tells why.
        QVERIFY2(process.exitCode() == 0, output.right(800).constData());
        QCOMPARE(fixture.importedValue(QStringLiteral("key.controllerTruststorePassword")), trust);
        QCOMPARE(fixture.importedValue(QStringLiteral("key.controllerKeystorePassword")), key);
        QCOMPARE(fixture.importedValue(QStringLiteral("parameter.agentName")), name);
        QVERIFY(QFileInfo::exists(fixture.folder + QStringLiteral("/extractor-agent.jar")));
    }

    // Whatever the umask, nothing the installation makes is writable by group or others.
    void modesDoNotDependOnTheUmask_data() {
        QTest::addColumn<int>("umask");
        // Masks nothing, so a folder created with mode 0777 would really get 0777 and fail the
        // 0755 check.
        QTest::newRow("000") << 0;
        // Strips every bit of group and others: a folder asked for as 0755 comes out as 0700.
        // Together the two rows pass when the modes are set explicitly, not left to the mask.
        QTest::newRow("077") << 077;
    }
    void modesDoNotDependOnTheUmask() {
        QFETCH(int, umask);
        UnattendedFixture fixture;
        fixture.writeSettings();
        const QByteArray input =
            (trustPassword + QLatin1Char('\n') + keyPassword + QLatin1Char('\n')).toUtf8();
        // The child inherits the mask, so it is set in the test process around run() alone and put
        // back before the first check, which might leave the function. The leading colons are
        // needed because the local variable umask hides the function.
        const mode_t previous = ::umask(mode_t(umask));
        const Result result = run(fixture, fixture.arguments(), input);
        ::umask(previous);
        QVERIFY2(result.status == 0, qPrintable(result.out + result.err));
        // Gives the permission bits, including setuid, setgid and sticky, or -1 when the path
        // cannot be examined. lstat does not follow links, so a link would be judged by its own
        // mode and not by its target's.
        const auto mode = [](const QString& path) {
            struct stat info {};
            return ::lstat(QFile::encodeName(path).constData(), &info) == 0
                       ? int(info.st_mode & 07777)
                       : -1;
        };
        const QString plistName = QStringLiteral("com.brellix.DataExtractorAgentInstaller.plist");
        const QString launchAgents = fixture.home.path() + QStringLiteral("/Library/LaunchAgents");
        QCOMPARE(mode(fixture.folder), 0755);
        // Here -1 is the expected answer: the folder must not exist.
        QCOMPARE(mode(fixture.folder + QStringLiteral("/Archive")), -1); // a first installation
        QCOMPARE(mode(fixture.folder + QStringLiteral("/extractor-agent.properties")), 0644);
        QCOMPARE(mode(fixture.folder + QLatin1Char('/') + plistName), 0644);
        // This store and the installation log must be closed to everyone but the owner, unlike the
        // 0644 files, which others may read.
        QCOMPARE(mode(fixture.folder + QStringLiteral("/imported-values.store")), 0600);
        QCOMPARE(mode(launchAgents), 0755);
        QCOMPARE(mode(fixture.home.path() + QStringLiteral("/Library")), 0755);
        QCOMPARE(mode(launchAgents + QLatin1Char('/') + plistName), 0644);
        const QStringList logs =
            QDir(fixture.folder).entryList({QStringLiteral("Installation log *.log")});
        QCOMPARE(logs.size(), 1);
        QCOMPARE(mode(fixture.folder + QLatin1Char('/') + logs.first()), 0600);
    }

    // On a terminal the passwords are asked for, echo is off before each prompt shows, what is
    // typed ahead is kept, and echo comes back however the prompt ends.
    void asksForPasswordsOnATerminalWithoutEcho_data() {
        // Selects the branch taken at the first prompt: "each" waits for the second prompt before
        // typing again, "ahead" types both lines at once, and "signal" types nothing.
        QTest::addColumn<QString>("typing");
        QTest::newRow("one at a time") << QStringLiteral("each");
        QTest::newRow("both typed ahead") << QStringLiteral("ahead");
        QTest::newRow("ended by a signal at the prompt") << QStringLiteral("signal");
    }
    void asksForPasswordsOnATerminalWithoutEcho() {
        QFETCH(QString, typing);
        UnattendedFixture fixture;
        fixture.writeSettings();
        const QString program = installInto(fixture.bundle);
        QVERIFY(!program.isEmpty());
        // These arrays own the bytes that argv will point to, so the list must stay alive and
        // unchanged until the child has called execve. The same holds for the environment list and
        // envp.
        QList<QByteArray> arguments{program.toUtf8()};
        for (const QString& argument : fixture.arguments())
            arguments.append(argument.toUtf8());
        // The child only calls execve: the environment is made before the fork.
        QList<QByteArray> environment;
        // Copies the test's environment without the display variables, and without the two that
        // are appended below, so that neither of those appears twice.
        for (char** entry = environ; *entry; ++entry) {
            const QByteArray variable(*entry);
            const QByteArray name = variable.left(variable.indexOf('='));
            if (name != "HOME" && name != "DISPLAY" && name != "WAYLAND_DISPLAY" &&
                name != "QT_QPA_PLATFORM" && name != "INSTALLER_CLI_FAKE_HOST")
                environment.append(variable);
        }
        environment.append("HOME=" + fixture.home.path().toUtf8());
        environment.append("INSTALLER_CLI_FAKE_HOST=" + fixture.host.folder().toUtf8());
        std::vector<char*> argv;
        // The loop takes references, so each pointer leads into the list's own element and not
        // into a copy that dies with the iteration.
        for (QByteArray& argument : arguments)
            argv.push_back(argument.data());
        // execve finds the end of the array by this null pointer; envp ends the same way.
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (QByteArray& variable : environment)
            envp.push_back(variable.data());
        envp.push_back(nullptr);

        int terminal = -1;
        const pid_t child = forkWithTerminal(&terminal);
        QVERIFY(child >= 0);
        // _exit skips destructors and exit handlers, so a child whose execve failed cannot clean
        // up the fixture it shares with the parent. Its code 127 then fails the check for exit
        // code 0.
        if (child == 0) {
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        // Gathers everything the terminal has shown since the start. Text that arrived together
        // with an earlier prompt is still found, and the search for echoed passwords at the end
        // covers the whole session.
        QByteArray seen;
        // Reads until the text has come (with no text: to the end), or the terminal has closed.
        auto readUntil = [&](const QByteArray& text) {
            while (text.isEmpty() || !seen.contains(text)) {
                // A minute of silence fails the test instead of hanging it.
                pollfd ready{terminal, POLLIN, 0};
                // An interrupted poll says nothing about the child, so it is simply tried again; a
                // return of 0 means that 60000 ms passed without output.
                const int polled = ::poll(&ready, 1, 60000);
                if (polled < 0 && errno == EINTR)
                    continue;
                if (polled == 0) {
                    ::kill(child, SIGKILL);
                    return false;
                }
                char buffer[4096];
                // When the child's side has closed, the read gives an error on Linux and may give
                // 0 elsewhere; both end the loop. Reading to the end with an empty text therefore
                // returns false even when all went well.
                const ssize_t n = ::read(terminal, buffer, sizeof buffer);
                if (n <= 0)
                    return false;
                seen.append(buffer, n);
            }
            return true;
        };
        // True when the whole text was accepted by the terminal in one write.
        const auto type = [&](const QByteArray& text) {
            return ::write(terminal, text.constData(), size_t(text.size())) == text.size();
        };
        // The newline stands for the Enter key, without which the terminal would not hand the line
        // to the child.
        const QByteArray trust = trustPassword.toUtf8() + '\n';
        const QByteArray key = keyPassword.toUtf8() + '\n';
        QVERIFY(readUntil("Trust store password: "));
        // The prompt shows only once echo is off.
        termios modes{};
        // Both ends of the terminal share one set of modes, so the parent can see here what the
        // child has switched off.
        QCOMPARE(::tcgetattr(terminal, &modes), 0);
        QVERIFY(!(modes.c_lflag & ECHO));
        if (typing == u"signal") {
            QCOMPARE(::kill(child, SIGTERM), 0);
        } else if (typing == u"ahead") {
            // Both lines arrive while the first prompt is waiting. The second stays in the
            // terminal's input queue, and a change of echo mode that discarded pending input would
            // lose it.
            QVERIFY(type(trust + key));
        } else {
            QVERIFY(type(trust));
            QVERIFY(readUntil("Key store password: "));
            QVERIFY(type(key));
        }
        int status = 0;
        pid_t reaped = 0;
        if (typing == u"signal") {
            // Ended by the signal, with echo back on.
            for (int i = 0; i < 600 && (reaped = ::waitpid(child, &status, WNOHANG)) == 0; ++i)
                QTest::qWait(100);
            // The loop above polls up to 600 times with 100 ms between, about a minute; reaped is
            // still 0 if the child has not ended by then.
            QVERIFY(reaped == child);
            // The child must die of SIGTERM itself, so that its parent sees a signal. Catching it
            // and leaving with an ordinary exit code would not satisfy WIFSIGNALED.
            QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
            // Asked before the terminal is closed, since the descriptor is needed to read the
            // modes the child left behind.
            QCOMPARE(::tcgetattr(terminal, &modes), 0);
            QVERIFY(modes.c_lflag & ECHO);
            ::close(terminal);
            QVERIFY(!QFileInfo::exists(fixture.folder));
            return;
        }
        // Output must be drained before waiting: a child blocked on a full terminal buffer would
        // never exit. The result is ignored because reading to the end returns false.
        readUntil(QByteArray());
        ::close(terminal);
        // Ended by now, or within a minute; a child that hangs is ended and fails the test.
        for (int i = 0; i < 600 && (reaped = ::waitpid(child, &status, WNOHANG)) == 0; ++i)
            QTest::qWait(100);
        // The second waitpid collects the killed child, and status then reports a signal, so the
        // WIFEXITED check below fails.
        if (reaped == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, seen.constData());
        QVERIFY(seen.contains("Installation completed."));
        // An echoed password would come back through the terminal as output and so show up in
        // seen.
        QVERIFY2(!seen.contains(trustPassword.toUtf8()), seen.constData());
        QVERIFY2(!seen.contains(keyPassword.toUtf8()), seen.constData());
        QCOMPARE(fixture.importedValue(QStringLiteral("key.controllerTruststorePassword")),
                 trustPassword);
        QCOMPARE(fixture.importedValue(QStringLiteral("key.controllerKeystorePassword")),
                 keyPassword);
    }

    void refusesBeforeTouchingAnything() {
        UnattendedFixture fixture;
        // 99999 lies above 65535, the highest port, so the settings are refused while they are
        // being checked.
        fixture.writeSettings({{QStringLiteral("port"), QStringLiteral("99999")}});
        const Result result = run(fixture, fixture.arguments(), QByteArray());
        QCOMPARE(result.status, 2);
        QVERIFY2(result.err.contains(
                     QLatin1String(": port: must lie within 1 to 65535 (given \"99999\")")),
                 qPrintable(result.err));
        // The fake host programs record their calls; an empty record shows that none was started
        // before the refusal.
        QVERIFY(fixture.host.invocations().empty());
        QVERIFY(!QFileInfo::exists(fixture.folder));
    }

    void versionAndHelp() {
        UnattendedFixture fixture;
        Result result = run(fixture, {QStringLiteral("--version")}, QByteArray());
        QCOMPARE(result.status, 0);
        QCOMPARE(result.out, QStringLiteral("Brellix Agent Installer " INSTALLER_VERSION "\n"));
        result = run(fixture, {QStringLiteral("--help")}, QByteArray());
        QCOMPARE(result.status, 0);
        QVERIFY(result.out.startsWith(QLatin1String("Usage:")));
    }

    // The built installer itself, with no display: the command-line mode answers before any
    // GUI library is loaded, and a wrong settings path is refused before anything is touched.
    void builtInstallerNeedsNoDisplay() {
        testing::TemporaryHome home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("HOME"), home.path());
        const QString installer = QStringLiteral(BUILT_BUNDLE_DIR "/Contents/MacOS/AgentInstaller");
        // Each call uses a fresh process and returns the exit code with standard output followed
        // by standard error, so a message is found on whichever stream it was written.
        const auto runInstaller = [&](const QStringList& arguments) {
            QProcess process;
            process.setProcessEnvironment(environment);
            process.start(installer, arguments);
            process.waitForFinished(60000);
            return std::pair{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput() +
                                                                   process.readAllStandardError())};
        };
        auto [status, output] = runInstaller({QStringLiteral("--version")});
        QCOMPARE(status, 0);
        QCOMPARE(output, QStringLiteral("Brellix Agent Installer " INSTALLER_VERSION "\n"));
        // The settings path points into the fresh temporary home, where no such file was made. The
        // home must still be empty at the end.
        std::tie(status, output) = runInstaller(
            {QStringLiteral("--unattended"), QStringLiteral("--accept-license"),
             QStringLiteral("--settings"), home.path() + QStringLiteral("/missing.conf")});
        QCOMPARE(status, 2);
        QVERIFY2(output.contains(QStringLiteral("missing.conf")), qPrintable(output));
        QVERIFY(QDir(home.path()).isEmpty());
    }

    // Where no window can open, the built installer says so in one line instead of aborting;
    // an unknown option is refused, never taken for a wish to see the wizard.
    void builtInstallerWithoutDisplayRefuses_data() {
        QTest::addColumn<QStringList>("arguments");
        // The whole of standard error, compared exactly, so a single extra warning from a library
        // would fail the row.
        QTest::addColumn<QString>("line");
        const QString help = QStringLiteral("Run \"AgentInstaller --help\" for the options.\n");
        QTest::newRow("no arguments")
            << QStringList()
            << QStringLiteral("AgentInstaller: there is no display for the installation wizard: "
                              "run with --unattended to install without one, or with --help for "
                              "the options.\n");
        QTest::newRow("an unknown option")
            << QStringList{QStringLiteral("--frobnicate")}
            << QStringLiteral("AgentInstaller: unknown option \"--frobnicate\"\n") + help;
        // Without a display even Qt's own options are refused, and the message names just the
        // first one; with a display they are accepted, as qtOptionsReachTheWizard shows.
        QTest::newRow("a Qt option")
            << QStringList{QStringLiteral("-platform"), QStringLiteral("xcb")}
            << QStringLiteral("AgentInstaller: unknown option \"-platform\"\n") + help;
    }
    void builtInstallerWithoutDisplayRefuses() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, line);
        testing::TemporaryHome home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("HOME"), home.path());
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(BUILT_BUNDLE_DIR "/Contents/MacOS/AgentInstaller"), arguments);
        QVERIFY(process.waitForFinished(60000));
        // Qt aborts the process when it cannot load a platform plugin, which would show up here as
        // a crash and not as a normal exit.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 2);
        QCOMPARE(QString::fromUtf8(process.readAllStandardError()), line);
        QCOMPARE(process.readAllStandardOutput(), QByteArray());
    }

    // Started through a link of another name (as /usr/bin/brellix-agent-installer is), the
    // messages and --help use that name.
    void builtInstallerUsesTheNameItWasInvokedBy() {
        QTemporaryDir links;
        const QString link = links.filePath(QStringLiteral("brellix-agent-installer"));
        QVERIFY(
            QFile::link(QStringLiteral(BUILT_BUNDLE_DIR "/Contents/MacOS/AgentInstaller"), link));
        testing::TemporaryHome home;
        // With a display the wizard's application refuses it, and says nothing of its own.
        const RuntimeFolder runtime;
        // Taken after runtime was created, so that the copy holds the temporary XDG_RUNTIME_DIR.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(link, {QStringLiteral("--hepl")});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 2);
        QCOMPARE(QString::fromUtf8(process.readAllStandardError()),
                 QStringLiteral("brellix-agent-installer: unknown option \"--hepl\"\nRun "
                                "\"brellix-agent-installer --help\" for the options.\n"));
        // The first run has finished, so the same QProcess can be started again and keeps the
        // environment given to it.
        process.start(link, {QStringLiteral("--help")});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(QString::fromUtf8(process.readAllStandardOutput())
                    .startsWith(QLatin1String("Usage:\n  brellix-agent-installer ")));
    }

    // With a display, an unknown option is refused all the same.
    void unknownOptionWithDisplayIsRefused() {
        UnattendedFixture fixture;
        // Changes the test process itself; run() copies it from there, and its last argument,
        // false, keeps it from being removed. The offscreen platform lets a GUI application start
        // without a real screen.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // The wizard's application says nothing of its own on standard error.
        const RuntimeFolder runtime;
        const Result result = run(fixture, {QStringLiteral("--frobnicate")}, QByteArray(), false);
        QCOMPARE(result.status, 2);
        // The name in the message is that of the copy installInto() makes.
        QCOMPARE(result.err, QStringLiteral("installer-cli: unknown option \"--frobnicate\"\nRun "
                                            "\"installer-cli --help\" for the options.\n"));
        QCOMPARE(result.out, QString());
    }

    // Qt's own options reach the wizard's application, which takes them; what they leave is
    // refused as an unknown option is.
    void qtOptionsReachTheWizard_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("err");
        QTest::newRow("-reverse") << QStringList{QStringLiteral("-reverse")} << 0 << QString();
        QTest::newRow("-style and -platform")
            << QStringList{QStringLiteral("-style"), QStringLiteral("Fusion"),
                           QStringLiteral("-platform"), QStringLiteral("offscreen")}
            << 0 << QString();
        // QApplication takes -reverse out of argc and argv. What remains is --frobnicate, so argc
        // is still above 1 and the executable refuses it with code 2.
        QTest::newRow("an unknown option after them")
            << QStringList{QStringLiteral("-reverse"), QStringLiteral("--frobnicate")} << 2
            << QStringLiteral("installer-cli: unknown option \"--frobnicate\"\nRun "
                              "\"installer-cli --help\" for the options.\n");
    }
    void qtOptionsReachTheWizard() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, err);
        UnattendedFixture fixture;
        qputenv("QT_QPA_PLATFORM", "offscreen");
        const RuntimeFolder runtime;
        const Result result = run(fixture, arguments, QByteArray(), false);
        QCOMPARE(result.status, status);
        QCOMPARE(result.err, err);
        // The wizard's line is printed after the last refusal check, so a refused command line
        // leaves standard output empty.
        QCOMPARE(result.out, status == 0 ? QStringLiteral("The wizard opens.\n") : QString());
    }

    // Without options the command-line mode stands aside and the wizard opens.
    void withoutOptionsTheWizardOpens() {
        UnattendedFixture fixture;
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // The empty list leaves argc at 1. Standard error is not compared in this test, so it does
        // without a RuntimeFolder.
        const Result result = run(fixture, {}, QByteArray(), false);
        QCOMPARE(result.status, 0);
        QCOMPARE(result.out, QStringLiteral("The wizard opens.\n"));
    }
};

// The test program runs without a GUI application of its own, so it needs no display either;
// whatever a test says about displays concerns its child processes.
QTEST_GUILESS_MAIN(CommandLineProcessTest)
#include "CommandLineProcessTest.moc"
