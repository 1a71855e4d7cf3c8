/*
 * Runs the built agent jar under the system's Java and checks it from outside: exit status,
 * output, the files it leaves and what it answers on its port. Import runs go through a helper
 * that blocks until the process ends, while runs that listen are launched directly and polled over
 * the port until a first answer arrives. The last test is driven by a table whose rows set a test
 * mode and the timing expected of it. Tests that write settings use a temporary folder of their
 * own, and those that listen ask for a free port, so they share no state.
 */
#include "Platform/Task.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <atomic>
#include <csignal>

using platform::Task;
using testing::readFile;
using testing::writeFile;

namespace {

const QString java = QStringLiteral("/usr/bin/java");

struct Result {
    int status;
    QByteArray output;
    QByteArray error;
};

// Blocks until the process exits, so it suits only runs that end by themselves; a listening agent
// would hang it. Arguments after the jar go to the agent, not to Java.
Result runAgent(const QStringList& arguments) {
    auto task = Task::create(
        java, QStringList{QStringLiteral("-jar"), QStringLiteral(BUILT_AGENT_JAR)} + arguments);
    task->setCaptureStandardOutput(true);
    task->setCaptureStandardError(true);
    task->launch();
    task->waitUntilExit();
    return {task->terminationStatus(), task->standardOutput(), task->standardError()};
}

} // namespace

class AgentTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void importStoresValuesWithoutPrintingThem() {
        QTemporaryDir dir;
        const QString settings = dir.filePath(QStringLiteral("agent.properties"));
        writeFile(settings, "port=1\n");
        // The leading dash could be taken for an option, and the space, #, $ and = could be split
        // or cut by careless parsing.
        const QString secret = QStringLiteral("-p=ss #word$(x)");
        const Result key = runAgent({settings, QStringLiteral("-import"), QStringLiteral("-key"),
                                     QStringLiteral("controllerTruststorePassword"),
                                     QStringLiteral("-value"), secret});
        QCOMPARE(key.status, 0);
        QVERIFY(key.output.isEmpty());
        QVERIFY(key.error.isEmpty());
        const Result name = runAgent({settings, QStringLiteral("-import"),
                                      QStringLiteral("-parameter"), QStringLiteral("agentName"),
                                      QStringLiteral("-value"), QStringLiteral("Agent Ü")});
        QCOMPARE(name.status, 0);

