/*
 * Checks how the installation log names, stamps, stores and saves its texts. Most tests follow one
 * path: a log gets a start date, texts are appended with their own times, and the log is saved
 * into a temporary folder, where the resulting path and bytes are compared. The start date decides
 * the file name, while the append times decide the stamps inside. The remaining tests look at the
 * entries in memory, at two logs competing for one name, at file permissions, and at folders where
 * a save is refused.
 */
#include "InstallationModel/InstallationLog.h"

#include "InstallationModel/InstallationModel.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <thread>

class InstallationLogTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nameTellsTheDateAndIsNoAgentFile() {
        // The single-digit hour, minute and second prove the zero padding: 4:05:06 has to become
        // 04-05-06.
        const QDateTime date(QDate(2026, 12, 31), QTime(4, 5, 6));
        const QString name = InstallationLog::fileNameForDate(date);
        QCOMPARE(name, QStringLiteral("Installation log 2026-12-31 04-05-06.log"));
        // Lowercasing first makes the check cover spellings such as ".JAR" as well.
        QVERIFY(!name.toLower().contains(QLatin1String(".jar")));
        QVERIFY(!name.toLower().contains(QLatin1String(".properties")));
    }

    // A saved log beside the agent's files changes neither what the folder search finds nor
    // whether it finds the jar at all.
    void savedLogIsNotTakenForTheAgent() {
        testing::FixtureBundle bundle;
        QTemporaryDir folder;
        testing::writeFile(folder.filePath(QStringLiteral("extractor-agent.jar")), "jar");
        testing::writeFile(folder.filePath(QStringLiteral("extractor-agent.properties")),
                           "port=1\n");
        InstallationLog log;
        log.append(QStringLiteral("Preparing folder x"));
        QVERIFY(log.saveInFolder(folder.path()));
        // Saving the same log again has to succeed although the folder already holds the first
        // save.
        QVERIFY(log.saveInFolder(folder.path()));

        auto model = InstallationModel::create();
        Text service;
        Text settings;
        model->searchForExecuteFilesInFolder(folder.path(), &service, &settings);
        QCOMPARE(service, Text(folder.filePath(QStringLiteral("extractor-agent.jar"))));
        QCOMPARE(settings, Text(folder.filePath(QStringLiteral("extractor-agent.properties"))));
    }

    // In order, each line with the UTC time its text came at, also every line of a text of
    // several lines.
    void savesTheTextsInOrder() {
        testing::FixtureBundle bundle;
        QTemporaryDir folder;
        // This date only names the file. The stamps come from the times given to append, which is
        // why the 67 milliseconds below appear in the contents but not in the name.
        InstallationLog log(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
        const QDateTime at(QDate(2026, 1, 2), QTime(3, 4, 5, 67), Qt::UTC);
        log.append(QStringLiteral("Preparing folder /opt/a"), at);
        log.append(QString(), at); // dropped, as the log pane drops it
        // Two line feeds inside one text make three saved lines, and all three carry the same
        // stamp, one millisecond after the first text: .068.
        log.append(QStringLiteral("Start with arguments [(\n    \"-jar\"\n)]"), at.addMSecs(1));
        // A local time is saved as UTC.
        log.append(QStringLiteral("chunk that ends in a line feed\n"),
                   at.addSecs(60).toOffsetFromUtc(3600));
        QString problem;
        const auto path = log.saveInFolder(folder.path(), &problem);
        QVERIFY2(path, qPrintable(problem));
        QCOMPARE(*path,
                 folder.filePath(QStringLiteral("Installation log 2026-01-02 03-04-05.log")));
        // The last text came at 03:05:05.067 UTC, written as 04:05:05.067 at an offset of one
        // hour, and is saved as 03:05:05.067Z. Its closing line feed ends the line and adds no
        // empty one.
        QCOMPARE(testing::readFile(*path),
                 QByteArray("2026-01-02T03:04:05.067Z Preparing folder /opt/a\n"
                            "2026-01-02T03:04:05.068Z Start with arguments [(\n"
                            "2026-01-02T03:04:05.068Z     \"-jar\"\n"
                            "2026-01-02T03:04:05.068Z )]\n"
                            "2026-01-02T03:05:05.067Z chunk that ends in a "
                            "line feed\n"));
    }

    void secondSaveOfTheSameSecondKeepsTheFirst() {
        testing::FixtureBundle bundle;
        QTemporaryDir folder;
        const QDateTime date(QDate(2026, 1, 2), QTime(3, 4, 5));
        const QDateTime at(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
        InstallationLog first(date);
        first.append(QStringLiteral("first"), at);
        // The same start date gives both logs the same wanted name, so the second has to move
        // aside, with " (2)" placed before the extension.
        InstallationLog second(date);
        second.append(QStringLiteral("second"), at);
        const auto firstPath = first.saveInFolder(folder.path());
        const auto secondPath = second.saveInFolder(folder.path());
        // Both results are checked before they are dereferenced, since a failed save yields no
        // path.
        QVERIFY(firstPath && secondPath);
        QCOMPARE(*secondPath,
                 folder.filePath(QStringLiteral("Installation log 2026-01-02 03-04-05 (2).log")));
        QCOMPARE(testing::readFile(*firstPath), QByteArray("2026-01-02T03:04:05.000Z first\n"));
        QCOMPARE(testing::readFile(*secondPath), QByteArray("2026-01-02T03:04:05.000Z second\n"));
    }

    // Masking happens where the installer puts a secret; the log itself replaces nothing, so a
    // password that is also a word of other lines neither mangles them nor is given away.
    void keepsTextsAsTheyCome_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("the installer's name") << QStringLiteral("Brellix Agent Installer 1.0");
        QTest::newRow("masked import arguments")
            << QStringLiteral("Start with arguments [(\n    \"-value\",\n    \"********\"\n)]");
    }
    void keepsTextsAsTheyCome() {
        QFETCH(QString, text);
        InstallationLog log;
        QCOMPARE(log.append(text), text);
        // A text of several lines stays one entry here; it is split into stamped lines only in the
        // saved file.
        QCOMPARE(log.entries(), QStringList{text});
    }

    // Readable by the user only, whatever the umask; a link planted at the name is replaced.
    void savedPrivatelyAndNeverThroughALink_data() {
        QTest::addColumn<int>("umask");
        QTest::addColumn<bool>("plantLink");
        // Umask 000 removes no permission bits, so the save itself has to ask for 0600 rather than
        // rely on the umask.
        QTest::newRow("umask 000") << 0 << false;
        QTest::newRow("umask 077") << 077 << false;
        QTest::newRow("a link at the log's name") << 022 << true;
    }
    void savedPrivatelyAndNeverThroughALink() {
        QFETCH(int, umask);
        QFETCH(bool, plantLink);
        testing::FixtureBundle bundle;
        QTemporaryDir folder;
        QTemporaryDir outside;
        const QString target = outside.filePath(QStringLiteral("victim"));
        testing::writeFile(target, "keep");
        const QDateTime started(QDate(2026, 1, 2), QTime(3, 4, 5));
        InstallationLog log(started);
        log.append(QStringLiteral("line"), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
        const QString name = folder.filePath(InstallationLog::fileNameForDate(started));
        // The link's target does not exist. Writing through the link would create "absent" in the
        // other folder, which is what the check near the end looks for.
        if (plantLink)
            QVERIFY(QFile::link(outside.filePath(QStringLiteral("absent")), name));
        // The umask belongs to the whole process, so it is put back right after the save, before a
        // failing check can return early. The leading colons reach the system call, which the
        // fetched variable hides.
        const mode_t previous = ::umask(mode_t(umask));
        const auto path = log.saveInFolder(folder.path());
        ::umask(previous);
        QVERIFY(path);
        // The link gives up its name to the log, unlike an earlier saved log, which would push
        // this one to " (2)".
        QCOMPARE(*path, name);
        QCOMPARE(QFileInfo(*path).isSymLink(), false);
        QCOMPARE(testing::readFile(*path), QByteArray("2026-01-02T03:04:05.000Z line\n"));
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(*path).constData(), &info), 0);
        // The mask drops the file type bits and leaves the permissions: read and write for the
        // owner, nothing for others.
        QCOMPARE(int(info.st_mode & 0777), 0600);
        QVERIFY(!QFileInfo::exists(outside.filePath(QStringLiteral("absent"))));
        QCOMPARE(testing::readFile(target), QByteArray("keep"));
    }

    void appendsFromManyThreads() {
        InstallationLog log;
        std::vector<std::thread> threads;
        // Each thread takes its own copy of t, because the loop goes on changing the variable, but
        // shares the log by reference.
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&log, t] {
                for (int i = 0; i < 100; ++i)
                    log.append(QStringLiteral("%1-%2").arg(t).arg(i));
            });
        for (std::thread& thread : threads)
            thread.join();
        // Four threads with 100 texts each make 400 entries, so none may be lost. The order
        // between threads is left open. Joining first ensures that nothing is still appending.
        QCOMPARE(log.entries().size(), 400);
    }

    void refusedWhereItCannotBeSaved() {
        testing::FixtureBundle bundle;
        InstallationLog log;
        log.append(QStringLiteral("text"));
        QString problem;
        QVERIFY(
            !log.saveInFolder(QDir::tempPath() + QStringLiteral("/no such folder 5f1c"), &problem));
        QVERIFY(!problem.isEmpty());
        // Inside the bundle it would be deployed with the agent's files next time.
        problem.clear();
        // The message was cleared above, so the checks below can only pass on text from this
        // second refusal.
        QVERIFY(!log.saveInFolder(bundle.extractorPath(), &problem));
        QVERIFY(!problem.isEmpty());
        QVERIFY(problem.contains(bundle.bundlePath()));
        QCOMPARE(QDir(bundle.extractorPath())
                     .entryList(QDir::Files | QDir::NoDotAndDotDot)
                     .filter(QStringLiteral("log")),
                 QStringList());
    }
};

QTEST_GUILESS_MAIN(InstallationLogTest)
#include "InstallationLogTest.moc"
