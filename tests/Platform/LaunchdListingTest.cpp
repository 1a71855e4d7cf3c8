#include "Platform/LaunchdServiceManager.h"

#include <QFile>
#include <QtTest>

using platform::LaunchdServiceManager;

// "launchctl list LABEL" and "launchctl load" answers, in launchctl's old-style dump.
class LaunchdListingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The job's own "PID", not one in a nested dictionary or inside an argument's text.
    void processIdOfTheJobOnly_data() {
        QTest::addColumn<QString>("listing");
        QTest::addColumn<qint64>("pid");
        QTest::newRow("running") << QStringLiteral(
                                        "{\n\t\"LimitLoadToSessionType\" = \"Aqua\";\n"
                                        "\t\"Label\" = \"com.brellix.DataExtractorAgent\";\n"
                                        "\t\"OnDemand\" = false;\n"
                                        "\t\"LastExitStatus\" = 0;\n"
                                        "\t\"PID\" = 4711;\n"
                                        "\t\"Program\" = \"/usr/bin/java\";\n"
                                        "\t\"ProgramArguments\" = (\n"
                                        "\t\t\"/usr/bin/java\";\n"
                                        "\t\t\"-jar\";\n"
                                        "\t);\n};\n")
                                 << qint64(4711);
        QTest::newRow("loaded, not running")
            << QStringLiteral("{\n\t\"Label\" = \"com.brellix.DataExtractorAgent\";\n"
                              "\t\"LastExitStatus\" = 256;\n};\n")
            << qint64(0);
        QTest::newRow("a PID in a nested dictionary")
            << QStringLiteral("{\n\t\"MachServices\" = {\n\t\t\"PID\" = 99;\n\t};\n"
                              "\t\"Label\" = \"x\";\n};\n")
            << qint64(0);
        QTest::newRow("a PID inside an argument")
            << QStringLiteral("{\n\t\"ProgramArguments\" = (\n\t\t\"\\\"PID\\\" = 7;\";\n\t);\n"
                              "\t\"PID\" = 12;\n};\n")
            << qint64(12);
        QTest::newRow("a label that holds the text")
            << QStringLiteral("{\n\t\"Label\" = \"\\\"PID\\\" = 5;\";\n};\n") << qint64(0);
        QTest::newRow("not a number") << QStringLiteral("{\n\t\"PID\" = abc;\n};\n") << qint64(0);
        QTest::newRow("nothing") << QString() << qint64(0);
    }
    void processIdOfTheJobOnly() {
        QFETCH(QString, listing);
        QFETCH(qint64, pid);
        QCOMPARE(LaunchdServiceManager::processIdOfListing(listing).value_or(0), pid);
    }

    // Recorded real listings (see launchctl-listings/README.md), as they were and as launchd
    // would print the same job otherwise: the job's own "PID" line decides, wherever the text
    // shows one before it.
    void recordedListings_data() {
        QTest::addColumn<QString>("listing");
        QTest::addColumn<qint64>("pid");
        const auto recorded = [](const char* name) {
            QFile file(QStringLiteral(LISTINGS_DIR "/") + QLatin1String(name));
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        const QString exporter = recorded("node_exporter.txt");
        const QString supervisor = recorded("supervisord.txt");
        QVERIFY(exporter.contains(QLatin1String("\"PID\" = 40425;")));
        QVERIFY(supervisor.contains(QLatin1String("\"PID\" = 70377;")));
        const auto without = [](QString text, const char* line) {
            return text.remove(QString::fromLatin1(line));
        };
        const auto before = [](QString text, const char* key, const char* inserted) {
            return text.insert(text.indexOf(QLatin1String(key)), QString::fromUtf8(inserted));
        };
        QTest::newRow("agent, running") << exporter << qint64(40425);
        QTest::newRow("daemon, running, spaces") << supervisor << qint64(70377);
        QTest::newRow("agent, loaded, not running")
            << without(exporter, "\t\"PID\" = 40425;\n") << qint64(0);
        QTest::newRow("a PID in a dictionary before it")
            << before(exporter, "\t\"PID\"", "\t\"MachServices\" = {\n\t\t\"PID\" = 1;\n\t};\n")
            << qint64(40425);
        QTest::newRow("a PID inside a quoted value before it")
            << before(supervisor, "    \"LastExitStatus\"",
                      "    \"EnvironmentVariables\" = {\n        \"X\" = \"\\\"PID\\\" = 2;\";\n   "
                      " };\n")
            << qint64(70377);
        QTest::newRow("not running, a PID in the log path")
            << without(exporter, "\t\"PID\" = 40425;\n")
                   .replace(QLatin1String("node_exporter.log"),
                            QLatin1String("\\\"PID\\\" = 3;.log"))
            << qint64(0);
    }
    void recordedListings() {
        QFETCH(QString, listing);
        QFETCH(qint64, pid);
        QCOMPARE(LaunchdServiceManager::processIdOfListing(listing).value_or(0), pid);
    }

    // launchctl load exits 0 after "Load failed": its words decide, and go into the reason.
    void loadFailures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QByteArray>("error");
        QTest::addColumn<QString>("reason");
        const QString path = QStringLiteral("/Users/a/Library/LaunchAgents/x.plist");
        QTest::newRow("loaded") << 0 << QByteArray() << QByteArray() << QString();
        QTest::newRow("already loaded, status 0")
            << 0 << QByteArray() << QByteArray("Load failed: 5: Input/output error\n")
            << QStringLiteral("launchctl load %1 failed: Load failed: 5: Input/output error")
                   .arg(path);
        QTest::newRow("on standard output")
            << 0 << QByteArray("Load failed: 5: Input/output error\n") << QByteArray()
            << QStringLiteral("launchctl load %1 failed: Load failed: 5: Input/output error")
                   .arg(path);
        QTest::newRow("another text on its error output")
            << 0 << QByteArray() << QByteArray("x.plist: Invalid property list\n")
            << QStringLiteral("launchctl load %1 failed: x.plist: Invalid property list").arg(path);
        QTest::newRow("exit status alone")
            << 3 << QByteArray() << QByteArray()
            << QStringLiteral("launchctl load %1 failed (exit status 3)").arg(path);
        QTest::newRow("not started") << -1 << QByteArray() << QByteArray()
                                     << QStringLiteral("launchctl could not be started");
    }
    void loadFailures() {
        QFETCH(int, status);
        QFETCH(QByteArray, output);
        QFETCH(QByteArray, error);
        QFETCH(QString, reason);
        LaunchdServiceManager::Answer answer;
        answer.status = status;
        answer.output = output;
        answer.error = error;
        QCOMPARE(LaunchdServiceManager::loadFailure(
                     QStringLiteral("/Users/a/Library/LaunchAgents/x.plist"), answer),
                 reason);
    }
};

QTEST_GUILESS_MAIN(LaunchdListingTest)
#include "LaunchdListingTest.moc"
