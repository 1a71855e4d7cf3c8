/*
 * Runs the wait for a working agent against a scripted host whose clock moves only when it is
 * looked at or waited on, so a wait of 30 s finishes at once. A test lists the host's processes
 * with their times, ScriptedProbe turns them into answers at the current fake time, and the result
 * of waitForWorkingAgent is compared with what the script must lead to. The fake clock is shared
 * by the probe's looks and waits: what one look sees depends on the calls before it. For that
 * reason each wait gets a new probe.
 */
#include "InstallationModel/AgentWait.h"

#include <QTest>
#include <vector>

using namespace std::chrono;
using namespace std::chrono_literals;
using Status = AgentWaitResult::Status;

namespace {

// Later than any wait looks.
constexpr milliseconds never = 10000s;

// One process the manager runs for the agent, on the fake clock: when it starts, listens, stops
// listening and ends.
struct Life {
    // Rows fill the fields by position, so their order matters: {7, 0ms, never, 200ms} ends at 200
    // ms without having listened, while {7, 0ms, 317ms, never, 1500ms} closes its port at 1500 ms
    // and runs on.
    qint64 pid = 0;
    milliseconds starts = 0ms;
    milliseconds listens = never;
    milliseconds ends = never;
    milliseconds closes = never;
};

// A host on a clock of its own: waits take no real time, and the probe's looks are counted.
class ScriptedProbe : public AgentProbe {
public:
    ScriptedProbe(std::vector<Life> lives, milliseconds foreignFrom)
        : lives_(std::move(lives)), foreignFrom_(foreignFrom) {}

    std::optional<qint64> mainProcess() override {
        ++managerLooks;
        tick();
        if (const Life* life = running())
            return life->pid;
        return std::nullopt;
    }
    // True whoever holds the port, the agent or the other program; only listensFrom tells them
    // apart.
    bool answers() override {
        tick();
        const Life* life = running();
        return now_ >= foreignFrom_ || (life && listening(*life));
    }
    // False for any pid once the other program has the port, since listening() stops at
    // foreignFrom_. The NotItsAnswer rows rest on answers() being true while this is false.
    bool listensFrom(qint64 pid) override {
        tick();
        const Life* life = running();
        return life && life->pid == pid && listening(*life);
    }
    // Jumps the clock instead of sleeping. At 400 ms with a timeout of 100 ms, an end at 450 ms
    // gives true at 450 ms, and an end at 900 ms gives false at 500 ms. Without a pid, or with one
    // no Life has, it is a plain sleep.
    bool waitForEnd(std::optional<qint64> pid, milliseconds timeout) override {
        const auto until = now_ + timeout;
        for (const Life& life : lives_)
            if (pid && life.pid == *pid) {
                if (life.ends <= now_)
                    return true;
                // The clock stops at the end itself, not at the timeout, so the caller can note
                // the failure at its scripted time.
                if (life.ends <= until) {
                    now_ = life.ends;
                    return true;
                }
            }
        now_ = until;
        return false;
    }
    // Reading the clock costs no tick, so a test can take its start and end times without changing
    // the run.
    steady_clock::time_point now() override { return steady_clock::time_point(now_); }

    int managerLooks = 0;

private:
    // Every look costs a little, as on a real host.
    void tick() { now_ += 50us; }
    // The start is inclusive and the end exclusive: with 7 ending and 9 starting at 2317 ms, a
    // look at 2317 ms finds 9. If lives overlapped, the first in the list would win.
    const Life* running() const {
        for (const Life& life : lives_)
            if (life.starts <= now_ && now_ < life.ends)
                return &life;
        return nullptr;
    }
    // Expects a life that running() returned, as it does not check start and end itself. The other
    // program keeps the port for good: an agent due to listen from 500 ms never does if that
    // program came at 100 ms.
    bool listening(const Life& life) const {
        return now_ >= life.listens && now_ < life.closes && now_ < foreignFrom_;
    }

    std::vector<Life> lives_;
    milliseconds foreignFrom_;
    // Microseconds, because a tick of 50 us is finer than the milliseconds of the script.
    duration<qint64, std::micro> now_{0};
};

} // namespace

// A test data column needs its type known to Qt's metatype system. The macro specialises a Qt
// template, so it stands outside the anonymous namespace.
Q_DECLARE_METATYPE(std::vector<Life>)

class AgentWaitTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void wait_data() {
        QTest::addColumn<std::vector<Life>>("lives");
        QTest::addColumn<int>("foreignFrom");
        QTest::addColumn<int>("settle");
        QTest::addColumn<Status>("status");
        QTest::addColumn<qint64>("pid");
        // Fake milliseconds since the start of the wait; -1 for none.
        QTest::addColumn<int>("firstAnswer");
        QTest::addColumn<int>("failedAt");
        QTest::addColumn<qint64>("restartedAs");

