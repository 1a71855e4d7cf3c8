#include "InstallationModel/InstallationRun.h"
#include "TestSupport.h"

#include <QDir>
#include <QTest>
#include <mutex>
#include <thread>

namespace {

// The live threads of this process, where the host lists them; absent elsewhere. A joined
// thread can still be listed for a moment: the kernel wakes the joiner before it drops the
// thread's entry. Such a thread is already exiting (PF_EXITING in its flags), so it is left out.
std::optional<qsizetype> threadCount() {
    const QDir tasks(QStringLiteral("/proc/self/task"));
    if (!tasks.exists())
        return std::nullopt;
    constexpr qulonglong exiting = 0x4;
    qsizetype live = 0;
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The name in parentheses may hold blanks; the flags are the seventh field after it.
        const QList<QByteArray> fields =
            line.mid(line.lastIndexOf(')') + 1).simplified().split(' ');
        if (fields.size() > 6 && (fields.at(6).toULongLong() & exiting) == 0)
            ++live;
    }
    return live;
}

// Remembers on which threads the run reported what.
class RecordingReporter : public InstallationReporter {
public:
    void progress(const QString& text) override { note(texts, text); }
    void failure(const QString& text) override { note(failures, text); }
    // An agent command's error output comes on the command's reader thread: not counted.
    void finishReport(const QString&, bool) override {}
    void step(InstallationStep) override { note(steps, QString()); }
    void ended(const InstallationOutcome& outcome) override {
        note(endings, QString());
        std::lock_guard lock(mutex);
        endedWith = outcome;
    }

    mutable std::mutex mutex;
    std::vector<std::thread::id> threads;
    QStringList texts;
    QStringList failures;
    QStringList steps;
    QStringList endings;
    std::optional<InstallationOutcome> endedWith;

private:
    void note(QStringList& list, const QString& text) {
        std::lock_guard lock(mutex);
        threads.push_back(std::this_thread::get_id());
        list.append(text);
    }
};

} // namespace

// The one entry point: it runs to its end on the calling thread, reports there, says how it
// ended once and leaves no thread of its own behind.
class CoreTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void runsToItsEndOnTheCallingThread_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("port");
        QTest::addColumn<InstallationOutcome::Status>("status");
        QTest::addColumn<bool>("folderMade");

        QTest::newRow("installed") << QStringLiteral("Agent") << QStringLiteral("8193")
                                   << InstallationOutcome::Status::InstalledNotVerified << true;
        QTest::newRow("folder not absolute")
            << QStringLiteral("relative/Agent") << QStringLiteral("8193")
            << InstallationOutcome::Status::Refused << false;
        QTest::newRow("port 0") << QStringLiteral("Agent") << QStringLiteral("0")
                                << InstallationOutcome::Status::Refused << false;
    }

    // A folder under the home, or a relative one as given; the fakes run nothing, so the run
    // registers and does not wait.
    static InstallationRequest requestFor(const testing::TemporaryHome& home, const QString& folder,
                                          const QString& port) {
        InstallationRequest request;
        request.settings.installationPath =
            folder.startsWith(QLatin1String("relative/")) ? folder : home.path() + u'/' + folder;
        request.settings.portValue = port;
        request.settings.vendorValue = QStringLiteral("oracle");
        request.verifiesInstallation = true;
        request.waitSeconds = 0;
        return request;
    }

    void runsToItsEndOnTheCallingThread() {
        QFETCH(QString, folder);
        QFETCH(QString, port);
        QFETCH(InstallationOutcome::Status, status);
        QFETCH(bool, folderMade);

        testing::TemporaryHome home;
        testing::FixtureBundle bundle;
        testing::FakeHost host;
        InstallationRequest request = requestFor(home, folder, port);

        const std::optional<qsizetype> threadsBefore = threadCount();
        RecordingReporter reporter;
        const InstallationOutcome outcome = runInstallation(request, reporter);

        QCOMPARE(outcome.status, status);
        QCOMPARE(reporter.endings.size(), 1);
        QVERIFY(reporter.endedWith.has_value());
        QCOMPARE(reporter.endedWith->status, outcome.status);
        QCOMPARE(reporter.endedWith->reason, outcome.reason);
        QVERIFY(!reporter.threads.empty());
        for (const std::thread::id thread : reporter.threads)
            QCOMPARE(thread, std::this_thread::get_id());
        if (status == InstallationOutcome::Status::Refused)
            QVERIFY2(reporter.steps.isEmpty(), qPrintable(outcome.reason));
        QCOMPARE(QFileInfo::exists(home.path() + u'/' + folder), folderMade);
        // Every command's reader thread is joined before the run returns.
        if (threadsBefore)
            QCOMPARE(threadCount(), threadsBefore);
    }

    // The caller's go-ahead (the command line's Java check, which runs beside the first
    // checks) is asked once, before anything is changed, refused or reported; without it the
    // run ends there, unreported, with nothing made.
    void asksTheGoAheadBeforeItChangesRefusesOrReports_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("goAhead");
        QTest::addColumn<InstallationOutcome::Status>("status");

        QTest::newRow("installed") << QStringLiteral("Agent") << QStringLiteral("8193") << true
                                   << InstallationOutcome::Status::InstalledNotVerified;
        QTest::newRow("installed, no go-ahead") << QStringLiteral("Agent") << QStringLiteral("8193")
                                                << false << InstallationOutcome::Status::Refused;
        QTest::newRow("refused") << QStringLiteral("Agent") << QStringLiteral("0") << true
                                 << InstallationOutcome::Status::Refused;
        QTest::newRow("refused, no go-ahead")
            << QStringLiteral("relative/Agent") << QStringLiteral("8193") << false
            << InstallationOutcome::Status::Refused;
    }

    void asksTheGoAheadBeforeItChangesRefusesOrReports() {
        QFETCH(QString, folder);
        QFETCH(QString, port);
        QFETCH(bool, goAhead);
        QFETCH(InstallationOutcome::Status, status);

        testing::TemporaryHome home;
        testing::FixtureBundle bundle;
        testing::FakeHost host;
        InstallationRequest request = requestFor(home, folder, port);
        const QString path = *request.settings.installationPath;
        RecordingReporter reporter;
        int asked = 0;
        bool quietWhenAsked = false;
        bool folderWhenAsked = true;
        request.proceeds = [&] {
            ++asked;
            std::lock_guard lock(reporter.mutex);
            quietWhenAsked = reporter.texts.isEmpty() && reporter.failures.isEmpty() &&
                             reporter.steps.isEmpty() && reporter.endings.isEmpty();
            folderWhenAsked = QFileInfo::exists(path);
            return goAhead;
        };
        const InstallationOutcome outcome = runInstallation(request, reporter);

        QCOMPARE(outcome.status, status);
        QCOMPARE(asked, 1);
        QVERIFY(quietWhenAsked);
        QVERIFY(!folderWhenAsked);
        QCOMPARE(reporter.endings.size(), goAhead ? 1 : 0);
        if (!goAhead) {
            QVERIFY(reporter.texts.isEmpty());
            QVERIFY(reporter.steps.isEmpty());
            QVERIFY(outcome.reason.isEmpty());
            QVERIFY(!QFileInfo::exists(home.path() + u'/' + folder));
        }
    }
};

QTEST_GUILESS_MAIN(CoreTest)
#include "CoreTest.moc"
