/*
 * Runs the command-line installer inside the test process: argument lists and settings files go
 * into unattended::run, and the exit status, the captured output, the recorded host program calls
 * and the files on disk are compared afterwards. The refusal tests also show that a run stopped
 * early has left the host untouched. The installation tests let the real agent jar import its
 * values, then read the results back from the agent's store, the property list and the saved log.
 * A run that reads passwords takes the trust store's line first and the key store's second, so the
 * scripted console input must keep that order. The test seams that change process-wide state are
 * put back before the test that set them ends.
 */
#include "InstallationModel/InstallationModel.h"
#include "InstallationModel/SettingsValidation.h"
#include "Platform/Bundle.h"
#include "Platform/HostPrograms.h"
#include "UnattendedFixture.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

using namespace testing;

namespace {

// The line that closes the error output after a settings refusal. It is compared whole, so a
// change of its wording in the installer has to be made here too.
const QString nothingInstalled = QStringLiteral("Nothing was installed.");

// Takes the first printed line with the prefix and cuts off its 18 characters: "Installation log:
// /a/b.txt" gives "/a/b.txt". The number must follow the prefix if that text changes.
QString logPathFrom(const QStringList& out) {
    // The prefix must open the line, so a line that mentions the log further on is not taken for
    // it.
    for (const QString& line : out)
        if (line.startsWith(QLatin1String("Installation log: ")))
            return line.mid(18);
    // A null path names no file, so a run that never printed where its log went fails the callers'
    // file checks.
    return QString();
}

} // namespace