        const QString store = dir.filePath(QStringLiteral("imported-values.store"));
        // Clears the owner's read and write bits and expects nothing left: mode 0600 passes, 0640
        // would leave the group's read bit. Qt reports the current user's rights apart from the
        // owner's, so both pairs are masked.
        QCOMPARE(QFile::permissions(store) &
                     ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
                 QFile::Permissions());
        const QByteArray stored = readFile(store);
        // The prefix before the dot follows the option used, -key or -parameter. Only the names
        // are checked, not the form in which the values are stored.
        QVERIFY(stored.contains("key.controllerTruststorePassword="));
        QVERIFY(stored.contains("parameter.agentName="));
        // Nothing but the store beside the settings file.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("agent.properties"),
                              QStringLiteral("imported-values.store")}));
    }

    void failedImportSaysErrorAndStopped() {
        // The empty settings path is what makes this import fail; the key and value are well
        // formed.
        const Result result =
            runAgent({QString(), QStringLiteral("-import"), QStringLiteral("-key"),
                      QStringLiteral("k"), QStringLiteral("-value"), QStringLiteral("secret")});
        QVERIFY(result.status != 0);
        const QString text = QString::fromUtf8(result.error).toLower();
        QVERIFY2(text.contains(QStringLiteral("error")) && text.contains(QStringLiteral("stopped")),
                 result.error);
        // A failing run must not repeat the value it was given in its message.
        QVERIFY(!result.error.contains("secret"));
    }

    void runListensAndEndsOnTermination() {
        QTemporaryDir dir;
        const quint16 port = testing::freePort();
        const QString settings = dir.filePath(QStringLiteral("agent.properties"));
        // Mixes a CRLF line, a commented-out port and plain lines: the answer must show the vendor
        // without a stray carriage return and the real port, not 1.
        writeFile(settings, "vendor=Teradata\r\n#port=1\nport=" + QByteArray::number(port) +
                                "\nssl.option=ON\n");
        // The result is not looked at here; a failed import would show below as an answer without
        // name=north.
        runAgent({settings, QStringLiteral("-import"), QStringLiteral("-parameter"),
                  QStringLiteral("agentName"), QStringLiteral("-value"), QStringLiteral("north")});

        auto task =
            Task::create(java, {QStringLiteral("-Dsun.jnu.encoding=UTF-8"),
                                QStringLiteral("-Dfile.encoding=UTF-8"), QStringLiteral("-jar"),
                                QStringLiteral(BUILT_AGENT_JAR), settings});
        task->launch();
        QByteArray line;
        // Polls at most 100 times with 100 ms between, so about 10 s plus the time of the asks,
        // and stops at the first non-empty answer.
        for (int i = 0; i < 100 && line.isEmpty(); ++i) {
            QTest::qWait(100);
            line = testing::ask(port);
        }
        QCOMPARE(line, "Brellix Data Extractor Agent name=north vendor=Teradata port=" +
                           QByteArray::number(port) + " ssl.option=ON\n");
        ::kill(task->processIdentifier(), SIGTERM);
        task->waitUntilExit();
        // SIGTERM is 15, so this expects 143, the status a JVM exits with when that signal shuts
        // it down in order.
        QCOMPARE(task->terminationStatus(), 128 + SIGTERM);
        QVERIFY(testing::ask(port).isEmpty());
    }

    // The test modes that make a run misbehave as a real agent might, from the settings file or
    // the environment; the settings win.
    void testModes_data() {
        QTest::addColumn<QByteArray>("settingsMode");
        QTest::addColumn<QString>("environmentMode");
        // When it first answers, in ms after its start; -1: not within the look.
        QTest::addColumn<int>("answersFrom");
        // How long after its first answer it ends (status 1); -1: it keeps running and
        // answering; -2: it keeps running, but stops answering.
        QTest::addColumn<int>("endsAfter");
        QTest::newRow("plain") << QByteArray() << QString() << 0 << -1;
        // The mode takes seconds, the column milliseconds: 1 becomes 1000.
        QTest::newRow("die after answer, settings")
            << QByteArray("test.mode=die-after-answer 1\n") << QString() << 0 << 1000;
        QTest::newRow("die after answer, environment")
            << QByteArray() << QStringLiteral("die-after-answer 0.5") << 0 << 500;
        // Its process runs on, its port is closed: it "ends" only as a listener.
        QTest::newRow("fall silent after answer")
            << QByteArray("test.mode=fall-silent-after-answer 0.5\n") << QString() << 0 << -2;
        QTest::newRow("answer late")
            << QByteArray("test.mode=answer-late 1.5\n") << QString() << 1500 << -1;
        QTest::newRow("never answer, environment")
            << QByteArray() << QStringLiteral("never-answer") << -1 << -1;
        // An empty test.mode still counts as set, so the environment's never-answer has no effect
        // and the agent behaves as in the plain row.
        QTest::newRow("the settings win over the environment")
            << QByteArray("test.mode=\n") << QStringLiteral("never-answer") << 0 << -1;
    }

    void testModes() {
        QFETCH(QByteArray, settingsMode);
        QFETCH(QString, environmentMode);
        QFETCH(int, answersFrom);
        QFETCH(int, endsAfter);
        QTemporaryDir dir;
        const quint16 port = testing::freePort();
        const QString settings = dir.filePath(QStringLiteral("agent.properties"));
        writeFile(settings, "port=" + QByteArray::number(port) + "\n" + settingsMode);
        auto task =
            Task::create(java, {QStringLiteral("-jar"), QStringLiteral(BUILT_AGENT_JAR), settings});
        QStringList environment = Task::utf8Environment();
        if (!environmentMode.isEmpty())
            environment.append(QStringLiteral("EXTRACTOR_AGENT_TEST_MODE=") + environmentMode);
        task->setEnvironment(environment);
        task->setCaptureStandardError(true);
        // Shared with the handler by value, so the flag stays valid even if the handler outlives
        // this function; atomic, so it may be set from another thread.
        auto ended = std::make_shared<std::atomic<bool>>(false);
        task->setTerminationHandler([ended](const Task&) { *ended = true; });
        QElapsedTimer clock;
        // Started before the launch, so measured times include Java's own start. That can only
        // make an answer later, which is why answersFrom is checked as a lower bound.
        clock.start();
        task->launch();
        // A failing QVERIFY or QCOMPARE returns from the function at once; this guard then still
        // ends the agent. It sends the signal only while no end was reported.
        const auto end = qScopeGuard([&] {
            if (!*ended)
                ::kill(task->processIdentifier(), SIGKILL);
            task->waitUntilExit();
        });

        // Up to 10 s for the first answer where one comes, 3 s of looking where none does.
        qint64 answeredAt = -1;
        while (answeredAt < 0 && clock.elapsed() < (answersFrom < 0 ? 3000 : 10000)) {
            if (!testing::ask(port).isEmpty())
                answeredAt = clock.elapsed();
            else
                QTest::qWait(20);
        }
        if (answersFrom < 0) {
            QCOMPARE(answeredAt, qint64(-1));
            QVERIFY(!*ended);
            return;
        }
        QVERIFY2(answeredAt >= answersFrom, qPrintable(QString::number(answeredAt)));
        QVERIFY2(answeredAt >= 0, "no answer");
        if (endsAfter == -2) {
            QTest::qWait(1500);
            // Still running yet no longer answering is what tells this case from an agent that
            // died.
            QVERIFY(!*ended);
            QVERIFY(testing::ask(port).isEmpty());
            return;
        }
        if (endsAfter < 0) {
            QTest::qWait(1200);
            QVERIFY(!*ended);
            QVERIFY(!testing::ask(port).isEmpty());
            return;
        }
        // Only bounds the wait below; the agent's lifetime is measured from answeredAt.
        const qint64 first = clock.elapsed();
        // It answers until it ends.
        QVERIFY(!testing::ask(port).isEmpty());
        // Waits 5 s beyond the expected end, so 6 s for a row with 1000.
        while (!*ended && clock.elapsed() - first < endsAfter + 5000)
            QTest::qWait(20);
        QVERIFY(*ended);
        task->waitUntilExit();
        // answeredAt is read after the answer has come back, slightly later than the agent's own
        // count began, hence the 50 ms allowance: a row with 500 passes from 450 ms.
        QVERIFY2(clock.elapsed() - answeredAt >= endsAfter - 50,
                 qPrintable(QString::number(clock.elapsed() - answeredAt)));
        QCOMPARE(task->terminationStatus(), 1);
        QVERIFY2(task->standardError().contains("stopped"), task->standardError());
        QVERIFY(testing::ask(port).isEmpty());
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(AgentTest)
#include "AgentTest.moc"
