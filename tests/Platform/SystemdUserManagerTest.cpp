/*
 * Checks how a launch-agent property list becomes a systemd user unit, how that unit is registered
 * and removed, and what is told about lingering, the session bus and the agent's shell scripts.
 * Tests that touch files or run tools build a Session first, whose fake host records the calls
 * made to systemctl, loginctl and launchctl. The manager under test takes two callbacks, one for
 * report texts and one that says whether a systemd manager can be reached. A test then compares
 * the recorded calls, the reports and the files left on disk. Qt Test feeds each row of a "_data"
 * function to the test of the same name.
 */
#include "Platform/SystemdUserManager.h"

#include "Platform/Bundle.h"
#include "Platform/HostPrograms.h"
#include "Platform/PropertyList.h"
#include "Platform/Task.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <plist/plist++.h>

using platform::SystemdUserManager;

namespace {

// The unit name is the label with ".service" added. The expected paths, systemctl arguments and
// reports are all built from these two, so they must be changed together.
const QString label = QStringLiteral("com.example.Agent");
const QString unit = QStringLiteral("com.example.Agent.service");

// Tri-state for a template key: absent, false or true.
enum Flag { Absent, False, True };

// Builds a launch-agent dictionary. Without a name the Label key is left out altogether, which
// differs from an empty label, and a flag of Absent leaves its key out in the same way, so that a
// missing key and a false one can be told apart in the tests.
PList::Dictionary definition(const std::optional<QString>& name, const QStringList& arguments,
                             Flag runAtLoad = True, Flag keepAlive = True) {
    PList::Dictionary dictionary;
    if (name)
        dictionary.Set("Label", PList::String(name->toStdString()));
    platform::setStringArrayValue(dictionary, QStringLiteral("ProgramArguments"), arguments);
    if (runAtLoad != Absent)
        dictionary.Set("RunAtLoad", PList::Boolean(runAtLoad == True));
    if (keepAlive != Absent)
        dictionary.Set("KeepAlive", PList::Boolean(keepAlive == True));
    dictionary.Set("ProcessType", PList::String("Background"));
    return dictionary;
}

// The test unitSections spells these six words out again in its expected ExecStart line, so a
// change here needs the same change there.
const QStringList launchArguments = {QStringLiteral("/usr/bin/java"),
                                     QStringLiteral("-Dsun.jnu.encoding=UTF-8"),
                                     QStringLiteral("-Dfile.encoding=UTF-8"),
                                     QStringLiteral("-jar"),
                                     QStringLiteral("/home/u/Agent/extractor-agent.jar"),
                                     QStringLiteral("/home/u/Agent/extractor-agent.properties")};

QString readText(const QString& path) {
    return QString::fromUtf8(testing::readFile(path));
}

// Empty parts are kept, so a text that ends in a line break yields one last empty entry: "a\n"
// gives "a" and "". Counts from two units can still be compared, as both are split alike.
QStringList lines(const QString& text) {
    return text.split(QLatin1Char('\n'));
}

// Sets or clears environment variables for the life of the object.
class Environment {
public:
    // The value from before is saved only the first time a name is set. A test may therefore
    // change a variable that Session has already cleared, and the destructor still brings back the
    // value from before the Session, not the cleared one.
    void set(const char* name, const std::optional<QByteArray>& value) {
        if (!saved_.contains(name))
            saved_.insert(name, qEnvironmentVariableIsSet(name)
                                    ? std::optional<QByteArray>(qgetenv(name))
                                    : std::nullopt);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    // A variable that was not set before is removed again and not left empty, since code that
    // reads the environment can tell the two apart.
    ~Environment() {
        for (auto it = saved_.cbegin(); it != saved_.cend(); ++it)
            if (it.value())
                qputenv(it.key().constData(), *it.value());
            else
                qunsetenv(it.key().constData());
    }

private:
    // Keyed by variable name. An entry without a value means that the variable was not set when it
    // was first changed.
    QMap<QByteArray, std::optional<QByteArray>> saved_;
};

// A temporary home with no session bus and no XDG_CONFIG_HOME of the real user.
struct Session {
    // The body runs once all members are built, so the home already exists when the installation
    // folder is made in it. Clearing the two bus variables keeps the tests away from the session
    // they are run in.
    Session() {
        environment.set("XDG_CONFIG_HOME", std::nullopt);
        environment.set("XDG_RUNTIME_DIR", std::nullopt);
        environment.set("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        QDir().mkpath(installationFolder());
    }
    // The blank in the folder name is deliberate test data: paths built from it pass through
    // reports, tool arguments and shell scripts, which must each keep it as one word.
    QString installationFolder() const { return home.path() + QStringLiteral("/My Agent"); }
    QString unitPath() const {
        return home.path() + QStringLiteral("/.config/systemd/user/") + unit;
    }
    QString wantsLink() const {
        return home.path() + QStringLiteral("/.config/systemd/user/default.target.wants/") + unit;
    }
    // Lays out what an enabled unit looks like on disk: the unit file, and a link to it in
    // default.target.wants. Making the wants folder also makes the unit folder above it, so the
    // file can be written next. The link is relative and leads one level up, to the unit.
    void installUnit() const {
        QDir().mkpath(QFileInfo(wantsLink()).absolutePath());
        testing::writeFile(unitPath(), "[Service]\nExecStart=/bin/true\n");
        QFile::link(QStringLiteral("../") + unit, wantsLink());
    }

    // Members are destroyed in reverse order, so the environment, being declared first, is
    // restored last, after the fake host and the home are gone.
    Environment environment;
    testing::TemporaryHome home;
    testing::FakeHost host;
    testing::Recorder reports;
};

// Joins the arguments of each call with blanks, so {"--user", "daemon-reload"} becomes "--user
// daemon-reload". Where one argument ends and the next begins is lost, which does no harm for the
// blank-free words compared here.
QStringList systemctlCalls(const testing::FakeHost& host) {
    QStringList calls;
    for (const testing::Invocation& invocation : host.invocationsOf(QStringLiteral("systemctl")))
        calls.append(invocation.arguments.join(QLatin1Char(' ')));
    return calls;
}

// Both values go in with a single call of arg, which does not look for place markers in text it
// has just inserted. A folder name that held "%1" would thus stay as it is.
QString noManagerLine(const QString& folder) {
    return QStringLiteral("No systemd user manager answers in this session, so the agent does not "
                          "run as the service %1. Start it with \"%2/StartAgent.sh\".")
        .arg(unit, folder);
}

} // namespace

class SystemdUserManagerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The tail is what follows the fixed head of the unit. KeepAlive decides the restart lines and
    // RunAtLoad the install section, independently of each other, and a missing key counts as
    // false for both.
    void unitSections_data() {
        QTest::addColumn<int>("runAtLoad");
        QTest::addColumn<int>("keepAlive");
        QTest::addColumn<QString>("tail");

        const QString restart = QStringLiteral("Restart=on-failure\nRestartSec=5\n");
        const QString install = QStringLiteral("\n[Install]\nWantedBy=default.target\n");
        // The restart lines carry on the service section, so they have to stand before the blank
        // line that leads to the install section.
        QTest::newRow("both, as the template has") << int(True) << int(True) << restart + install;
        QTest::newRow("neither key") << int(Absent) << int(Absent) << QString();
        QTest::newRow("both false") << int(False) << int(False) << QString();
        QTest::newRow("run at load only") << int(True) << int(False) << install;
        QTest::newRow("keep alive only") << int(Absent) << int(True) << restart;
    }

