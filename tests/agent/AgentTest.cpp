#include "Platform/Task.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTest>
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
        QCOMPARE(QFile::permissions(store) &
                     ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
                 QFile::Permissions());
        const QByteArray stored = readFile(store);
        QVERIFY(stored.contains("key.controllerTruststorePassword="));
        QVERIFY(stored.contains("parameter.agentName="));
        // Nothing but the store beside the settings file.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("agent.properties"),
                              QStringLiteral("imported-values.store")}));
    }

    void failedImportSaysErrorAndStopped() {
        const Result result =
            runAgent({QString(), QStringLiteral("-import"), QStringLiteral("-key"),
                      QStringLiteral("k"), QStringLiteral("-value"), QStringLiteral("secret")});
        QVERIFY(result.status != 0);
        const QString text = QString::fromUtf8(result.error).toLower();
        QVERIFY2(text.contains(QStringLiteral("error")) && text.contains(QStringLiteral("stopped")),
                 result.error);
        QVERIFY(!result.error.contains("secret"));
    }

    void runListensAndEndsOnTermination() {
        QTemporaryDir dir;
        const quint16 port = testing::freePort();
        const QString settings = dir.filePath(QStringLiteral("agent.properties"));
        writeFile(settings, "vendor=Teradata\r\n#port=1\nport=" + QByteArray::number(port) +
                                "\nssl.option=ON\n");
        runAgent({settings, QStringLiteral("-import"), QStringLiteral("-parameter"),
                  QStringLiteral("agentName"), QStringLiteral("-value"), QStringLiteral("north")});

        auto task =
            Task::create(java, {QStringLiteral("-Dsun.jnu.encoding=UTF-8"),
                                QStringLiteral("-Dfile.encoding=UTF-8"), QStringLiteral("-jar"),
                                QStringLiteral(BUILT_AGENT_JAR), settings});
        task->launch();
        QByteArray line;
        for (int i = 0; i < 100 && line.isEmpty(); ++i) {
            QTest::qWait(100);
            line = testing::ask(port);
        }
        QCOMPARE(line, "Brellix Data Extractor Agent name=north vendor=Teradata port=" +
                           QByteArray::number(port) + " ssl.option=ON\n");
        ::kill(task->processIdentifier(), SIGTERM);
        task->waitUntilExit();
        QCOMPARE(task->terminationStatus(), 128 + SIGTERM);
        QVERIFY(testing::ask(port).isEmpty());
    }
};

QTEST_GUILESS_MAIN(AgentTest)
#include "AgentTest.moc"
