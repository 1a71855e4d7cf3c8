#include "InstallationModel/InstallationManifest.h"
#include "InstallationModel/InstallationModel.h"
#include "InstallationModel/InstallationRun.h"
#include "InstallationModel/InstallationSteps.h"
#include "InstallationModel/InstallationTransaction.h"
#include "Platform/Bundle.h"
#include "Platform/UserLock.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <map>
#include <unistd.h>

using testing::readFile;
using testing::writeFile;
using Status = InstallationOutcome::Status;

namespace {

const QString settingsName = QStringLiteral("extractor-agent.properties");
const QString label = QStringLiteral("com.brellix.DataExtractorAgent");

// A reinstallation over an earlier installation that launchd (or systemd's user manager) runs,
// every host program a fake.
struct Reinstall {
    testing::TemporaryHome home;
    testing::FixtureBundle bundle;
    testing::FakeHost host;
    QTemporaryDir runtime;
    bool systemd = false;
    testing::Recorder progress;
    testing::Recorder outcomes;
    QString folder = home.path() + QStringLiteral("/Agent");
    // The registration's definition file: the launch agent's property list, or the unit.
    QString plist;
    QByteArray earlierPlist;
    InstallationRequest request;
    InstallationOutcome outcome;

    // Every text in one log, the outcome as it is reported.
    class Reporter : public InstallationReporter {
    public:
        explicit Reporter(Reinstall& run) : run_(run) {}
        void progress(const QString& text) override { run_.progress.add(text); }
        void ended(const InstallationOutcome& ending) override {
            run_.progress.add(ending.summary());
            run_.outcomes.add(installationOutcomeStatusName(ending.status));
        }

    private:
        Reinstall& run_;
    };

    Reinstall() {
        platform::HostPrograms programs = platform::HostPrograms::current();
        programs.serviceManager = platform::ServiceManagerKind::Launchd;
        platform::HostPrograms::setCurrent(programs);
        plist =
            home.path() + QStringLiteral("/Library/LaunchAgents/") + InstallationModel::plistName();
        request.settings.installationPath = folder;
        request.settings.portValue = QStringLiteral("8193");
    }
    ~Reinstall() { qunsetenv("XDG_RUNTIME_DIR"); }

    // systemd's user manager instead, reachable through a bus in the session; its systemctl says
    // the unit runs as process 4242. Before seedEarlierInstallation.
    void useSystemd() {
        systemd = true;
        testing::useSystemdUserManager(runtime.path());
        host.setScript(QStringLiteral("systemctl"),
                       QStringLiteral("case \"$2\" in show) printf "
                                      "'ActiveState=active\\nSubState=running\\nMainPID=4242\\n';; "
                                      "esac"));
        plist = home.path() + QStringLiteral("/.config/systemd/user/") + label +
                QStringLiteral(".service");
    }

    // The agent's files of an earlier version, and its launch agent, loaded and running (or
    // loaded only: throttled, say).
    void seedEarlierInstallation(const QString& installedIn = QString(), bool running = true) {
        QDir().mkpath(folder);
        writeFile(folder + QStringLiteral("/extractor-agent.jar"), "earlier jar");
        writeFile(folder + QLatin1Char('/') + settingsName, "port=8193\nvendor=Oracle\n");
        writeFile(folder + QStringLiteral("/imported-values.store"), "earlier store");
        writeFile(folder + QStringLiteral("/notes.txt"), "not the installer's");
        const QString jar =
            (installedIn.isEmpty() ? folder : installedIn) + QStringLiteral("/extractor-agent.jar");
        if (systemd) {
            earlierPlist = "[Service]\nExecStart=/usr/bin/java -jar " + jar.toUtf8() + "\n";
            QDir().mkpath(QFileInfo(plist).absolutePath());
            writeFile(plist, earlierPlist);
            return;
        }
        earlierPlist =
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">"
                           "<dict><key>Label</key><string>%1</string><key>ProgramArguments</key>"
                           "<array><string>/usr/bin/java</string><string>-jar</string><string>%2"
                           "</string></array><key>RunAtLoad</key><true/></dict></plist>\n")
                .arg(label, jar)
                .toUtf8();
        QDir().mkpath(QFileInfo(plist).absolutePath());
        writeFile(plist, earlierPlist);
        host.loadLaunchdJob(label, running ? 4242 : 0);
    }