        const int none = -1;
        QTest::newRow("starts, answers and keeps answering")
            << std::vector<Life>{{7, 0ms, 317ms}} << none << 5000 << Status::Works << qint64(7)
            << 317 << none << qint64(0);
        QTest::newRow("without a settle time the first answer does")
            << std::vector<Life>{{7, 0ms, 317ms}} << none << 0 << Status::Works << qint64(7) << 317
            << none << qint64(0);
        QTest::newRow("the manager names its process only later")
            << std::vector<Life>{{7, 250ms, 433ms}} << none << 1000 << Status::Works << qint64(7)
            << 433 << none << qint64(0);
        // Process 7 ends without having answered, so nothing has failed yet. The settle time
        // counts from the answer of process 8 at 613 ms.
        QTest::newRow("a crash before the first answer is a slow start")
            << std::vector<Life>{{7, 0ms, never, 200ms}, {8, 317ms, 613ms}} << none << 1000
            << Status::Works << qint64(8) << 613 << none << qint64(0);
        // The settle time is over at 317 + 1000 = 1317 ms, before the end at 1400 ms.
        QTest::newRow("ends after the settle time: works")
            << std::vector<Life>{{7, 0ms, 317ms, 1400ms}} << none << 1000 << Status::Works
            << qint64(7) << 317 << none << qint64(0);
        QTest::newRow("answers, ends 2 s later, restarted")
            << std::vector<Life>{{7, 0ms, 317ms, 2317ms}, {9, 2317ms, 2613ms}} << none << 5000
            << Status::Ended << qint64(7) << 317 << 2317 << qint64(9);
        // Process 9 starts 183 ms after the end, too late to be named in the result.
        QTest::newRow("answers, ends 2 s later, not restarted yet")
            << std::vector<Life>{{7, 0ms, 317ms, 2317ms}, {9, 2500ms, 2800ms}} << none << 5000
            << Status::Ended << qint64(7) << 317 << 2317 << qint64(0);
        // The process does not end, so waitForEnd cannot show this failure; only a look at the
        // port from 1500 ms on can.
        QTest::newRow("answers, then falls silent while it runs")
            << std::vector<Life>{{7, 0ms, 317ms, never, 1500ms}} << none << 5000
            << Status::StoppedAnswering << qint64(7) << 317 << 1500 << qint64(0);
        QTest::newRow("runs but never answers")
            << std::vector<Life>{{7, 0ms}} << none << 5000 << Status::Silent << qint64(7) << none
            << 30000 << qint64(0);
        QTest::newRow("the manager never runs it")
            << std::vector<Life>{} << none << 5000 << Status::NotRunning << qint64(0) << none
            << 30000 << qint64(0);
        QTest::newRow("another program answers on the port")
            << std::vector<Life>{{7, 0ms}} << 0 << 5000 << Status::NotItsAnswer << qint64(7) << none
            << 30000 << qint64(0);
        QTest::newRow("another program takes the port before the agent does")
            << std::vector<Life>{{7, 0ms, 500ms}} << 100 << 5000 << Status::NotItsAnswer
            << qint64(7) << none << 30000 << qint64(0);
    }

    void wait() {
        QFETCH(std::vector<Life>, lives);
        QFETCH(int, foreignFrom);
        QFETCH(int, settle);
        QFETCH(Status, status);
        QFETCH(qint64, pid);
        QFETCH(int, firstAnswer);
        QFETCH(int, failedAt);
        QFETCH(qint64, restartedAs);

        ScriptedProbe probe(lives, foreignFrom < 0 ? never : milliseconds(foreignFrom));
        const AgentWaitLimits limits{30s, milliseconds(settle)};
        const auto start = probe.now();
        const AgentWaitResult result = waitForWorkingAgent(probe, limits);
        const auto took = duration_cast<milliseconds>(probe.now() - start);

        QCOMPARE(result.status, status);
        // A missing pid compares as 0, so no scripted process may have pid 0.
        QCOMPARE(result.pid.value_or(0), pid);
        QCOMPARE(result.restartedAs.value_or(0), restartedAs);
        // Noticed within 10 ms of the first answer and of a failure, never a sleep step later.
        if (firstAnswer < 0) {
            QVERIFY(!result.firstAnswer);
        } else {
            QVERIFY(result.firstAnswer);
            QVERIFY2(*result.firstAnswer >= milliseconds(firstAnswer) &&
                         *result.firstAnswer <= milliseconds(firstAnswer + 10),
                     qPrintable(QString::number(result.firstAnswer->count())));
        }
        if (failedAt < 0) {
            QVERIFY(!result.failedAt);
            // The whole settle time, and not much more.
            QVERIFY2(took >= milliseconds(firstAnswer + settle) &&
                         took <= milliseconds(firstAnswer + settle + 10),
                     qPrintable(QString::number(took.count())));
        } else {
            QVERIFY(result.failedAt);
            // A failure at 1500 ms may be noted up to 1610 ms, but not before it happened.
            QVERIFY2(*result.failedAt >= milliseconds(failedAt) &&
                         *result.failedAt <= milliseconds(failedAt + 110),
                     qPrintable(QString::number(result.failedAt->count())));
        }
        QCOMPARE(result.works(), status == Status::Works);
        QCOMPARE(agentWaitProblem(result, Port::parse(u"8193"), limits).isEmpty(), result.works());
    }

    // launchd starts a job that ended within ThrottleInterval of its start only that long after
    // the start: with no process at the end of the wait, the wait goes on until the restart
    // and the settle time are over, and names the time it waited.
    void throttledRestart_data() {
        QTest::addColumn<std::vector<Life>>("lives");
        QTest::addColumn<int>("restart");
        QTest::addColumn<Status>("status");
        QTest::addColumn<int>("took");
        QTest::addColumn<QString>("problem");
        // The restart at 30050 ms comes just after the 30 s limit, so only a prolonged wait can
        // see it.
        const std::vector<Life> throttled{{7, 0ms, never, 200ms}, {8, 30050ms, 31000ms}};
        // The answer at 31000 ms plus the settle time of 5 s gives 36000 ms.
        QTest::newRow("restarted after 30 s, answers")
            << throttled << 30 << Status::Works << 36000 << QString();
        // Silent and not NotRunning, because process 7 had been seen. No process is left at the
        // end, so the text has a question mark for its number.
        QTest::newRow("without the throttle the wait ends at 30 s")
            << throttled << 0 << Status::Silent << 30000
            << QStringLiteral("the agent runs (process ?) but does not answer on port 8193 "
                              "within 30 s");
        // 30 s for the restart and 5 s to settle give 35 s, and the text must name that time, not
        // the 30 s limit.
        QTest::newRow("never started again")
            << std::vector<Life>{{7, 0ms, never, 200ms}} << 30 << Status::Silent << 35000
            << QStringLiteral("the agent runs (process ?) but does not answer on port 8193 "
                              "within 35 s");
        // A process that runs at the end of the wait: it had its time.
        QTest::newRow("runs silent at the end of the wait")
            << std::vector<Life>{{7, 0ms}} << 30 << Status::Silent << 30000
            << QStringLiteral("the agent runs (process 7) but does not answer on port 8193 "
                              "within 30 s");
    }
    void throttledRestart() {
        QFETCH(std::vector<Life>, lives);
        QFETCH(int, restart);
        QFETCH(Status, status);
        QFETCH(int, took);
        QFETCH(QString, problem);
        ScriptedProbe probe(lives, never);
        const AgentWaitLimits limits{30s, 5s, seconds(restart)};
        const auto start = probe.now();
        const AgentWaitResult result = waitForWorkingAgent(probe, limits);
        const auto waited = duration_cast<milliseconds>(probe.now() - start);
        QCOMPARE(result.status, status);
        QVERIFY2(waited >= milliseconds(took) && waited <= milliseconds(took + 110),
                 qPrintable(QString::number(waited.count())));
        QCOMPARE(agentWaitProblem(result, Port::parse(u"8193"), limits), problem);
    }

    // Asking the manager spawns a program: a process it has named and that runs is not asked
    // about again while the wait looks at the port every few milliseconds.
    void fewLooksAtTheManager() {
        // The process is named by the first look and stays silent for the whole 30 s, so a second
        // look at the manager would have no reason.
        ScriptedProbe probe({{7, 0ms}}, never);
        waitForWorkingAgent(probe, {30s, 5s});
        QCOMPARE(probe.managerLooks, 1);
        ScriptedProbe late({{7, 1000ms, 1200ms}}, never);
        waitForWorkingAgent(late, {30s, 5s});
        // No process exists during the first second. Twelve looks allow about one in 100 ms, far
        // fewer than the looks at the port.
        QVERIFY2(late.managerLooks <= 12, qPrintable(QString::number(late.managerLooks)));
    }

    void problemTexts() {
        AgentWaitResult ended;
        ended.status = Status::Ended;
        ended.pid = 7;
        ended.firstAnswer = 317ms;
        ended.failedAt = 2317ms;
        ended.restartedAs = 9;
        // The 2 s are the failure less the first answer, 2317 - 317 = 2000 ms. The text names no
        // limit, so default ones will do.
        QCOMPARE(agentWaitProblem(ended, Port::parse(u"8193"), {}),
                 QStringLiteral("the agent (process 7) answered on port 8193, then ended 2 s "
                                "later; the service manager started it again as process 9"));
        AgentWaitResult silent;
        silent.status = Status::Silent;
        silent.pid = 7;
        // The 3 s come from the first limit; the settle time of 5 s must not appear.
        QCOMPARE(agentWaitProblem(silent, Port::parse(u"8193"), {3s, 5s}),
                 QStringLiteral("the agent runs (process 7) but does not answer on port 8193 "
                                "within 3 s"));
    }
};

QTEST_GUILESS_MAIN(AgentWaitTest)
#include "AgentWaitTest.moc"