// Qt Test runs the private slots by name. A slot ending in _data fills a table for the slot named
// without that ending, which then runs once per row; QFETCH there must use the column names and
// types declared in the table. The slots build their own bundle, home and host where they need
// them, so nothing installed by one is there for the next.
class UnattendedTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The lists hold the arguments without the program's name in front, as unattended::run takes
    // them too.
    void commandLineRequests_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("request");
        QTest::newRow("no options: the wizard") << QStringList() << false;
        // The wizard's application takes Qt's own options and refuses what is left.
        QTest::newRow("Qt's options go to the wizard")
            << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"),
                           QStringLiteral("-reverse")}
            << false;
        // One installer option is enough, wherever it stands: here it comes second, behind an
        // option of Qt.
        QTest::newRow("an installer option among Qt's")
            << QStringList{QStringLiteral("-reverse"), QStringLiteral("--version")} << true;
        QTest::newRow("short help") << QStringList{QStringLiteral("-h")} << true;
        QTest::newRow("unattended") << QStringList{QStringLiteral("--unattended")} << true;
        QTest::newRow("help") << QStringList{QStringLiteral("--help")} << true;
        // Being a request says only who handles the command line, not that it is valid.
        // "--settings" without "--unattended" counts as one here, and wrongCommandLines has run()
        // refuse that combination.
        QTest::newRow("settings with =") << QStringList{QStringLiteral("--settings=a")} << true;
    }
    // The decision is made from the list alone, so neither a bundle nor a fake host is set up.
    void commandLineRequests() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, request);
        QCOMPARE(unattended::isCommandLineRequest(arguments), request);
    }

    // Needs only the bundle: no settings file, home or recorded host is prepared for these two
    // options. Each has a console of its own, because the version's output is compared whole and
    // the help text would spoil it.
    void helpAndVersion() {
        FixtureBundle bundle;
        CapturedConsole help;
        auto console = help.console();
        QCOMPARE(unattended::run({QStringLiteral("--help")}, console), 0);
        const QString text = help.out().join(QLatin1Char('\n'));
        // Holds every key that UnattendedFixture::writeSettings writes, beside the options. A new
        // settings key belongs in this list as well, so that the help cannot forget it. The
        // missing word itself is the failure message.
        for (const char* word :
             {"--unattended", "--accept-license", "--settings FILE", "--keep-old-settings",
              "--version", "installation.folder", "port", "vendor", "kestrune.driver",
              "working.folder", "driver.1", "driver.2", "ssl", "truststore", "keystore",
              "certificate.name", "agent.name", "standard input", "Exit status"})
            QVERIFY2(text.contains(QLatin1String(word)), word);

        CapturedConsole version;
        // The callbacks of a Console point into the CapturedConsole that made it, so that object
        // has to live until run() has returned.
        console = version.console();
        QCOMPARE(unattended::run({QStringLiteral("--version")}, console), 0);
        // INSTALLER_VERSION has to be a string literal macro: it is joined to the text before it
        // at compile time.
        QCOMPARE(version.out(),
                 QStringList{QStringLiteral("Brellix Agent Installer " INSTALLER_VERSION)});
    }

    // The message column leaves out the program's name and the line that points to --help; the
    // test adds both. Several rows break more than one rule and so fix which complaint comes
    // first.
    void wrongCommandLines_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("licence not accepted")
            << QStringList{QStringLiteral("--unattended"), QStringLiteral("--settings"),
                           QStringLiteral("f")}
            << QStringLiteral("--unattended needs --accept-license: the licence agreement that the "
                              "wizard shows on its "
                              "first page must be accepted");
        QTest::newRow("no settings")
            << QStringList{QStringLiteral("--unattended"), QStringLiteral("--accept-license")}
            << QStringLiteral("--unattended needs --settings FILE");
        QTest::newRow("settings without a file")
            << QStringList{QStringLiteral("--unattended"), QStringLiteral("--accept-license"),
                           QStringLiteral("--settings")}
            << QStringLiteral("--settings needs the path of a settings file");
        QTest::newRow("not unattended")
            << QStringList{QStringLiteral("--accept-license"), QStringLiteral("--settings"),
                           QStringLiteral("f")}
            << QStringLiteral("--accept-license, --settings and --keep-old-settings are only taken "
                              "with --unattended");
        // The licence option is misspelt and therefore missing too, yet the unknown option is what
        // gets reported: that tells the user about the typing error instead of asking for an
        // option they believe they gave.
        QTest::newRow("unknown option")
            << QStringList{QStringLiteral("--unattended"), QStringLiteral("--acept-license")}
            << QStringLiteral("unknown option \"--acept-license\"");
        // "-1" is taken as the value of --settle although it starts with a dash, and is then
        // refused as a number. The row has no --settings either, so the value is judged before the
        // missing file is.
        QTest::newRow("settle time not a number")
            << QStringList{QStringLiteral("--unattended"), QStringLiteral("--accept-license"),
                           QStringLiteral("--settle"), QStringLiteral("-1")}
            << QStringLiteral("--settle needs a number of seconds from 0 to 9999");
        // The joined form with nothing after the equals sign gives an empty value, which gets the
        // same message as a malformed number.
        QTest::newRow("settle time missing")
            << QStringList{QStringLiteral("--unattended"), QStringLiteral("--accept-license"),
                           QStringLiteral("--settle=")}
            << QStringLiteral("--settle needs a number of seconds from 0 to 9999");
        // 10000 is the first number above the range; 9999 is still allowed.
        QTest::newRow("wait too long")
            << QStringList{QStringLiteral("--unattended"), QStringLiteral("--accept-license"),
                           QStringLiteral("--wait=10000")}
            << QStringLiteral("--wait needs a number of seconds from 0 to 9999");
        // Passwords are read through the console's readPassword, so there is no option for them.
        // The message names the option only and does not repeat the "x" that follows it.
        QTest::newRow("a password on the command line")
            << QStringList{QStringLiteral("--unattended"), QStringLiteral("--password"),
                           QStringLiteral("x")}
            << QStringLiteral("unknown option \"--password\"");
        QTest::newRow("a plain argument")
            << QStringList{QStringLiteral("--unattended"), QStringLiteral("install")}
            << QStringLiteral("unexpected argument \"install\"");
        // An empty argument, such as an unset shell variable in quotes leaves behind, is not
        // skipped. The quotes in the message make it visible.
        QTest::newRow("an empty argument") << QStringList{QStringLiteral("--uninstall"), QString()}
                                           << QStringLiteral("unexpected argument \"\"");
        // Behind "--" the text is a plain argument whatever it looks like, hence "unexpected
        // argument" and not "unknown option".
        QTest::newRow("an option after --")
            << QStringList{QStringLiteral("--uninstall"), QStringLiteral("--"),
                           QStringLiteral("--purge")}
            << QStringLiteral("unexpected argument \"--purge\"");
        // "--help" directly after --settings is consumed as the file's name, so no help is printed
        // and the refusal is about "extra", the one argument left over.
        QTest::newRow("a file named like an option, as a value")
            << QStringList{QStringLiteral("--unattended"), QStringLiteral("--accept-license"),
                           QStringLiteral("--settings"), QStringLiteral("--help"),
                           QStringLiteral("extra")}
            << QStringLiteral("unexpected argument \"extra\"");
    }
    // One line that starts with the program's name and says what is wrong, one that points to
    // --help; never a word about the wizard.
    void wrongCommandLines() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        // The fixture is here for its recording host. No settings file is written, since the
        // command line is refused before one would be read.
        UnattendedFixture fixture;
        CapturedConsole captured;
        auto console = captured.console();
        QCOMPARE(unattended::run(arguments, console), int(unattended::InvalidSettings));
        // The whole list is compared, so a third line or a different order fails as well.
        QCOMPARE(captured.err(),
                 (QStringList{QStringLiteral("AgentInstaller: ") + message,
                              QStringLiteral("Run \"AgentInstaller --help\" for the options.")}));
        // Even the checks that only look, such as javac's version, must not have started yet.
        QVERIFY(fixture.host.invocations().empty());
    }

    // Messages and --help name the program as it was invoked.
    void programNameAsInvoked() {
        FixtureBundle bundle;
        CapturedConsole wrong;
        auto console = wrong.console();
        // Left unset, the name is "AgentInstaller", as wrongCommandLines expects.
        console.programName = QStringLiteral("brellix-agent-installer");
        QCOMPARE(unattended::run({QStringLiteral("--hepl")}, console),
                 int(unattended::InvalidSettings));
        QCOMPARE(wrong.err(),
                 (QStringList{
                     QStringLiteral("brellix-agent-installer: unknown option \"--hepl\""),
                     QStringLiteral("Run \"brellix-agent-installer --help\" for the options.")}));

        CapturedConsole help;
        console = help.console();
        // Has to be set again: console() builds a new Console, which starts with the default name.
        console.programName = QStringLiteral("brellix-agent-installer");
        QCOMPARE(unattended::run({QStringLiteral("--help")}, console), 0);
        const QString text = help.out().join(QLatin1Char('\n'));
        // The line break and the two blanks tie the match to the start of an indented usage line,
        // so a mention of the name inside a sentence is not enough.
        QVERIFY(text.contains(QLatin1String("\n  brellix-agent-installer --uninstall")));
        // Catches a place in the help text that still has the default name written into it instead
        // of taking it from the console.
        QVERIFY2(!text.contains(QLatin1String("AgentInstaller")), qPrintable(text));
    }

    // "--" ends the options: with nothing after it the command line is as without it.
    void doubleDashEndsTheOptions() {
        FixtureBundle bundle;
        CapturedConsole captured;
        auto console = captured.console();
        QCOMPARE(unattended::run({QStringLiteral("--version"), QStringLiteral("--")}, console), 0);
        QCOMPARE(captured.out(),
                 QStringList{QStringLiteral("Brellix Agent Installer " INSTALLER_VERSION)});
    }

    // Every refusal names the key and the reason on one line; exit status 2, nothing touched.
    void invalidSettings_data() {
        // A row changes one key of an otherwise complete settings file with SSL on. The refusal
        // column holds the beginning of the expected text, without the file's name and line; extra
        // is appended to the command line.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value"); // null: the key is left out
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QStringList>("extra");
        // Null and empty mean different things to writeSettings: null removes the key from the
        // file, while QString(QLatin1String("")) is empty but not null and writes "key=" with
        // nothing behind it.
        const QString none;
        // One above the highest port. It is made of plain digits, so it passes the form check and
        // gets the range message, unlike the rows below.
        QTest::newRow("port out of range")
            << QStringLiteral("port") << QStringLiteral("65536")
            << QStringLiteral("port: must lie within 1 to 65535 (given \"65536\")")
            << QStringList();
        QTest::newRow("port not a number")
            << QStringLiteral("port") << QStringLiteral("80 81")
            << QStringLiteral(
                   "port: must be a number from 1 to 65535 in plain digits (given \"80 81\")")
            << QStringList();
        QTest::newRow("port negative")
            << QStringLiteral("port") << QStringLiteral("-1")
            << QStringLiteral(
                   "port: must be a number from 1 to 65535 in plain digits (given \"-1\")")
            << QStringList();
        // As a number this would lie within the range; the sign alone makes it invalid.
        QTest::newRow("port with a plus")
            << QStringLiteral("port") << QStringLiteral("+8443")
            << QStringLiteral(
                   "port: must be a number from 1 to 65535 in plain digits (given \"+8443\")")
            << QStringList();
        // A numeric conversion would turn this into 0 and lead to the message of "port 0". The
        // expected text shows that the form is checked before the value.
        QTest::newRow("port minus zero")
            << QStringLiteral("port") << QStringLiteral("-0")
            << QStringLiteral(
                   "port: must be a number from 1 to 65535 in plain digits (given \"-0\")")
            << QStringList();
        // QString::trimmed() would strip this blank and leave a valid 22222. The value must be
        // refused with the blank still in the quoted text, and likewise for the em space behind
        // the number in the next row.
        QTest::newRow("port after a no-break space")
            << QStringLiteral("port") << QStringLiteral("\u00A022222")
            << QStringLiteral(
                   "port: must be a number from 1 to 65535 in plain digits (given \"\u00A022222\")")
            << QStringList();
        QTest::newRow("port before an em space")
            << QStringLiteral("port") << QStringLiteral("22222\u2003")
            << QStringLiteral(
                   "port: must be a number from 1 to 65535 in plain digits (given \"22222\u2003\")")
            << QStringList();
        QTest::newRow("port 0")
            << QStringLiteral("port") << QStringLiteral("0")
            << QStringLiteral(
                   "port: must not be 0: no agent can be reached on port 0 (given \"0\")")
            << QStringList();
        // The key is present without a value, so the refusal differs from "is required", and
        // nothing is quoted since there is nothing to show.
        QTest::newRow("port empty") << QStringLiteral("port") << QString(QLatin1String(""))
                                    << QStringLiteral("port: must not be empty") << QStringList();
        QTest::newRow("unknown vendor")
            << QStringLiteral("vendor") << QStringLiteral("DB2")
            << QStringLiteral("vendor: must be one of Oracle, Teradata, Netezza, Greenplum, "
                              "Vertica, MS SQL Server (or SQLSERVER) (given \"DB2\")")
            << QStringList();
        QTest::newRow("kestrune driver left out")
            << QStringLiteral("kestrune.driver") << none
            << QStringLiteral("kestrune.driver: is required") << QStringList();
        QTest::newRow("driver is a folder")
            << QStringLiteral("driver.1") << QStringLiteral("/tmp")
            << QStringLiteral("driver.1: is a folder, not a file (given \"/tmp\")")
            << QStringList();
        QTest::newRow("driver missing")
            << QStringLiteral("driver.1") << QStringLiteral("/no/such/driver.jar")
            << QStringLiteral("driver.1: does not exist (given \"/no/such/driver.jar\")")
            << QStringList();
        QTest::newRow("driver relative")
            << QStringLiteral("driver.1") << QStringLiteral("driver.jar")
            << QStringLiteral("driver.1: must be an absolute path (given \"driver.jar\")")
            << QStringList();
        // The fixture's vendor is Teradata, which needs two driver files; leaving out the second
        // is an error for it.
        QTest::newRow("Teradata without its second driver")
            << QStringLiteral("driver.2") << none << QStringLiteral("driver.2: is required")
            << QStringList();
        QTest::newRow("agent name asked for, empty")
            << QStringLiteral("agent.name") << QString(QLatin1String(""))
            << QStringLiteral("agent.name: must not be empty") << QStringList();
        // Only a carriage return can be tested this way: a line feed would end the line in the
        // settings file and make "b" a line of its own.
        QTest::newRow("a value with a line break")
            << QStringLiteral("certificate.name") << QStringLiteral("a\rb")
            << QStringLiteral("certificate.name: holds a line break") << QStringList();
        // Depends on the fixture's "ssl=on". With SSL off the same key may be missing, as
        // failedInstallations relies on.
        QTest::newRow("trust store left out")
            << QStringLiteral("truststore") << none
            << QStringLiteral("truststore: is required with ssl on") << QStringList();
        QTest::newRow("key store is a folder")
            << QStringLiteral("keystore") << QStringLiteral("/tmp")
            << QStringLiteral("keystore: is a folder, not a file (given \"/tmp\")")
            << QStringList();
        QTest::newRow("certificate name empty")
            << QStringLiteral("certificate.name") << QString(QLatin1String(""))
            << QStringLiteral("certificate.name: must not be empty") << QStringList();
        QTest::newRow("ssl neither on nor off")
            << QStringLiteral("ssl") << QStringLiteral("maybe")
            << QStringLiteral("ssl: must be on or off (given \"maybe\")") << QStringList();
        // This row needs /etc/hostname to exist as a regular file on the machine that runs the
        // tests.
        QTest::newRow("installation folder is a file")
            << QStringLiteral("installation.folder") << QStringLiteral("/etc/hostname")
            << QStringLiteral(
                   "installation.folder: is a file, not a folder (given \"/etc/hostname\")")
            << QStringList();
        // The port is valid and only fills the column. The refusal comes from the extra option:
        // the fixture names its installation folder but does not create it, so there is no
        // settings file to keep.
        QTest::newRow("keep old settings of a folder without an agent")
            << QStringLiteral("port") << QStringLiteral("1")
            << QStringLiteral(
                   "installation.folder: holds no installed agent settings file to keep (leave out "
                   "--keep-old-settings for a new installation)")
            << QStringList{QStringLiteral("--keep-old-settings")};
    }
    void invalidSettings() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, refusal);
        QFETCH(QStringList, extra);
        UnattendedFixture fixture;
        fixture.writeSettings({{key, value}});
        // Both passwords are supplied, so a missing password cannot be the reason for the refusal.
        CapturedConsole captured({trustPassword, keyPassword});
        auto console = captured.console();
        QCOMPARE(unattended::run(fixture.arguments(extra), console),
                 int(unattended::InvalidSettings));

        const QStringList err = captured.err();
        // One refusal and the closing line: a single bad value must not set off further complaints
        // about other keys.
        QCOMPARE(err.size(), 2);
        const QString prefix = QStringLiteral("agent.conf:");
        // Matches both forms of the prefix. A key in the file is reported as "agent.conf:LINE: ",
        // one that is left out as "agent.conf: " without a line. Splitting at ": " works for both:
        // "agent.conf:9: port: must" gives "port: must".
        QVERIFY2(err.at(0).startsWith(prefix), qPrintable(err.at(0)));
        // "agent.conf:LINE: " then the refusal
        QVERIFY2(err.at(0).section(QStringLiteral(": "), 1).startsWith(refusal),
                 qPrintable(err.at(0)));
        QCOMPARE(err.at(1), nothingInstalled);
        QVERIFY(captured.out().isEmpty());
        // Nothing touched: no program ran, no folder made, nothing in the home folder.
        QVERIFY(fixture.host.invocations().empty());
        QVERIFY(!QFileInfo::exists(fixture.folder));
        QCOMPARE(QDir(fixture.home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // Three mistakes of different kinds in one file: a bad value, a missing key and an unknown
    // key. All must be reported in one run, so that the user does not have to correct them one at
    // a time.
    void everyRefusalIsListed() {
        UnattendedFixture fixture;
        fixture.writeSettings({{QStringLiteral("port"), QStringLiteral("x")},
                               {QStringLiteral("driver.1"), QString()},
                               {QStringLiteral("colour"), QStringLiteral("blue")}});
        CapturedConsole captured;
        auto console = captured.console();
        QCOMPARE(unattended::run(fixture.arguments(), console), int(unattended::InvalidSettings));
        const QStringList err = captured.err();
        // Three refusals and the closing line. No passwords are scripted, so the count also shows
        // that run() does not complain about them while the settings themselves are wrong.
        QCOMPARE(err.size(), 4);
        QVERIFY(err.at(0).startsWith(QLatin1String("agent.conf: driver.1: is required")));
        QVERIFY(err.at(1).contains(QLatin1String(": colour: is not a known key")));
        QVERIFY(err.at(2).startsWith(QLatin1String("agent.conf:")));
        QVERIFY(err.at(2).contains(
            QLatin1String(": port: must be a number from 1 to 65535 in plain digits")));
    }

    // writeSettings is not called, so the path on the command line names a file that does not
    // exist. This message starts with the full path, where the refusals of single keys give only
    // the file's name.
    void unreadableSettingsFile() {
        UnattendedFixture fixture;
        CapturedConsole captured;
        auto console = captured.console();
        QCOMPARE(unattended::run(fixture.arguments(), console), int(unattended::InvalidSettings));
        // value(0) yields an empty string when nothing was printed, so the check fails normally
        // where at(0) would stop the whole test program.
        QVERIFY(captured.err().value(0).startsWith(
            fixture.settingsPath + QStringLiteral(": the settings file cannot be read")));
    }

    void passwordsFromStandardInput_data() {
        QTest::addColumn<QStringList>("input");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("no input")
            << QStringList()
            << QStringLiteral("trust store password (line 1 of standard input): must not be empty");
        QTest::newRow("one line")
            << QStringList{trustPassword}
            << QStringLiteral("key store password (line 2 of standard input): must not be empty");
        QTest::newRow("empty first line")
            << QStringList{QString(), keyPassword}
            << QStringLiteral("trust store password (line 1 of standard input): must not be empty");
    }
    void passwordsFromStandardInput() {
        QFETCH(QStringList, input);
        QFETCH(QString, refusal);
        UnattendedFixture fixture;
        fixture.writeSettings();
        CapturedConsole captured(input);
        auto console = captured.console();
        QCOMPARE(unattended::run(fixture.arguments(), console), int(unattended::InvalidSettings));
        // Compared whole. The text names the line of standard input and has no "agent.conf"
        // prefix, because the settings file is not at fault.
        QCOMPARE(captured.err().value(0), refusal);
        // The passwords are checked before the first host program starts, so a run without them
        // has no effect on the host.
        QVERIFY(fixture.host.invocations().empty());
        QVERIFY(!QFileInfo::exists(fixture.folder));
    }

    void javaCompilerTooOld() {
        UnattendedFixture fixture;
        // The version goes to standard error here, while the fixture's usual script prints it to
        // standard output. The run has to read both: without the version it would report "No JDK
        // installed" instead.
        fixture.host.setScript(QStringLiteral("javac"),
                               QStringLiteral("echo 'javac 1.6.0_45' >&2"));
        fixture.writeSettings();
        CapturedConsole captured({trustPassword, keyPassword});
        auto console = captured.console();
        QCOMPARE(unattended::run(fixture.arguments(), console), int(unattended::UnsupportedJava));
        QCOMPARE(captured.err().value(0), QStringLiteral("Unsupported Java version"));
        QCOMPARE(fixture.host.invocationsOf(QStringLiteral("javac")).size(), size_t(1));
        // The checks that ran beside the compiler only looked: the port's listeners and the
        // registration (launchctl's list, systemctl's show). Nothing was imported or registered.
        for (const Invocation& invocation : fixture.host.invocations()) {
            // For systemctl the verb is expected as the second argument, for the others as the
            // first. value() gives an empty string when there are too few arguments, which then
            // counts as a call that does more than look.
            const QString verb =
                invocation.arguments.value(invocation.program.endsWith(u"systemctl") ? 1 : 0);
            // A list of what is allowed, so a new kind of call fails until it is added. java is
            // left out on purpose: starting it would mean that the import had begun.
            const bool looks = invocation.program.endsWith(u"javac") ||
                               invocation.program.endsWith(u"lsof") ||
                               (invocation.program.endsWith(u"systemctl") && verb == u"show") ||
                               (invocation.program.endsWith(u"launchctl") &&
                                (verb == u"list" || verb == u"print"));
            QVERIFY2(looks,
                     qPrintable(invocation.program + u' ' + invocation.arguments.join(u' ')));
        }
        QVERIFY(!QFileInfo::exists(fixture.folder));
        // The heading of the installation itself must not have been printed, since the run ended
        // before that part.
        QVERIFY(!captured.out().join(u'\n').contains(u"unattended installation into"));
    }

    // A working folder in ~/Documents is warned of where the host guards it, and only warned
    // of: the run goes on (here to the Java check that ends it before any change).
    void privacyFolderWarned_data() {
        // Replaces the question of which system the test runs on, so both behaviours are tested on
        // either one.
        QTest::addColumn<bool>("guards");
        QTest::newRow("macOS") << true;
        QTest::newRow("Linux") << false;
    }

    void privacyFolderWarned() {
        QFETCH(bool, guards);
        UnattendedFixture fixture;
        fixture.host.setScript(QStringLiteral("javac"),
                               QStringLiteral("echo 'javac 1.6.0_45' >&2"));
        // The folder is not created. The run still gets as far as the Java check, so the path
        // alone decides about the warning.
        const QString working = fixture.home.path() + QStringLiteral("/Documents/agent work");
        fixture.writeSettings({{QStringLiteral("working.folder"), working}});
        // Overrides the host check for the whole process until it is reset with std::nullopt
        // below.
        settings_validation::setGuardsPrivacyFoldersForTesting(guards);
        CapturedConsole captured({trustPassword, keyPassword});
        auto console = captured.console();
        // The status is kept and compared later because a failing QCOMPARE returns from the
        // function at once, which would leave the override set for the tests that follow.
        const int status = unattended::run(fixture.arguments(), console);
        settings_validation::setGuardsPrivacyFoldersForTesting(std::nullopt);
        QCOMPARE(status, int(unattended::UnsupportedJava));
        QStringList expected;
        if (guards)
            expected << working + QStringLiteral(" lies in a folder macOS protects: the agent, "
                                                 "started by launchd, cannot read it without "
                                                 "Full Disk Access.");
        expected << QStringLiteral("Unsupported Java version");
        // Only the beginning of the error output is compared, in order. With the guard on, the
        // warning must come before the Java message; with it off, the Java message must be first,
        // which leaves no place for a warning ahead of it.
        QCOMPARE(captured.err().mid(0, expected.size()), expected);
    }

    // macOS's javac stub, or no javac at all: no JDK, still exit 3, nothing made.
    void javaCompilerMissing_data() {
        // An empty script stands for a compiler that cannot be started; otherwise it is the shell
        // text that the fake javac runs.
        QTest::addColumn<QString>("script");
        // In the shell the text reads 'couldn'\''t': the quotes are closed, an escaped apostrophe
        // is added and the quotes are opened again, which prints "couldn't".
        QTest::newRow("macOS stub")
            << QStringLiteral("echo 'The operation couldn\'\\'\'t be completed. Unable to locate a "
                              "Java Runtime.' >&2; exit 1");
        QTest::newRow("cannot be started") << QString();
    }

    void javaCompilerMissing() {
        QFETCH(QString, script);
        UnattendedFixture fixture;
        if (script.isEmpty()) {
            // Works on a copy of the current programs and changes javac alone, so the other
            // programs stay as they were. The new path lies in the fake host's folder under a name
            // that has no script.
            platform::HostPrograms programs = platform::HostPrograms::current();
            programs.javac = fixture.host.folder() + QStringLiteral("/no-such-javac");
            platform::HostPrograms::setCurrent(programs);
        } else {
            fixture.host.setScript(QStringLiteral("javac"), script);
        }
        fixture.writeSettings();
        CapturedConsole captured({trustPassword, keyPassword});
        auto console = captured.console();
        QCOMPARE(unattended::run(fixture.arguments(), console), int(unattended::UnsupportedJava));
        // A javac that starts and fails and one that cannot start give the same message, distinct
        // from that of a compiler that is too old. The line after it points to a web page, of
        // which only the opening is checked.
        QCOMPARE(captured.err().value(0), QStringLiteral("No JDK installed"));
        QVERIFY(captured.err().value(1).contains(QLatin1String("(https://")));
        QVERIFY(!QFileInfo::exists(fixture.folder));
    }

    // The whole installation with the real agent: files, settings file, imported values, the
    // property list handed to the service manager, and a saved log without any password.
    void fullInstallation() {
        UnattendedFixture fixture;
        fixture.writeSettings();
        CapturedConsole captured({trustPassword, keyPassword});
        auto console = captured.console();
        // The status is kept so that a failure can show both output streams: the reason for a
        // failed installation is printed there and not held in the number.
        const int status = unattended::run(fixture.arguments(), console);
        const QStringList out = captured.out();
        QVERIFY2(status == unattended::Completed,
                 qPrintable(out.join(QLatin1Char('\n')) + captured.err().join(QLatin1Char('\n'))));

        const QString settings = fixture.folder + QStringLiteral("/extractor-agent.properties");
        const QString jar = fixture.folder + QStringLiteral("/extractor-agent.jar");
        QVERIFY(QFileInfo::exists(jar));
        QVERIFY(QFileInfo::exists(fixture.folder + QStringLiteral("/StartAgent.sh")));
        const QString written = QString::fromUtf8(readFile(settings));
        // Whole lines are compared, so a commented default such as "#port=" does not pass for a
        // written value. The two vendor drivers are joined with a semicolon into one driver.jars
        // line, while the kestrune driver has a key of its own, and "on" becomes "ON".
        for (const QString& line :
             {QStringLiteral("port=%1").arg(fixture.port), QStringLiteral("vendor=Teradata"),
              QStringLiteral("driver.jars=%1;%2").arg(fixture.driver1, fixture.driver2),
              QStringLiteral("kestrune.driver.jars=%1").arg(fixture.kestrune),
              QStringLiteral("working.folder=%1").arg(fixture.files.path()),
              QStringLiteral("ssl.option=ON"),
              QStringLiteral("ssl.truststore.path=%1").arg(fixture.trustStore),
              QStringLiteral("ssl.keystore.path=%1").arg(fixture.keyStore),
              QStringLiteral("certificate.name=agent-cert")})
            QVERIFY2(written.split(QLatin1Char('\n')).contains(line), qPrintable(line));

        // The passwords and the agent's name are imported into the agent's store. Reading them
        // back shows that shell characters, blanks and non-ASCII letters arrive unchanged, and
        // that the first input line went to the trust store and the second to the key store.
        QCOMPARE(fixture.importedValue(QStringLiteral("key.controllerTruststorePassword")),
                 trustPassword);
        QCOMPARE(fixture.importedValue(QStringLiteral("key.controllerKeystorePassword")),
                 keyPassword);
        QCOMPARE(fixture.importedValue(QStringLiteral("parameter.agentName")),
                 QStringLiteral("Agent \u00D6st"));

        // The file is named after the bundle's identifier, and the copy in the installation folder
        // has the same name.
        const QString plist = fixture.home.path() + QStringLiteral("/Library/LaunchAgents/") +
                              platform::Bundle::mainBundle().bundleIdentifier() +
                              QStringLiteral(".plist");
        const auto loads = fixture.host.invocationsOf(QStringLiteral("launchctl"));
        QVERIFY(!loads.empty());
        // Earlier launchctl calls may be there, but the last one has to be the load of this file.
        QCOMPARE(loads.back().arguments, (QStringList{QStringLiteral("load"), plist}));
        // Each argument is an element of its own, so the blank in "Agent folder" needs no quoting.
        // java must be given with its full path, and a file that cannot be parsed gives
        // std::nullopt, which does not equal the expected list.
        QCOMPARE(programArguments(plist),
                 std::optional<QStringList>(QStringList{fixture.host.pathOf(QStringLiteral("java")),
                                                        QStringLiteral("-Dsun.jnu.encoding=UTF-8"),
                                                        QStringLiteral("-Dfile.encoding=UTF-8"),
                                                        QStringLiteral("-jar"), jar, settings}));
        // The same list beside the agent's files.
        QCOMPARE(programArguments(fixture.folder + QLatin1Char('/') + QFileInfo(plist).fileName()),
                 programArguments(plist));

        QVERIFY(!out.filter(QRegularExpression(QStringLiteral("^Installation completed\\. ")))
                     .isEmpty());
        QVERIFY(out.contains(QStringLiteral("Preparing folder %1").arg(fixture.folder)));
        const QString logPath = logPathFrom(out);
        // The log lies in the installation folder, so the search for passwords further down covers
        // it too.
        QCOMPARE(QFileInfo(logPath).absolutePath(), fixture.folder);
        QVERIFY(QFileInfo(logPath).fileName().startsWith(QLatin1String("Installation log ")));
        const QString log = QString::fromUtf8(readFile(logPath));
        QVERIFY(log.contains(QStringLiteral("Preparing folder %1").arg(fixture.folder)));
        QVERIFY(log.contains(QLatin1String("Start with arguments")));
        // Each line starts with its time; the step lines are there as printed.
        static const QRegularExpression timed(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z "));
        // trimmed() removes the final line break. Without it the split would end with an empty
        // string, which has no time and would fail the check below.
        const QStringList lines = log.trimmed().split(QLatin1Char('\n'));
        for (const QString& line : lines)
            QVERIFY2(timed.match(line).hasMatch(), qPrintable(line));
        // Checked on its own because the loop after it would pass without testing anything if no
        // step line had been printed.
        QVERIFY(out.contains(QStringLiteral("[1/7] Stopping the running agent")));
        // The blank before the step and the line break after it make sure that the log holds the
        // step as a whole line behind its time, not as part of a longer text.
        for (const QString& step :
             out.filter(QRegularExpression(QStringLiteral("^\\[\\d/\\d\\] "))))
            QVERIFY2(log.contains(QLatin1Char(' ') + step + QLatin1Char('\n')), qPrintable(step));
        // The outcome is the log's last line.
        QVERIFY2(lines.last()
                     .section(QLatin1Char(' '), 1)
                     .startsWith(QLatin1String("Installation completed. ")),
                 qPrintable(log));

        // Looks for the passwords in UTF-8 in both output streams and in every file under the home
        // folder, which contains the installation folder. filesUnder leaves out the agent's store,
        // where they are supposed to be.
        for (const QString& secret : {trustPassword, keyPassword}) {
            QVERIFY(!out.join(QLatin1Char('\n')).contains(secret));
            QVERIFY(!captured.err().join(QLatin1Char('\n')).contains(secret));
            QCOMPARE(fixture.filesContaining(secret), QStringList());
        }
    }

    // "--wait 0": the agent is registered and started, and nobody looks whether it runs: an
    // outcome and an exit status of its own, and the result file names it.
    void noWaitIsInstalledNotVerified() {
        UnattendedFixture fixture;
        // The check is on, as outside the tests: --wait 0 alone turns it off.
        InstallationModel::setVerifiesInstallationByDefault(true);
        // A failing check returns early from the slot, so the default is put back by a guard. It
        // applies to the whole process, and later tests expect the check to be off.
        const auto restore =
            qScopeGuard([] { InstallationModel::setVerifiesInstallationByDefault(false); });
        fixture.writeSettings();
        const QString result = fixture.home.path() + QStringLiteral("/result.json");
        CapturedConsole captured({trustPassword, keyPassword});
        auto console = captured.console();
        // A settle time is given as well and must not bring the waiting back. The options also mix
        // both ways of giving a value, with a blank and with an equals sign.
        const int status =
            unattended::run(fixture.arguments({QStringLiteral("--wait"), QStringLiteral("0"),
                                               QStringLiteral("--settle=9"),
                                               QStringLiteral("--result-json"), result}),
                            console);
        const QString out = captured.out().join(QLatin1Char('\n'));
        QVERIFY2(status == unattended::InstalledNotVerified, qPrintable(out));
        // Fixes the number itself: callers see only the exit status, and the comparison above
        // would hold for whatever value the name had.
        QCOMPARE(int(unattended::InstalledNotVerified), 5);
        // The comma matters: a verified run prints "Installation completed. " with a full stop, so
        // the two outcomes can be told apart by their text.
        QVERIFY2(out.contains(QLatin1String("Installation completed, not verified: ")),
                 qPrintable(out));
        QVERIFY(!out.contains(QLatin1String("Waiting for the agent")));
        // A missing or malformed file parses to an empty object, whose values read as "" and 0, so
        // both comparisons below fail in that case.
        const QJsonObject json = QJsonDocument::fromJson(readFile(result)).object();
        QCOMPARE(json.value(QStringLiteral("outcome")).toString(),
                 QStringLiteral("installed-not-verified"));
        QCOMPARE(json.value(QStringLiteral("exitStatus")).toInt(), 5);
        // The folder holds the scripts, so the instructions follow.
        QVERIFY2(out.endsWith(QLatin1String("Use the StopAgent.sh script to stop the service.")),
                 qPrintable(out.right(300)));
    }

    // A reinstallation whose settings file leaves keys out keeps the installed values for them,
    // instead of the bundle's default lines.
    void reinstallationKeepsLeftOutKeys() {
        UnattendedFixture fixture;
        fixture.writeSettings();
        {
            CapturedConsole first({trustPassword, keyPassword});
            auto console = first.console();
            QCOMPARE(unattended::run(fixture.arguments(), console), int(unattended::Completed));
        }
        // On a first installation a missing kestrune.driver, driver.2 or truststore is refused.
        // Here they may be left out because the installed settings file supplies them. SSL stays
        // on, so both passwords are given again.
        fixture.writeSettings({{QStringLiteral("port"), QString()},
                               {QStringLiteral("vendor"), QString()},
                               {QStringLiteral("driver.1"), QString()},
                               {QStringLiteral("driver.2"), QString()},
                               {QStringLiteral("kestrune.driver"), QString()},
                               {QStringLiteral("truststore"), QString()}});
        CapturedConsole second({trustPassword, keyPassword});
        auto console = second.console();
        const int status = unattended::run(fixture.arguments(), console);
        QVERIFY2(status == unattended::Completed, qPrintable(second.out().join(QLatin1Char('\n')) +
                                                             second.err().join(QLatin1Char('\n'))));
        const QStringList written =
            QString::fromUtf8(
                readFile(fixture.folder + QStringLiteral("/extractor-agent.properties")))
                .split(QLatin1Char('\n'));
        // The values of the first run, although the second settings file names none of these keys.
        for (const QString& line :
             {QStringLiteral("port=%1").arg(fixture.port), QStringLiteral("vendor=Teradata"),
              QStringLiteral("driver.jars=%1;%2").arg(fixture.driver1, fixture.driver2),
              QStringLiteral("kestrune.driver.jars=%1").arg(fixture.kestrune),
              QStringLiteral("ssl.truststore.path=%1").arg(fixture.trustStore)})
            QVERIFY2(written.contains(line), qPrintable(line));
        // Counts active and commented lines alike: the kept value has to take the place of the
        // bundle's default line, not stand beside it.
        QCOMPARE(written.filter(QRegularExpression(QStringLiteral("^#?port="))).size(), 1);
    }

    // Reinstalling with --keep-old-settings keeps the installed settings file whole.
    void keepOldSettings() {
        // The earlier installation is made by hand from a settings file and a jar, which is enough
        // for --keep-old-settings to accept the folder.
        UnattendedFixture fixture;
        QDir().mkpath(fixture.folder);
        // The port and the vendor differ from those in the fixture's settings file, and custom.key
        // is not among the keys it writes, so a rewritten or merged file would show in the
        // comparison of the bytes.
        const QByteArray old = "# kept\nport=4711\nvendor=Vertica\ncustom.key=1\n";
        writeFile(fixture.folder + QStringLiteral("/extractor-agent.properties"), old);
        writeFile(fixture.folder + QStringLiteral("/extractor-agent.jar"), "old jar");
        fixture.writeSettings({{QStringLiteral("agent.name"), QStringLiteral("Kept agent")}});
        CapturedConsole captured; // no passwords are read: none are imported
        auto console = captured.console();
        const int status =
            unattended::run(fixture.arguments({QStringLiteral("--keep-old-settings")}), console);
        QVERIFY2(status == unattended::Completed,
                 qPrintable(captured.out().join(QLatin1Char('\n'))));
        QCOMPARE(readFile(fixture.folder + QStringLiteral("/extractor-agent.properties")), old);
        // Only the settings are kept; the agent's jar is still replaced by the one from the
        // bundle.
        QVERIFY(readFile(fixture.folder + QStringLiteral("/extractor-agent.jar")) !=
                QByteArray("old jar"));
        // The settings file is accepted with its unused keys, and the first line of the error
        // output lists them. Only the start of that list is checked.
        QVERIFY(captured.err().value(0).contains(
            QLatin1String("these keys are not used: port, vendor, kestrune.driver")));
        // agent.name is still used, because it goes to the agent's store and not into the settings
        // file that is kept.
        QCOMPARE(fixture.importedValue(QStringLiteral("parameter.agentName")),
                 QStringLiteral("Kept agent"));
        // importedValue gives a null string for a name the store does not hold, so this shows that
        // no password was imported.
        QCOMPARE(fixture.importedValue(QStringLiteral("key.controllerTruststorePassword")),
                 QString());
        // The old settings file is archived all the same.
        QCOMPARE(QDir(fixture.folder + QStringLiteral("/Archive")).entryList(QDir::Files).size(),
                 1);
    }

    // The ends that are failures give a non-zero status; the log is saved all the same.
    void failedInstallations_data() {
        // An empty script leaves the fixture's java in place, which runs the real one. The report
        // column is a part of a line on standard output, where these failures are printed, unlike
        // the refusals before an installation.
        QTest::addColumn<QString>("javaScript");
        QTest::addColumn<QString>("resources"); // "no jar", "sub-folder" or as built
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("report");
        QTest::newRow("no agent jar")
            << QString() << QStringLiteral("no jar") << int(unattended::InstallationFailed)
            << QStringLiteral("Can't find correct .jar file");
        // Reported only as a progress text, but the deployment stopped there.
        QTest::newRow("sub-folder in the agent resources")
            << QString() << QStringLiteral("sub-folder") << int(unattended::InstallationFailed)
            << QStringLiteral("Unsupported directories in resources - ");
        // echo succeeds, so this java ends with status 0. The failure has to be recognised from
        // what it printed, not from its exit status.
        QTest::newRow("import reports a stop")
            << QStringLiteral("echo 'Agent error: no store. The agent stopped.' >&2") << QString()
            << int(unattended::InstallationFailed)
            << QStringLiteral("Agent error: no store. The agent stopped.");
        // The fixture's javac still reports version 17 and passes the check at the start. This
        // failure appears only when the agent is run, and it too comes from a java that ends with
        // status 0.
        QTest::newRow("unsupported Java runtime")
            << QStringLiteral("echo 'java.lang.UnsupportedClassVersionError: agent/Agent has been "
                              "compiled by a more "
                              "recent version of the Java Runtime' >&2")
            << QString() << int(unattended::UnsupportedJava)
            << QStringLiteral("Relaunch didn't setup, coz unsupported Java version");
    }
    void failedInstallations() {
        QFETCH(QString, javaScript);
        QFETCH(QString, resources);
        QFETCH(int, status);
        QFETCH(QString, report);
        UnattendedFixture fixture;
        if (!javaScript.isEmpty())
            fixture.host.setScript(QStringLiteral("java"), javaScript);
        // The bundle is altered before run() because that is where the deployment takes the
        // agent's files from.
        if (resources == u"no jar")
            QFile::remove(fixture.bundle.extractorPath() + QStringLiteral("/extractor-agent.jar"));
        if (resources == u"sub-folder")
            QDir().mkpath(fixture.bundle.extractorPath() + QStringLiteral("/lib"));
        // With SSL off, the three SSL keys may be missing and no passwords are needed, which is
        // why the console below has no input.
        fixture.writeSettings({{QStringLiteral("ssl"), QStringLiteral("off")},
                               {QStringLiteral("truststore"), QString()},
                               {QStringLiteral("keystore"), QString()},
                               {QStringLiteral("certificate.name"), QString()}});
        CapturedConsole captured;
        auto console = captured.console();
        QCOMPARE(unattended::run(fixture.arguments(), console), status);
        const QStringList out = captured.out();
        QVERIFY2(!out.filter(report).isEmpty(), qPrintable(out.join(QLatin1Char('\n'))));
        // Checked beside the status: a run that stopped must not also print the line of a
        // successful one.
        QVERIFY(out.filter(QStringLiteral("Installation completed")).isEmpty());
        QVERIFY(!out.filter(QStringLiteral("Installation failed: ")).isEmpty());
        // The path is taken from the output, so the test covers both the announcement and the file
        // behind it.
        QVERIFY(QFileInfo::exists(logPathFrom(out)));
    }
};

// Runs the slots with a QCoreApplication, so no display is needed. The moc output is included
// after it because the class is declared in this source file and the generated code needs the full
// declaration.
QTEST_GUILESS_MAIN(UnattendedTest)
#include "UnattendedTest.moc"
