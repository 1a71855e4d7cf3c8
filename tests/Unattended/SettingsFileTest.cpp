#include "Unattended/SettingsFile.h"

#include "InstallationModel/InstallationModel.h"
#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace unattended;

namespace {

QStringList texts(const std::vector<Refusal>& refusals) {
    QStringList result;
    for (const Refusal& refusal : refusals)
        result.append(refusal.text(QStringLiteral("f")));
    return result;
}

} // namespace

class SettingsFileTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parsesLines_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QStringList>("entries"); // key=value@line
        QTest::addColumn<QStringList>("refusals");
        QTest::newRow("comments and blank lines")
            << QByteArray("# a comment\n\n   \nport=8192\n  # indented comment\n")
            << QStringList{QStringLiteral("port=8192@4")} << QStringList();
        QTest::newRow("blanks around key and value dropped")
            << QByteArray("  port =\t8192  \nagent.name = My agent \n")
            << QStringList{QStringLiteral("agent.name=My agent@2"), QStringLiteral("port=8192@1")}
            << QStringList();
        QTest::newRow("CRLF line ends")
            << QByteArray("port=1\r\nvendor=Oracle\r\n")
            << QStringList{QStringLiteral("port=1@1"), QStringLiteral("vendor=Oracle@2")}
            << QStringList();
        QTest::newRow("byte-order mark")
            << QByteArray("\xEF\xBB\xBFport=1\n") << QStringList{QStringLiteral("port=1@1")}
            << QStringList();
        QTest::newRow("UTF-8 value and a second =")
            << QByteArray("agent.name=Agent f\xC3\xBCr a=b\n")
            << QStringList{QStringLiteral("agent.name=Agent f\u00FCr a=b@1")} << QStringList();
        QTest::newRow("empty value is given")
            << QByteArray("port=\n") << QStringList{QStringLiteral("port=@1")} << QStringList();
        QTest::newRow("unknown key")
            << QByteArray("prot=1\n") << QStringList()
            << QStringList{QStringLiteral(
                   "f:1: prot: is not a known key (known keys: installation.folder, port, "
                   "vendor, kestrune.driver, working.folder, driver.1, driver.2, ssl, "
                   "truststore, keystore, certificate.name, agent.name)")};
        QTest::newRow("passwords are not taken from the file")
            << QByteArray("truststore.password=secret\n") << QStringList()
            << QStringList{QStringLiteral(
                   "f:1: truststore.password: is not a known key (known keys: "
                   "installation.folder, port, vendor, kestrune.driver, working.folder, "
                   "driver.1, driver.2, ssl, truststore, keystore, certificate.name, "
                   "agent.name)")};
        QTest::newRow("key given twice")
            << QByteArray("port=1\nport=2\n") << QStringList{QStringLiteral("port=1@1")}
            << QStringList{QStringLiteral("f:2: port: is given twice (first on line 1)")};
        QTest::newRow("no =") << QByteArray("port 8192\n") << QStringList()
                              << QStringList{
                                     QStringLiteral("f:1: port 8192: is not a key=value line")};
        QTest::newRow("no key") << QByteArray("=8192\n") << QStringList()
                                << QStringList{QStringLiteral(
                                       "f:1: (no key): the line has no key before \"=\"")};
        QTest::newRow("not UTF-8")
            << QByteArray("agent.name=\xFF\xFE\n") << QStringList()
            << QStringList{QStringLiteral("f: settings file: is not valid UTF-8")};
    }
    void parsesLines() {
        QFETCH(QByteArray, contents);
        QFETCH(QStringList, entries);
        QFETCH(QStringList, refusals);
        const SettingsFile file = SettingsFile::parse(contents);
        QStringList found;
        for (const auto& [key, entry] : file.entries)
            found.append(QStringLiteral("%1=%2@%3").arg(key, entry.value).arg(entry.line));
        QCOMPARE(found, entries);
        QCOMPARE(texts(file.refusals), refusals);
    }

    // Absent keys stay absent in the record; given ones arrive as given, the vendor as its key.
    void planFillsTheRecord() {
        testing::TemporaryHome home;
        QTemporaryDir dir;
        const QString driver = dir.filePath(QStringLiteral("driver.jar"));
        testing::writeFile(driver, "jar");
        const SettingsFile file = SettingsFile::parse(
            QStringLiteral(
                "vendor=MS SQL Server\nkestrune.driver=%1\ndriver.1=%1\nssl=off\nport=0\n")
                .arg(driver)
                .toUtf8());
        std::vector<Refusal> refusals;
        const auto plan = makePlan(file, false, &refusals);
        QVERIFY2(plan, qPrintable(texts(refusals).join(QLatin1Char('\n'))));
        QVERIFY(!plan->needsPasswords());
        auto model = InstallationModel::create();
        plan->applyTo(*model);
        QCOMPARE(model->installationPath(),
                 Text(home.path() + QStringLiteral("/Brellix Data Extractor Agent")));
        QCOMPARE(model->vendorValue(), Text(QStringLiteral("SQLSERVER")));
        QCOMPARE(model->portValue(), Text(QStringLiteral("0")));
        QCOMPARE(model->kestruneDriverPathValue(), Text(driver));
        QCOMPARE(model->path1Value(), Text(driver));
        QCOMPARE(model->path2Value(), Text());
        QCOMPARE(model->workingDirectoryValue(), Text());
        QVERIFY(!model->useSSL());
        QCOMPARE(model->trustStorePathValue(), Text());
        QVERIFY(!model->useAgentName());
        QCOMPARE(model->agentNameValue(), Text());
    }

    void sslIsOnUnlessSwitchedOff_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("on");
        QTest::newRow("absent") << QString() << true;
        QTest::newRow("on") << QStringLiteral("on") << true;
        QTest::newRow("OFF") << QStringLiteral("OFF") << false;
        QTest::newRow("false") << QStringLiteral("false") << false;
        QTest::newRow("yes") << QStringLiteral("yes") << true;
    }
    void sslIsOnUnlessSwitchedOff() {
        QFETCH(QString, value);
        QFETCH(bool, on);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("store"));
        testing::writeFile(file, "x");
        QString text = QStringLiteral("kestrune.driver=%1\ndriver.1=%1\nport=8192\n").arg(file);
        if (on)
            text += QStringLiteral("truststore=%1\nkeystore=%1\ncertificate.name=c\n").arg(file);
        if (!value.isNull())
            text += QStringLiteral("ssl=%1\n").arg(value);
        std::vector<Refusal> refusals;
        const auto plan = makePlan(SettingsFile::parse(text.toUtf8()), false, &refusals);
        QVERIFY2(plan, qPrintable(texts(refusals).join(QLatin1Char('\n'))));
        QCOMPARE(plan->settings.useSSL, on);
        QCOMPARE(plan->needsPasswords(), on);
    }

    // As the wizard's "Replace (Keep Old Settings)": only the folder and the agent name are used.
    void keepOldSettingsUsesOnlyFolderAndName() {
        testing::TemporaryHome home;
        QTemporaryDir dir;
        testing::writeFile(dir.filePath(QStringLiteral("extractor-agent.jar")), "jar");
        testing::writeFile(dir.filePath(QStringLiteral("extractor-agent.properties")), "port=1\n");
        const SettingsFile file = SettingsFile::parse(
            QStringLiteral("installation.folder=%1\nport=99999\nvendor=DB2\nagent.name=Name\n")
                .arg(dir.path())
                .toUtf8());
        std::vector<Refusal> refusals;
        const auto plan = makePlan(file, true, &refusals);
        QVERIFY2(plan, qPrintable(texts(refusals).join(QLatin1Char('\n'))));
        QCOMPARE(plan->ignoredKeys,
                 (QStringList{QStringLiteral("port"), QStringLiteral("vendor")}));
        QVERIFY(!plan->needsPasswords());
        auto model = InstallationModel::create();
        plan->applyTo(*model);
        QCOMPARE(model->installationPath(), Text(dir.path()));
        QCOMPARE(model->portValue(), Text());
        QCOMPARE(model->vendorValue(), Text());
        QVERIFY(model->useAgentName());
        QCOMPARE(model->agentNameValue(), Text(QStringLiteral("Name")));
    }

    void passwordRules() {
        QCOMPARE(texts(checkPasswords(QStringLiteral("a"), QStringLiteral(" "))), QStringList());
        QCOMPARE(texts(checkPasswords(QString(), std::nullopt)),
                 (QStringList{QStringLiteral("f: trust store password: must not be empty"),
                              QStringLiteral("f: key store password: must not be empty")}));
    }
};

QTEST_GUILESS_MAIN(SettingsFileTest)
#include "SettingsFileTest.moc"
