#include "Platform/Task.h"

#include "TestSupport.h"

#include <QTest>
#include <atomic>
#include <thread>

using platform::Task;

class TaskTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void argumentsArriveVerbatim() {
        const QStringList arguments = {
            QStringLiteral("a b"),          QStringLiteral("$(touch /tmp/x)"),
            QStringLiteral("'\"quoted\"'"), QStringLiteral("-n"),
            QStringLiteral("line\nbreak"),  QString(),
            QStringLiteral("Pört")};
        auto task = Task::create(QStringLiteral("/usr/bin/printf"),
                                 QStringList{QStringLiteral("%s\\0")} + arguments);
        task->setCaptureStandardOutput(true);
        task->launch();
        task->waitUntilExit();
        QByteArray expected;
        for (const QString& argument : arguments)
            expected += argument.toUtf8() + '\0';
        QCOMPARE(task->standardOutput(), expected);
        QCOMPARE(task->terminationStatus(), 0);
    }

    void terminationHandlerRunsOnceOnBackgroundThreadAfterOutput() {
        std::atomic<int> calls = 0;
        std::atomic<bool> onCaller = true;
        QByteArray seen;
        const auto caller = std::this_thread::get_id();
        auto task = Task::create(QStringLiteral("/bin/sh"),
                                 {QStringLiteral("-c"), QStringLiteral("echo out; exit 3")});
        task->setCaptureStandardOutput(true);
        testing::Recorder done;
        task->setTerminationHandler([&](const Task& ended) {
            ++calls;
            onCaller = std::this_thread::get_id() == caller;
            seen = ended.standardOutput();
            done.add(QStringLiteral("done"));
        });
        task->launch();
        task->waitUntilExit();
        QVERIFY(done.waitForCount(1));
        QCOMPARE(calls.load(), 1);
        QVERIFY(!onCaller);
        QCOMPARE(seen, QByteArray("out\n"));
        QCOMPARE(task->terminationStatus(), 3);
    }

    void errorChunksArriveWhileCallerWaits() {
        // The chunk reader must not need the waiting thread.
        testing::Recorder chunks;
        auto task = Task::create(
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QStringLiteral("printf one >&2; sleep 0.3; printf two >&2")});
        const auto caller = std::this_thread::get_id();
        std::atomic<bool> chunkOnCaller = false;
        task->setStandardErrorHandler([&](const QByteArray& chunk) {
            chunkOnCaller = chunkOnCaller || std::this_thread::get_id() == caller;
            chunks.add(QString::fromUtf8(chunk));
        });
        task->launch();
        task->waitUntilExit();
        QCOMPARE(chunks.texts(), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
        QVERIFY(!chunkOnCaller);
    }

    void programThatCannotStartStillEnds() {
        testing::Recorder done;
        auto task = Task::create(QStringLiteral("/nonexistent/program"), {});
        task->setTerminationHandler([&](const Task& ended) { done.add(ended.launchError()); });
        task->launch();
        task->waitUntilExit();
        QVERIFY(done.waitForCount(1));
        QVERIFY(!task->launched());
        QVERIFY(done.texts().first().contains(QStringLiteral("/nonexistent/program")));
        QCOMPARE(task->terminationStatus(), -1);
    }

    void descriptionNeverHoldsArguments() {
        auto task = Task::create(QStringLiteral("/bin/true"), {QStringLiteral("secret-password")});
        task->launch();
        task->waitUntilExit();
        QVERIFY(!task->description().contains(QStringLiteral("secret")));
        QVERIFY(task->description().contains(QString::number(task->processIdentifier())));
    }

    void signalledProcessReportsSignal() {
        auto task = Task::create(QStringLiteral("/bin/sh"),
                                 {QStringLiteral("-c"), QStringLiteral("kill -TERM $$")});
        task->launch();
        task->waitUntilExit();
        QCOMPARE(task->terminationStatus(), 128 + 15);
    }
};

QTEST_GUILESS_MAIN(TaskTest)
#include "TaskTest.moc"
