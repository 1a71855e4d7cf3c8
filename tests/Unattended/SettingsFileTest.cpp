/*
 * Drives settings files for an unattended installation from raw bytes to a filled record and
 * checks each step on the way. SettingsFile::parse turns bytes into entries and refusals, makePlan
 * turns the entries into a plan or into refusals, and the plan's applyTo writes into an
 * InstallationModel; readSettingsFile, which fetches the bytes from disk, is tested separately.
 * Refusals are compared as complete texts, so rewording a message in the tested code means
 * changing the rows here. Files and folders the tests need are created in temporary folders inside
 * the test function itself.
 */
#include "Unattended/SettingsFile.h"

#include "InstallationModel/InstallationModel.h"
#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

using namespace unattended;

namespace {

QStringList texts(const std::vector<Refusal>& refusals) {
    QStringList result;
    for (const Refusal& refusal : refusals)
        result.append(refusal.text(QStringLiteral("f")));
    return result;
}

} // namespace

// QtTest runs each private slot as a test. A slot whose name ends in _data fills the table first,
// and its partner then runs once per row, with the column names in QFETCH matching those in
// addColumn.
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
        // If the carriage return were left on, the first value would be "1\r" instead of "1".
        QTest::newRow("CRLF line ends")
            << QByteArray("port=1\r\nvendor=Oracle\r\n")
            << QStringList{QStringLiteral("port=1@1"), QStringLiteral("vendor=Oracle@2")}
            << QStringList();
        // The three mark bytes must not stick to the first key, or port would be refused as
        // unknown. A hex escape takes in every hex digit that follows it, so a key beginning with
        // a to f could not be written straight after \xBF in this literal.
        QTest::newRow("byte-order mark")
            << QByteArray("\xEF\xBB\xBFport=1\n") << QStringList{QStringLiteral("port=1@1")}
            << QStringList();
        // The line is split at its first "=", so "a=b" remains part of the value.
        QTest::newRow("UTF-8 value and a second =")
            << QByteArray("agent.name=Agent f\xC3\xBCr a=b\n")
            << QStringList{QStringLiteral("agent.name=Agent f\u00FCr a=b@1")} << QStringList();
        // A key with nothing after "=" still makes an entry, which keeps it distinct from a key
        // that is left out.
        QTest::newRow("empty value is given")
            << QByteArray("port=\n") << QStringList{QStringLiteral("port=@1")} << QStringList();
        // The message lists the known keys in a fixed order, so a key added to the parser changes
        // this row and the next one.
        QTest::newRow("unknown key")
            << QByteArray("prot=1\n") << QStringList()
            << QStringList{QStringLiteral(
                   "f:1: prot: is not a known key (known keys: installation.folder, port, "
                   "vendor, kestrune.driver, working.folder, driver.1, driver.2, ssl, "
                   "truststore, keystore, certificate.name, agent.name)")};
        // The refusal names the key but does not repeat the value "secret".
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
        // Without a "=" there is no key to name, so the line's own text takes that place in the
        // refusal.
        QTest::newRow("no =") << QByteArray("port 8192\n") << QStringList()
                              << QStringList{
                                     QStringLiteral("f:1: port 8192: is not a key=value line")};
        QTest::newRow("no key") << QByteArray("=8192\n") << QStringList()
                                << QStringList{QStringLiteral(
                                       "f:1: (no key): the line has no key before \"=\"")};
        // The byte FF cannot occur in UTF-8. The file is refused as a whole, so the text carries
        // no line number and no entry is kept.
        QTest::newRow("not UTF-8")
            << QByteArray("agent.name=\xFF\xFE\n") << QStringList()
            << QStringList{QStringLiteral("f: settings file: is not valid UTF-8")};
    }
    // Both lists are checked for every row, so a row that expects a refusal also fixes which
    // entries survive it.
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
        // The settings below give no installation.folder, and the default is expected under
        // home.path(), so the temporary home has to be in place before makePlan runs.
        testing::TemporaryHome home;
        QTemporaryDir dir;
        const QString driver = dir.filePath(QStringLiteral("driver.jar"));
        testing::writeFile(driver, "jar");
        // One arg call replaces both %1 markers, so the two driver keys name the same file. The
        // vendor is given by its display name and must come out as SQLSERVER; port 00080 must come
        // out as 80.
        const SettingsFile file = SettingsFile::parse(
            QStringLiteral(
                "vendor=MS SQL Server\nkestrune.driver=%1\ndriver.1=%1\nssl=off\nport=00080\n")
                .arg(driver)
                .toUtf8());
        std::vector<Refusal> refusals;
        const auto plan = makePlan(file, false, &refusals);
        QVERIFY2(plan, qPrintable(texts(refusals).join(QLatin1Char('\n'))));
        // With ssl=off there are no stores to open, so the plan asks for no passwords.
        QVERIFY(!plan->needsPasswords());
        auto model = InstallationModel::create();
        plan->applyTo(*model);
        QCOMPARE(model->installationPath(),
                 Text(home.path() + QStringLiteral("/Brellix Data Extractor Agent")));
        QCOMPARE(model->vendorValue(), Text(QStringLiteral("SQLSERVER")));
        QCOMPARE(model->portValue(), Text(QStringLiteral("80")));
        QCOMPARE(model->kestruneDriverPathValue(), Text(driver));
        QCOMPARE(model->path1Value(), Text(driver));
        // Text() is the absent value, expected here because driver.2 is not in the settings file.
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
        // A null string stands for a file without an ssl line; the other rows write their value
        // into one.
        QTest::newRow("absent") << QString() << true;
        QTest::newRow("on") << QStringLiteral("on") << true;
        // The value is matched without regard to case.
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
        // The port is given because no agent is installed, and a first installation is refused
        // without one.
        QString text = QStringLiteral("kestrune.driver=%1\ndriver.1=%1\nport=8192\n").arg(file);
        // The stores and the certificate name are written only for rows that expect SSL. The rows
        // with SSL off thus also show that a plan is made without them.
        if (on)
            text += QStringLiteral("truststore=%1\nkeystore=%1\ncertificate.name=c\n").arg(file);
        // The test is for null, not for empty: an empty but non-null value would write the line
        // "ssl=", which is a given key.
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
        // The jar and the properties file together stand for an agent already installed in this
        // folder.
        testing::writeFile(dir.filePath(QStringLiteral("extractor-agent.jar")), "jar");
        testing::writeFile(dir.filePath(QStringLiteral("extractor-agent.properties")), "port=1\n");
        // Port 99999 lies above 65535, the highest port number, yet it must cause no refusal,
        // because the port is not used when old settings are kept.
        const SettingsFile file = SettingsFile::parse(
            QStringLiteral("installation.folder=%1\nport=99999\nvendor=DB2\nagent.name=Name\n")
                .arg(dir.path())
                .toUtf8());
        std::vector<Refusal> refusals;
        // The second argument, true, asks for the old settings to be kept; the other tests pass
        // false.
        const auto plan = makePlan(file, true, &refusals);
        QVERIFY2(plan, qPrintable(texts(refusals).join(QLatin1Char('\n'))));
        // Keys that were given but not used are reported, while the folder and the agent name are
        // not among them. The extra parentheses keep the comma in the braces from splitting the
        // macro's arguments.
        QCOMPARE(plan->ignoredKeys,
                 (QStringList{QStringLiteral("port"), QStringLiteral("vendor")}));
        QVERIFY(!plan->needsPasswords());
        auto model = InstallationModel::create();
        plan->applyTo(*model);
        QCOMPARE(model->installationPath(), Text(dir.path()));
        // The record's port stays absent: it takes neither 99999 from the settings file nor 1 from
        // the installed properties.
        QCOMPARE(model->portValue(), Text());
        QCOMPARE(model->vendorValue(), Text());
        QVERIFY(model->useAgentName());
        QCOMPARE(model->agentNameValue(), Text(QStringLiteral("Name")));
    }

    // Anything but a regular file of at most 1 MiB is refused in one line, without waiting on it.
    void settingsFileIsBounded_data() {
        // The kind selects a branch in the test and also serves as the file's name in the
        // temporary folder.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("problem"); // empty: read
        QTest::newRow("small file") << QStringLiteral("small") << QString();
        // This row and the next pin the limit from both sides: a file of exactly the maximum size
        // is read, one byte more is refused.
        QTest::newRow("exactly 1 MiB") << QStringLiteral("1MiB") << QString();
        QTest::newRow("one byte more") << QStringLiteral("1MiB+1")
                                       << QStringLiteral("the settings file must be at most 1 MiB");
        QTest::newRow("100 MB") << QStringLiteral("100MB")
                                << QStringLiteral("the settings file must be at most 1 MiB");
        // Reading this device never reaches an end, so it has to be refused by its type and not by
        // counting bytes.
        QTest::newRow("endless device")
            << QStringLiteral("/dev/zero")
            << QStringLiteral("the settings file must be a regular file");
        QTest::newRow("folder") << QStringLiteral("folder")
                                << QStringLiteral("the settings file must be a regular file");
        // A plain blocking open of a FIFO for reading waits until some process opens it for
        // writing. None does here, so such an open would hang the test.
        QTest::newRow("FIFO nobody writes")
            << QStringLiteral("fifo") << QStringLiteral("the settings file must be a regular file");
        // The part after the colon is the system's own wording for a file that does not exist.
        QTest::newRow("missing") << QStringLiteral("missing")
                                 << QStringLiteral("the settings file cannot be read: No such file "
                                                   "or directory");
    }
    void settingsFileIsBounded() {
        QFETCH(QString, kind);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        QString path = dir.filePath(kind);
        // A size of -1 means that no ordinary file is written below. The kind "missing" matches no
        // branch and so leaves the path empty on disk.
        qint64 size = -1;
        if (kind == u"small") {
            size = 9;
        } else if (kind == u"1MiB") {
            size = maximumSettingsFileSize;
        } else if (kind == u"1MiB+1") {
            size = maximumSettingsFileSize + 1;
        } else if (kind == u"100MB") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(100'000'000)); // sparse
        } else if (kind == u"/dev/zero") {
            // QTemporaryDir::filePath gives an empty string for an absolute name, so the device
            // path has to be set here.
            path = kind;
        } else if (kind == u"folder") {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == u"fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }
        if (size >= 0)
            testing::writeFile(path, QByteArray(size, '#'));
        QString found;
        const std::optional<QByteArray> contents = readSettingsFile(path, &found);
        if (problem.isEmpty()) {
            QVERIFY2(contents, qPrintable(found));
            // The size must match exactly, which shows that a file at the limit is not cut short.
            QCOMPARE(contents->size(), size);
        } else {
            QVERIFY(!contents);
            // The problem arrives through the second argument, prefixed with the path, and must
            // fit on one line.
            QCOMPARE(found, path + QStringLiteral(": ") + problem);
            QVERIFY(!found.contains(QLatin1Char('\n')));
        }
    }

    // A key the settings file leaves out keeps the value of the installation already in the
    // folder; one it gives replaces it. Read before anything is archived.
    void leftOutKeysKeepTheInstalledValues_data() {
        // In the record column D1, D2, K, W, T and S are labels for temporary paths, and "-" marks
        // an absent value.
        QTest::addColumn<QString>("given");      // settings file lines beyond the folder
        QTest::addColumn<QStringList>("record"); // field=value of the resulting record
        QTest::newRow("only the folder")
            << QString()
            << QStringList{QStringLiteral("port=22222"), QStringLiteral("vendor=Teradata"),
                           QStringLiteral("path1=D1"),   QStringLiteral("path2=D2"),
                           QStringLiteral("kestrune=K"), QStringLiteral("working=W"),
                           QStringLiteral("ssl=on"),     QStringLiteral("truststore=T"),
                           QStringLiteral("keystore=S"), QStringLiteral("certificate=cert")};
        // " 08443" becomes 8443. Switching SSL off also clears both stores and the certificate
        // name, although the installed file has all three.
        QTest::newRow("given keys win, written plainly")
            << QStringLiteral("port= 08443\nssl=off\n")
            << QStringList{QStringLiteral("port=8443"),  QStringLiteral("vendor=Teradata"),
                           QStringLiteral("path1=D1"),   QStringLiteral("path2=D2"),
                           QStringLiteral("kestrune=K"), QStringLiteral("working=W"),
                           QStringLiteral("ssl=off"),    QStringLiteral("truststore=-"),
                           QStringLiteral("keystore=-"), QStringLiteral("certificate=-")};
        // The installed vendor is Teradata. Changing it to Oracle clears path2 but keeps D1, the
        // port and the other paths.
        QTest::newRow("another vendor drops the second driver")
            << QStringLiteral("vendor=Oracle\nssl=off\n")
            << QStringList{QStringLiteral("port=22222"), QStringLiteral("vendor=Oracle"),
                           QStringLiteral("path1=D1"),   QStringLiteral("path2=-"),
                           QStringLiteral("kestrune=K"), QStringLiteral("working=W"),
                           QStringLiteral("ssl=off"),    QStringLiteral("truststore=-"),
                           QStringLiteral("keystore=-"), QStringLiteral("certificate=-")};
    }
    void leftOutKeysKeepTheInstalledValues() {
        QFETCH(QString, given);
        QFETCH(QStringList, record);
        testing::TemporaryHome home;
        testing::FixtureBundle bundle;
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("Agent"));
        QVERIFY(QDir().mkpath(folder));
        // Maps each label to its real path, so that the rows need not know the temporary folder.
        std::map<QString, QString> files;
        for (const char* name : {"D1", "D2", "K", "T", "S"}) {
            files[QLatin1String(name)] = dir.filePath(QLatin1String(name) + QStringLiteral(".jar"));
            testing::writeFile(files[QLatin1String(name)], "x");
        }
        // The working folder is named but not created, and the plan is still expected to succeed.
        files[QStringLiteral("W")] = dir.filePath(QStringLiteral("work"));
        testing::writeFile(folder + QStringLiteral("/extractor-agent.jar"), "jar");
        // The installed file uses other key names than the settings file, such as
        // ssl.keystore.path for keystore, and joins both drivers with ";" under driver.jars. The
        // line "#port=1" must not override 22222, and log.level, unknown to the settings file,
        // must not cause a refusal. All six paths go into one arg call, so a "%" in a path cannot
        // be taken for a later marker.
        testing::writeFile(
            folder + QStringLiteral("/extractor-agent.properties"),
            QStringLiteral("certificate.name=cert\nssl.keystore.path=%1\nssl.truststore.path=%2\n"
                           "ssl.require.client.authentication=ON\nssl.option=ON\n"
                           "working.folder=%3\nkestrune.driver.jars=%4\nvendor=Teradata\n"
                           "port=22222\ndriver.jars=%5;%6\n#port=1\nlog.level=INFO\n")
                .arg(files[QStringLiteral("S")], files[QStringLiteral("T")],
                     files[QStringLiteral("W")], files[QStringLiteral("K")],
                     files[QStringLiteral("D1")], files[QStringLiteral("D2")])
                .toUtf8());
        const SettingsFile file = SettingsFile::parse(
            (QStringLiteral("installation.folder=%1\n").arg(folder) + given).toUtf8());
        std::vector<Refusal> refusals;
        const auto plan = makePlan(file, false, &refusals);
        QVERIFY2(plan, qPrintable(texts(refusals).join(QLatin1Char('\n'))));
        // Turns a path back into its label and an absent value into "-"; other text, such as
        // "22222", is returned unchanged. All the returns must have the type QString, since the
        // lambda's return type is deduced from them.
        const auto named = [&](const Text& value) {
            if (!value)
                return QStringLiteral("-");
            for (const auto& [name, path] : files)
                if (path == *value)
                    return name;
            return *value;
        };
        const InstallationSettings& s = plan->settings;
        // The lists are compared by position, so this order has to match the order of fields in
        // the data rows.
        const QStringList found{QStringLiteral("port=") + named(s.portValue),
                                QStringLiteral("vendor=") + named(s.vendorValue),
                                QStringLiteral("path1=") + named(s.path1Value),
                                QStringLiteral("path2=") + named(s.path2Value),
                                QStringLiteral("kestrune=") + named(s.kestruneDriverPathValue),
                                QStringLiteral("working=") + named(s.workingDirectoryValue),
                                QStringLiteral("ssl=") +
                                    (s.useSSL ? QStringLiteral("on") : QStringLiteral("off")),
                                QStringLiteral("truststore=") + named(s.trustStorePathValue),
                                QStringLiteral("keystore=") + named(s.keyStoreValue),
                                QStringLiteral("certificate=") + named(s.certificateNameValue)};
        QCOMPARE(found, record);
        QCOMPARE(s.installationPath, Text(folder));
        auto model = InstallationModel::create();
        plan->applyTo(*model);
        // The model must give back the plan's settings unchanged, so a field that applyTo failed
        // to carry over would show up here.
        QCOMPARE(model->settings(), s);
    }

    // A first installation must name its port; an installed port line that is no port number
    // is refused before anything is touched, naming the file, the line and its text.
    void portThatCannotBeKept_data() {
        // The %1 in the refusal column is replaced with the installation folder by the test, as
        // the path is not known when the rows are built.
        QTest::addColumn<QByteArray>("installed"); // empty: no installation
        QTest::addColumn<QString>("refusal");
        QTest::newRow("first installation")
            << QByteArray()
            << QStringLiteral("f: port: is required for a first installation (no agent settings "
                              "file is installed in %1)");
        QTest::newRow("installed range")
            << QByteArray("# agent\nport=1-65535\n")
            << QStringLiteral("f:1: installation.folder: %1/extractor-agent.properties:2: the port "
                              "line \"port=1-65535\" holds no port number, so the agent that may "
                              "run on it cannot be stopped; nothing was changed");
    }
    void portThatCannotBeKept() {
        QFETCH(QByteArray, installed);
        QFETCH(QString, refusal);
        testing::TemporaryHome home;
        testing::FixtureBundle bundle;
        QTemporaryDir dir;
        const QString driver = dir.filePath(QStringLiteral("driver.jar"));
        testing::writeFile(driver, "jar");
        const QString folder = dir.filePath(QStringLiteral("Agent"));
        // Without installed contents the folder is not even created, which makes it a first
        // installation.
        if (!installed.isEmpty()) {
            QVERIFY(QDir().mkpath(folder));
            testing::writeFile(folder + QStringLiteral("/extractor-agent.jar"), "jar");
            testing::writeFile(folder + QStringLiteral("/extractor-agent.properties"), installed);
        }
        // The port is left out on purpose: each row is about what happens when it must come from
        // the installation.
        const SettingsFile file = SettingsFile::parse(
            QStringLiteral("installation.folder=%1\nkestrune.driver=%2\ndriver.1=%2\nssl=off\n")
                .arg(folder, driver)
                .toUtf8());
        std::vector<Refusal> refusals;
        QVERIFY(!makePlan(file, false, &refusals));
        // Comparing the whole list also requires that this is the only refusal.
        QCOMPARE(texts(refusals), QStringList{refusal.arg(folder)});
    }

    // Inside the bundle means inside, on resolved paths: refused; beside it: taken.
    void installationFolderInsideTheBundle_data() {
        // The suffix is joined to the bundle's path with no separator, so "-data" yields a sibling
        // folder and not one inside.
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("refused");
        QTest::newRow("the agent folder")
            << QStringLiteral("/Contents/Resources/Extractor") << true;
        // For a bundle at /x/Fixture.app this gives /x/Fixture.app-data/../Fixture.app/Agent,
        // which resolves to /x/Fixture.app/Agent and so lies inside.
        QTest::newRow("dot-dot back in") << QStringLiteral("-data/../Fixture.app/Agent") << true;
        // /x/Fixture.app-data/Agent starts with the same characters as the bundle's path but lies
        // beside it, so a bare comparison of text prefixes would wrongly refuse it.
        QTest::newRow("text that begins with the bundle's path")
            << QStringLiteral("-data/Agent") << false;
    }
    void installationFolderInsideTheBundle() {
        QFETCH(QString, suffix);
        QFETCH(bool, refused);
        testing::TemporaryHome home;
        testing::FixtureBundle bundle;
        QTemporaryDir dir;
        const QString driver = dir.filePath(QStringLiteral("driver.jar"));
        testing::writeFile(driver, "jar");
        // The sibling folder has to exist for the ".." in the second row to be resolved on disk.
        QVERIFY(QDir().mkpath(bundle.bundlePath() + QStringLiteral("-data")));
        const SettingsFile file = SettingsFile::parse(
            QStringLiteral("installation.folder=%1\nkestrune.driver=%2\ndriver.1=%2\nssl=off\n"
                           "port=8192\n")
                .arg(bundle.bundlePath() + suffix, driver)
                .toUtf8());
        std::vector<Refusal> refusals;
        const auto plan = makePlan(file, false, &refusals);
        QCOMPARE(!plan, refused);
        // The refusal shows the bundle's path and quotes the folder as it was given, with any ".."
        // still in it.
        if (refused)
            QCOMPARE(texts(refusals),
                     QStringList{QStringLiteral("f:1: installation.folder: lies inside the "
                                                "installer's bundle %1 (given \"%2\")")
                                     .arg(bundle.bundlePath(), bundle.bundlePath() + suffix)});
    }

    // A single blank is a valid password, so nothing is trimmed before the check. A missing
    // password is refused just like an empty one, and both problems are reported at once, trust
    // store first. These refusals carry no line number, since passwords do not come from the
    // settings file.
    void passwordRules() {
        QCOMPARE(texts(checkPasswords(QStringLiteral("a"), QStringLiteral(" "))), QStringList());
        QCOMPARE(texts(checkPasswords(QString(), std::nullopt)),
                 (QStringList{QStringLiteral("f: trust store password: must not be empty"),
                              QStringLiteral("f: key store password: must not be empty")}));
    }
};

// Builds a main with a QCoreApplication only, so the tests run without a display. The moc file is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(SettingsFileTest)
#include "SettingsFileTest.moc"
