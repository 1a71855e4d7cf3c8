#include "InstallationModel/InstallationLog.h"

#include "InstallationModel/InstallationModel.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <thread>

class InstallationLogTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nameTellsTheDateAndIsNoAgentFile() {
        const QDateTime date(QDate(2026, 12, 31), QTime(4, 5, 6));
        const QString name = InstallationLog::fileNameForDate(date);
        QCOMPARE(name, QStringLiteral("Installation log 2026-12-31 04-05-06.log"));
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
        QVERIFY(log.saveInFolder(folder.path()));

        auto model = InstallationModel::create();
        Text service;
        Text settings;
        model->searchForExecuteFilesInFolder(folder.path(), &service, &settings);
        QCOMPARE(service, Text(folder.filePath(QStringLiteral("extractor-agent.jar"))));
        QCOMPARE(settings, Text(folder.filePath(QStringLiteral("extractor-agent.properties"))));
    }

    void savesTheTextsInOrder() {
        testing::FixtureBundle bundle;
        QTemporaryDir folder;
        InstallationLog log(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
        log.append(QStringLiteral("Preparing folder /opt/a"));
        log.append(QString()); // dropped, as the log pane drops it
        log.append(QStringLiteral("Start with arguments [(\n    \"-jar\"\n)]"));
        log.append(QStringLiteral("chunk that ends in a line feed\n"));
        platform::OptionalError error;
        const auto path = log.saveInFolder(folder.path(), &error);
        QVERIFY2(path, qPrintable(error ? error->localizedDescription : QString()));
        QCOMPARE(*path,
                 folder.filePath(QStringLiteral("Installation log 2026-01-02 03-04-05.log")));
        QCOMPARE(testing::readFile(*path),
                 QByteArray("Preparing folder /opt/a\nStart with arguments [(\n    \"-jar\"\n)]\n"
                            "chunk that ends in a line feed\n"));
    }

    void secondSaveOfTheSameSecondKeepsTheFirst() {
        testing::FixtureBundle bundle;
        QTemporaryDir folder;
        const QDateTime date(QDate(2026, 1, 2), QTime(3, 4, 5));
        InstallationLog first(date);
        first.append(QStringLiteral("first"));
        InstallationLog second(date);
        second.append(QStringLiteral("second"));
        const auto firstPath = first.saveInFolder(folder.path());
        const auto secondPath = second.saveInFolder(folder.path());
        QVERIFY(firstPath && secondPath);
        QCOMPARE(*secondPath,
                 folder.filePath(QStringLiteral("Installation log 2026-01-02 03-04-05 (2).log")));
        QCOMPARE(testing::readFile(*firstPath), QByteArray("first\n"));
        QCOMPARE(testing::readFile(*secondPath), QByteArray("second\n"));
    }

    void secretsNeverReachTheLog() {
        testing::FixtureBundle bundle;
        QTemporaryDir folder;
        InstallationLog log;
        log.addSecret(QStringLiteral("pass"));
        log.addSecret(QStringLiteral("pass $(word)"));
        QCOMPARE(log.append(QStringLiteral("value pass $(word) and pass")),
                 QStringLiteral("value ******** and ********"));
        QCOMPARE(log.append(QStringLiteral("pass")), QStringLiteral("********"));
        const auto path = log.saveInFolder(folder.path());
        QVERIFY(path);
        const QByteArray saved = testing::readFile(*path);
        QVERIFY(!saved.contains("pass"));
        QVERIFY(!saved.contains("$(word)"));
    }

    // Masking a one-letter password would mask that letter everywhere in the log.
    void shortSecretsAreLeftToTheEngine() {
        InstallationLog log;
        log.addSecret(QString());
        log.addSecret(QStringLiteral("a"));
        log.addSecret(QStringLiteral("abc"));
        QCOMPARE(log.append(QStringLiteral("Installation completed.")),
                 QStringLiteral("Installation completed."));
    }

    void appendsFromManyThreads() {
        InstallationLog log;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&log, t] {
                for (int i = 0; i < 100; ++i)
                    log.append(QStringLiteral("%1-%2").arg(t).arg(i));
            });
        for (std::thread& thread : threads)
            thread.join();
        QCOMPARE(log.entries().size(), 400);
    }

    void refusedWhereItCannotBeSaved() {
        testing::FixtureBundle bundle;
        InstallationLog log;
        log.append(QStringLiteral("text"));
        platform::OptionalError error;
        QVERIFY(
            !log.saveInFolder(QDir::tempPath() + QStringLiteral("/no such folder 5f1c"), &error));
        QVERIFY(error);
        // Inside the bundle it would be deployed with the agent's files next time.
        error.reset();
        QVERIFY(!log.saveInFolder(bundle.extractorPath(), &error));
        QVERIFY(error);
        QVERIFY(error->localizedDescription.contains(bundle.bundlePath()));
        QCOMPARE(QDir(bundle.extractorPath())
                     .entryList(QDir::Files | QDir::NoDotAndDotDot)
                     .filter(QStringLiteral("log")),
                 QStringList());
    }
};

QTEST_GUILESS_MAIN(InstallationLogTest)
#include "InstallationLogTest.moc"
