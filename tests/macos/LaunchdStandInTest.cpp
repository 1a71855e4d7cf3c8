#include "Platform/HostPrograms.h"
#include "Platform/LaunchdServiceManager.h"
#include "Platform/PropertyList.h"
#include "TestSupport.h"

#include <QtTest>
#include <csignal>
#include <plist/plist++.h>

using namespace platform;

// The launch-agent manager against the launchctl stand-in, which answers as launchd does.
class LaunchdStandInTest : public QObject {
    Q_OBJECT

    static PList::Dictionary definition(const QStringList& arguments, bool keepAlive = true) {
        PList::Dictionary job;
        job.Set("Label", PList::String("com.brellix.StandInTest"));
        job.Set("RunAtLoad", PList::Boolean(true));
        job.Set("KeepAlive", PList::Boolean(keepAlive));
        setStringArrayValue(job, QStringLiteral("ProgramArguments"), arguments);
        return job;
    }

    HostPrograms previous_;

private Q_SLOTS:
    void init() {
        previous_ = HostPrograms::current();
        HostPrograms programs = previous_;
        programs.launchctl = QStringLiteral(LAUNCHCTL_STAND_IN);
        programs.serviceManager = ServiceManagerKind::Launchd;
        HostPrograms::setCurrent(programs);
    }
    void cleanup() {
        qunsetenv("LAUNCHCTL_STAND_IN_SESSION");
        HostPrograms::setCurrent(previous_);
    }

    // A load that launchctl answers with "Load failed" (status 0) is a failed registration,
    // in launchctl's words; the one before it runs the agent.
    void loadFailedIsAFailure() {
        testing::TemporaryHome home;
        const QString label = QStringLiteral("com.brellix.StandInTest");
        QStringList reports;
        LaunchdServiceManager manager([&](const QString& text) { reports.append(text); },
                                      QStringLiteral("test.plist"));
        QString problem;
        QVERIFY2(manager.registerService(
                     definition({QStringLiteral("/bin/sleep"), QStringLiteral("30")}), home.path(),
                     &problem),
                 qPrintable(problem));
        QVERIFY(manager.runningProcess(label).has_value());

        // Loaded already: launchd refuses the second load.
        QVERIFY(!manager.registerService(
            definition({QStringLiteral("/bin/sleep"), QStringLiteral("30")}), home.path(),
            &problem));
        QVERIFY2(problem.contains(QStringLiteral("Load failed: 5: Input/output error")),
                 qPrintable(problem));

        QVERIFY2(manager.removeService(label, &problem), qPrintable(problem));
        QTRY_VERIFY_WITH_TIMEOUT(!manager.runningProcess(label), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(manager.currentRegistration(label).definition == std::nullopt,
                                 10000);

        // A program that is not there.
        QVERIFY(!manager.registerService(definition({QStringLiteral("/nonexistent/java")}),
                                         home.path(), &problem));
        QVERIFY2(problem.contains(QStringLiteral("Load failed")), qPrintable(problem));
        // Nothing was loaded: the label is unknown to launchd.
        QVERIFY(!manager.runningProcess(label));
    }

    // launchctl remove returns before the job has ended; the stop returns once it has: a job
    // that takes a second over SIGTERM is gone, its process ended, when the stop returns.
    void stopWaitsForTheJobsEnd() {
        testing::TemporaryHome home;
        const QString label = QStringLiteral("com.brellix.StandInTest");
        LaunchdServiceManager manager({}, QStringLiteral("test.plist"));
        QString problem;
        QVERIFY2(
            manager.registerService(definition({QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                                QStringLiteral("trap 'sleep 1; exit 0' TERM; "
                                                               "while :; do sleep 0.1; done")}),
                                    home.path(), &problem),
            qPrintable(problem));
        std::optional<qint64> pid;
        QTRY_VERIFY_WITH_TIMEOUT((pid = manager.runningProcess(label)).has_value(), 10000);
        QElapsedTimer clock;
        clock.start();
        QVERIFY2(manager.stopService(label, &problem), qPrintable(problem));
        QVERIFY2(clock.elapsed() >= 900, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!manager.runningProcess(label));
        QVERIFY(!manager.currentRegistration(label).enabled);
        QVERIFY(::kill(pid_t(*pid), 0) != 0);
        // Unloaded at once, a second stop has nothing to wait for.
        QVERIFY2(manager.stopService(label, &problem), qPrintable(problem));
    }

    // Without the GUI domain (over ssh) no manager answers for launch agents: nothing is
    // loaded, and the report says why and what to do.
    void sessionWithoutGuiDomain() {
        testing::TemporaryHome home;
        qputenv("LAUNCHCTL_STAND_IN_SESSION", "Background");
        QStringList reports;
        LaunchdServiceManager manager([&](const QString& text) { reports.append(text); },
                                      QStringLiteral("test.plist"));
        QVERIFY(!manager.reachable());
        QString problem;
        QVERIFY(!manager.registerService(
            definition({QStringLiteral("/bin/sleep"), QStringLiteral("30")}), home.path(),
            &problem));
        QCOMPARE(reports.size(), 1);
        QVERIFY2(reports.first().contains(QLatin1String("Log in at the Mac")),
                 qPrintable(reports.first()));
        QVERIFY2(reports.first().contains(home.path() + QStringLiteral("/StartAgent.sh")),
                 qPrintable(reports.first()));
        QVERIFY(QFileInfo::exists(manager.definitionPath()));
        qunsetenv("LAUNCHCTL_STAND_IN_SESSION");
        QVERIFY(manager.reachable());
        QVERIFY(!manager.currentRegistration(QStringLiteral("com.brellix.StandInTest")).enabled);
    }

    // A job that was loaded but not running (ended, no KeepAlive) is loaded again by the
    // restore, as it was; one that was not loaded stays unloaded.
    void restoreLoadsWhatWasLoaded_data() {
        QTest::addColumn<bool>("wasLoaded");
        QTest::newRow("loaded, not running") << true;
        QTest::newRow("not loaded") << false;
    }
    void restoreLoadsWhatWasLoaded() {
        QFETCH(bool, wasLoaded);
        testing::TemporaryHome home;
        const QString label = QStringLiteral("com.brellix.StandInTest");
        LaunchdServiceManager manager({}, QStringLiteral("test.plist"));
        QString problem;
        QVERIFY2(manager.registerService(definition({QStringLiteral("/bin/true")}, false),
                                         home.path(), &problem),
                 qPrintable(problem));
        QTRY_VERIFY_WITH_TIMEOUT(!manager.runningProcess(label), 10000);
        if (!wasLoaded)
            QVERIFY2(manager.stopService(label, &problem), qPrintable(problem));
        const ServiceRegistration earlier = manager.currentRegistration(label);
        QVERIFY(earlier.exists());
        QCOMPARE(earlier.enabled, wasLoaded);
        QVERIFY(!earlier.running);

        QVERIFY2(manager.stopService(label, &problem), qPrintable(problem));
        QVERIFY2(manager.restoreRegistration(earlier, &problem), qPrintable(problem));
        QCOMPARE(manager.currentRegistration(label).enabled, wasLoaded);
        QVERIFY2(manager.removeService(label, &problem), qPrintable(problem));
    }
};

QTEST_GUILESS_MAIN(LaunchdStandInTest)
#include "LaunchdStandInTest.moc"
