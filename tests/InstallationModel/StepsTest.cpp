/*
 * Performs installation steps on real files in a scratch folder and checks that undoing them puts
 * everything back. A test fills a folder with an earlier installation, opens a transaction with
 * begin and hands it steps through perform. It then ends with a rollback, a commit, or by letting
 * the transaction go out of scope, which stands for a killed process. In that last case
 * recoverInterruptedRun knows the run only through what it left on disk. The service manager is
 * replaced by one that notes its calls, so folder contents, calls and reported texts can all be
 * compared.
 */
#include "InstallationModel/InstallationSteps.h"
#include "InstallationModel/InstallationTransaction.h"
#include "Platform/FileManager.h"
#include "Platform/ServiceManager.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <arpa/inet.h>
#include <map>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using testing::readFile;
using testing::writeFile;

namespace {

// Registrations and the expected manager calls share this name, so a call made under another name
// fails the comparison.
const QString label = QStringLiteral("com.brellix.DataExtractorAgent");

// A manager that only records what it is asked: the steps' undo must ask exactly for what the
// step changed.
class RecordingManager : public platform::ServiceManager {
public:
    // One entry per changing request, in the order made. Tests compare the whole list, so an
    // extra, missing or swapped call fails; questions such as currentRegistration leave no entry.
    QStringList calls;
    QString kind() const override { return QStringLiteral("recording manager"); }
    bool reachable() const override { return true; }
    QString registrationName(const QString& name) const override { return name; }
    // Present but empty: a caller that tests the optional sees success and gets no bytes.
    std::optional<QByteArray> definitionBytes(const PList::Dictionary&, QString*) const override {
        return QByteArray();
    }
    // Echoes the name and leaves the other fields at their defaults, so the definition and running
    // flag a test relies on come from the registration it passes in.
    platform::ServiceRegistration currentRegistration(const QString& name) const override {
        platform::ServiceRegistration registration;
        registration.label = name;
        return registration;
    }
    // Like the other changing methods below, it notes the request and returns true, so a failure
    // seen in a test does not come from the manager.
    bool stopService(const QString& name, QString*) override {
        calls.append(QStringLiteral("stop ") + name);
        return true;
    }
    bool registerService(const PList::Dictionary&, const QString&, QString*) override {
        calls.append(QStringLiteral("register"));
        return true;
    }
    bool removeService(const QString& name, QString*) override {
        calls.append(QStringLiteral("remove ") + name);
        return true;
    }
    // Notes the label of the registration handed in. After a kill that label has to come back from
    // disk, so the entry also shows that it survived there.
    bool restoreDefinition(const platform::ServiceRegistration& earlier, QString*) override {
        calls.append(QStringLiteral("restore definition ") + earlier.label);
        return true;
    }
    bool startService(const QString& name, QString*) override {
        calls.append(QStringLiteral("start ") + name);
        return true;
    }
    std::optional<qint64> runningProcess(const QString&) const override { return std::nullopt; }
    QStringList statusLines(const QString&) const override { return {}; }
};

// Every entry below the folder with its bytes ("->" and the target for a link), the
// transaction's own state left out.
std::map<QString, QByteArray> tree(const QString& folder) {
    std::map<QString, QByteArray> entries;
    // Hidden entries are included, so a leftover such as .StartAgent.sh.partial shows up in the
    // comparison, and System brings in broken links. Times and permissions are not part of the
    // snapshot.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The test below is a prefix match on the relative path: it drops the state folder and
        // what lies under it, and also any other top-level entry whose name begins the same way.
        const QString name = QDir(folder).relativeFilePath(path);
        if (name.startsWith(InstallationTransaction::stateFolderName()))
            continue;
        const QFileInfo info(path);
        // The link test comes first because isDir follows links: a link to a folder would
        // otherwise be recorded as a folder, and a changed target would go unnoticed. Folders get
        // a fixed marker, so an empty one left behind is seen too.
        entries[name] = info.isSymLink() ? "-> " + QFile::encodeName(info.symLinkTarget())
                        : info.isDir()   ? QByteArray("(folder)")
                                         : readFile(path);
    }
    return entries;
}

