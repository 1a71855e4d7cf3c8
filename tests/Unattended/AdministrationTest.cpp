// --check, "Nothing to change", --force, --result-json and --uninstall through the command line,
// with the real agent and a recording launchctl.
#include "InstallationModel/InstallationManifest.h"
#include "InstallationModel/InstallationModel.h"
#include "InstallationModel/InstallationOutcome.h"
#include "InstallationModel/InstallationSteps.h"
#include "InstallationModel/InstallationTransaction.h"
#include "Platform/Bundle.h"
#include "Platform/Loopback.h"
#include "Platform/Task.h"
#include "Platform/UserLock.h"
#include "Unattended/ResultJson.h"
#include "Unattended/Status.h"
#include "UnattendedFixture.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>
#include <algorithm>
#include <csignal>

using namespace testing;

namespace {

// A launchctl that runs the agent like launchd: "load" starts the property list's program (the
// agent of the folder), "remove" ends it, "list" names its process while it runs.
QString launchctlScript(const QString& folder, const QString& pidFile) {
    // The pid file is the script's whole memory between calls. "running" needs both the file and a
    // live process (kill -0), so an agent that died on its own counts as stopped: "list" then
    // exits with 113 and "load" starts a new one. Both paths go into one arg() call, which keeps a
    // percent sign in the folder from being taken for a placeholder.
    return QStringLiteral(
               "pidfile='%2'\n"
               "running() { [ -f \"$pidfile\" ] && kill -0 \"$(cat \"$pidfile\")\" 2>/dev/null; }\n"
               "case \"$1\" in\n"
               "load) running || { /usr/bin/java -jar '%1/extractor-agent.jar' "
               "'%1/extractor-agent.properties' </dev/null >/dev/null 2>&1 & echo $! "
               ">\"$pidfile\"; } ;;\n"
               "remove) running && kill \"$(cat \"$pidfile\")\"; rm -f \"$pidfile\" ;;\n"
               "list) running || exit 113; printf '{\\n\\t\"PID\" = %s;\\n};\\n' "
               "\"$(cat \"$pidfile\")\" ;;\n"
               "esac\nexit 0")
        .arg(folder, pidFile);
}

// Path, size, bytes and modification time of every file under the folder.
QStringList snapshot(const QString& root) {
    // Folders are listed too, so an entry that is added or removed shows even where the files
    // beside it are untouched. Of the content just the first 64 hex digits are kept, the first 32
    // bytes; a later edit shows through the size or the modification time.
    QStringList lines;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        lines.append(QStringLiteral("%1 %2 %3 %4")
                         .arg(path)
                         .arg(info.size())
                         .arg(QString::fromLatin1(readFile(path).toHex().left(64)))
                         .arg(info.lastModified().toMSecsSinceEpoch()));
    }
    // QDirIterator promises no order, and two snapshots are compared as lists.
    lines.sort();
    return lines;
}

// A result file, which must hold to the shipped schema whatever the mode and outcome.
QJsonObject readJson(const QString& path) {
    // qFail marks the running test as failed but does not leave this function, so the object is
    // still returned and the caller's own comparisons run as well. That way one run shows both the
    // schema problem and the values that differ.
    const QString problems = resultSchemaProblems(path);
    if (!problems.isEmpty())
        QTest::qFail(qPrintable(QStringLiteral("%1 breaks the schema:\n%2").arg(path, problems)),
                     __FILE__, __LINE__);
    const QJsonObject object = QJsonDocument::fromJson(readFile(path)).object();
    if (object.value(QStringLiteral("schemaVersion")).toInt() != unattended::resultSchemaVersion)
        QTest::qFail("no schemaVersion", __FILE__, __LINE__);
    return object;
}

// Gives the first match, or a null string when there is none; a null string equals the empty one
// expected where no such line may appear.
QString entryOf(const QStringList& lines, const QString& prefix) {
    for (const QString& line : lines)
        if (line.startsWith(prefix))
            return line;
    return QString();
}

// SSL off unless told otherwise: no passwords to hand over.
std::map<QString, QString> withoutSsl(std::map<QString, QString> changes = {}) {
    // emplace leaves an existing key alone, so what the caller passed wins over these defaults. A
    // caller that gives "ssl" itself keeps its value, and one that gives only "port" gets all four
    // entries added.
    changes.emplace(QStringLiteral("ssl"), QStringLiteral("off"));
    changes.emplace(QStringLiteral("truststore"), QString());
    changes.emplace(QStringLiteral("keystore"), QString());
    changes.emplace(QStringLiteral("certificate.name"), QString());
    return changes;
}

// One fixture together with the command line run against it. A test writes settings, calls run()
// and then reads out, err and the recorded invocations. The agent is a real process that outlives
// the run which started it, so it has to be ended here and not by the command line.
class Installed {
public:
    Installed() {
        fixture.host.setScript(
            QStringLiteral("launchctl"),
            launchctlScript(fixture.folder, fixture.files.filePath(QStringLiteral("agent.pid"))));
    }
    // Runs before the members are destroyed, so the agent is gone before the fixture that holds
    // its folder and pid file goes.
    ~Installed() { stopAgent(); }

    // Runs in this process, not in a child. out and err are replaced by each run, so a test must
    // compare them before it runs the next command. The input lines are what the console hands out
    // when it is asked for passwords.
    int run(const QStringList& arguments, QStringList input = {}) {
        CapturedConsole captured(std::move(input));
        auto console = captured.console();
        const int status = unattended::run(arguments, console);
        out = captured.out();
        err = captured.err();
        return status;
    }
    // Installs; the fake service manager starts the agent.
    bool install(const std::map<QString, QString>& changes = withoutSsl()) {
        // Settings are written first because the run reads them. --force keeps the installation
        // from ending with "Nothing to change" when the same settings are already installed.
        // Status 0 alone is not enough: the agent must also answer on its port, since most tests
        // go on to talk to it.
        fixture.writeSettings(changes);
        if (run(fixture.arguments({QStringLiteral("--force")}), {trustPassword, keyPassword}) != 0)
            return false;
        return !waitForAnswer(fixture.port).isEmpty();
    }
    // Ends the agent behind the service manager's back, and waits until its port takes no
    // connection, as the check and --status look at it: a JVM that is ending still takes them.
    bool stopAgent() {
        // The pid must be read before the file is removed. An empty text is skipped because it
        // would convert to 0, and kill() with 0 signals the whole process group, this test
        // included.
        const QByteArray pid =
            readFile(fixture.files.filePath(QStringLiteral("agent.pid"))).trimmed();
        if (!pid.isEmpty())
            ::kill(pid_t(pid.toLongLong()), SIGTERM);
        QFile::remove(fixture.files.filePath(QStringLiteral("agent.pid")));
        const QDeadlineTimer deadline(std::chrono::seconds(60));
        // Each probe waits up to 200 ms, with a pause of 20 ms between probes, and the loop gives
        // up after 60 seconds. With no agent and a free port the first probe ends it.
        while (platform::answersOnLoopback(*Port::ofNumber(fixture.port), 200)) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(20);
        }
        return true;
    }
    // Leaves out --accept-license and --force: a check needs no consent and refuses --force.
    QStringList checkArguments(const QStringList& extra = {}) const {
        return QStringList{QStringLiteral("--unattended"), QStringLiteral("--check"),
                           QStringLiteral("--settings"), fixture.settingsPath} +
               extra;
    }
    QStringList uninstallArguments(const QStringList& extra = {}) const {
        return QStringList{QStringLiteral("--uninstall"), QStringLiteral("--installation-folder"),
                           fixture.folder} +
               extra;
    }
    QString resultFile() const { return fixture.files.filePath(QStringLiteral("result.json")); }
    // The agent run as no manager runs it: the registration gone, started by the folder's
    // StartAgent.sh. True once it answers.
    bool startedByItsScript() {
        // The managed agent must have freed the port before the script starts another on the same
        // one. The property list goes next, so that nothing is registered by the time the script
        // runs.
        if (!stopAgent())
            return false;
        QFile::remove(launchAgent());
        auto start = platform::Task::create(QStringLiteral("/bin/sh"),
                                            {fixture.folder + QStringLiteral("/StartAgent.sh")});
        start->setCaptureStandardOutput(true);
        start->launch();
        start->waitUntilExit();
        return !waitForAnswer(fixture.port).isEmpty();
    }
    QString jar() const { return fixture.folder + QStringLiteral("/extractor-agent.jar"); }
    // Lies under the fixture's home folder and takes its name from the bundle identifier, so that
    // tests edit or remove the very file the installation wrote.
    QString launchAgent() const {
        return fixture.home.path() + QStringLiteral("/Library/LaunchAgents/") +
               platform::Bundle::mainBundle().bundleIdentifier() + QStringLiteral(".plist");
    }
    // Counts the recorded java calls that import something. A full installation makes such calls
    // and one that finds nothing to do makes none, so a growing count tells that the work was
    // really done.
    size_t imports() const {
        size_t count = 0;
        for (const Invocation& invocation : fixture.host.invocationsOf(QStringLiteral("java")))
            if (invocation.arguments.contains(QStringLiteral("-import")))
                ++count;
        return count;
    }

    UnattendedFixture fixture;
    QStringList out;
    QStringList err;
};

} // namespace

