#include "InstallationModel/SettingsValidation.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace settings_validation;

Q_DECLARE_METATYPE(settings_validation::PortText)

namespace {

QStringList describe(const std::vector<Refusal>& refusals) {
    QStringList result;
    for (const Refusal& refusal : refusals)
        result.append(QStringLiteral("%1 %2").arg(int(refusal.field)).arg(refusal.reason));
    return result;
}

QString refusalText(Field field, const char* reason) {
    return QStringLiteral("%1 %2").arg(int(field)).arg(QLatin1String(reason));
}

} // namespace

class SettingsValidationTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString file_;
    QString folder_;
    QString missing_;

private Q_SLOTS:
    void initTestCase() {
        file_ = dir_.filePath(QStringLiteral("driver.jar"));
        testing::writeFile(file_, "jar");
        folder_ = dir_.filePath(QStringLiteral("folder"));
        QDir().mkpath(folder_);
        missing_ = dir_.filePath(QStringLiteral("missing.jar"));
    }

    void portText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<PortText>("expected");
        QTest::newRow("empty") << QString() << PortText::Empty;
        QTest::newRow("zero") << QStringLiteral("0") << PortText::Valid;
        QTest::newRow("largest") << QStringLiteral("65535") << PortText::Valid;
        QTest::newRow("one above") << QStringLiteral("65536") << PortText::OutOfRange;
        QTest::newRow("leading zeros and plus") << QStringLiteral("+008080") << PortText::Valid;
        QTest::newRow("blanks and line breaks around")
            << QStringLiteral(" \t8080\n ") << PortText::Valid;
        QTest::newRow("minus zeros") << QStringLiteral("-000") << PortText::Valid;
        QTest::newRow("negative") << QStringLiteral("-1") << PortText::OutOfRange;
        QTest::newRow("sign alone") << QStringLiteral("-") << PortText::NotANumber;
        QTest::newRow("letter") << QStringLiteral("80a") << PortText::NotANumber;
        QTest::newRow("two numbers") << QStringLiteral("80 81") << PortText::NotANumber;
        QTest::newRow("decimal point") << QStringLiteral("80.5") << PortText::NotANumber;
        QTest::newRow("beyond 32 bits") << QStringLiteral("99999999999") << PortText::OutOfRange;
        QTest::newRow("beyond 64 bits")
            << QStringLiteral("99999999999999999999999") << PortText::OutOfRange;
    }
    void portText() {
        QFETCH(QString, text);
        QFETCH(PortText, expected);
        QCOMPARE(checkPortText(text), expected);
    }

    void lineBreaks_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("plain") << QStringLiteral("/opt/agent folder") << false;
        QTest::newRow("line feed") << QStringLiteral("/opt/a\nport=1") << true;
        QTest::newRow("carriage return") << QStringLiteral("/opt/a\r") << true;
        QTest::newRow("line separator") << QStringLiteral("a\u2028b") << true;
        QTest::newRow("next line") << QStringLiteral("a\u0085b") << true;
        QTest::newRow("tab is no line break") << QStringLiteral("a\tb") << false;
    }
    void lineBreaks() {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(containsLineBreak(text), expected);
    }

    void vendors_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key"); // empty: no vendor
        QTest::addColumn<bool>("twoDrivers");
        QTest::newRow("Oracle") << QStringLiteral("Oracle") << QStringLiteral("Oracle") << false;
        QTest::newRow("Teradata") << QStringLiteral("Teradata") << QStringLiteral("Teradata")
                                  << true;
        QTest::newRow("other case")
            << QStringLiteral("teradata") << QStringLiteral("Teradata") << true;
        QTest::newRow("display name")
            << QStringLiteral("MS SQL Server") << QStringLiteral("SQLSERVER") << false;
        QTest::newRow("settings key")
            << QStringLiteral("SQLSERVER") << QStringLiteral("SQLSERVER") << false;
        QTest::newRow("Vertica") << QStringLiteral("Vertica") << QStringLiteral("Vertica") << false;
        QTest::newRow("unknown") << QStringLiteral("DB2") << QString() << false;
        QTest::newRow("empty") << QString() << QString() << false;
    }
    void vendors() {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QFETCH(bool, twoDrivers);
        const auto found = vendorKeyForNameOrKey(text);
        QCOMPARE(found.value_or(QString()), key);
        if (found)
            QCOMPARE(vendorTakesTwoDrivers(*found), twoDrivers);
    }

    void paths() {
        QCOMPARE(filePathProblem(file_), std::nullopt);
        QCOMPARE(filePathProblem(folder_).value_or(QString()),
                 QStringLiteral("is a folder, not a file"));
        QCOMPARE(filePathProblem(missing_).value_or(QString()), QStringLiteral("does not exist"));
        QCOMPARE(filePathProblem(QStringLiteral("driver.jar")).value_or(QString()),
                 QStringLiteral("must be an absolute path"));
        QCOMPARE(filePathProblem(QString()).value_or(QString()), QStringLiteral("is empty"));
        QCOMPARE(filePathProblem(file_ + QStringLiteral("\n")).value_or(QString()),
                 QStringLiteral("holds a line break"));

        QCOMPARE(folderPathProblem(folder_), std::nullopt);
        QCOMPARE(folderPathProblem(dir_.filePath(QStringLiteral("not yet made"))), std::nullopt);
        QCOMPARE(folderPathProblem(file_).value_or(QString()),
                 QStringLiteral("is a file, not a folder"));
        QCOMPARE(folderPathProblem(QStringLiteral("relative/folder")).value_or(QString()),
                 QStringLiteral("must be an absolute path"));
        QCOMPARE(folderPathProblem(folder_ + QStringLiteral("\nport=1")).value_or(QString()),
                 QStringLiteral("holds a line break"));
    }

    // The installation page's rules, each case one change from a valid page.
    void installationPage_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("valid") << QString() << QStringList();
        QTest::newRow("kestrune driver is a folder")
            << QStringLiteral("kestrune=folder")
            << QStringList{refusalText(Field::KestruneDriver, "is a folder, not a file")};
        QTest::newRow("first driver missing")
            << QStringLiteral("driver1=missing")
            << QStringList{refusalText(Field::Driver1, "does not exist")};
        QTest::newRow("first driver not given")
            << QStringLiteral("driver1=absent")
            << QStringList{refusalText(Field::Driver1, "is required")};
        QTest::newRow("Teradata without second driver")
            << QStringLiteral("vendor=Teradata")
            << QStringList{refusalText(Field::Driver2, "is required")};
        QTest::newRow("Teradata with a folder as second driver")
            << QStringLiteral("vendor=Teradata;driver2=folder")
            << QStringList{refusalText(Field::Driver2, "is a folder, not a file")};
        QTest::newRow("Teradata with both drivers")
            << QStringLiteral("vendor=Teradata;driver2=file") << QStringList();
        QTest::newRow("second driver for Oracle")
            << QStringLiteral("driver2=file")
            << QStringList{refusalText(Field::Driver2, "is only taken with the vendor Teradata")};
        QTest::newRow("agent name asked for and empty")
            << QStringLiteral("agent=")
            << QStringList{refusalText(Field::AgentName, "must not be empty")};
        QTest::newRow("agent name of one space")
            << QStringLiteral("agent= ")
            << QStringList{refusalText(Field::AgentName, "must not begin or end with a blank")};
        QTest::newRow("agent name ending in a blank")
            << QStringLiteral("agent=Agent ")
            << QStringList{refusalText(Field::AgentName, "must not begin or end with a blank")};
        QTest::newRow("agent name with blanks inside")
            << QStringLiteral("agent=Warehouse agent 1") << QStringList();
        QTest::newRow("agent name with a line break")
            << QStringLiteral("agent=a\nb")
            << QStringList{refusalText(Field::AgentName, "holds a line break")};
        QTest::newRow("port out of range")
            << QStringLiteral("port=70000")
            << QStringList{refusalText(Field::Port, "must lie within 0 to 65535")};
        QTest::newRow("port empty") << QStringLiteral("port=")
                                    << QStringList{refusalText(Field::Port, "must not be empty")};
        QTest::newRow("port with a line break")
            << QStringLiteral("port=80\n")
            << QStringList{refusalText(Field::Port, "holds a line break")};
        QTest::newRow("unknown vendor")
            << QStringLiteral("vendor=DB2")
            << QStringList{refusalText(Field::Vendor,
                                       "must be one of Oracle, Teradata, Netezza, Greenplum, "
                                       "Vertica, MS SQL Server (or SQLSERVER)")};
        QTest::newRow("installation folder with a line break")
            << QStringLiteral("folder=/tmp/a\nb")
            << QStringList{refusalText(Field::InstallationFolder, "holds a line break")};
        QTest::newRow("working folder is a file")
            << QStringLiteral("working=file")
            << QStringList{refusalText(Field::WorkingFolder, "is a file, not a folder")};
        QTest::newRow("drivers not needed")
            << QStringLiteral("norequire;driver1=absent;kestrune=absent") << QStringList();
        QTest::newRow("several, in page order")
            << QStringLiteral("driver1=folder;port=x;kestrune=missing")
            << QStringList{refusalText(Field::Port, "must be a whole number"),
                           refusalText(Field::KestruneDriver, "does not exist"),
                           refusalText(Field::Driver1, "is a folder, not a file")};
    }
    void installationPage() {
        QFETCH(QString, change);
        QFETCH(QStringList, expected);
        InstallationSettings settings;
        settings.installationFolder = dir_.filePath(QStringLiteral("Agent"));
        settings.port = QStringLiteral("8192");
        settings.vendor = QStringLiteral("Oracle");
        settings.kestruneDriver = file_;
        settings.workingFolder = folder_;
        settings.driver1 = file_;
        auto path = [this](const QString& what) -> std::optional<QString> {
            if (what == u"file")
                return file_;
            if (what == u"folder")
                return folder_;
            if (what == u"missing")
                return missing_;
            return std::nullopt;
        };
        for (const QString& item : change.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString name = item.section(QLatin1Char('='), 0, 0);
            const QString value = item.section(QLatin1Char('='), 1);
            if (name == u"kestrune")
                settings.kestruneDriver = path(value);
            else if (name == u"driver1")
                settings.driver1 = path(value);
            else if (name == u"driver2")
                settings.driver2 = path(value);
            else if (name == u"vendor")
                settings.vendor = value;
            else if (name == u"port")
                settings.port = value;
            else if (name == u"folder")
                settings.installationFolder = value;
            else if (name == u"working")
                settings.workingFolder = path(value);
            else if (name == u"norequire")
                settings.requireDrivers = false;
            else if (name == u"agent") {
                settings.useAgentName = true;
                settings.agentName = value;
            }
        }
        QCOMPARE(describe(validateInstallationSettings(settings)), expected);
    }

    void agentNameOnlyWhenAskedFor() {
        InstallationSettings settings;
        settings.kestruneDriver = file_;
        settings.driver1 = file_;
        settings.agentName = QString();
        QVERIFY(validateInstallationSettings(settings).empty());
        settings.useAgentName = true;
        QCOMPARE(describe(validateInstallationSettings(settings)),
                 QStringList{refusalText(Field::AgentName, "must not be empty")});
    }

    // The SSL page's five rules.
    void sslPage_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value"); // "absent", a path name or a text
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("valid") << QString() << QString() << QStringList();
        QTest::newRow("trust store is a folder")
            << QStringLiteral("truststore") << QStringLiteral("folder")
            << QStringList{refusalText(Field::TrustStore, "is a folder, not a file")};
        QTest::newRow("key store missing")
            << QStringLiteral("keystore") << QStringLiteral("missing")
            << QStringList{refusalText(Field::KeyStore, "does not exist")};
        QTest::newRow("trust store password empty")
            << QStringLiteral("trustpassword") << QString()
            << QStringList{refusalText(Field::TrustStorePassword, "must not be empty")};
        QTest::newRow("key store password absent")
            << QStringLiteral("keypassword") << QStringLiteral("absent")
            << QStringList{refusalText(Field::KeyStorePassword, "must not be empty")};
        QTest::newRow("certificate name empty")
            << QStringLiteral("certificate") << QString()
            << QStringList{refusalText(Field::CertificateName, "must not be empty")};
        QTest::newRow("one-character password")
            << QStringLiteral("keypassword") << QStringLiteral("x") << QStringList();
        QTest::newRow("certificate name of one space")
            << QStringLiteral("certificate") << QStringLiteral(" ") << QStringList();
        QTest::newRow("password with a line break")
            << QStringLiteral("trustpassword") << QStringLiteral("a\nb") << QStringList();
    }
    void sslPage() {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QStringList, expected);
        SslSettings ssl;
        ssl.trustStore = file_;
        ssl.keyStore = file_;
        ssl.trustStorePassword = QStringLiteral("trust");
        ssl.keyStorePassword = QStringLiteral("key");
        ssl.certificateName = QStringLiteral("agent");
        const std::optional<QString> given = value == u"absent" ? std::optional<QString>() : value;
        const std::optional<QString> asPath = value == u"folder"    ? folder_
                                              : value == u"missing" ? missing_
                                                                    : given;
        if (field == u"truststore")
            ssl.trustStore = asPath;
        else if (field == u"keystore")
            ssl.keyStore = asPath;
        else if (field == u"trustpassword")
            ssl.trustStorePassword = given;
        else if (field == u"keypassword")
            ssl.keyStorePassword = given;
        else if (field == u"certificate")
            ssl.certificateName = given;
        QCOMPARE(describe(validateSslSettings(ssl)), expected);
    }
};

QTEST_GUILESS_MAIN(SettingsValidationTest)
#include "SettingsValidationTest.moc"