// RolledBack calls rollBack on the transaction that performed the steps. Killed drops that object
// without a word and lets recoverInterruptedRun do the undo.
enum class Ending { RolledBack, Killed };

// An earlier installation's files in a folder of a scratch folder, a manager that records, and
// what the recovery of a killed run reports.
struct EarlierFolder {
    // The agent's folder lies one level inside, which leaves room for files outside the
    // installation, such as a link's target. scratch must stay declared before folder, whose
    // initializer uses it, and it deletes the whole tree when the object goes.
    QTemporaryDir scratch;
    QString folder = scratch.filePath(QStringLiteral("Agent"));
    // Shared by the killed transaction and the recovery that follows, so calls made by either land
    // in one list.
    RecordingManager manager;
    QStringList reports;

    // Names may contain a sub-folder, as Archive/old.properties does, so the parent is made before
    // the file is written.
    explicit EarlierFolder(const std::map<QString, QByteArray>& files) {
        QDir().mkpath(folder);
        for (const auto& [name, bytes] : files) {
            QDir().mkpath(QFileInfo(folder + QLatin1Char('/') + name).absolutePath());
            writeFile(folder + QLatin1Char('/') + name, bytes);
        }
    }
    // The callback holds a pointer to this object and must not be called after it is gone.
    std::function<void(const QString&)> reporter() {
        return [this](const QString& text) { reports.append(text); };
    }
    // The next run's recovery of a killed one; true when it says it restored the installation.
    bool recoveredAndRestored() {
        // The recovery has to run before the reports are looked at, and the isEmpty check protects
        // last(), which needs a non-empty list. Only the final text decides; earlier ones may say
        // anything.
        return recoverInterruptedRun(folder, manager, reporter()) && !reports.isEmpty() &&
               reports.last().contains(QLatin1String("restored"));
    }
    QString reported() const { return reports.join(QLatin1Char('\n')); }
};

// A registration of the agent that was stopped.
platform::ServiceRegistration stoppedRegistration() {
    // Only the label is set. A stop step built from this is expected to write no journal file by
    // itself, which killedRunIsUndoneFromItsJournal checks.
    platform::ServiceRegistration stopped;
    stopped.label = label;
    return stopped;
}

} // namespace

// QtTest runs a test once for each row its _data function adds. Every test builds its own
// EarlierFolder, so they share nothing but home_, which lives as long as the test object.
class StepsTest : public QObject {
    Q_OBJECT