    void unitSections() {
        QFETCH(int, runAtLoad);
        QFETCH(int, keepAlive);
        QFETCH(QString, tail);
        const auto text = SystemdUserManager::unitText(
            definition(label, launchArguments, Flag(runAtLoad), Flag(keepAlive)));
        QVERIFY(text);
        const QString head =
            QStringLiteral("# Written by the installer from its launch-agent template "
                           "com.example.Agent.\n"
                           "[Unit]\nDescription=Brellix Data Extractor Agent\n\n[Service]\n"
                           "ExecStart=\"/usr/bin/java\" \"-Dsun.jnu.encoding=UTF-8\" "
                           "\"-Dfile.encoding=UTF-8\" \"-jar\" "
                           "\"/home/u/Agent/extractor-agent.jar\" "
                           "\"/home/u/Agent/extractor-agent.properties\"\n"
                           "SuccessExitStatus=143\n");
        // The whole text is compared, so an added line, a changed order or a missing line break at
        // the end fails too.
        QCOMPARE(*text, head + tail);
    }

    // Each argument is written as one word in double quotes, even a plain one. The rows hold the
    // characters that systemd would otherwise read in its own way.
    void argumentQuoting_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("word");

        QTest::newRow("plain") << QStringLiteral("-jar") << QStringLiteral("\"-jar\"");
        // Without the quotes an empty argument would vanish from the line and those after it would
        // move up by one.
        QTest::newRow("empty") << QString() << QStringLiteral("\"\"");
        QTest::newRow("blanks") << QStringLiteral("/Users/a b/My Agent/x.jar")
                                << QStringLiteral("\"/Users/a b/My Agent/x.jar\"");
        QTest::newRow("double quote")
            << QStringLiteral("say \"hi\"") << QStringLiteral("\"say \\\"hi\\\"\"");
        QTest::newRow("single quote") << QStringLiteral("it's") << QStringLiteral("\"it's\"");
        // Every backslash is doubled. A single one at the end would escape the closing quote, and
        // the word would run on into whatever follows it.
        QTest::newRow("backslash") << QStringLiteral("a\\b\\") << QStringLiteral("\"a\\\\b\\\\\"");
        // In a unit "%h" stands for the user's home folder, so the percent sign is doubled to stay
        // a plain character: 100%h is written as 100%%h.
        QTest::newRow("percent specifier")
            << QStringLiteral("100%h") << QStringLiteral("\"100%%h\"");
        // A doubled dollar sign keeps systemd from putting in the variable's value, so the program
        // receives the text $HOME itself.
        QTest::newRow("dollar variables")
            << QStringLiteral("$HOME ${USER}") << QStringLiteral("\"$$HOME $${USER}\"");
        // Written raw, the break would end the ExecStart line and turn the rest into a directive
        // of its own, with a command to run. As the two characters \n it stays within the word.
        QTest::newRow("line break") << QStringLiteral("a\nExecStartPre=/bin/rm x")
                                    << QStringLiteral("\"a\\nExecStartPre=/bin/rm x\"");
        QTest::newRow("carriage return and tab")
            << QStringLiteral("a\r\tb") << QStringLiteral("\"a\\r\\tb\"");
        // Control characters without a short form are written in hexadecimal: the single byte 0x01
        // becomes the four characters \x01.
        QTest::newRow("other control")
            << QStringLiteral("a\x01\x7f") << QStringLiteral("\"a\\x01\\x7f\"");
        // A bare semicolon standing alone separates two commands in ExecStart; within quotes it is
        // an ordinary argument.
        QTest::newRow("lone semicolon") << QStringLiteral(";") << QStringLiteral("\";\"");
        QTest::newRow("non-ASCII") << QStringLiteral("Pört ✓") << QStringLiteral("\"Pört ✓\"");
    }

