/*
 * Drives an InstallationModel through registering and removing a systemd user unit, then checks
 * the unit on disk, the recorded systemctl calls and the texts reported. SystemdRun builds the
 * surroundings: it sets the process-wide HostPrograms and environment first, then points the model
 * at a folder in a temporary home. The tests switch off verification, call
 * setupRelaunchWithArguments and wait on a Recorder before looking at any result. Four wait for
 * the completion block, while the Java refusal waits for the finish block.
 */
#include "InstallationModel/InstallationModel.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

using testing::readFile;

namespace {

// A record that registers with systemd's user manager through a fake systemctl.
struct SystemdRun {
    // Members are built in this order and destroyed in reverse, so the temporary home, the bundle
    // and the fake host exist before the model is created and outlive it.
    testing::TemporaryHome home;
    testing::FixtureBundle bundle;
    testing::FakeHost host;
    QTemporaryDir runtime;
    std::shared_ptr<InstallationModel> model = InstallationModel::create();
    testing::Recorder progress;
    testing::Recorder finishes;
    testing::Recorder completions;

    // Without a bus the run has neither a session bus address nor a runtime directory, which is
    // how noUserManagerNamesTheStartScript gets a host with no user manager to talk to.
    explicit SystemdRun(bool withBus = true) {
        platform::HostPrograms programs = platform::HostPrograms::current();
        programs.serviceManager = platform::ServiceManagerKind::SystemdUser;
        platform::HostPrograms::setCurrent(programs);
        // Both variables may come from the session that runs the tests. A bus address left set
        // would defeat the run without a bus, and XDG_CONFIG_HOME would by convention replace the
        // .config folder that unitPath() expects.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("XDG_CONFIG_HOME");
        if (withBus) {
            // An empty plain file takes the place of the bus socket; nothing listens on it.
            testing::writeFile(runtime.filePath(QStringLiteral("bus")), {});
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        } else {
            qunsetenv("XDG_RUNTIME_DIR");
        }
        model->setInstallationPath(folder());
        QDir().mkpath(folder());
        model->setProgressBlock([this](const QString& text) { progress.add(text); });
        model->setFinishBlock([this](const QString& text) { finishes.add(text); });
    }
    // The environment outlives this object while the runtime folder does not, so a later test
    // would otherwise inherit a path to a deleted folder.
    ~SystemdRun() { qunsetenv("XDG_RUNTIME_DIR"); }

    QString folder() const { return home.path() + QStringLiteral("/Agent"); }
    QString unitPath() const {
        return home.path() +
               QStringLiteral("/.config/systemd/user/com.brellix.DataExtractorAgent.service");
    }
    // The error is dropped on purpose of counting alone: a recorded "done" says that the call
    // ended, not that it succeeded.
    ErrorBlock completion() {
        return [this](const OptionalError&) { completions.add(QStringLiteral("done")); };
    }
    // One string per call, in the order of the calls, with the arguments joined by single spaces;
    // the program name is not part of it.
    QStringList systemctlCalls() const {
        QStringList calls;
        for (const testing::Invocation& call : host.invocationsOf(QStringLiteral("systemctl")))
            calls.append(call.arguments.join(QLatin1Char(' ')));
        return calls;
    }
};

// The last two arguments hold spaces, a percent sign and a dollar sign, characters that systemd
// treats specially in an ExecStart line.
const QStringList launchArguments = {QStringLiteral("/usr/bin/java"),
                                     QStringLiteral("-Dsun.jnu.encoding=UTF-8"),
                                     QStringLiteral("-Dfile.encoding=UTF-8"),
                                     QStringLiteral("-jar"),
                                     QStringLiteral("/opt/my agent/agent.jar"),
                                     QStringLiteral("/opt/my agent/100% $HOME.properties")};

} // namespace

class SystemdRelaunchTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void registrationWritesTheUnitAndStartsIt() {
        SystemdRun run;
        // The registration alone: whether the agent then answers is not asked here.
        run.model->setVerifiesInstallation(false);
        run.model->setupRelaunchWithArguments(launchArguments, run.completion());
        QVERIFY(run.completions.waitForCount(1));
        const QByteArray unit = readFile(run.unitPath());
        QVERIFY2(unit.contains("ExecStart=\"/usr/bin/java\" \"-Dsun.jnu.encoding=UTF-8\""), unit);
        // Quotes keep the path with its spaces one argument. systemd expands % and $ itself, so
        // "100% $HOME" has to be written as "100%% $$HOME" to reach the agent unchanged.
        QVERIFY2(unit.contains("\"/opt/my agent/100%% $$HOME.properties\""), unit);
        QVERIFY(unit.contains("WantedBy=default.target"));
        QVERIFY(unit.contains("Restart=on-failure"));
        // The installation folder keeps a copy of the unit, byte for byte the one in systemd's
        // folder.
        QCOMPARE(readFile(run.folder() + QStringLiteral("/com.brellix.DataExtractorAgent.service")),
                 unit);
        // The reload comes first because the manager must read the new unit file before it can
        // enable and start it.
        QCOMPARE(run.systemctlCalls(),
                 (QStringList{QStringLiteral("--user daemon-reload"),
                              QStringLiteral(
                                  "--user enable --now com.brellix.DataExtractorAgent.service")}));
        // No launch-agent folder on this service manager.
        QVERIFY(!QFileInfo::exists(run.home.path() + QStringLiteral("/Library")));
    }

    void removalStopsDisablesAndDeletesTheUnit() {
        SystemdRun run;
        // The registration alone: whether the agent then answers is not asked here.
        run.model->setVerifiesInstallation(false);
        run.model->setupRelaunchWithArguments(launchArguments, run.completion());
        QVERIFY(run.completions.waitForCount(1));
        run.model->resetRelaunch(run.completion());
        // The recorder counts over the whole run, so the removal's completion is the second one.
        QVERIFY(run.completions.waitForCount(2));
        QVERIFY(!QFileInfo::exists(run.unitPath()));
        // Skips the two calls made by the registration, daemon-reload and enable, which leaves
        // those of the removal.
        const QStringList calls = run.systemctlCalls().mid(2);
        QCOMPARE(calls,
                 (QStringList{
                     QStringLiteral("--user disable --now com.brellix.DataExtractorAgent.service"),
                     QStringLiteral("--user daemon-reload")}));
    }

    void failingSystemctlIsReportedAndTheInstallationEnds() {
        SystemdRun run;
        // This script answers every systemctl call, so the first one, daemon-reload, already
        // fails. The completion must still arrive, and the progress texts must carry both the
        // failed step and what systemctl printed on its error output.
        run.host.setScript(QStringLiteral("systemctl"),
                           QStringLiteral("echo 'Access denied' >&2; exit 4"));
        // The registration alone: whether the agent then answers is not asked here.
        run.model->setVerifiesInstallation(false);
        run.model->setupRelaunchWithArguments(launchArguments, run.completion());
        QVERIFY(run.completions.waitForCount(1));
        const QStringList texts = run.progress.texts();
        QVERIFY2(!texts.filter(QStringLiteral("daemon-reload failed")).isEmpty(),
                 qPrintable(texts.join(u'\n')));
        QVERIFY(!texts.filter(QStringLiteral("Access denied")).isEmpty());
    }

    void noUserManagerNamesTheStartScript() {
        SystemdRun run(false);
        // The registration alone: whether the agent then answers is not asked here.
        run.model->setVerifiesInstallation(false);
        run.model->setupRelaunchWithArguments(launchArguments, run.completion());
        QVERIFY(run.completions.waitForCount(1));
        const QStringList texts = run.progress.texts();
        // Exactly two texts: first the hint with the script's path, then the summary of the
        // outcome.
        QCOMPARE(texts.size(), 2);
        QVERIFY2(texts.first().contains(run.folder() + QStringLiteral("/StartAgent.sh")),
                 qPrintable(texts.first()));
        QVERIFY(run.systemctlCalls().isEmpty());
        // Installed, not registered: its own outcome, naming the script too.
        const InstallationOutcome outcome = run.model->outcome();
        QCOMPARE(outcome.status, InstallationOutcome::Status::InstalledNotRegistered);
        QCOMPARE(texts.last(), outcome.summary());
        QVERIFY(outcome.summary().contains(run.folder() + QStringLiteral("/StartAgent.sh")));
    }

    void unsupportedJavaRefusesAndWritesNothing() {
        SystemdRun run;
        run.model->setHasUnsupportedJavaVersion(true);
        // The registration alone: whether the agent then answers is not asked here.
        run.model->setVerifiesInstallation(false);
        run.model->setupRelaunchWithArguments(launchArguments, run.completion());
        // The refusal is awaited through the finish block, which receives its text; the completion
        // block is not checked here.
        QVERIFY(run.finishes.waitForCount(1));
        QCOMPARE(run.finishes.texts(), QStringList{QStringLiteral(
                                           "Relaunch didn't setup, coz unsupported Java version")});
        QVERIFY(!run.model->isInstalled());
        QCOMPARE(run.model->outcome().status, InstallationOutcome::Status::UnsupportedJava);
        QVERIFY(!QFileInfo::exists(run.unitPath()));
        // The constructor made this folder, so it exists but must still hold nothing.
        QVERIFY(QDir(run.folder()).isEmpty());
        QVERIFY(run.systemctlCalls().isEmpty());
    }
};

QTEST_GUILESS_MAIN(SystemdRelaunchTest)
#include "SystemdRelaunchTest.moc"