    std::map<QString, QByteArray> folderFiles() const {
        std::map<QString, QByteArray> files;
        for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
            // The installer's record of what it made: it gains the archive copy a failure leaves.
            if (entry.fileName() == installation_manifest::fileName())
                continue;
            if (!entry.fileName().startsWith(QLatin1String("Installation log")))
                files[entry.fileName()] = readFile(entry.filePath());
        }
        return files;
    }

    // One run through the entry point; true when it reported the outcome it returned, once.
    bool run() {
        Reporter reporter(*this);
        outcome = runInstallation(request, reporter);
        return outcomes.texts() == QStringList{installationOutcomeStatusName(outcome.status)};
    }

    QStringList launchctlCalls() const { return callsOf(QStringLiteral("launchctl")); }
    QStringList callsOf(const QString& program) const {
        QStringList calls;
        for (const auto& invocation : host.invocationsOf(program))
            calls.append(invocation.arguments.join(QLatin1Char(' ')));
        return calls;
    }
};

} // namespace

class TransactionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A failure at any later step brings back every earlier file, byte for byte, and the earlier
    // registration, whose agent is started again once its files are back; a job that was
    // loaded but did not run is loaded again all the same (the stop unloaded it).
    void failureRestoresTheEarlierInstallation_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("running");
        const QString importFails =
            QStringLiteral("echo 'Error: Could not create the Java Virtual Machine.' >&2; exit 1");
        const QString importFailed =
            QStringLiteral("the import of the agent name failed (exit status 1): Error: Could "
                           "not create the Java Virtual Machine.");
        QTest::newRow("import fails")
            << QStringLiteral("java") << importFails << importFailed << true;
        QTest::newRow("import fails, earlier job loaded, not running")
            << QStringLiteral("java") << importFails << importFailed << false;
        QTest::newRow("registration refused")
            << QStringLiteral("launchctl")
            << QStringLiteral("[ \"$1\" = load ] && ! grep -q 'earlier' "
                              "\"$(dirname \"$2\")/../../Agent/extractor-agent.jar\" && exit 5")
            << QStringLiteral("launchctl load ") << true;
    }
    void failureRestoresTheEarlierInstallation() {
        QFETCH(QString, program);
        QFETCH(QString, script);
        QFETCH(QString, reason);
        QFETCH(bool, running);
        Reinstall run;
        run.seedEarlierInstallation(QString(), running);
        const std::map<QString, QByteArray> before = run.folderFiles();
        // Each load notes the jar it would run.
        const QString loads = run.host.folder() + QStringLiteral("/loads");
        run.host.setScript(
            QStringLiteral("launchctl"),
            run.host.launchdScript(
                QStringLiteral("[ \"$1\" = load ] && cat '%1/extractor-agent.jar' "
                               ">> '%2' && echo >> '%2'\n%3\n")
                    .arg(run.folder, loads, program == u"launchctl" ? script : QString())));
        if (program == u"java")
            run.host.setScript(program, script);
        QVERIFY(run.run());

        const InstallationOutcome& outcome = run.outcome;
        QVERIFY2(outcome.status == Status::FailedRestored, qPrintable(outcome.reason));
        QVERIFY2(outcome.reason.startsWith(reason), qPrintable(outcome.reason));
        QVERIFY(run.folderFiles() == before);
        QCOMPARE(readFile(run.plist), run.earlierPlist);
        // The earlier agent was started again from its own files.
        const QStringList jars =
            QString::fromUtf8(readFile(loads)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(!jars.isEmpty());
        QCOMPARE(jars.last(), QStringLiteral("earlier jar"));
        QVERIFY(run.host.launchdJobLoaded(label));
        QVERIFY(!QFileInfo::exists(run.folder + QStringLiteral("/.installer-transaction")));
        // The archive copy made by the run stays.
        QCOMPARE(QDir(run.folder + QStringLiteral("/Archive")).entryList(QDir::Files).size(), 1);
        QCOMPARE(run.progress.texts().last(), outcome.summary());
    }

    // Refused before anything is stopped or changed, with the reason. The registration, with
    // its running agent, is read once: what the checks need of it is handed on, not asked of the
    // manager again.
    void refusedBeforeTheFirstChange_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("systemd");
        QTest::addColumn<QString>("reason");
        const QString portHeld = QStringLiteral("port 8193 is in use by nginx (process 4321)");
        QTest::newRow("port held by another program")
            << QStringLiteral("port") << false << portHeld;
        QTest::newRow("port held by another program, systemd user manager")
            << QStringLiteral("port") << true << portHeld;
        QTest::newRow("registration of another folder")
            << QStringLiteral("other folder") << false
            << QStringLiteral("the agent registered as com.brellix.DataExtractorAgent runs from "
                              "another installation folder, ");
        QTest::newRow("a port line that is no port")
            << QStringLiteral("bad port line") << false
            << QStringLiteral("the port line \"port=1-65535\" holds no port number");
        QTest::newRow("another installation runs")
            << QStringLiteral("lock") << false
            << QStringLiteral("Another installation is running (process %1)").arg(::getpid());
    }
    void refusedBeforeTheFirstChange() {
        QFETCH(QString, situation);
        QFETCH(bool, systemd);
        QFETCH(QString, reason);
        Reinstall run;
        if (systemd)
            run.useSystemd();
        std::unique_ptr<platform::UserLock> lock;
        if (situation == u"other folder") {
            run.seedEarlierInstallation(run.home.path() + QStringLiteral("/Elsewhere"));
        } else {
            run.seedEarlierInstallation();
            // Not this installation's port: the earlier agent serves 8193's neighbour.
            writeFile(run.folder + QLatin1Char('/') + settingsName, "port=8194\n");
        }
        if (situation == u"port")
            run.host.setScript(QStringLiteral("lsof"),
                               QStringLiteral("case \"$*\" in *-Fpc*) printf 'p4321\\ncnginx\\n';; "
                                              "esac"));
        if (situation == u"bad port line")
            writeFile(run.folder + QLatin1Char('/') + settingsName, "#x\nport=1-65535\n");
        if (situation == u"lock") {
            qint64 holder = 0;
            lock = platform::UserLock::acquire(platform::userStateFolder() +
                                                   QStringLiteral("/installation.lock"),
                                               std::chrono::milliseconds(0), &holder);
            QVERIFY(lock);
        }
        const std::map<QString, QByteArray> before = run.folderFiles();
        QVERIFY(run.run());

        const InstallationOutcome& outcome = run.outcome;
        QCOMPARE(outcome.status, Status::Refused);
        QVERIFY2(outcome.reason.contains(reason), qPrintable(outcome.reason));
        QVERIFY(run.folderFiles() == before);
        QCOMPARE(readFile(run.plist), run.earlierPlist);
        QVERIFY(run.host.invocationsOf(QStringLiteral("java")).empty());
        QVERIFY(run.host.invocationsOf(QStringLiteral("kill")).empty());
        // Only looks, and the registration's at most once (none before the lock).
        const QStringList calls =
            run.callsOf(systemd ? QStringLiteral("systemctl") : QStringLiteral("launchctl"));
        const QString look = systemd ? QStringLiteral("--user show ") : QStringLiteral("list ");
        for (const QString& call : calls)
            QVERIFY2(call.startsWith(look), qPrintable(call));
        QVERIFY2(calls.size() <= 1, qPrintable(calls.join(QLatin1String("; "))));
        if (situation == u"port")
            QCOMPARE(calls.size(), 1);
    }

    // Asked for, another folder's registration is replaced, and the log names it.
    void replacingAnotherFoldersRegistration() {
        Reinstall run;
        const QString elsewhere = run.home.path() + QStringLiteral("/Elsewhere");
        run.seedEarlierInstallation(elsewhere);
        {
            // What the pages ask before they offer to replace it.
            const std::shared_ptr<InstallationModel> model = InstallationModel::create();
            model->setInstallationPath(run.folder);
            QCOMPARE(model->otherRegisteredFolder(), std::optional<QString>(elsewhere));
        }
        run.request.allowsReplacingRegistration = true;
        QVERIFY(run.run());
        QVERIFY2(run.outcome.status == Status::Completed,
                 qPrintable(run.progress.texts().join(QLatin1Char('\n'))));
        QVERIFY(run.progress.texts().contains(
            QStringLiteral("Replacing the registration %1 of the installation in %2")
                .arg(label, elsewhere)));
        QVERIFY(run.launchctlCalls().contains(QStringLiteral("remove ") + label));
        QVERIFY(readFile(run.plist).contains(run.folder.toUtf8() + "/extractor-agent.jar"));
    }

    // A run that was killed leaves its journal; the next one puts the earlier installation back
    // first, and says so.
    void interruptedInstallationIsRestoredByTheNextRun() {
        Reinstall run;
        run.seedEarlierInstallation();
        const std::map<QString, QByteArray> earlier = run.folderFiles();
        {
            // What a killed run leaves: the journal of its steps, half-replaced files, the
            // registration written anew.
            const auto manager =
                platform::ServiceManager::forHost({}, InstallationModel::plistName());
            InstallationTransaction killed(run.folder, manager.get());
            InstallationTransaction::Journal journal;
            journal.firstInstallation = false;
            journal.registration = manager->currentRegistration(label);
            QVERIFY(journal.registration.running);
            QString problem;
            QVERIFY2(killed.begin(journal, &problem), qPrintable(problem));
            QVERIFY(killed.perform(std::make_unique<StopStep>(journal.registration, StepBody()),
                                   &problem));
            const QStringList names{QStringLiteral("extractor-agent.jar"), settingsName,
                                    QStringLiteral("StartAgent.sh")};
            QVERIFY2(
                killed.perform(
                    std::make_unique<FilesStep>(
                        QStringLiteral("deploy"), names,
                        [&](QString*) {
                            writeFile(run.folder + QStringLiteral("/.extractor-agent.jar.partial"),
                                      "cut off");
                            QFile::remove(run.folder + QLatin1Char('/') + settingsName);
                            writeFile(run.folder + QLatin1Char('/') + settingsName, "half-written");
                            writeFile(run.folder + QStringLiteral("/StartAgent.sh"), "new script");
                            return true;
                        }),
                    &problem),
                qPrintable(problem));
            // Cut off while it registers.
            killed.perform(std::make_unique<RegisterStep>(journal.registration, QStringList(),
                                                          [&](QString*) {
                                                              QFile::remove(run.plist);
                                                              return false;
                                                          }),
                           &problem);
        }
        // This run fails, so what it leaves is what the recovery made.
        run.host.setScript(QStringLiteral("java"), QStringLiteral("exit 1"));
        QVERIFY(run.run());

        QCOMPARE(run.progress.texts().value(0),
                 QStringLiteral("An earlier installation into %1 was interrupted; the installation "
                                "before it was restored")
                     .arg(run.folder));
        QVERIFY2(run.outcome.status == Status::FailedRestored, qPrintable(run.outcome.reason));
        QVERIFY(run.folderFiles() == earlier);
        QCOMPARE(readFile(run.plist), run.earlierPlist);
        // The run's archive copy is of the earlier settings, not of the half-written ones.
        const QStringList archived =
            QDir(run.folder + QStringLiteral("/Archive")).entryList(QDir::Files);
        QCOMPARE(archived.size(), 1);
        QCOMPARE(readFile(run.folder + QStringLiteral("/Archive/") + archived.first()),
                 earlier.at(settingsName));
    }

    // A journal written after the registration, with the agent running: kept, not undone.
    void interruptedAfterTheRegistrationIsKept() {
        Reinstall run;
        run.seedEarlierInstallation();
        const auto manager = platform::ServiceManager::forHost({}, InstallationModel::plistName());
        InstallationTransaction killed(run.folder, manager.get());
        InstallationTransaction::Journal journal;
        journal.registration.label = label;
        QString problem;
        QVERIFY(killed.begin(journal, &problem));
        QVERIFY(killed.perform(
            std::make_unique<RegisterStep>(
                journal.registration, QStringList(),
                [&](QString*) {
                    writeFile(run.folder + QStringLiteral("/extractor-agent.jar"), "new jar");
                    return true;
                }),
            &problem));
        QVERIFY(run.run());
        QVERIFY2(run.progress.texts().value(0).contains(QStringLiteral("it is kept")),
                 qPrintable(run.progress.texts().value(0)));
        QCOMPARE(run.outcome.status, Status::Completed);
    }
};

QTEST_GUILESS_MAIN(TransactionTest)
#include "TransactionTest.moc"
