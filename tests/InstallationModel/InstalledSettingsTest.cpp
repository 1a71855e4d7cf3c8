#include "InstallationModel/InstalledSettings.h"

#include "TestSupport.h"

#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString describe(const InstallationSettings& s, bool setsSSL) {
    const auto text = [](const Text& value) { return value ? *value : QStringLiteral("-"); };
    return QStringList{text(s.portValue),
                       text(s.vendorValue),
                       text(s.path1Value),
                       text(s.path2Value),
                       text(s.kestruneDriverPathValue),
                       text(s.workingDirectoryValue),
                       setsSSL ? (s.useSSL ? QStringLiteral("ON") : QStringLiteral("OFF"))
                               : QStringLiteral("-"),
                       text(s.trustStorePathValue),
                       text(s.keyStoreValue),
                       text(s.certificateNameValue)}
        .join(QLatin1Char('|'));
}

} // namespace

// An installed agent settings file read back, as the agent reads it.
class InstalledSettingsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsTheInstallersKeys_data() {
        QTest::addColumn<QByteArray>("file");
        // port|vendor|driver 1|driver 2|kestrune|working|ssl|truststore|keystore|certificate,
        // or the problem after "file:"
        QTest::addColumn<QString>("expected");
        QTest::newRow("as the installer writes it")
            << QByteArray("certificate.name=c\nssl.keystore.path=/k\nssl.truststore.path=/t\n"
                          "ssl.require.client.authentication=ON\nssl.option=ON\n"
                          "working.folder=/w\nkestrune.driver.jars=/kd\nvendor=Teradata\n"
                          "port=8192\ndriver.jars=/a;/b\n#port=1\nlog.level=INFO\n")
            << QStringLiteral("8192|Teradata|/a|/b|/kd|/w|ON|/t|/k|c");
        QTest::newRow("the first line of a key counts")
            << QByteArray("vendor=Oracle\nport=1\nvendor=Vertica\nport=2\n")
            << QStringLiteral("1|Oracle|-|-|-|-|-|-|-|-");
        QTest::newRow("comments, blanks and carriage returns")
            << QByteArray("#port=1\n!vendor=x\n  port = 0080 \r\nssl.option=off\r\n")
            << QStringLiteral("80|-|-|-|-|-|OFF|-|-|-");
        QTest::newRow("driver list forms")
            << QByteArray("driver.jars=/a;\n") << QStringLiteral("-|-|/a|-|-|-|-|-|-|-");
        QTest::newRow("one driver without a separator")
            << QByteArray("driver.jars=/b\n") << QStringLiteral("-|-|/b|-|-|-|-|-|-|-");
        QTest::newRow("other keys are not read")
            << QByteArray("Port=1\nportal=2\nextractor.private.folder=/x\n")
            << QStringLiteral("-|-|-|-|-|-|-|-|-|-");
        QTest::newRow("a byte elsewhere that does not decode")
            << QByteArray("# caf\xE9\nport=5\nworking.folder=/\xC3\xA9t\xC3\xA9\n")
            << QStringLiteral("5|-|-|-|-|/\u00E9t\u00E9|-|-|-|-");
        QTest::newRow("UTF-16") << (QByteArray("\xFF\xFE") +
                                    QStringEncoder(QStringConverter::Utf16LE)
                                        .encode(QStringLiteral("port=7\nvendor=\u00D6\n")))
                                << QStringLiteral("7|\u00D6|-|-|-|-|-|-|-|-");
        QTest::newRow("a later port line that is no number")
            << QByteArray("port=8192\nport=8192 8193\n")
            << QStringLiteral("file:2: the port line \"port=8192 8193\" holds no port number, so "
                              "the agent that may run on it cannot be stopped; nothing was "
                              "changed");
        QTest::newRow("port 0, where the system picks the port")
            << QByteArray("port=8192\nport=0\n")
            << QStringLiteral("file:2: the port line \"port=0\" holds no port number, so the agent "
                              "that may run on it cannot be stopped; nothing was changed");
        QTest::newRow("a line break inside the line is spelled out")
            << QByteArray("port=1\xE2\x80\xA8") + "2\n"
            << QStringLiteral("file:1: the port line \"port=1\\u2028"
                              "2\" holds no port number, "
                              "so the agent that may run on it cannot be stopped; nothing was "
                              "changed");
    }
    void readsTheInstallersKeys() {
        QFETCH(QByteArray, file);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("extractor-agent.properties"));
        testing::writeFile(path, file);
        QString problem;
        bool setsSSL = false;
        const auto read = installed_settings::readFile(path, &problem, &setsSSL);
        QString problemPorts;
        const auto ports = installed_settings::portsOfFile(path, &problemPorts);
        if (expected.startsWith(QStringLiteral("file:"))) {
            QVERIFY(!read && !ports);
            QCOMPARE(problem, path + expected.mid(4));
            QCOMPARE(problemPorts, problem);
        } else {
            QVERIFY2(read && ports, qPrintable(problem));
            QCOMPARE(describe(*read, setsSSL), expected);
        }
    }

    void unreadableFileIsAProblem() {
        QString problem;
        QVERIFY(!installed_settings::portsOfFile(QStringLiteral("/nonexistent/a.properties"),
                                                 &problem));
        QVERIFY(problem.startsWith(QStringLiteral("Can't read /nonexistent/a.properties: ")));
    }
};

QTEST_GUILESS_MAIN(InstalledSettingsTest)
#include "InstalledSettingsTest.moc"