// Tests of the command line's modes against an agent that really runs. Most of them install first,
// alter one thing, run a mode, and then compare the status, the console lines, the result file and
// the recorded program calls. Snapshots taken before and after show what a run left untouched.
class AdministrationTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One row for each refused combination, with the full message. The options are checked against
    // each other before a settings file is opened: "f" does not exist as a prepared file, and the
    // message is still the one about the options.
    void wrongCommandLines_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("uninstall with settings")
            << QStringList{QStringLiteral("--uninstall"), QStringLiteral("--settings"),
                           QStringLiteral("f")}
            << QStringLiteral(
                   "--uninstall takes only --installation-folder, --purge and --result-json");
        QTest::newRow("purge without uninstall")
            << QStringList{QStringLiteral("--unattended"), QStringLiteral("--accept-license"),
                           QStringLiteral("--settings"), QStringLiteral("f"),
                           QStringLiteral("--purge")}
            << QStringLiteral("--installation-folder and --purge are only taken with --uninstall, "
                              "--installation-folder also with --status (the installation folder "
                              "of an installation is the settings file's installation.folder)");
        QTest::newRow("check with force")
            << QStringList{QStringLiteral("--unattended"), QStringLiteral("--check"),
                           QStringLiteral("--force"), QStringLiteral("--settings"),
                           QStringLiteral("f")}
            << QStringLiteral("--check changes nothing: --force is not taken with it");
        QTest::newRow("check without unattended")
            << QStringList{QStringLiteral("--check"), QStringLiteral("--settings"),
                           QStringLiteral("f")}
            << QStringLiteral("--check, --force and --result-json are only taken with "
                              "--unattended, --result-json also with --uninstall and --status");
        QTest::newRow("check without settings")
            << QStringList{QStringLiteral("--unattended"), QStringLiteral("--check")}
            << QStringLiteral("--unattended needs --settings FILE");
        QTest::newRow("installation folder without a value")
            << QStringList{QStringLiteral("--uninstall"), QStringLiteral("--installation-folder")}
            << QStringLiteral("--installation-folder needs the installation folder");
        // The two spellings, with an equals sign and with a separate value, count as the same
        // option.
        QTest::newRow("result file given twice")
            << QStringList{QStringLiteral("--uninstall"), QStringLiteral("--result-json=a"),
                           QStringLiteral("--result-json"), QStringLiteral("b")}
            << QStringLiteral("--result-json is given twice");
        QTest::newRow("status with purge")
            << QStringList{QStringLiteral("--status"), QStringLiteral("--purge")}
            << QStringLiteral("--status takes only --installation-folder and --result-json");
        QTest::newRow("lingering with a check")
            << QStringList{QStringLiteral("--unattended"), QStringLiteral("--check"),
                           QStringLiteral("--enable-linger"), QStringLiteral("--settings"),
                           QStringLiteral("f")}
            << QStringLiteral("--enable-linger is only taken with an installation (--unattended "
                              "without --check)");
        QTest::newRow("status with settings")
            << QStringList{QStringLiteral("--status"), QStringLiteral("--settings"),
                           QStringLiteral("f")}
            << QStringLiteral("--status takes only --installation-folder and --result-json");
    }
    void wrongCommandLines() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        // Nothing is installed, so the empty list of invocations at the end shows that the refusal
        // came before a program was run.
        Installed installed;
        QCOMPARE(installed.run(arguments), int(unattended::InvalidSettings));
        // value(0) gives an empty string when nothing was printed, so a missing message fails the
        // comparison instead of reading past the end.
        QCOMPARE(installed.err.value(0), QStringLiteral("AgentInstaller: ") + message);
        QVERIFY(installed.fixture.host.invocations().empty());
    }

    // --status answers as an init script's status does, from what runs now: 0 while the agent
    // runs and answers, 150 while it runs but nothing answers on the port its settings name,
    // 3 once it has stopped; the result file says the same. Nothing is changed.
    void statusOfTheAgent() {
        Installed installed;
        QVERIFY(installed.install());
        const QString json = installed.fixture.files.filePath(QStringLiteral("status.json"));
        const QStringList status{QStringLiteral("--status"),
                                 QStringLiteral("--installation-folder"), installed.fixture.folder,
                                 QStringLiteral("--result-json"), json};
        // Both baselines are taken after the installation, which itself writes files and calls
        // launchctl. What follows is compared with these, so just the effect of --status counts.
        const QStringList before = snapshot(installed.fixture.folder);
        const size_t managerCalls =
            installed.fixture.host.invocationsOf(QStringLiteral("launchctl")).size();

        QCOMPARE(installed.run(status), 0);
        // The registration, its process with it, asked of the manager once.
        const std::vector<Invocation> calls =
            installed.fixture.host.invocationsOf(QStringLiteral("launchctl"));
        // Skips the calls the installation made. One "list" must serve both for the registration
        // and for the process, so the two cannot come from different moments.
        QCOMPARE(std::count_if(
                     calls.begin() + qsizetype(managerCalls), calls.end(),
                     [](const Invocation& call) { return call.arguments.value(0) == u"list"; }),
                 std::ptrdiff_t(1));
        // The script's echo ends the pid with a newline, which the number conversion ignores as
        // white space.
        const qint64 pid =
            readFile(installed.fixture.files.filePath(QStringLiteral("agent.pid"))).toLongLong();
        QVERIFY(installed.out.contains(QStringLiteral("Running: yes, main process %1").arg(pid)));
        QVERIFY(installed.out.contains(
            QStringLiteral("Answers on port %1: yes").arg(installed.fixture.port)));
        QJsonObject result = readJson(json);
        QCOMPARE(result.value(QStringLiteral("mode")).toString(), QStringLiteral("status"));
        QCOMPARE(result.value(QStringLiteral("outcome")).toString(), QStringLiteral("running"));
        QCOMPARE(result.value(QStringLiteral("agentPid")).toInteger(), pid);
        QCOMPARE(result.value(QStringLiteral("registered")).toBool(), true);
        QCOMPARE(result.value(QStringLiteral("answers")).toBool(), true);
        QCOMPARE(snapshot(installed.fixture.folder), before);

        // The settings file names another port than the one the running agent listens on.
        const QString settings =
            installed.fixture.folder + QStringLiteral("/extractor-agent.properties");
        // Kept to put the file back: the last part must differ from the first in the stopped agent
        // alone, not in the port as well.
        const QByteArray original = readFile(settings);
        const HeldPort held;
        const quint16 other = held.port();
        QByteArray changed = original;
        changed.replace("port=" + QByteArray::number(installed.fixture.port),
                        "port=" + QByteArray::number(other));
        // A replace that finds nothing leaves the text as it was, and the run would then test the
        // right port once more.
        QVERIFY(changed != original);
        writeFile(settings, changed);
        // The agent still runs on its old port, and the status asks on the one the file names now.
        // Running and answering are therefore judged apart.
        QCOMPARE(installed.run(status), int(unattended::NotAnswering));
        QVERIFY(installed.out.contains(QStringLiteral("Answers on port %1: no").arg(other)));
        QCOMPARE(readJson(json).value(QStringLiteral("outcome")).toString(),
                 QStringLiteral("not-answering"));
        writeFile(settings, original);

        QVERIFY(installed.stopAgent());
        QCOMPARE(installed.run(status), int(unattended::NotRunning));
        QVERIFY(installed.out.contains(QStringLiteral("Running: no")));
        result = readJson(json);
        QCOMPARE(result.value(QStringLiteral("outcome")).toString(), QStringLiteral("not-running"));
        QCOMPARE(result.value(QStringLiteral("exitStatus")).toInt(), 3);
        // isNull() is false for a key that is absent, so the result must name agentPid with an
        // explicit null.
        QVERIFY(result.value(QStringLiteral("agentPid")).isNull());

        // A folder without the agent: nothing runs from it.
        QCOMPARE(installed.run({QStringLiteral("--status"), QStringLiteral("--installation-folder"),
                                installed.fixture.files.path()}),
                 int(unattended::NotRunning));
        QVERIFY(installed.out.value(0).endsWith(QLatin1String("(no agent installed)")));
    }

    // What an installation and --status tell of lingering: nothing where it is on unasked or
    // does not apply; else that the agent stops at logout and how to change that, with
    // logind's refusal when it was asked.
    void lingeringLines_data() {
        using State = platform::Lingering::State;
        // The state travels as an int in the table and is cast back to the enumeration in the
        // test.
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QStringList>("lines");
        const QString off = QStringLiteral(
            "Lingering is off for ada: the agent stops when ada's last session ends and does "
            "not start at boot. To keep it running, run \"loginctl enable-linger ada\" (or "
            "install with --enable-linger).");
        QTest::newRow("on") << int(State::On) << QString() << false << QStringList();
        // asked is true here on purpose: where lingering does not apply, even a request for it
        // gives no line.
        QTest::newRow("launchd") << int(State::NotApplicable) << QString() << true << QStringList();
        QTest::newRow("off") << int(State::Off) << QString() << false << QStringList{off};
        // Differs from the row "on" in asked alone. Lingering that was on already is not worth a
        // line, but one that was just requested is confirmed.
        QTest::newRow("granted") << int(State::On) << QString() << true
                                 << QStringList{QStringLiteral(
                                        "Lingering is on for ada: the agent keeps running "
                                        "after ada logs out and starts at boot.")};
        // The reason comes first and the general advice after it, because the agent will still
        // stop at logout.
        QTest::newRow("refused")
            << int(State::Off) << QStringLiteral("Access denied") << true
            << QStringList{QStringLiteral("logind did not enable lingering: Access denied"), off};
        // Unknown is not reported as off: the line says that the state cannot be told, and what
        // follows without logind.
        QTest::newRow("no logind")
            << int(State::Unknown) << QStringLiteral("Host is down") << false
            << QStringList{QStringLiteral(
                   "No logind answers here (Host is down), so lingering cannot be told: without "
                   "it the agent stops when ada's last session ends and does not start at boot.")};
    }
    void lingeringLines() {
        QFETCH(int, state);
        QFETCH(QString, detail);
        QFETCH(bool, asked);
        QFETCH(QStringList, lines);
        const platform::Lingering lingering{platform::Lingering::State(state),
                                            QStringLiteral("ada"), detail};
        QCOMPARE(unattended::lingeringLines(lingering, asked), lines);
    }

    // The schema check itself finds what a reader would trip over.
    void resultSchemaFindsFaults_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("problem");
        // Each faulty row is this document with one replacement, made on a copy because replace()
        // changes its object in place. The texts to replace must match these bytes exactly; a
        // pattern that no longer matches leaves a valid document, and its row then fails for want
        // of a problem.
        const QByteArray valid =
            R"({"schemaVersion": 1, "mode": "check", "outcome": "up-to-date", "exitStatus": 0,
                "steps": [], "installationFolder": "/f", "port": 8443, "registration": null,
                "agentPid": null, "logPath": null, "reason": null, "changes": []})";
        QTest::newRow("valid") << valid << QString();
        QTest::newRow("no schema version")
            << QByteArray(valid).replace(R"("schemaVersion": 1, )", "")
            << QStringLiteral("'schemaVersion' is a required property");
        // "uninstalled" is an outcome the program does write, but for another mode. The schema has
        // to tie the outcomes to the mode and not just list them all.
        QTest::newRow("an outcome of another mode")
            << QByteArray(valid).replace("up-to-date", "uninstalled")
            << QStringLiteral("outcome: 'uninstalled' is not one of");
        QTest::newRow("a check without its changes")
            << QByteArray(valid).replace(R"(, "changes": [])", "")
            << QStringLiteral("'changes' is a required property");
        // 70000 is a well-formed number above 65535, so the range is what refuses it.
        QTest::newRow("a port out of range")
            << QByteArray(valid).replace("8443", "70000") << QStringLiteral("port: 70000");
    }
    void resultSchemaFindsFaults() {
        QFETCH(QByteArray, json);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("result.json"));
        writeFile(path, json);
        const QString problems = resultSchemaProblems(path);
        // The empty case needs its own branch, since contains() with an empty string is true for
        // every text and would let a faulty result pass as valid.
        if (problem.isEmpty())
            QVERIFY2(problems.isEmpty(), qPrintable(problems));
        else
            QVERIFY2(problems.contains(problem), qPrintable(problems));
    }

    void helpNamesTheNewOptions() {
        const QString text = unattended::usageText();
        // Short fragments, so that the help may be worded anew around them. The fragment is also
        // the failure message and names what is missing.
        for (const char* word :
             {"--uninstall", "--installation-folder DIR", "--purge", "--check", "--force",
              "--result-json FILE", "Passwords cannot be compared", "10 --check"})
            QVERIFY2(text.contains(QLatin1String(word)), word);
    }

    // Each change an installation would make is found, one line each; nothing is touched.
    void check_data() {
        // The first column names the alteration that check() makes, and the second the lines
        // expected for it. Ports, folder, drivers and process are known only once the test runs,
        // so they stand as {port}, {other}, {folder}, {d1}, {d2} and {pid} until then.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("nothing") << QString() << QStringList();
        // Two lines for one changed setting: the file would be rewritten, and the agent does not
        // yet answer on the new port. The second line names {other}, the port asked for, not the
        // one in use.
        QTest::newRow("another port")
            << QStringLiteral("port")
            << QStringList{QStringLiteral("Would change: settings: port is \"{port}\", would be "
                                          "\"{other}\""),
                           QStringLiteral("Would change: port: the agent does not answer on "
                                          "port {other}")};
        // Leaving out the second driver keeps the separator, so "{d1};{d2}" becomes "{d1};" and
        // not "{d1}". The lines come in the order driver.jars, vendor.
        QTest::newRow("another vendor, without the second driver")
            << QStringLiteral("vendor")
            << QStringList{QStringLiteral("Would change: settings: driver.jars is \"{d1};{d2}\", "
                                          "would be \"{d1};\""),
                           QStringLiteral("Would change: settings: vendor is \"Teradata\", would "
                                          "be \"Vertica\"")};
        QTest::newRow("a deployed script edited")
            << QStringLiteral("script")
            << QStringList{QStringLiteral(
                   "Would change: files: StartAgent.sh differs from the installer's")};
        // Without the jar the folder does not count as an installation, so this single line stands
        // in place of a comparison of settings, registration and port.
        QTest::newRow("a deployed file gone")
            << QStringLiteral("jar gone")
            << QStringList{QStringLiteral("Would change: the agent is not installed in {folder}")};
        QTest::newRow("the settings file edited by hand")
            << QStringLiteral("hand edit")
            << QStringList{QStringLiteral(
                   "Would change: settings: log.level is \"DEBUG\", would be \"INFO\"")};
        // A line more at the top shifts every line after it: only that line is a change.
        QTest::newRow("a line added by hand")
            << QStringLiteral("line added")
            << QStringList{QStringLiteral(
                   "Would change: settings: added.by.hand is \"1\", would be left out")};
        // The agent goes on running without its property list, so no line about the port joins
        // this one.
        QTest::newRow("not registered")
            << QStringLiteral("unregistered")
            << QStringList{QStringLiteral("Would change: registration: the agent is not "
                                          "registered as the launch agent "
                                          "com.brellix.DataExtractorAgent")};
        QTest::newRow("registered differently")
            << QStringLiteral("registration edited")
            << QStringList{QStringLiteral("Would change: registration: "
                                          "com.brellix.DataExtractorAgent differs from the one an "
                                          "installation would register")};
        // Not a secret: the name the agent keeps in its store is read back.
        QTest::newRow("another agent name")
            << QStringLiteral("name")
            << QStringList{QStringLiteral("Would change: agent name: is \"Agent \u00D6st\", would "
                                          "be \"Renamed \u00E9\"")};
        // Killed after the registration, with the same settings: the next run must finish it.
        QTest::newRow("an interrupted installation")
            << QStringLiteral("interrupted")
            << QStringList{QStringLiteral("Would change: an installation into {folder} was "
                                          "interrupted and has to be finished or undone")};
        // One cause gives two lines, since the service manager and the port are asked separately.
        QTest::newRow("the agent does not run")
            << QStringLiteral("stopped")
            << QStringList{QStringLiteral("Would change: registration: the service manager does "
                                          "not run com.brellix.DataExtractorAgent"),
                           QStringLiteral("Would change: port: the agent does not answer on port "
                                          "{port}")};
        // The manager's process is not the one that answers on the port.
        QTest::newRow("another program answers for the agent")
            << QStringLiteral("impostor")
            << QStringList{QStringLiteral("Would change: port: port {port} answers, but not from "
                                          "the agent (process {pid})")};
    }
    void check() {
        QFETCH(QString, change);
        QFETCH(QStringList, lines);
        Installed installed;
        QVERIFY(installed.install());
        const QString folder = installed.fixture.folder;
        const QString settings = folder + QStringLiteral("/extractor-agent.properties");
        // The port is held for the whole test because its number goes into the changed settings as
        // well as into the expected lines.
        const HeldPort held;
        const quint16 otherPort = held.port();
        // At most one of these alterations applies in a row; for the empty name none does. Three
        // of them rewrite the settings file the check is given, and the others alter what is
        // installed. That way a difference is found from either side.
        if (change == u"port")
            installed.fixture.writeSettings(
                withoutSsl({{QStringLiteral("port"), QString::number(otherPort)}}));
        if (change == u"vendor")
            installed.fixture.writeSettings(
                withoutSsl({{QStringLiteral("vendor"), QStringLiteral("Vertica")},
                            {QStringLiteral("driver.2"), QString()}}));
        if (change == u"name")
            installed.fixture.writeSettings(
                withoutSsl({{QStringLiteral("agent.name"), QStringLiteral("Renamed \u00E9")}}));
        if (change == u"script")
            writeFile(folder + QStringLiteral("/StartAgent.sh"), "#!/bin/sh\necho edited\n");
        // Removes only the file: the running agent is left alone.
        if (change == u"jar gone")
            QFile::remove(installed.jar());
        if (change == u"hand edit")
            writeFile(settings, readFile(settings).replace("log.level=INFO", "log.level=DEBUG"));
        // Put at the top on purpose. A comparison by line position would report every later line
        // as changed, while one by key reports just this one.
        if (change == u"line added")
            writeFile(settings, "added.by.hand=1\n" + readFile(settings));
        if (change == u"unregistered")
            QFile::remove(installed.launchAgent());
        // Turns each true value of the property list into false. The label and the folder stay, so
        // the registration is still this folder's but no longer equal to the one that would be
        // written.
        if (change == u"registration edited")
            writeFile(installed.launchAgent(),
                      readFile(installed.launchAgent()).replace("<true/>", "<false/>"));
        if (change == u"stopped")
            QVERIFY(installed.stopAgent());
        std::unique_ptr<testing::Running> impostor;
        qint64 unmanagedAgent = 0;
        // In the impostor case the pid file no longer names the real agent, so stopAgent() in the
        // destructor would signal the wrong process and then wait for a port that stays open.
        // Declared after the Installed object, this guard runs before that destructor. The test
        // for more than 1 keeps an unread pid, which is 0, from reaching kill().
        const auto endUnmanaged = qScopeGuard([&] {
            if (unmanagedAgent > 1)
                ::kill(pid_t(unmanagedAgent), SIGTERM);
        });
        if (change == u"impostor") {
            const QString pidFile = installed.fixture.files.filePath(QStringLiteral("agent.pid"));
            // Read before the file is overwritten below, as this is the only place that holds the
            // agent's process number.
            unmanagedAgent = readFile(pidFile).trimmed().toLongLong();
            // A sleeping process is alive but listens on nothing. With its number in the pid file,
            // "list" reports it as the service, while the real agent keeps answering on the port.
            impostor = std::make_unique<testing::Running>(QStringLiteral("/bin/sleep"),
                                                          QStringList{QStringLiteral("60")});
            writeFile(pidFile, QByteArray::number(impostor->task->processIdentifier()) + '\n');
        }
        if (change == u"interrupted") {
            // Builds the trace of a killed run with the engine's own classes instead of writing a
            // journal by hand, so the test follows its format. The transaction is begun and
            // performs one step, and then goes out of scope without being finished.
            InstallationTransaction::Journal journal;
            journal.firstInstallation = false;
            journal.registration.label = QStringLiteral("com.brellix.DataExtractorAgent");
            QString problem;
            // Cut off once its first change was noted: the stop of the running agent.
            InstallationTransaction killed(folder, nullptr);
            QVERIFY2(killed.begin(journal, &problem), qPrintable(problem));
            // A copy marked as running, so that the noted step is the stop of a running service.
            // Its body is a default one.
            platform::ServiceRegistration running = journal.registration;
            running.running = true;
            QVERIFY2(killed.perform(std::make_unique<StopStep>(running, StepBody()), &problem),
                     qPrintable(problem));
        }
        // Works on the fetched copy, so the table itself is not changed. {pid} is filled in only
        // when there is an impostor; the other rows do not use it.
        for (QString& line : lines)
            line.replace(QLatin1String("{port}"), QString::number(installed.fixture.port))
                .replace(QLatin1String("{other}"), QString::number(otherPort))
                .replace(QLatin1String("{folder}"), folder)
                .replace(QLatin1String("{d1}"), installed.fixture.driver1)
                .replace(QLatin1String("{d2}"), installed.fixture.driver2)
                .replace(QLatin1String("{pid}"),
                         impostor ? QString::number(impostor->task->processIdentifier())
                                  : QString());

        // Covers the whole home folder and not just the installation, so a change to the property
        // list counts as well. It is taken after the alteration, which is itself no effect of the
        // check.
        const QStringList before = snapshot(installed.fixture.home.path());
        const size_t programsBefore = installed.fixture.host.invocations().size();
        const QString result = installed.resultFile();
        // No passwords are given: the check reads none.
        const int status =
            installed.run(installed.checkArguments({QStringLiteral("--result-json"), result}));
        // Joined, so that a line too many or too few is shown.
        QCOMPARE(
            installed.out.join(u'\n'),
            lines.isEmpty()
                ? QStringLiteral("Up to date: the agent is installed in %1 with these settings "
                                 "and answers on port %2.")
                      .arg(folder)
                      .arg(installed.fixture.port)
                : lines.join(u'\n'));
        // The status, the printed lines and the changes in the result file must agree: 0 goes with
        // an empty list, and WouldChange with at least one line.
        QCOMPARE(status, lines.isEmpty() ? 0 : int(unattended::WouldChange));
        QCOMPARE(installed.err, QStringList());

        // Nothing changed, and the service manager was only asked.
        QCOMPARE(snapshot(installed.fixture.home.path()), before);
        const auto programs = installed.fixture.host.invocations();
        // Applies to every recorded program, so a run of java or a "load" fails here with its
        // arguments as the message. Only "list" and the query for the launchd session are allowed.
        for (size_t i = programsBefore; i < programs.size(); ++i)
            QVERIFY2(programs[i].arguments.value(0) == u"list" ||
                         programs[i].arguments == testing::launchdSessionQuery(),
                     qPrintable(programs[i].arguments.join(QLatin1Char(' '))));

        const QJsonObject json = readJson(result);
        QCOMPARE(json.value(QStringLiteral("mode")).toString(), QStringLiteral("check"));
        QCOMPARE(json.value(QStringLiteral("exitStatus")).toInt(), status);
        QCOMPARE(json.value(QStringLiteral("outcome")).toString(),
                 lines.isEmpty() ? QStringLiteral("up-to-date") : QStringLiteral("would-change"));
        // Compares the number of entries alone; their wording was compared through the console
        // output above.
        QCOMPARE(json.value(QStringLiteral("changes")).toArray().size(), lines.size());
        QCOMPARE(json.value(QStringLiteral("installationFolder")).toString(), folder);
    }

    // A large file edited all over: a few hundred of its changes are named, each a real one,
    // then one line says there are more; the list does not grow with the file.
    void checkNamesSomeOfManyChanges() {
        Installed installed;
        QVERIFY(installed.install());
        const QString settings =
            installed.fixture.folder + QStringLiteral("/extractor-agent.properties");
        // 200000 lines go in front of the real ones, so each of them is a difference and the true
        // settings come last. The output must stay below 300 lines all the same.
        QByteArray added;
        for (int i = 0; i < 200000; ++i)
            added += "added.by.hand." + QByteArray::number(i) + "=1\n";
        writeFile(settings, added + readFile(settings));

        QCOMPARE(installed.run(installed.checkArguments()), int(unattended::WouldChange));
        QCOMPARE(installed.err, QStringList());
        const QStringList& out = installed.out;
        // More than two lines, so that the closing line does not stand almost alone. The size is
        // checked before last() and first() are used, which need a list that is not empty.
        QVERIFY2(out.size() > 2 && out.size() < 300, qPrintable(QString::number(out.size())));
        QCOMPARE(out.last(), QStringLiteral("Would change: settings: more setting lines differ "
                                            "from those an installation would write"));
        // Leaves out the closing line. The others must all name an added key with its value, so
        // cutting the list short must not produce changes that do not exist.
        for (const QString& line : out.first(out.size() - 1))
            QVERIFY2(line.startsWith(QLatin1String("Would change: settings: added.by.hand.")) &&
                         line.endsWith(QLatin1String(" is \"1\", would be left out")),
                     qPrintable(line));
    }

    // With --keep-old-settings the installed agent settings file is what counts, and its port.
    void checkKeepingOldSettings() {
        Installed installed;
        QVERIFY(installed.install());
        // The settings file now asks for a port the agent does not use. Without
        // --keep-old-settings this is the "port" case of check() and would be reported; with it
        // the installed port is the one that is asked and printed.
        installed.fixture.writeSettings(
            withoutSsl({{QStringLiteral("port"), QString::number(freePort())}}));
        QCOMPARE(installed.run(installed.checkArguments({QStringLiteral("--keep-old-settings")})),
                 0);
        QCOMPARE(installed.out.value(0),
                 QStringLiteral("Up to date: the agent is installed in %1 with these settings and "
                                "answers on port %2.")
                     .arg(installed.fixture.folder)
                     .arg(installed.fixture.port));
    }

    // While an installation runs, its journal is not an interrupted one: the check says that one
    // runs, with the status of an installation refused for it.
    void checkDuringAnInstallation() {
        Installed installed;
        QVERIFY(installed.install());
        qint64 holder = 0;
        // Waits 0 milliseconds: the lock must be free at this point, and a busy one is a failure
        // and not a reason to wait. The test itself plays the installation that runs, which is why
        // the message below names this process.
        auto lock = platform::UserLock::acquire(platform::userStateFolder() +
                                                    QStringLiteral("/installation.lock"),
                                                std::chrono::milliseconds(0), &holder);
        QVERIFY(lock);
        const QString result = installed.resultFile();
        QCOMPARE(installed.run(installed.checkArguments({QStringLiteral("--result-json"), result})),
                 int(unattended::InvalidSettings));
        QCOMPARE(installed.err,
                 QStringList{QStringLiteral("Another installation is running (process %1): "
                                            "nothing was checked.")
                                 .arg(QCoreApplication::applicationPid())});
        // The refusal goes to err alone; a line on out could be taken for a finding of the check.
        QVERIFY(installed.out.isEmpty());
        const QJsonObject json = readJson(result);
        // "refused" and not "invalid": the exit status is the same for both, so the outcome is
        // what tells a reader that the settings were not at fault.
        QCOMPARE(json.value(QStringLiteral("outcome")).toString(), QStringLiteral("refused"));
        QCOMPARE(json.value(QStringLiteral("exitStatus")).toInt(),
                 int(unattended::InvalidSettings));

        // Once it is given up, the check answers as before, and leaves the lock free.
        lock.reset();
        // Status 0 with the installation unaltered shows that the earlier refusal came from the
        // lock alone.
        QCOMPARE(installed.run(installed.checkArguments()), 0);
        // Succeeds at once only if the check let go of the lock it may have taken; a lock left
        // behind would block the next installation.
        QVERIFY(platform::UserLock::acquire(platform::userStateFolder() +
                                                QStringLiteral("/installation.lock"),
                                            std::chrono::milliseconds(0), &holder));
    }

    // Valid settings are needed for a check too; the refusals are the installation's.
    void checkOfInvalidSettings() {
        Installed installed;
        // "x" is no number at all and gets the message about numbers. 70000, used for the
        // installation's result further on, is a number out of range and gets another message.
        installed.fixture.writeSettings(
            withoutSsl({{QStringLiteral("port"), QStringLiteral("x")}}));
        const QString result = installed.resultFile();
        // Nothing is installed in this test: the settings are judged before the state of the
        // folder, so the outcome is "invalid" and not "would-change".
        QCOMPARE(installed.run(installed.checkArguments({QStringLiteral("--result-json"), result})),
                 int(unattended::InvalidSettings));
        QVERIFY(installed.err.value(0).contains(
            QLatin1String("port: must be a number from 1 to 65535")));
        QCOMPARE(installed.err.value(1), QStringLiteral("Nothing was checked."));
        QCOMPARE(readJson(result).value(QStringLiteral("outcome")).toString(),
                 QStringLiteral("invalid"));
    }

    // An installation whose check answers 0 does nothing unless forced.
    void nothingToChange() {
        Installed installed;
        QVERIFY(installed.install(withoutSsl()));
        // Taken after the first installation, whose imports must not be counted as work of the
        // second run.
        const size_t imports = installed.imports();
        const QStringList before = snapshot(installed.fixture.folder);
        const QString result = installed.resultFile();

        // Run without --force and without password lines: a run that has nothing to do must get by
        // without asking for them.
        QCOMPARE(
            installed.run(installed.fixture.arguments({QStringLiteral("--result-json"), result})),
            0);
        QCOMPARE(installed.out, QStringList{QStringLiteral("Nothing to change")});
        QCOMPARE(installed.imports(), imports);
        QCOMPARE(snapshot(installed.fixture.folder), before);
        const QJsonObject json = readJson(result);
        QCOMPARE(json.value(QStringLiteral("outcome")).toString(),
                 QStringLiteral("nothing-to-change"));
        QCOMPARE(json.value(QStringLiteral("mode")).toString(), QStringLiteral("install"));
        QCOMPARE(json.value(QStringLiteral("port")).toInt(), int(installed.fixture.port));
        // The process reported must be the one started by the first installation, so the agent was
        // found running and was not started anew.
        QCOMPARE(json.value(QStringLiteral("agentPid")).toInteger(),
                 readFile(installed.fixture.files.filePath(QStringLiteral("agent.pid")))
                     .trimmed()
                     .toLongLong());

        // The same settings once more: --force alone makes the difference, and the larger number
        // of imports shows that the work was really repeated.
        QCOMPARE(installed.run(installed.fixture.arguments({QStringLiteral("--force")})), 0);
        QVERIFY(!installed.out.contains(QStringLiteral("Nothing to change")));
        QVERIFY(installed.imports() > imports);
    }

    // The result of an installation, also of one refused before anything ran; never a password.
    void installationResult_data() {
        // The first column selects the preparation made in installationResult(), and an empty
        // reason marks the row that is expected to succeed.
        QTest::addColumn<QString>("settings");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("reason");
        QTest::newRow("completed with ssl")
            << QStringLiteral("ssl") << 0 << QStringLiteral("completed") << QString();
        QTest::newRow("invalid settings")
            << QStringLiteral("invalid") << int(unattended::InvalidSettings)
            << QStringLiteral("invalid") << QStringLiteral("port: must lie within 1 to 65535");
        QTest::newRow("no agent jar")
            << QStringLiteral("no jar") << int(unattended::InstallationFailed)
            << QStringLiteral("failed") << QStringLiteral("Can't find correct .jar file");
        QTest::newRow("Java too old")
            << QStringLiteral("old java") << int(unattended::UnsupportedJava)
            << QStringLiteral("unsupported-java") << QStringLiteral("Unsupported Java version");
        // Refused by the engine before its first change: not the same as invalid settings.
        QTest::newRow("another folder's registration")
            << QStringLiteral("registered elsewhere") << int(unattended::InvalidSettings)
            << QStringLiteral("refused") << QStringLiteral("/elsewhere/agent");
    }
    void installationResult() {
        QFETCH(QString, settings);
        QFETCH(int, status);
        QFETCH(QString, outcome);
        QFETCH(QString, reason);
        Installed installed;
        // Only the port is overridden here and the other rows keep the fixture's own settings,
        // without withoutSsl(), so the passwords given to the run belong to them.
        if (settings == u"invalid")
            installed.fixture.writeSettings({{QStringLiteral("port"), QStringLiteral("70000")}});
        else
            installed.fixture.writeSettings();
        // Removed from the bundle the files are copied from, not from the installation folder.
        if (settings == u"no jar")
            QFile::remove(installed.fixture.bundle.extractorPath() +
                          QStringLiteral("/extractor-agent.jar"));
        // A javac that reports 1.7.0_80, while the java on the host stays as it is.
        if (settings == u"old java")
            installed.fixture.host.setScript(QStringLiteral("javac"),
                                             QStringLiteral("echo 'javac 1.7.0_80'"));
        // Needs a complete installation first, as there must be a registration to alter. With the
        // folder's path replaced, the property list has the right label but belongs to another
        // folder, and the run must not take it over.
        if (settings == u"registered elsewhere") {
            QVERIFY(installed.install());
            writeFile(installed.launchAgent(),
                      readFile(installed.launchAgent())
                          .replace(installed.fixture.folder.toUtf8(), "/elsewhere/agent"));
        }
        const QString result = installed.resultFile();
        // Leaves text that is no JSON in place. If a refused run wrote no result, the old text
        // would still be there and readJson() would fail on it.
        writeFile(result, "an older result");
        QCOMPARE(
            installed.run(installed.fixture.arguments({QStringLiteral("--result-json"), result}),
                          {trustPassword, keyPassword}),
            status);

        const QJsonObject json = readJson(result);
        QCOMPARE(json.value(QStringLiteral("mode")).toString(), QStringLiteral("install"));
        QCOMPARE(json.value(QStringLiteral("exitStatus")).toInt(), status);
        QCOMPARE(json.value(QStringLiteral("outcome")).toString(), outcome);
        QCOMPARE(json.value(QStringLiteral("installationFolder")).toString(),
                 installed.fixture.folder);
        // The keys must be there whatever the outcome, with null where there is no value, so that
        // a reader need not test for their presence.
        for (const char* key : {"steps", "port", "registration", "agentPid", "logPath", "reason"})
            QVERIFY2(json.contains(QLatin1String(key)), key);
        if (reason.isEmpty()) {
            QVERIFY(json.value(QStringLiteral("reason")).isNull());
            // A completed run lists its steps in the order they ran, with the stop first even
            // though this is a first installation. A duration of 0 is accepted, as a step may take
            // less than a millisecond.
            const QJsonArray steps = json.value(QStringLiteral("steps")).toArray();
            QVERIFY(steps.size() >= 4);
            QCOMPARE(steps.first().toObject().value(QStringLiteral("name")).toString(),
                     installationStepName(InstallationStep::Stopping));
            for (const QJsonValue& step : steps)
                QVERIFY(step.toObject().value(QStringLiteral("durationMs")).toInteger() >= 0);
            QCOMPARE(json.value(QStringLiteral("port")).toInt(), int(installed.fixture.port));
            QVERIFY(QFileInfo::exists(json.value(QStringLiteral("logPath")).toString()));
        } else {
            QVERIFY2(json.value(QStringLiteral("reason")).toString().contains(reason),
                     qPrintable(json.value(QStringLiteral("reason")).toString()));
        }
        // Searches the raw bytes of the file, so a password would be found under any key. It runs
        // for failed rows too, where the reason might quote program output.
        for (const QString& secret : {trustPassword, keyPassword})
            QVERIFY(!readFile(result).contains(secret.toUtf8()));
    }

    // The call an installation makes at its end: the typed outcome and the step times.
    void resultOfAnOutcome() {
        // Two begin() calls and one end(): beginning a step has to close the one before it, as
        // both must be listed below.
        unattended::StepTimes steps;
        steps.begin(InstallationStep::Stopping);
        steps.begin(InstallationStep::Copying);
        steps.end();
        InstallationOutcome outcome;
        outcome.status = InstallationOutcome::Status::FailedRestored;
        // The reason holds a made-up password, to show that the text goes through the function
        // passed to writeResultJson() before it is written.
        outcome.reason = QStringLiteral("the agent did not answer on port 8192 (secret-pw)");
        outcome.port = Port::parse(u"8192");
        outcome.registration = QStringLiteral("com.brellix.DataExtractorAgent.service");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("result.json"));
        QString problem;
        QVERIFY(unattended::writeResultJson(
            path, 1, outcome, steps, QStringLiteral("/opt/agent"),
            QStringLiteral("/opt/agent/l.log"), &problem, [](QString text) {
                return text.replace(QLatin1String("secret-pw"), QLatin1String("********"));
            }));
        const QJsonObject json = readJson(path);
        QCOMPARE(json.value(QStringLiteral("outcome")).toString(),
                 QStringLiteral("failed-restored"));
        QCOMPARE(json.value(QStringLiteral("exitStatus")).toInt(), 1);
        QCOMPARE(json.value(QStringLiteral("reason")).toString(),
                 QStringLiteral("the agent did not answer on port 8192 (********)"));
        QCOMPARE(json.value(QStringLiteral("registration")).toString(), outcome.registration);
        const QJsonArray stepList = json.value(QStringLiteral("steps")).toArray();
        QCOMPARE(stepList.size(), 2);
        QCOMPARE(stepList.at(0).toObject().value(QStringLiteral("name")).toString(),
                 installationStepName(InstallationStep::Stopping));
        QVERIFY(QDateTime::fromString(
                    stepList.at(1).toObject().value(QStringLiteral("start")).toString(),
                    Qt::ISODateWithMs)
                    .isValid());
        QVERIFY(stepList.at(1).toObject().value(QStringLiteral("durationMs")).toInteger() >= 0);

        // A result that cannot be written says why; no half-written file is left.
        QVERIFY(!unattended::writeResultJson(dir.filePath(QStringLiteral("no/such/result.json")), 1,
                                             outcome, steps, QString(), QString(), &problem));
        QVERIFY(!problem.isEmpty());
    }

    // What the uninstall removes, keeps and leaves registered.
    void uninstall_data() {
        QTest::addColumn<bool>("purge");
        QTest::addColumn<bool>("registeredElsewhere");
        QTest::newRow("keeping archives and logs") << false << false;
        QTest::newRow("purge") << true << false;
        QTest::newRow("another folder's registration") << false << true;
    }
    void uninstall() {
        QFETCH(bool, purge);
        QFETCH(bool, registeredElsewhere);
        Installed installed;
        QVERIFY(installed.install());
        // A second installation: an archive copy and a second saved log.
        installed.fixture.writeSettings(
            withoutSsl({{QStringLiteral("vendor"), QStringLiteral("Oracle")},
                        {QStringLiteral("driver.2"), QString()}}));
        QCOMPARE(installed.run(installed.fixture.arguments()), 0);
        // The uninstall finds the agent already stopped; its removal must work without a running
        // process.
        QVERIFY(installed.stopAgent());
        const QString folder = installed.fixture.folder;
        // A file the installer did not write. It must survive in every row, --purge included.
        writeFile(folder + QStringLiteral("/agent data.db"), "the agent's own");
        // Only the folder inside the property list changes, and its file name and label stay. The
        // uninstall has to look at the content to see that the registration is not its own.
        if (registeredElsewhere)
            writeFile(installed.launchAgent(),
                      readFile(installed.launchAgent())
                          .replace(folder.toUtf8(), QByteArray("/elsewhere/agent")));
        // Read before the uninstall, since the names are needed for the expected message and,
        // without --purge, for the files that stay.
        const QStringList logs =
            QDir(folder).entryList({QStringLiteral("Installation log *.log")}, QDir::Files);
        QVERIFY(!logs.isEmpty());

        const QString result = installed.resultFile();
        QStringList arguments =
            installed.uninstallArguments({QStringLiteral("--result-json"), result});
        if (purge)
            arguments.append(QStringLiteral("--purge"));
        const size_t programsBefore = installed.fixture.host.invocations().size();
        QCOMPARE(installed.run(arguments), 0);
        QCOMPARE(entryOf(installed.out, QStringLiteral("Kept")),
                 purge ? QString()
                       : QStringLiteral("Kept (remove them with --purge): Archive, %1")
                             .arg(logs.join(QStringLiteral(", "))));

        // Hidden entries are listed too, so a leftover whose name starts with a dot cannot go
        // unnoticed.
        QStringList left =
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // The store of imported values holds the passwords: it goes with the installation.
        QStringList expected{QStringLiteral("agent data.db")};
        // The manifest stays with what it still names, for a later --purge.
        if (!purge)
            expected +=
                QStringList{QStringLiteral("Archive"), installation_manifest::fileName()} + logs;
        // Sorted on both sides, as the expected list is put together in another order than the
        // folder's listing.
        left.sort();
        expected.sort();
        QCOMPARE(left, expected);

        bool removed = false;
        const auto programs = installed.fixture.host.invocations();
        // Looks only at the programs run since the uninstall began. The earlier installations may
        // have used "remove" themselves.
        for (size_t i = programsBefore; i < programs.size(); ++i)
            removed = removed || programs[i].arguments ==
                                     QStringList{QStringLiteral("remove"),
                                                 QStringLiteral("com.brellix.DataExtractorAgent")};
        // launchctl takes the label alone, and the label is the same for both folders. A "remove"
        // here would therefore end the other folder's agent.
        QCOMPARE(removed, !registeredElsewhere);
        QCOMPARE(QFileInfo::exists(installed.launchAgent()), registeredElsewhere);

        const QJsonObject json = readJson(result);
        QCOMPARE(json.value(QStringLiteral("outcome")).toString(), QStringLiteral("uninstalled"));
        // The command line names just the folder, yet the result still gives the port of the
        // installation that was removed.
        QCOMPARE(json.value(QStringLiteral("port")).toInt(), int(installed.fixture.port));
        QVERIFY(json.value(QStringLiteral("removed"))
                    .toArray()
                    .contains(QStringLiteral("extractor-agent.jar")));
        QVERIFY(!json.value(QStringLiteral("removed"))
                     .toArray()
                     .contains(QStringLiteral("agent data.db")));
    }

    // A folder without the agent, or a relative one: one line, exit 2, nothing touched.
    void uninstallRefused_data() {
        // {home} stands for the fixture's home folder, whose path is known only at run time, and
        // is replaced in both columns.
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("message");
        QTest::newRow("no agent") << QStringLiteral("{home}/Other")
                                  << QStringLiteral(
                                         "{home}/Other holds no installation of the agent; "
                                         "nothing was removed");
        // This folder does not exist. The comparison of the home folder also shows that the
        // uninstall did not create it.
        QTest::newRow("no folder") << QStringLiteral("{home}/Missing")
                                   << QStringLiteral("{home}/Missing holds no installation of the "
                                                     "agent; nothing was removed");
        QTest::newRow("relative") << QStringLiteral("Agent")
                                  << QStringLiteral("--installation-folder must be an absolute "
                                                    "path (given \"Agent\")");
    }
    void uninstallRefused() {
        QFETCH(QString, folder);
        QFETCH(QString, message);
        Installed installed;
        const QString home = installed.fixture.home.path();
        QDir().mkpath(home + QStringLiteral("/Other"));
        // A start script and a settings file with the agent's names, but no jar: names alone must
        // not make the folder an installation whose files may be removed.
        writeFile(home + QStringLiteral("/Other/StartAgent.sh"), "someone else's");
        writeFile(home + QStringLiteral("/Other/extractor-agent.properties"), "port=1\n");
        const QStringList before = snapshot(home);
        QCOMPARE(
            installed.run({QStringLiteral("--uninstall"), QStringLiteral("--installation-folder"),
                           folder.replace(QLatin1String("{home}"), home)}),
            int(unattended::InvalidSettings));
        QCOMPARE(installed.err, QStringList{message.replace(QLatin1String("{home}"), home)});
        QCOMPARE(snapshot(home), before);
        QVERIFY(installed.fixture.host.invocations().empty());
    }

    // Installed where no service manager ran it: the agent its start script started stops too.
    void uninstallStopsTheAgentOfItsStartScript() {
        Installed installed;
        QVERIFY(installed.install());
        QVERIFY(installed.startedByItsScript());
        const QString folder = installed.fixture.folder;

        // No property list is left, so there is nothing to ask the service manager for; the agent
        // has to be found through the folder it was started from.
        QCOMPARE(installed.run(installed.uninstallArguments()), 0);
        QVERIFY2(installed.out.value(0).startsWith(
                     QStringLiteral("Stopping the agent started from %1 (process ").arg(folder)),
                 qPrintable(installed.out.join(QLatin1Char('\n'))));
        // Asked once, without waiting: the run must not return before the agent has stopped
        // answering.
        QVERIFY(ask(installed.fixture.port).isEmpty());
        QVERIFY(!QFileInfo::exists(installed.jar()));
    }

    // Never while an installation runs: it holds the installations' lock.
    void uninstallWaitsForNoInstallation() {
        Installed installed;
        QVERIFY(installed.install());
        qint64 holder = 0;
        // Held in a constant until the test ends, so the lock is still taken while the agent is
        // asked at the end.
        const auto lock = platform::UserLock::acquire(platform::userStateFolder() +
                                                          QStringLiteral("/installation.lock"),
                                                      std::chrono::milliseconds(0), &holder);
        QVERIFY(lock);
        const QStringList before = snapshot(installed.fixture.folder);
        QCOMPARE(installed.run(installed.uninstallArguments()), int(unattended::InvalidSettings));
        QVERIFY2(
            installed.err.value(0).startsWith(QLatin1String("Another installation is running")),
            qPrintable(installed.err.join(QLatin1Char('\n'))));
        QCOMPARE(snapshot(installed.fixture.folder), before);
        // The files alone would not show a stopped agent. That it still answers means that the
        // refusal came before the stop.
        QVERIFY(!waitForAnswer(installed.fixture.port).isEmpty());
    }

    // A failure halfway puts the registration and every file back, and the agent runs again as
    // it ran: by its manager, or from the folder as its StartAgent.sh started it.
    void uninstallFailureRestores_data() {
        QTest::addColumn<bool>("startedByScript");
        QTest::newRow("registered") << false;
        QTest::newRow("started by its script") << true;
    }
    void uninstallFailureRestores() {
        QFETCH(bool, startedByScript);
        Installed installed;
        QVERIFY(installed.install());
        const QString folder = installed.fixture.folder;
        qint64 scriptAgent = 0;
        if (startedByScript) {
            QVERIFY(installed.startedByItsScript());
            // This agent.pid lies in the installation folder and is a different file from the one
            // launchctlScript() keeps. The number is remembered to tell the restarted agent from
            // this one later.
            scriptAgent = readFile(folder + QStringLiteral("/agent.pid")).trimmed().toLongLong();
            QVERIFY(scriptAgent > 0);
            // lsof sees the agent that agent.pid names listening on the agent's port.
            installed.fixture.host.setScript(
                QStringLiteral("lsof"),
                QStringLiteral("[ -s '%1/agent.pid' ] && printf 'p%s\\ncjava\\n' \"$(cat "
                               "'%1/agent.pid')\"\nexit 0")
                    .arg(folder));
        }
        // The agent the undo starts from the folder is no manager's to end.
        const auto endFolderAgent = qScopeGuard([&] {
            const qint64 pid =
                readFile(folder + QStringLiteral("/agent.pid")).trimmed().toLongLong();
            if (startedByScript && pid > 0)
                ::kill(pid_t(pid), SIGTERM);
        });
        const size_t javaBefore =
            installed.fixture.host.invocationsOf(QStringLiteral("java")).size();
        // A file that cannot be moved aside (immutable), after others were.
        const QString stuck = folder + QStringLiteral("/StopAgent.sh");
        // An immutable file can be neither renamed nor deleted, even by root, so the removal fails
        // at this file. Where the attribute cannot be set the failure cannot be brought about, and
        // the test is skipped instead of passing without having tested it.
        if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), stuck}) != 0)
            QSKIP("needs chattr on a file system with the immutable attribute, as root");
        // Declared only once the attribute is set, and run before the fixture goes: the folder
        // could not be deleted with the immutable file in it.
        const auto unstick = qScopeGuard([&] {
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), stuck});
        });
        // Taken with the attribute already set and the agent running, which is the state the undo
        // has to bring back.
        const QStringList files = snapshot(folder);
        const QByteArray definition = readFile(installed.launchAgent());
        const QString result = installed.resultFile();
        QCOMPARE(
            installed.run(installed.uninstallArguments({QStringLiteral("--result-json"), result})),
            int(unattended::InstallationFailed));
        QVERIFY2(installed.err.value(0).endsWith(QLatin1String("The installation is as it was.")),
                 qPrintable(installed.err.join(QLatin1Char('\n'))));
        if (startedByScript) {
            // The undo restores what was there before. No registration existed, so none may be
            // made.
            QVERIFY(!QFileInfo::exists(installed.launchAgent()));
            // Started detached: its start is recorded when it runs, perhaps after the run ended.
            QTRY_VERIFY_WITH_TIMEOUT(
                installed.fixture.host.invocationsOf(QStringLiteral("java")).size() > javaBefore,
                10000);

            // Exactly one start more than before: a second one would find the port taken by the
            // first.
            const auto started = installed.fixture.host.invocationsOf(QStringLiteral("java"));
            QCOMPARE(started.size(), javaBefore + 1);
            QVERIFY(started.back().arguments.contains(installed.jar()));
            QVERIFY(!waitForAnswer(installed.fixture.port).isEmpty());
            const qint64 pid =
                readFile(folder + QStringLiteral("/agent.pid")).trimmed().toLongLong();
            // A new number proves that the agent was stopped and started again, and not merely
            // left running by a removal that failed early.
            QVERIFY(pid > 0 && pid != scriptAgent);
            QVERIFY2(installed.out.join(QLatin1Char('\n'))
                         .contains(QStringLiteral("started again from %1 as process %2 for port %3")
                                       .arg(folder)
                                       .arg(pid)
                                       .arg(installed.fixture.port)),
                     qPrintable(installed.out.join(QLatin1Char('\n'))));
            const QJsonObject json = readJson(result);
            QCOMPARE(json.value(QStringLiteral("outcome")).toString(),
                     QStringLiteral("failed-restored"));
            QCOMPARE(json.value(QStringLiteral("agentPid")).toInteger(), pid);
            // Ends here because the comparisons below cannot hold for this row: agent.pid in the
            // folder now names another process, and there is no property list to compare.
            return;
        }
        // The modification times are part of the snapshot, so files must be moved back and not
        // written anew.
        QCOMPARE(snapshot(folder), files);
        QCOMPARE(readFile(installed.launchAgent()), definition);
        // The agent, stopped by the removal, runs again.
        // The last command that changed launchd's state: the looks at its list aside.
        QStringList last;
        // Keeps overwriting, so the last match remains. The "list" calls are passed over because
        // they may follow the "load" without changing anything.
        for (const auto& invocation :
             installed.fixture.host.invocationsOf(QStringLiteral("launchctl")))
            if (invocation.arguments.value(0) != u"list")
                last = invocation.arguments;
        // The extra parentheses keep the preprocessor from splitting the braced list at its comma.
        QCOMPARE(last, (QStringList{QStringLiteral("load"), installed.launchAgent()}));
        QVERIFY(!waitForAnswer(installed.fixture.port).isEmpty());
        QCOMPARE(readJson(result).value(QStringLiteral("outcome")).toString(),
                 QStringLiteral("failed-restored"));
    }
};

// Creates a QCoreApplication, so the tests run without a display. The include after it brings in
// the moc output, which the Q_OBJECT class needs because it is defined in a source file and not in
// a header.
QTEST_GUILESS_MAIN(AdministrationTest)
#include "AdministrationTest.moc"
