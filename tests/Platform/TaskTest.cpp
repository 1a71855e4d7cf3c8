/*
 * Checks Task against real system programs, mostly small shell scripts whose output, exit status
 * or side effects show what the child received and when. A typical test creates a task, sets
 * captures and handlers, launches it, waits for it to exit and then compares results. Handlers run
 * on other threads and write to locals of the test, so a test that uses a termination handler also
 * waits on a Recorder before it reads what the handler stored. The locale test changes this
 * process's own environment and has to put it back. The early process test first offers a running
 * process to Task, and ends it afterwards if it was not claimed.
 */
#include "Platform/Task.h"

#include "Platform/EarlyProcess.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <thread>

using platform::Task;

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills the table for
// the slot it is named after, which then runs once per row.
class TaskTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void argumentsArriveVerbatim() {
        // Each entry would change if a shell or an option parser touched it: a space, a command
        // substitution, mixed quotes, a leading dash, a newline, an empty string and a non-ASCII
        // letter.
        const QStringList arguments = {
            QStringLiteral("a b"),          QStringLiteral("$(touch /tmp/x)"),
            QStringLiteral("'\"quoted\"'"), QStringLiteral("-n"),
            QStringLiteral("line\nbreak"),  QString(),
            QStringLiteral("Pört")};
        // printf repeats its format until the arguments run out and turns \0 into a NUL byte. No
        // argument can contain a NUL, so the separators are unambiguous and even the empty
        // argument shows up, as a lone NUL.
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
        // Starts as true so that the check below fails if the handler never runs.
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
            // Recorded last, so that a count of one means the values above are already written.
            done.add(QStringLiteral("done"));
        });
        task->launch();
        task->waitUntilExit();
        // waitUntilExit alone is not relied on to mean that the handler has finished. The handler
        // also refers to locals, which must still exist when it runs.
        QVERIFY(done.waitForCount(1));
        QCOMPARE(calls.load(), 1);
        QVERIFY(!onCaller);
        QCOMPARE(seen, QByteArray("out\n"));
        QCOMPARE(task->terminationStatus(), 3);
    }

    void errorChunksArriveWhileCallerWaits() {
        // The chunk reader must not need the waiting thread.
        testing::Recorder chunks;
        // The pause keeps the two writes apart, so that they arrive as two chunks and not as one
        // "onetwo".
        auto task = Task::create(
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QStringLiteral("printf one >&2; sleep 0.3; printf two >&2")});
        const auto caller = std::this_thread::get_id();
        std::atomic<bool> chunkOnCaller = false;
        task->setStandardErrorHandler([&](const QByteArray& chunk) {
            // Once true it stays true, so a single chunk on the calling thread is enough to fail
            // the test.
            chunkOnCaller = chunkOnCaller || std::this_thread::get_id() == caller;
            chunks.add(QString::fromUtf8(chunk));
        });
        task->launch();
        task->waitUntilExit();
        // Read without a further wait: both chunks must have been delivered by the time
        // waitUntilExit returns.
        QCOMPARE(chunks.texts(), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
        QVERIFY(!chunkOnCaller);
    }

    // A failed start takes the same path as a normal end: waitUntilExit returns and the
    // termination handler runs. The failure shows in launched(), in the launch error that names
    // the program, and in a status of -1.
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

    // Every argument goes over in UTF-8, so a program that decodes it by the locale must get a
    // UTF-8 one: where ours has none, the character type becomes C.UTF-8; a UTF-8 locale and
    // the language of messages stay as they are.
    void childrenGetAUtf8Locale_data() {
        QTest::addColumn<QStringList>("ours");     // LC_ALL, LC_CTYPE, LANG ("-": unset)
        QTest::addColumn<QStringList>("children"); // the same, as the child gets them
        const QString unset = QStringLiteral("-");
        // LC_ALL overrides LC_CTYPE, which overrides LANG for the character type. With none set,
        // setting LC_CTYPE is enough and leaves the language of messages alone.
        QTest::newRow("none at all (env -i)")
            << QStringList{unset, unset, unset}
            << QStringList{unset, QStringLiteral("C.UTF-8"), unset};
        // Here LC_ALL itself has to change, since it would override any LC_CTYPE set beside it.
        QTest::newRow("LC_ALL=C") << QStringList{QStringLiteral("C"), unset, unset}
                                  << QStringList{QStringLiteral("C.UTF-8"), unset, unset};
        QTest::newRow("LC_ALL=POSIX over a UTF-8 LANG")
            << QStringList{QStringLiteral("POSIX"), unset, QStringLiteral("en_US.UTF-8")}
            << QStringList{QStringLiteral("C.UTF-8"), unset, QStringLiteral("en_US.UTF-8")};
        QTest::newRow("LC_CTYPE=C over a UTF-8 LANG")
            << QStringList{unset, QStringLiteral("C"), QStringLiteral("de_DE.UTF-8")}
            << QStringList{unset, QStringLiteral("C.UTF-8"), QStringLiteral("de_DE.UTF-8")};
        QTest::newRow("a UTF-8 LANG") << QStringList{unset, unset, QStringLiteral("de_DE.UTF-8")}
                                      << QStringList{unset, unset, QStringLiteral("de_DE.UTF-8")};
        QTest::newRow("utf8 spelled without the dash")
            << QStringList{QStringLiteral("en_GB.utf8"), unset, unset}
            << QStringList{QStringLiteral("en_GB.utf8"), unset, unset};
    }
    void childrenGetAUtf8Locale() {
        QFETCH(QStringList, ours);
        QFETCH(QStringList, children);
        const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
        QByteArray saved[3];
        bool had[3];
        for (int i = 0; i < 3; ++i) {
            // Kept apart from the value, because qgetenv returns an empty array both for an unset
            // variable and for an empty one.
            had[i] = qEnvironmentVariableIsSet(names[i]);
            saved[i] = qgetenv(names[i]);
            if (ours[i] == u"-")
                qunsetenv(names[i]);
            else
                qputenv(names[i], ours[i].toUtf8());
        }
        // For each name the eval runs printf on "${LC_ALL--}" and the like, which gives the value,
        // or "-" if the variable is unset. The lines thus match the order and notation of the
        // table.
        auto task =
            Task::create(QStringLiteral("/bin/sh"),
                         {QStringLiteral("-c"),
                          QStringLiteral("for n in LC_ALL LC_CTYPE LANG; do eval \"printf '%s\\n' "
                                         "\\\"\\${$n--}\\\"\"; done")});
        task->setCaptureStandardOutput(true);
        task->launch();
        task->waitUntilExit();
        // Restored before the comparison, because a failing QCOMPARE returns at once and would
        // leave the changed locale to later tests.
        for (int i = 0; i < 3; ++i) {
            if (had[i])
                qputenv(names[i], saved[i]);
            else
                qunsetenv(names[i]);
        }
        QCOMPARE(
            QString::fromUtf8(task->standardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
            children);
    }

    // The executable starts the check's question before the engine loads: the task that would
    // start exactly that program, with that environment and both outputs captured, takes the
    // running process over; any other task starts its own, and the one nobody took is ended.
    void earlyProcessIsTakenOverOnlyByItsOwnTask_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("otherEnvironment");
        QTest::addColumn<bool>("capturesError");
        QTest::addColumn<bool>("takenOver");
        const QString same = QStringLiteral("echo started >>\"$0\"; sleep 0.2; echo early");
        QTest::newRow("the same command") << same << false << true << true;
        // The trailing shell comment makes the command differ while its output stays the same, so
        // only the process id and the log tell the two cases apart.
        QTest::newRow("another argument")
            << same + QStringLiteral(" # other") << false << true << false;
        QTest::newRow("another environment") << same << true << true << false;
        QTest::newRow("error output not captured") << same << false << false << false;
    }
    void earlyProcessIsTakenOverOnlyByItsOwnTask() {
        QFETCH(QString, script);
        QFETCH(bool, otherEnvironment);
        QFETCH(bool, capturesError);
        QFETCH(bool, takenOver);
        QTemporaryDir scratch;
        const QString log = scratch.filePath(QStringLiteral("starts.log"));
        // With sh -c, the first argument after the script becomes $0, here the log path. Each
        // start appends one line, and the sleep keeps the early process running while the task
        // launches.
        const QString early = QStringLiteral("echo started >>\"$0\"; sleep 0.2; echo early");

        platform::EarlyProcess offered;
        offered.command = {"/bin/sh", "-c", early.toStdString(), log.toStdString()};
        offered.environment = platform::utf8Environment();
        QCOMPARE(platform::startProcess(offered.command, offered.environment, true, true,
                                        &offered.process),
                 0);
        // Copied before the move below hands the process over to Task.
        const pid_t earlyPid = offered.process.pid;
        Task::offerEarlyProcess(std::move(offered));

        auto task = Task::create(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, log});
        task->setCaptureStandardOutput(true);
        task->setCaptureStandardError(capturesError);
        if (otherEnvironment)
            task->setEnvironment(Task::utf8Environment() << QStringLiteral("EXTRA=1"));
        task->launch();
        task->waitUntilExit();
        // Called after the task has ended, so an early process that was not claimed has had time
        // to log its start before it is stopped.
        Task::endUnclaimedEarlyProcess();

        QCOMPARE(task->standardOutput(), QByteArray("early\n"));
        QCOMPARE(task->terminationStatus(), 0);
        QCOMPARE(task->processIdentifier() == earlyPid, takenOver);
        QFile starts(log);
        QVERIFY(starts.open(QIODevice::ReadOnly));
        // One start if the task took the early process over, two if it started its own beside it.
        QCOMPARE(starts.readAll().count("started"), takenOver ? 1 : 2);
        // Reaped: no zombie of it is left, and its id is no longer ours to signal.
        QCOMPARE(::waitpid(earlyPid, nullptr, WNOHANG), -1);
        // ECHILD means that the id is no longer a child of this process; an unreaped one would
        // have made waitpid return 0 or the id itself.
        QCOMPARE(errno, ECHILD);
    }

    // Death by signal is reported the way shells do it, as 128 plus the signal number: SIGTERM is
    // 15, which gives 143.
    void signalledProcessReportsSignal() {
        auto task = Task::create(QStringLiteral("/bin/sh"),
                                 {QStringLiteral("-c"), QStringLiteral("kill -TERM $$")});
        task->launch();
        task->waitUntilExit();
        QCOMPARE(task->terminationStatus(), 128 + 15);
    }
};

// Supplies main with a QCoreApplication, so no display is needed. The moc file has to be included
// here because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TaskTest)
#include "TaskTest.moc"