    void argumentQuoting() {
        QFETCH(QString, argument);
        QFETCH(QString, word);
        QCOMPARE(SystemdUserManager::quoted(argument), word);

        // Within the unit the word stays on the one ExecStart line.
        const auto text = SystemdUserManager::unitText(
            definition(label, {QStringLiteral("/usr/bin/java"), argument}));
        QVERIFY(text);
        // Picks every line that begins with "Exec", so that a directive smuggled in by an
        // argument, such as ExecStartPre, would show up as a second entry.
        const QStringList execLines =
            lines(*text).filter(QRegularExpression(QStringLiteral("^Exec")));
        QCOMPARE(execLines, QStringList{QStringLiteral("ExecStart=\"/usr/bin/java\" ") + word});
        const auto plain = SystemdUserManager::unitText(
            definition(label, {QStringLiteral("/usr/bin/java"), QStringLiteral("x")}));
        // Compared with a unit whose argument is harmless, the number of lines must be the same.
        // This catches an extra line of any name, also one the filter above does not look for.
        QCOMPARE(lines(*text).size(), lines(*plain).size());
    }

    void programWord_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("word");
        // The program is not subject to "$" substitution; "%" is still a specifier.
        QTest::newRow("blanks") << QStringLiteral("/opt/my java/bin/java")
                                << QStringLiteral("\"/opt/my java/bin/java\"");
        QTest::newRow("percent and dollar")
            << QStringLiteral("/opt/100%/$x/java") << QStringLiteral("\"/opt/100%%/$x/java\"");
    }

    void programWord() {
        QFETCH(QString, program);
        QFETCH(QString, word);
        const auto text = SystemdUserManager::unitText(definition(label, {program}));
        QVERIFY(text);
        // The program is the only argument here, so the line has to end right after its word, with
        // no blank behind it.
        QVERIFY(lines(*text).contains(QStringLiteral("ExecStart=") + word));
    }

    // Each row spoils one thing and leaves the other valid: either the name with good arguments,
    // or the arguments with a good name. The refusal can then have only one cause.
    void refusedDefinitions_data() {
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<QStringList>("arguments");

        QTest::newRow("no label") << std::optional<QString>() << launchArguments;
        QTest::newRow("empty label") << std::optional<QString>(QString()) << launchArguments;
        // The label becomes a file name, so a slash in it could lead out of the unit folder.
        QTest::newRow("label with a slash")
            << std::optional<QString>(QStringLiteral("../../evil")) << launchArguments;
        QTest::newRow("label with a line break")
            << std::optional<QString>(QStringLiteral("a\nb")) << launchArguments;
        // In unit names an "@" marks a template or an instance of one, which is not a plain
        // service.
        QTest::newRow("template label")
            << std::optional<QString>(QStringLiteral("a@b")) << launchArguments;
        QTest::newRow("no arguments") << std::optional<QString>(label) << QStringList();
        QTest::newRow("relative program")
            << std::optional<QString>(label) << QStringList{QStringLiteral("java")};
        // systemd reads certain characters before the program path as prefixes; a leading "-"
        // makes it ignore a failure of the command. The path must therefore start with a slash.
        QTest::newRow("prefixed program")
            << std::optional<QString>(label) << QStringList{QStringLiteral("-/usr/bin/java")};
        // A quote or a line break is escaped in an argument but makes the definition refused in
        // the program, so the two follow different rules.
        QTest::newRow("program with a quote")
            << std::optional<QString>(label) << QStringList{QStringLiteral("/opt/a\"b/java")};
        QTest::newRow("program with a line break")
            << std::optional<QString>(label) << QStringList{QStringLiteral("/opt/a\nb/java")};
    }

    // A definition is refused in two places with one wording: unitText returns nothing and fills
    // the problem, and registerService reports that same problem between its own opening words and
    // a full stop.
    void refusedDefinitions() {
        QFETCH(std::optional<QString>, name);
        QFETCH(QStringList, arguments);
        QString problem;
        QVERIFY(!SystemdUserManager::unitText(definition(name, arguments), &problem));
        QVERIFY(!problem.isEmpty());

        Session session;
        SystemdUserManager manager([&](const QString& text) { session.reports.add(text); },
                                   [] { return true; });
        manager.registerService(definition(name, arguments), session.installationFolder(), nullptr);
        QCOMPARE(session.reports.texts(),
                 QStringList{QStringLiteral("Can't register the agent with systemd: ") + problem +
                             QLatin1Char('.')});
        // The refusal comes before anything is done: no tool has run, no unit folder was made, and
        // no copy of the unit lies in the installation folder.
        QVERIFY(session.host.invocations().empty());
        QVERIFY(!QFileInfo::exists(session.home.path() + QStringLiteral("/.config")));
        QCOMPARE(
            QDir(session.installationFolder()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
            QStringList());
    }

    // An offline parse by systemd itself, when it is installed: no manager is involved.
    void systemdAcceptsTheUnit() {
        const QString analyze = QStringLiteral("/usr/bin/systemd-analyze");
        if (!QFileInfo(analyze).isExecutable())
            QSKIP("systemd-analyze is not installed");
        Session session;
        // Session has cleared XDG_RUNTIME_DIR, so the analyzer is given an empty folder of its own
        // in the command line below.
        QTemporaryDir runtime;
        // The program's path holds a blank, a percent sign and a dollar sign, so systemd itself
        // checks the quoting of the program word as well as that of the arguments.
        const QString program = session.home.path() + QStringLiteral("/odd 100% $x/java");
        QDir().mkpath(QFileInfo(program).absolutePath());
        // The analyzer complains about a command that does not exist or can't be executed, so a
        // real program has to lie at the odd path.
        QVERIFY(QFile::copy(QStringLiteral("/bin/true"), program));
        QStringList arguments{program};
        for (const char* argument :
             {"a b", "say \"hi\"", "it's", "a\\b\\", "100%h", "$HOME ${USER}",
              "a\nExecStartPre=/bin/false", "a\r\tb\x01", ";", "", "Pört"})
            arguments.append(QString::fromUtf8(argument));
        const auto text = SystemdUserManager::unitText(definition(label, arguments));
        QVERIFY(text);
        const QString path = session.home.path() + QLatin1Char('/') + unit;
        testing::writeFile(path, text->toUtf8());

        auto task =
            platform::Task::create(QStringLiteral("/usr/bin/env"),
                                   {QStringLiteral("XDG_RUNTIME_DIR=") + runtime.path(), analyze,
                                    QStringLiteral("--user"), QStringLiteral("verify"), path});
        task->setCaptureStandardOutput(true);
        task->setCaptureStandardError(true);
        task->launch();
        task->waitUntilExit();
        // No output at all is asked for, not just a good exit status, since a warning about a line
        // may come with status 0. Comparing the output first also puts systemd's own words into
        // the failure message.
        QCOMPARE(QString::fromUtf8(task->standardError() + task->standardOutput()), QString());
        QCOMPARE(task->terminationStatus(), 0);
    }

    // The systemctl column is the body of the shell script that plays the tool. Its first argument
    // is "--user", so the subcommand is found in $2.
    void registration_data() {
        QTest::addColumn<int>("runAtLoad");
        QTest::addColumn<int>("keepAlive");
        QTest::addColumn<QString>("systemctl");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("reports");

        const QString reload = QStringLiteral("--user daemon-reload");
        const QString enable = QStringLiteral("--user enable --now ") + unit;
        QTest::newRow("all succeed") << int(True) << int(True) << QStringLiteral("exit 0")
                                     << QStringList{reload, enable} << QStringList();
        // A failed reload does not keep the unit from being enabled: both calls are made, and each
        // failure gets a report of its own.
        QTest::newRow("all fail")
            << int(True) << int(True) << QStringLiteral("exit 1") << QStringList{reload, enable}
            << QStringList{QStringLiteral("systemctl --user daemon-reload failed (exit status 1)"),
                           QStringLiteral("systemctl --user enable --now %1 failed (exit status 1)")
                               .arg(unit)};
        // What the tool wrote to its error output is added after a colon, without the line break
        // at its end. When it wrote nothing, as in the row above, the report stops at the exit
        // status.
        QTest::newRow("reload fails with a message")
            << int(True) << int(True)
            << QStringLiteral(
                   "[ \"$2\" = daemon-reload ] && { echo 'Access denied' >&2; exit 3; }\n"
                   "exit 0")
            << QStringList{reload, enable}
            << QStringList{QStringLiteral(
                   "systemctl --user daemon-reload failed (exit status 3): Access denied")};
        QTest::newRow("enable fails")
            << int(True) << int(True)
            << QStringLiteral(
                   "[ \"$2\" = enable ] && { printf 'Unit is masked.\\n' >&2; exit 1; }\n"
                   "exit 0")
            << QStringList{reload, enable}
            << QStringList{
                   QStringLiteral(
                       "systemctl --user enable --now %1 failed (exit status 1): Unit is masked.")
                       .arg(unit)};
        // An error saying that no manager can be reached ends the registration after the first
        // call, and one explanation takes the place of the failure report. The words "no manager"
        // only mark this case; the test puts the real line in their place once it knows the
        // folder.
        QTest::newRow("no bus to connect to")
            << int(True) << int(True)
            << QStringLiteral("echo 'Failed to connect to bus: No medium found' >&2; exit 1")
            << QStringList{reload} << QStringList{QStringLiteral("no manager")};
        QTest::newRow("bus without systemd")
            << int(True) << int(True)
            << QStringLiteral(
                   "echo 'The name org.freedesktop.systemd1 was not provided' >&2; exit 1")
            << QStringList{reload} << QStringList{QStringLiteral("no manager")};
        // RunAtLoad is what asks for enabling, so with KeepAlive alone the unit is started now but
        // not enabled for later logins.
        QTest::newRow("kept alive, not at login")
            << int(False) << int(True) << QStringLiteral("exit 0")
            << QStringList{reload, QStringLiteral("--user start ") + unit} << QStringList();
        // With neither key set the manager only learns of the new unit file, and the service is
        // left alone.
        QTest::newRow("neither started nor enabled")
            << int(Absent) << int(Absent) << QStringLiteral("exit 0") << QStringList{reload}
            << QStringList();
    }

    void registration() {
        QFETCH(int, runAtLoad);
        QFETCH(int, keepAlive);
        QFETCH(QString, systemctl);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, reports);
        Session session;
        session.host.setScript(QStringLiteral("systemctl"), systemctl);
        SystemdUserManager manager([&](const QString& text) { session.reports.add(text); },
                                   [] { return true; });
        // The same dictionary goes to registerService and, further down, to unitText, so the files
        // are compared with exactly the text made from it.
        const PList::Dictionary template_ =
            definition(label, launchArguments, Flag(runAtLoad), Flag(keepAlive));
        manager.registerService(template_, session.installationFolder(), nullptr);

        QCOMPARE(systemctlCalls(session.host), calls);
        // The folder in this line is a temporary one, known only now that the session exists, so
        // the data function could not write the line out.
        if (reports == QStringList{QStringLiteral("no manager")})
            reports = QStringList{noManagerLine(session.installationFolder())};
        QCOMPARE(session.reports.texts(), reports);
        const QString text = *SystemdUserManager::unitText(template_);
        // The unit lies in two places with the same text, in systemd's user folder and in the
        // installation folder. This holds in every row, also where systemctl failed, because the
        // files don't depend on its answer.
        QCOMPARE(readText(session.unitPath()), text);
        QCOMPARE(readText(session.installationFolder() + QLatin1Char('/') + unit), text);
    }

    void registrationWithoutManager() {
        Session session;
        SystemdUserManager manager([&](const QString& text) { session.reports.add(text); },
                                   [] { return false; });
        manager.registerService(definition(label, launchArguments), session.installationFolder(),
                                nullptr);
        QVERIFY(session.host.invocations().empty());
        QCOMPARE(session.reports.texts(), QStringList{noManagerLine(session.installationFolder())});
        // Written all the same, for a later session with a manager and for the scripts.
        QVERIFY(QFileInfo::exists(session.unitPath()));
        QVERIFY(QFileInfo::exists(session.installationFolder() + QLatin1Char('/') + unit));
    }

    void registrationWithoutSystemctl() {
        Session session;
        // Changes the path of systemctl alone, in a copy of the programs now in use, and then
        // makes that copy the current one.
        platform::HostPrograms programs = platform::HostPrograms::current();
        programs.systemctl = session.host.folder() + QStringLiteral("/missing/systemctl");
        platform::HostPrograms::setCurrent(programs);
        // The callback claims that a manager is there, so the report can only come from the
        // failure to run systemctl.
        SystemdUserManager manager([&](const QString& text) { session.reports.add(text); },
                                   [] { return true; });
        manager.registerService(definition(label, launchArguments), session.installationFolder(),
                                nullptr);
        QCOMPARE(session.reports.texts(), QStringList{noManagerLine(session.installationFolder())});
    }

    // What logind says of the user's lingering, as loginctl prints it; where no logind answers,
    // its own words are kept to be told.
    void lingering_data() {
        // The script plays loginctl. The detail stays empty when the state is known, and holds the
        // tool's own words when it is not.
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("detail");
        using State = platform::Lingering::State;
        QTest::newRow("on") << QStringLiteral("echo yes") << int(State::On) << QString();
        QTest::newRow("off") << QStringLiteral("echo no") << int(State::Off) << QString();
        // The tool fails here, yet the state is known: a user who is neither logged in nor
        // lingering has lingering off. The exit status alone can't decide between off and unknown.
        QTest::newRow("a user logind does not know: off")
            << QStringLiteral("echo 'Failed to get user: User ID 1000 is not logged in or "
                              "lingering' >&2; exit 1")
            << int(State::Off) << QString();
        // The two lines of error output come back as one text, joined with a blank.
        QTest::newRow("no logind (a container)")
            << QStringLiteral("echo 'System has not been booted with systemd as init system "
                              "(PID 1). Cannot operate.' >&2; echo 'Failed to connect to bus: "
                              "Host is down' >&2; exit 1")
            << int(State::Unknown)
            << QStringLiteral("System has not been booted with systemd as init system (PID 1). "
                              "Cannot operate. Failed to connect to bus: Host is down");
        QTest::newRow("an answer that is neither")
            << QStringLiteral("echo maybe") << int(State::Unknown) << QStringLiteral("maybe");
    }
    void lingering() {
        QFETCH(QString, script);
        QFETCH(int, state);
        QFETCH(QString, detail);
        Session session;
        session.host.setScript(QStringLiteral("loginctl"), script);
        SystemdUserManager manager([](const QString&) {}, [] { return true; });
        const platform::Lingering lingering = manager.lingering();
        QCOMPARE(int(lingering.state), state);
        QCOMPARE(lingering.detail, detail);
        QVERIFY(!lingering.user.isEmpty());
        const auto calls = session.host.invocationsOf(QStringLiteral("loginctl"));
        QCOMPARE(calls.size(), size_t(1));
        // The user asked about has to be the one named in the result, so a message built from the
        // result speaks of the same user.
        QCOMPARE(calls.front().arguments,
                 (QStringList{QStringLiteral("show-user"), lingering.user,
                              QStringLiteral("--property=Linger"), QStringLiteral("--value")}));
    }

    // --enable-linger asks logind for the user itself and tells what it then says: on, or its
    // refusal.
    void enableLingering_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("detail");
        using State = platform::Lingering::State;
        // The fake tool remembers its state in a file beside itself: enable-linger creates it, and
        // show-user answers yes only if it exists. The state On can therefore come only from
        // enabling first and asking afterwards.
        QTest::newRow("granted")
            << QStringLiteral("case $1 in enable-linger) touch \"$(dirname \"$0\")/lingers\" ;;\n"
                              "show-user) [ -e \"$(dirname \"$0\")/lingers\" ] && echo yes || "
                              "echo no ;; esac")
            << int(State::On) << QString();
        // The state and the detail come from different calls: Off is what show-user answers
        // afterwards, while the detail keeps the words with which enable-linger was refused.
        QTest::newRow("refused by polkit")
            << QStringLiteral("case $1 in enable-linger) echo 'Could not enable linger: Access "
                              "denied' >&2; exit 1 ;;\nshow-user) echo no ;; esac")
            << int(State::Off) << QStringLiteral("Could not enable linger: Access denied");
    }
    void enableLingering() {
        QFETCH(QString, script);
        QFETCH(int, state);
        QFETCH(QString, detail);
        Session session;
        session.host.setScript(QStringLiteral("loginctl"), script);
        SystemdUserManager manager([](const QString&) {}, [] { return true; });
        const platform::Lingering lingering = manager.enableLingering();
        QCOMPARE(int(lingering.state), state);
        QCOMPARE(lingering.detail, detail);
        const auto calls = session.host.invocationsOf(QStringLiteral("loginctl"));
        QVERIFY(!calls.empty());
        // Only the first call is pinned down, as the enabling has to come before the question. The
        // later calls are checked through the state they lead to.
        QCOMPARE(calls.front().arguments,
                 (QStringList{QStringLiteral("enable-linger"), lingering.user}));
    }

    void unitWriteFailureIsReported() {
        Session session;
        // A file where the unit folder should be.
        QDir().mkpath(session.home.path() + QStringLiteral("/.config/systemd"));
        // With a regular file in its place the folder can't be made, and this holds even for root,
        // whom a folder without write permission would not stop.
        testing::writeFile(session.home.path() + QStringLiteral("/.config/systemd/user"), "x");
        SystemdUserManager manager([&](const QString& text) { session.reports.add(text); },
                                   [] { return true; });
        manager.registerService(definition(label, launchArguments), session.installationFolder(),
                                nullptr);
        // The failure ends the registration: there is one report, and systemctl is not asked to
        // load a unit that isn't there. Only the start of the report is compared, up to the path.
        QCOMPARE(session.reports.texts().size(), 1);
        QVERIFY2(session.reports.texts().first().startsWith(
                     QStringLiteral("Can't write the service unit ") + session.unitPath()),
                 qPrintable(session.reports.texts().first()));
        QVERIFY(session.host.invocations().empty());
    }

    // HOME in the rows stands for the temporary home, which exists only once the test runs; the
    // test replaces it in both columns.
    void unitFolder_data() {
        QTest::addColumn<std::optional<QByteArray>>("configHome");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unset") << std::optional<QByteArray>()
                               << QStringLiteral("HOME/.config/systemd/user");
        // An empty value is not the same as no value: the variable is really set, to nothing, and
        // must still lead to the default folder.
        QTest::newRow("empty") << std::optional<QByteArray>("")
                               << QStringLiteral("HOME/.config/systemd/user");
        QTest::newRow("relative, ignored")
            << std::optional<QByteArray>("conf") << QStringLiteral("HOME/.config/systemd/user");
        // The slash at the end of the value must not show up doubled in the folder's path.
        QTest::newRow("absolute") << std::optional<QByteArray>("HOME/xdg/")
                                  << QStringLiteral("HOME/xdg/systemd/user");
    }

    void unitFolder() {
        QFETCH(std::optional<QByteArray>, configHome);
        QFETCH(QString, expected);
        Session session;
        const QString home = session.home.path();
        if (configHome)
            configHome->replace("HOME", QFile::encodeName(home));
        // Session has cleared this variable before, so this is the second change to it; the value
        // saved the first time is kept for the end.
        session.environment.set("XDG_CONFIG_HOME", configHome);
        expected.replace(QStringLiteral("HOME"), home);
        QCOMPARE(SystemdUserManager::unitFolder(), expected);

        // Created when missing, and the unit written there.
        SystemdUserManager manager({}, [] { return false; });
        manager.registerService(definition(label, launchArguments), session.installationFolder(),
                                nullptr);
        QVERIFY(QFileInfo::exists(expected + QLatin1Char('/') + unit));
    }

    // The states column lists, for each systemctl call, its subcommand and whether the unit file
    // was there at that moment. It thereby fixes the order: disable while the unit still exists,
    // delete it, then reload so that the manager forgets it.
    void removal_data() {
        QTest::addColumn<QString>("systemctl");
        QTest::addColumn<bool>("managerReachable");
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<QStringList>("reports");

        const QStringList both = {QStringLiteral("disable present"),
                                  QStringLiteral("daemon-reload absent")};
        QTest::newRow("all succeed") << QStringLiteral("exit 0") << true << both << QStringList();
        QTest::newRow("all fail")
            << QStringLiteral("exit 1") << true << both
            << QStringList{
                   QStringLiteral("systemctl --user disable --now %1 failed (exit status 1)")
                       .arg(unit),
                   QStringLiteral("systemctl --user daemon-reload failed (exit status 1)")};
        // When the bus can't be reached the first call is the last one. Nothing is reported,
        // unlike on registration, since without a manager there is no running service to stop.
        QTest::newRow("no bus to connect to")
            << QStringLiteral("echo 'Failed to connect to bus: No medium found' >&2; exit 1")
            << true << QStringList{QStringLiteral("disable present")} << QStringList();
        // Here the callback rules out a manager, so systemctl is not run at all, but the test
        // still expects the files to be gone.
        QTest::newRow("no session bus")
            << QStringLiteral("exit 0") << false << QStringList() << QStringList();
    }

    void removal() {
        QFETCH(QString, systemctl);
        QFETCH(bool, managerReachable);
        QFETCH(QStringList, states);
        QFETCH(QStringList, reports);
        Session session;
        session.installUnit();
        // Each call notes whether the unit file still exists at that moment.
        const QString log = session.host.folder() + QStringLiteral("/states");
        // The note is written before the row's own script, placed at %3, gets to run, since that
        // script may exit at once.
        session.host.setScript(QStringLiteral("systemctl"),
                               QStringLiteral("if [ -f '%1' ]; then s=present; else s=absent; fi\n"
                                              "echo \"$2 $s\" >> '%2'\n%3")
                                   .arg(session.unitPath(), log, systemctl));
        SystemdUserManager manager([&](const QString& text) { session.reports.add(text); },
                                   [managerReachable] { return managerReachable; });
        manager.removeService(label, nullptr);

        // Where systemctl is never run no log is written, and the row expects an empty list.
        QStringList seen = readText(log).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(seen, states);
        QCOMPARE(session.reports.texts(), reports);
        QVERIFY(!QFileInfo::exists(session.unitPath()));
        // Once the unit is gone a leftover link would lead nowhere, and QFileInfo::exists would
        // call it absent. Asking for the link itself finds it all the same.
        QVERIFY(!QFileInfo(session.wantsLink()).isSymLink());
        // The first call is looked at only where the row expects calls, as an empty list has no
        // first entry.
        if (!states.isEmpty())
            QCOMPARE(systemctlCalls(session.host).first(),
                     QStringLiteral("--user disable --now ") + unit);
    }

    void removalWithNothingToRemove_data() {
        QTest::addColumn<std::optional<QString>>("name");
        QTest::newRow("never registered") << std::optional<QString>(label);
        QTest::newRow("no label") << std::optional<QString>();
        QTest::newRow("unusable label") << std::optional<QString>(QStringLiteral("../x"));
    }

    // Removing is quiet where there is nothing to remove: no call and no report, even for a label
    // that registering would refuse aloud. A missing name is passed on as a null string.
    void removalWithNothingToRemove() {
        QFETCH(std::optional<QString>, name);
        Session session;
        SystemdUserManager manager([&](const QString& text) { session.reports.add(text); },
                                   [] { return true; });
        manager.removeService(name.value_or(QString()), nullptr);
        QVERIFY(session.host.invocations().empty());
        QCOMPARE(session.reports.texts(), QStringList());
    }

    void sessionBus_data() {
        QTest::addColumn<QByteArray>("busAddress");
        QTest::addColumn<QString>("runtimeEntry");
        QTest::addColumn<bool>("available");
        QTest::newRow("nothing") << QByteArray() << QString() << false;
        QTest::newRow("runtime folder without sockets")
            << QByteArray() << QStringLiteral("other") << false;
        QTest::newRow("bus address") << QByteArray("unix:path=/x/bus") << QString() << true;
        QTest::newRow("session bus socket") << QByteArray() << QStringLiteral("bus") << true;
        QTest::newRow("manager socket")
            << QByteArray() << QStringLiteral("systemd/private") << true;
    }

    // Session has cleared both variables, so only what the row sets can make the bus available.
    // Without a runtime entry XDG_RUNTIME_DIR stays unset.
    void sessionBus() {
        QFETCH(QByteArray, busAddress);
        QFETCH(QString, runtimeEntry);
        QFETCH(bool, available);
        Session session;
        QTemporaryDir runtime;
        if (!busAddress.isEmpty())
            session.environment.set("DBUS_SESSION_BUS_ADDRESS", busAddress);
        if (!runtimeEntry.isEmpty()) {
            const QString path = runtime.path() + QLatin1Char('/') + runtimeEntry;
            QDir().mkpath(QFileInfo(path).absolutePath());
            // An ordinary empty file takes the place of the socket, so the check has to go by the
            // existence of the entry and not by its type or by a connection.
            testing::writeFile(path, "");
            session.environment.set("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        }
        QCOMPARE(SystemdUserManager::sessionBusAvailable(), available);
    }

    // The agent's scripts, run with fake service-manager tools on the path.
    void agentScripts_data() {
        // The installed column chooses what lies in the home and in the agent's folder: a unit, a
        // unit that differs between the two, a property list, or nothing. For systemd,
        // managerAnswers means that the manager responds; for launchd, that the agent is already
        // loaded.
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("installed");
        QTest::addColumn<bool>("managerAnswers");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("output");

        QTest::newRow("start under systemd")
            << "StartAgent.sh"
            << "unit" << true << QStringList{QStringLiteral("systemctl start")}
            << "The agent started under systemd";
        QTest::newRow("restart under systemd")
            << "RestartAgent.sh"
            << "unit" << true << QStringList{QStringLiteral("systemctl restart")}
            << "The agent restarted under systemd";
        QTest::newRow("stop under systemd")
            << "StopAgent.sh"
            << "unit" << true << QStringList{QStringLiteral("systemctl stop")}
            << "The agent stopped under systemd";
        QTest::newRow("stop, manager silent")
            << "StopAgent.sh"
            << "unit" << false << QStringList() << "The agent does not run from this folder.";
        // The unit in the home differs from the one in the agent's folder, so it belongs to an
        // agent installed elsewhere, which this script must not stop.
        QTest::newRow("stop, unit of another folder")
            << "StopAgent.sh"
            << "other unit" << true << QStringList() << "The agent does not run from this folder.";
        QTest::newRow("stop, nothing installed")
            << "StopAgent.sh"
            << "" << true << QStringList() << "The agent does not run from this folder.";
        // A failing "launchctl list" means that the agent isn't loaded, so it is loaded. In the
        // next row the list succeeds, and the loaded agent is only started.
        QTest::newRow("start under launchd, not loaded")
            << "StartAgent.sh"
            << "plist" << false
            << QStringList{QStringLiteral("launchctl list"), QStringLiteral("launchctl load")}
            << "The agent started under launchd";
        QTest::newRow("start under launchd, loaded")
            << "StartAgent.sh"
            << "plist" << true
            << QStringList{QStringLiteral("launchctl list"), QStringLiteral("launchctl start")}
            << "The agent started under launchd";
        QTest::newRow("stop under launchd")
            << "StopAgent.sh"
            << "plist" << true
            << QStringList{QStringLiteral("launchctl list"), QStringLiteral("launchctl unload")}
            << "The agent stopped under launchd";
    }

    void agentScripts() {
        QFETCH(QString, script);
        QFETCH(QString, installed);
        QFETCH(bool, managerAnswers);
        QFETCH(QStringList, calls);
        QFETCH(QString, output);
        Session session;
        const QString folder = session.installationFolder();
        // The scripts are copied and not run from the source folder, because they compare the
        // files beside them with those installed in the home.
        for (const char* name :
             {"StartAgent.sh", "RestartAgent.sh", "StopAgent.sh", "agent-service.sh"})
            QVERIFY(
                QFile::copy(QStringLiteral(AGENT_SOURCE_FILES_DIR "/") + QString::fromLatin1(name),
                            folder + QLatin1Char('/') + QString::fromLatin1(name)));

        // The names the installer writes, from the template as built.
        const platform::Bundle built(QStringLiteral(BUILT_BUNDLE_DIR));
        const QString plistName = built.bundleIdentifier() + QStringLiteral(".plist");
        const auto template_ = platform::readDictionary(
            *built.pathForResource(built.bundleIdentifier(), QStringLiteral("plist")));
        QVERIFY(template_);
        // The unit name comes from the label in the built template, not from the constant at the
        // top, so the scripts and the template are held to the same name.
        const QString builtUnit = *SystemdUserManager::unitName(
            platform::stringValue(*template_, QStringLiteral("Label")));

        // Turns the flag into an exit status, where 0 means yes. It goes only into the two
        // questions the scripts ask, show-environment and list; every other subcommand succeeds.
        const QString answer = managerAnswers ? QStringLiteral("0") : QStringLiteral("1");
        session.host.setScript(
            QStringLiteral("systemctl"),
            QStringLiteral("[ \"$2\" = show-environment ] && exit %1\nexit 0").arg(answer));
        session.host.setScript(QStringLiteral("launchctl"),
                               QStringLiteral("[ \"$1\" = list ] && exit %1\nexit 0").arg(answer));
        // Only the service-manager tools are faked; a real kill and java are never reached.
        QTemporaryDir bin;
        // The launchctl link is made only for the property list rows, so in the other rows this
        // folder offers the scripts nothing but systemctl.
        QStringList tools{QStringLiteral("systemctl")};
        if (installed == QStringLiteral("plist"))
            tools.append(QStringLiteral("launchctl"));
        for (const QString& tool : tools)
            QVERIFY(QFile::link(session.host.pathOf(tool), bin.path() + QLatin1Char('/') + tool));

        if (installed == QStringLiteral("unit") || installed == QStringLiteral("other unit")) {
            QDir().mkpath(QFileInfo(session.unitPath()).absolutePath());
            testing::writeFile(session.home.path() + QStringLiteral("/.config/systemd/user/") +
                                   builtUnit,
                               "[Service]\nExecStart=/x\n");
            // The two files are equal for "unit" and differ in their ExecStart line for "other
            // unit", which is all that sets these cases apart.
            testing::writeFile(folder + QLatin1Char('/') + builtUnit,
                               installed == QStringLiteral("unit") ? "[Service]\nExecStart=/x\n"
                                                                   : "[Service]\nExecStart=/y\n");
        } else if (installed == QStringLiteral("plist")) {
            const QString agents = session.home.path() + QStringLiteral("/Library/LaunchAgents");
            QDir().mkpath(agents);
            testing::writeFile(agents + QLatin1Char('/') + plistName, "<plist/>");
            testing::writeFile(folder + QLatin1Char('/') + plistName, "<plist/>");
        }

        // The folder of fake tools leads the path, so its systemctl is found before a real one,
        // while the ordinary shell tools still come from the system folders.
        auto task = platform::Task::create(
            QStringLiteral("/usr/bin/env"),
            {QStringLiteral("-u"), QStringLiteral("XDG_CONFIG_HOME"),
             QStringLiteral("PATH=") + bin.path() + QStringLiteral(":/usr/bin:/bin"),
             QStringLiteral("/bin/sh"), folder + QLatin1Char('/') + script});
        task->setCaptureStandardOutput(true);
        task->launch();
        task->waitUntilExit();
        QVERIFY2(QString::fromUtf8(task->standardOutput()).contains(output),
                 task->standardOutput().constData());

        // Brings the recorded calls into the short form of the rows: "--user" is dropped and just
        // the program and subcommand are kept, so a call "systemctl --user start" with a unit
        // becomes "systemctl start". The unit or file named is checked here, in the loop.
        QStringList seen;
        for (const testing::Invocation& invocation : session.host.invocations()) {
            QStringList arguments = invocation.arguments;
            if (arguments.value(0) == QStringLiteral("--user"))
                arguments.removeFirst();
            // This call only asks whether the manager answers and changes nothing, so the rows do
            // not list it.
            if (arguments.value(0) == QStringLiteral("show-environment"))
                continue;
            seen.append(invocation.program + QLatin1Char(' ') + arguments.value(0));
            // Every service-manager call names the agent of the built template.
            if (invocation.program == QStringLiteral("systemctl"))
                QCOMPARE(arguments.value(1), builtUnit);
            else if (arguments.value(0) == QStringLiteral("load") ||
                     arguments.value(0) == QStringLiteral("unload"))
                QCOMPARE(arguments.value(1), session.home.path() +
                                                 QStringLiteral("/Library/LaunchAgents/") +
                                                 plistName);
            else
                QCOMPARE(arguments.value(1),
                         *platform::stringValue(*template_, QStringLiteral("Label")));
        }
        QCOMPARE(seen, calls);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(SystemdUserManagerTest)
#include "SystemdUserManagerTest.moc"
