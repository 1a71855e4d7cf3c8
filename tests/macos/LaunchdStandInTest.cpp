#include "Platform/HostPrograms.h"
#include "Platform/LaunchdServiceManager.h"
#include "Platform/PropertyList.h"
#include "TestSupport.h"

#include <QtTest>
#include <plist/plist++.h>

using namespace platform;

// The launch-agent manager against the launchctl stand-in, which answers as launchd does.
class LaunchdStandInTest : public QObject {
    Q_OBJECT

    static PList::Dictionary definition(const QStringList& arguments) {
        PList::Dictionary job;
        job.Set("Label", PList::String("com.brellix.StandInTest"));
        job.Set("RunAtLoad", PList::Boolean(true));
        job.Set("KeepAlive", PList::Boolean(true));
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
    void cleanup() { HostPrograms::setCurrent(previous_); }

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
};

QTEST_GUILESS_MAIN(LaunchdStandInTest)
#include "LaunchdStandInTest.moc"