    testing::TemporaryHome home_;

private Q_SLOTS:
    // Each step changes the folder, then is undone, by a rollback or by the recovery after a
    // kill; the folder is as before, byte for byte, links included, and the manager is asked
    // for exactly what the step changed.
    void undoRestoresWhatThePerformChanged_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("ending");
        // The complete list expected at the end. It holds calls of the undo alone, because the
        // bodies given to the stop and register steps do not call the manager.
        QTest::addColumn<QStringList>("managerCalls");
        // Two endings times seven kinds give 14 rows, with names such as "deploy, rolled back".
        // The ending is stored as an int and cast back in the test.
        for (const auto& [ending, name] : {std::pair{Ending::RolledBack, "rolled back"},
                                           std::pair{Ending::Killed, "killed, recovered"}}) {
            const auto row = [&](const char* kind) -> QTestData& {
                return QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(kind, name)));
            };
            row("deploy") << QStringLiteral("deploy") << int(ending) << QStringList();
            row("rewrite through a link")
                << QStringLiteral("rewrite") << int(ending) << QStringList();
            row("import in place") << QStringLiteral("import") << int(ending) << QStringList();
            row("remove, a sub-folder's file too")
                << QStringLiteral("remove") << int(ending) << QStringList();
            // The earlier agent is marked as running, so undoing the stop has to start it.
            row("stop of a running agent") << QStringLiteral("stop") << int(ending)
                                           << QStringList{QStringLiteral("start ") + label};
            // One call gives the earlier definition back. No start is expected although the
            // earlier agent ran, since that belongs to the undo of the stop step.
            row("register") << QStringLiteral("register") << int(ending)
                            << QStringList{QStringLiteral("restore definition ") + label};
            row("register refused before it began")
                << QStringLiteral("register refused") << int(ending) << QStringList();
        }
    }
    void undoRestoresWhatThePerformChanged() {
        QFETCH(QString, kind);
        QFETCH(int, ending);
        QFETCH(QStringList, managerCalls);
        // No step names notes.txt: it has to come through every undo unchanged.
        EarlierFolder earlierFolder({{QStringLiteral("extractor-agent.jar"), "earlier jar"},
                                     {QStringLiteral("StartAgent.sh"), "earlier script"},
                                     {QStringLiteral("imported-values.store"), "earlier store"},
                                     {QStringLiteral("Archive/old.properties"), "archived"},
                                     {QStringLiteral("notes.txt"), "not the installer's"}});
        const QString& folder = earlierFolder.folder;
        RecordingManager& manager = earlierFolder.manager;
        const QString elsewhere =
            earlierFolder.scratch.filePath(QStringLiteral("elsewhere.properties"));
        writeFile(elsewhere, "port=8193\n");
        QVERIFY(QFile::link(elsewhere, folder + QStringLiteral("/extractor-agent.properties")));
        const std::map<QString, QByteArray> before = tree(folder);
        // The settings file in the folder is a link, and the snapshot records only where it
        // points. The bytes behind it are kept here, or a change to them would be missed.
        const QByteArray elsewhereBefore = readFile(elsewhere);

        platform::ServiceRegistration earlier;
        earlier.label = label;
        earlier.definition = QByteArray("earlier definition");
        earlier.running = true;
        {
            // The enclosing block bounds the transaction's life. In a killed row it ends with
            // neither commit nor rollBack called, and the state folder has to stay behind for the
            // recovery after the block.
            InstallationTransaction transaction(folder, &manager);
            InstallationTransaction::Journal journal;
            journal.registration = earlier;
            QString problem;
            QVERIFY2(transaction.begin(journal, &problem), qPrintable(problem));
            std::unique_ptr<Operation> step;
            bool succeeds = true;
            if (kind == u"deploy") {
                // The names cover both sides of an undo: the jar and StartAgent.sh existed and
                // must keep or regain their bytes, while StopAgent.sh did not and must vanish.
                // Although the body fails, the step has to stay undoable, because two files were
                // already written.
                step = std::make_unique<FilesStep>(
                    kind,
                    QStringList{QStringLiteral("extractor-agent.jar"),
                                QStringLiteral("StopAgent.sh"), QStringLiteral("StartAgent.sh")},
                    [&](QString*) {
                        platform::writeFileAtomically(
                            folder + QStringLiteral("/extractor-agent.jar"), "new jar");
                        platform::writeFileAtomically(folder + QStringLiteral("/StopAgent.sh"),
                                                      "new script");
                        // Cut off in the middle of the next copy.
                        writeFile(folder + QStringLiteral("/.StartAgent.sh.partial"), "half");
                        // The partial file's name was not given to the step, yet the snapshot
                        // would show it, so the undo must clear it as well.
                        return false;
                    });
                succeeds = false;
            } else if (kind == u"rewrite") {
                step = std::make_unique<FilesStep>(
                    kind, QStringList{QStringLiteral("extractor-agent.properties")}, [&](QString*) {
                        platform::WriteOptions options;
                        // The write goes to the link's target outside the folder and the link
                        // stays. The undo has to restore the bytes there instead of putting a
                        // plain file in the link's place.
                        options.throughLink = true;
                        return platform::writeFileAtomically(
                            folder + QStringLiteral("/extractor-agent.properties"), "port=9000\n",
                            nullptr, options);
                    });
            } else if (kind == u"import") {
                step = std::make_unique<FilesStep>(
                    kind, QStringList{QStringLiteral("imported-values.store")}, [&](QString*) {
                        // Opened without truncation, the file is overwritten from its start:
                        // "earlier store" becomes "new!!er store". Unlike a replacement by rename
                        // this changes the same file on disk, so a backup that was merely a hard
                        // link to it would change along with it.
                        QFile store(folder + QStringLiteral("/imported-values.store"));
                        if (!store.open(QIODevice::ReadWrite))
                            return false;
                        store.write("new!!");
                        return true;
                    });
            } else if (kind == u"remove") {
                // Takes a file in the folder, one in a sub-folder and a name that was not there.
                // The missing name must neither fail the step nor exist after the undo.
                step = std::make_unique<RemoveFilesStep>(QStringList{
                    QStringLiteral("extractor-agent.jar"), QStringLiteral("Archive/old.properties"),
                    QStringLiteral("missing.txt")});
            } else if (kind == u"stop") {
                // An empty StepBody counts as success. Nothing in the folder changes, so the
                // effect of the undo is visible only through the manager.
                step = std::make_unique<StopStep>(earlier, StepBody());
            } else if (kind == u"register") {
                // The unit file is new, so the undo has two parts: delete it, and hand the earlier
                // definition to the manager.
                step = std::make_unique<RegisterStep>(
                    earlier, QStringList{QStringLiteral("com.brellix.DataExtractorAgent.service")},
                    [&](QString*) {
                        platform::writeFileAtomically(
                            folder + QStringLiteral("/com.brellix.DataExtractorAgent.service"),
                            "new unit");
                        return true;
                    });
            } else {
                // The journal cannot be written, so the step never begins.
                step = std::make_unique<RegisterStep>(earlier, QStringList(), StepBody());
                // A folder with an entry inside takes the journal's place. It cannot be opened for
                // writing, nor can a file be renamed over it. The result of remove is ignored, as
                // there may be no journal yet.
                QFile::remove(folder + QLatin1Char('/') +
                              InstallationTransaction::stateFolderName() +
                              QStringLiteral("/journal.json"));
                QDir().mkpath(folder + QLatin1Char('/') +
                              InstallationTransaction::stateFolderName() +
                              QStringLiteral("/journal.json/taken"));
                succeeds = false;
            }
            QCOMPARE(transaction.perform(std::move(step), &problem), succeeds);
            // Catches a step that did nothing, which would let the comparison after the undo pass
            // for no reason. The second half serves the rewrite row, where the folder looks the
            // same and only the link's target differs.
            if (kind != u"register refused" && kind != u"stop")
                QVERIFY(tree(folder) != before || readFile(elsewhere) != elsewhereBefore);
            // Both endings take this branch, so refused rows skip the recovery below. The rollback
            // still has to remove the state folder, including the folder put in the journal's
            // place.
            if (kind == u"register refused") {
                // Nothing was listed: there is nothing to undo.
                QCOMPARE(transaction.rollBack(), QStringList());
            } else if (Ending(ending) == Ending::RolledBack) {
                QCOMPARE(transaction.rollBack(), QStringList());
            }
        }
        if (Ending(ending) == Ending::Killed && kind != u"register refused")
            QVERIFY2(earlierFolder.recoveredAndRestored(), qPrintable(earlierFolder.reported()));

        QCOMPARE(tree(folder), before);
        QCOMPARE(readFile(elsewhere), elsewhereBefore);
        QVERIFY(QFileInfo(folder + QStringLiteral("/extractor-agent.properties")).isSymLink());
        QCOMPARE(manager.calls, managerCalls);
        // tree leaves the state folder out, so its removal needs a check of its own.
        QVERIFY(!QFileInfo::exists(folder + QLatin1Char('/') +
                                   InstallationTransaction::stateFolderName()));
    }

    // An earlier agent that ran without a manager, as the stop step found it: its undo starts
    // it again from the folder as its StartAgent.sh does, whether the run is rolled back or
    // recovered from its journal after a kill; the manager is asked nothing. Where its port
    // answers already (an undo cut off after the start), nothing is started twice.
    void stopUndoStartsAnUnmanagedAgentAgain_data() {
        QTest::addColumn<int>("ending");
        QTest::addColumn<bool>("portAnswers");
        QTest::newRow("rolled back") << int(Ending::RolledBack) << false;
        QTest::newRow("killed, recovered") << int(Ending::Killed) << false;
        QTest::newRow("its port answers already") << int(Ending::RolledBack) << true;
    }
    void stopUndoStartsAnUnmanagedAgentAgain() {
        QFETCH(int, ending);
        QFETCH(bool, portAnswers);
        testing::FakeHost host;
        EarlierFolder earlierFolder(
            {{QStringLiteral("extractor-agent.jar"), "earlier jar"},
             {QStringLiteral("extractor-agent.properties"), "port=8193\n"}});
        const QString& folder = earlierFolder.folder;
        // The port stays bound for the whole case, listening or not: a test beside this one
        // that is given the same free port would otherwise answer on it.
        const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
        // Runs on every way out of the function, including a failed QVERIFY, which returns early.
        const auto closeSocket = qScopeGuard([socket] { ::close(socket); });
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The port in address is zero, so bind lets the system pick a free one. getsockname then
        // writes the chosen number back in network byte order, hence ntohs below.
        QVERIFY(::bind(socket, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0);
        const quint16 port = ntohs(address.sin_port);
        // A bound socket that does not listen refuses connections, so the port counts as silent.
        // Once it listens, the system completes connections by itself within the backlog, and no
        // accept is needed for the port to answer.
        if (portAnswers)
            QCOMPARE(::listen(socket, 4), 0);

        RecordingManager& manager = earlierFolder.manager;
        const QStringList& reports = earlierFolder.reports;
        const auto report = earlierFolder.reporter();
        // Filled by the step's last callback with the new process and its port; it stays empty
        // when no restart is announced there.
        std::optional<std::pair<qint64, Port>> restarted;
        bool stopped = false;
        {
            InstallationTransaction transaction(folder, &manager, report);
            QString problem;
            QVERIFY2(transaction.begin({}, &problem), qPrintable(problem));
            QVERIFY(transaction.perform(
                std::make_unique<StopStep>(
                    platform::ServiceRegistration{},
                    [&](QString*) {
                        // Found before the stop: the journal holds it by now.
                        const auto journal = InstallationTransaction::pendingJournal(folder);
                        // The body runs in the middle of perform, so reading the journal here
                        // proves the order: the agent was looked up and noted before the stop.
                        // Without that note, a kill during the stop would leave the recovery no
                        // agent to start. A flag carries the result out because QVERIFY returns no
                        // value and this lambda must return bool.
                        stopped =
                            journal && journal->steps.size() == 1 &&
                            journal->steps[0].value(QStringLiteral("unmanaged")).toArray().size() ==
                                1;
                        return true;
                    },
                    [&] {
                        // Process 4242 is made up. The agent started by the undo gets a number of
                        // its own, read from agent.pid further down.
                        return std::vector<UnmanagedAgent>{{4242, *Port::ofNumber(port)}};
                    },
                    [&](qint64 pid, Port on) { restarted = std::pair(pid, on); }),
                &problem));
            // Fails as well when the body was not run at all.
            QVERIFY(stopped);
            if (Ending(ending) == Ending::RolledBack)
                QCOMPARE(transaction.rollBack(), QStringList());
        }
        if (Ending(ending) == Ending::Killed)
            QVERIFY(recoverInterruptedRun(folder, manager, report));

        QCOMPARE(manager.calls, QStringList());
        // The agent is started detached: it records its start when it runs, perhaps after the
        // undo returned.
        if (!portAnswers)
            QTRY_VERIFY_WITH_TIMEOUT(!host.invocationsOf(QStringLiteral("java")).empty(), 10000);
        const std::vector<testing::Invocation> started = host.invocationsOf(QStringLiteral("java"));
        // With nothing started there is no invocation or pid file to examine, so the row ends
        // here; the report has to give the reason.
        if (portAnswers) {
            QVERIFY(started.empty());
            QVERIFY(!restarted);
            QVERIFY2(reports.join(QLatin1Char('\n'))
                         .contains(QStringLiteral("Port %1 answers already").arg(port)),
                     qPrintable(reports.join(QLatin1Char('\n'))));
            return;
        }
        QCOMPARE(started.size(), size_t(1));
        // Arguments before -jar are not compared, so options for java itself can change without
        // breaking the test. The jar and settings must be those of the earlier folder.
        QCOMPARE(
            started[0].arguments.mid(started[0].arguments.indexOf(QStringLiteral("-jar"))),
            (QStringList{QStringLiteral("-jar"), folder + QStringLiteral("/extractor-agent.jar"),
                         folder + QStringLiteral("/extractor-agent.properties")}));
        // This number is the reference for the rest: the callback and the report both have to name
        // the same process.
        const QByteArray pid = readFile(folder + QStringLiteral("/agent.pid")).trimmed();
        QVERIFY(pid.toLongLong() > 0);
        // Only the run's own undo hears of it; a recovery says it.
        QCOMPARE(restarted.has_value(), Ending(ending) == Ending::RolledBack);
        if (restarted)
            QCOMPARE(*restarted, std::pair(pid.toLongLong(), *Port::ofNumber(port)));
        QVERIFY2(reports.join(QLatin1Char('\n'))
                     .contains(QStringLiteral("started again from %1 as process %2 for port %3")
                                   .arg(folder, QString::fromLatin1(pid))
                                   .arg(port)),
                 qPrintable(reports.join(QLatin1Char('\n'))));
    }

    // A killed run is undone from its journal as the file holds it: records appended one by one,
    // one indented document as the earlier version wrote it, a last record cut off by a crash,
    // an append that failed in between. Steps that change nothing leave no journal.
    void killedRunIsUndoneFromItsJournal_data() {
        QTest::addColumn<QString>("journalState");
        QTest::newRow("appended records") << QStringLiteral("appended");
        QTest::newRow("one document of the earlier version") << QStringLiteral("earlier");
        QTest::newRow("last record cut off") << QStringLiteral("cut off");
        QTest::newRow("an append failed in between") << QStringLiteral("failed append");
    }
    void killedRunIsUndoneFromItsJournal() {
        QFETCH(QString, journalState);
        EarlierFolder earlierFolder({{QStringLiteral("extractor-agent.jar"), "earlier jar"},
                                     {QStringLiteral("StartAgent.sh"), "earlier script"},
                                     {QStringLiteral("imported-values.store"), "earlier store"}});
        const QString& folder = earlierFolder.folder;
        const QString journalPath = folder + QLatin1Char('/') +
                                    InstallationTransaction::stateFolderName() +
                                    QStringLiteral("/journal.json");
        const std::map<QString, QByteArray> before = tree(folder);
        // Makes a step body that replaces one file. name and bytes are copied into the returned
        // lambda, which runs after this call's arguments may be gone; folder is held by reference
        // and outlives the transaction.
        const auto writing = [&](const QString& name, const QByteArray& bytes) {
            return [&folder, name, bytes](QString*) {
                return platform::writeFileAtomically(folder + QLatin1Char('/') + name, bytes);
            };
        };
        {
            InstallationTransaction killed(folder, &earlierFolder.manager);
            QString problem;
            QVERIFY(killed.begin({}, &problem));
            QVERIFY(killed.perform(std::make_unique<StopStep>(stoppedRegistration(), StepBody()),
                                   &problem));
            QVERIFY(killed.perform(std::make_unique<WaitStep>(), &problem));
            // A run killed at this point would leave nothing to undo. The deploy step that follows
            // must create the file, because the size limit below is computed from its length.
            QVERIFY(!QFileInfo::exists(journalPath));
            QVERIFY(!InstallationTransaction::pendingJournal(folder));
            QVERIFY2(killed.perform(std::make_unique<FilesStep>(
                                        QStringLiteral("deploy"),
                                        QStringList{QStringLiteral("extractor-agent.jar")},
                                        writing(QStringLiteral("extractor-agent.jar"), "new jar")),
                                    &problem),
                     qPrintable(problem));
            if (journalState == u"failed append") {
                // Ten bytes of the next record fit, then the file system is full.
                const testing::FileSizeLimit limit(quint64(QFileInfo(journalPath).size()) + 10);
                // With a journal of 300 bytes, writing stops at 310, so a torn record may remain.
                // The limit ends with this block, and the rewrite step after it must still get a
                // readable note into the same file, or StartAgent.sh would not be restored.
                QVERIFY(!killed.perform(
                    std::make_unique<FilesStep>(
                        QStringLiteral("import"),
                        QStringList{QStringLiteral("imported-values.store")},
                        writing(QStringLiteral("imported-values.store"), "new store")),
                    &problem));
                QVERIFY2(problem.startsWith(QStringLiteral("Can't write ") + journalPath),
                         qPrintable(problem));
            }
            QVERIFY2(killed.perform(std::make_unique<FilesStep>(
                                        QStringLiteral("rewrite"),
                                        QStringList{QStringLiteral("StartAgent.sh")},
                                        writing(QStringLiteral("StartAgent.sh"), "new script")),
                                    &problem),
                     qPrintable(problem));
        }
        QByteArray journal = readFile(journalPath);
        // Takes the last line of the trimmed text. With a single line lastIndexOf gives -1, and
        // adding 1 makes the copy start at 0, so the whole text is used.
        const QByteArray last = journal.trimmed().mid(journal.trimmed().lastIndexOf('\n') + 1);
        // The earlier case keeps only the last record, spread over several lines. The jar and the
        // script both have to come back from it, so one record must list all steps so far. The
        // cut-off case adds half a record behind the complete ones, 150 bytes of 301 for example,
        // and the recovery has to rely on those before it.
        if (journalState == u"earlier")
            journal = QJsonDocument::fromJson(last).toJson(QJsonDocument::Indented);
        else if (journalState == u"cut off")
            journal += last.left(last.size() / 2);
        // The other two cases write back the bytes just read.
        QFile file(journalPath);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(journal), journal.size());
        // Closing flushes the bytes, so the recovery reads the complete file.
        file.close();

        QVERIFY2(earlierFolder.recoveredAndRestored(), qPrintable(earlierFolder.reported()));
        QCOMPARE(tree(folder), before);
        QVERIFY(!QFileInfo::exists(folder + QLatin1Char('/') +
                                   InstallationTransaction::stateFolderName()));
    }

    // The journal lists the performed steps with what each changed, in order; a completion is
    // written with the next note, a registration's at once.
    void journalListsThePerformedSteps() {
        EarlierFolder earlierFolder({{QStringLiteral("extractor-agent.jar"), "earlier jar"}});
        const QString& folder = earlierFolder.folder;
        InstallationTransaction transaction(folder, &earlierFolder.manager);
        QString problem;
        QVERIFY(transaction.begin({}, &problem));
        QVERIFY(transaction.perform(std::make_unique<StopStep>(stoppedRegistration(), StepBody()),
                                    &problem));
        // The empty body succeeds without touching a file, so the journal's entries describe what
        // was found beforehand: the jar existed, new.sh did not.
        QVERIFY(transaction.perform(
            std::make_unique<FilesStep>(
                QStringLiteral("deploy"),
                QStringList{QStringLiteral("extractor-agent.jar"), QStringLiteral("new.sh")},
                StepBody()),
            &problem));
        QVERIFY(transaction.perform(std::make_unique<RegisterStep>(platform::ServiceRegistration{},
                                                                   QStringList(), StepBody()),
                                    &problem));
        // Read while the transaction is still open: this is what a recovery would find if the
        // process died here.
        const std::optional<InstallationTransaction::Journal> journal =
            InstallationTransaction::pendingJournal(folder);
        QVERIFY(journal);
        // The stop is counted too. Its note was held back until the deploy step had something to
        // write.
        QCOMPARE(journal->steps.size(), size_t(3));
        QCOMPARE(journal->steps[0].value(QStringLiteral("step")).toString(),
                 QStringLiteral("stop"));
        const QJsonArray files = journal->steps[1].value(QStringLiteral("files")).toArray();
        QCOMPARE(files.size(), 2);
        QCOMPARE(files[0].toObject().value(QStringLiteral("existed")).toBool(), true);
        QCOMPARE(files[1].toObject().value(QStringLiteral("existed")).toBool(), false);
        // The register step's note carried this flag to disk. Nothing is noted after the register
        // step, so its own flag, checked below, cannot have waited for a later one.
        QVERIFY(journal->steps[1].value(QStringLiteral("done")).toBool());
        QCOMPARE(journal->steps[2].value(QStringLiteral("step")).toString(),
                 QStringLiteral("register"));
        QVERIFY(journal->steps[2].value(QStringLiteral("done")).toBool());
        // A journal left after a commit would make the next run undo a finished installation.
        transaction.commit();
        QVERIFY(!InstallationTransaction::pendingJournal(folder));
    }
};

// Provides a main with a QCoreApplication, so no display is needed. The class is declared in this
// source file, so its moc output has to be included at the end.
QTEST_GUILESS_MAIN(StepsTest)
#include "StepsTest.moc"
