/*
 * Checks the rules that installation settings must meet, by feeding values to the validation
 * functions and comparing their answers. Most checks are tables: a slot ending in _data fills
 * rows, and Qt Test then runs the slot of the same name once per row. The page tests start from a
 * valid page, apply the change a row asks for and compare the refusals as text, order included.
 * Paths that must be a file, a folder or missing come from one temporary folder prepared before
 * the first test. The bundle and privacy tests build their own folders and links instead.
 */
#include "InstallationModel/SettingsValidation.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace settings_validation;

// QTest::addColumn and QFETCH handle a column through its metatype, so the enums used as columns
// are declared here. The macro has to stand outside any namespace, hence the qualified names.
Q_DECLARE_METATYPE(settings_validation::PortText)
Q_DECLARE_METATYPE(settings_validation::Fault)

namespace {

// Flattens refusals to "field number, blank, reason" and keeps their order, so that QCOMPARE can
// print the differing entry. The fault is left out; insideTheBundle and faults check that.
QStringList describe(const std::vector<Refusal>& refusals) {
    QStringList result;
    for (const Refusal& refusal : refusals)
        result.append(QStringLiteral("%1 %2").arg(int(refusal.field)).arg(refusal.reason));
    return result;
}

// Builds one expected entry in the format that describe produces; change the two together. The
// reason is read as Latin-1, so it has to stay plain ASCII.
QString refusalText(Field field, const char* reason) {
    return QStringLiteral("%1 %2").arg(int(field)).arg(QLatin1String(reason));
}

} // namespace

// Qt Test finds tests by slot name: X_data supplies the rows for X, so both must be renamed
// together. Columns are matched by the string in addColumn and the variable name in QFETCH, at run
// time and not by the compiler.
class SettingsValidationTest : public QObject {
    Q_OBJECT

private:
    // Removed with its contents when the test object is destroyed, so the three paths below are
    // good for the whole run.
    QTemporaryDir dir_;
    QString file_;
    QString folder_;
    // No test creates this file; the cases expecting "does not exist" depend on that.
    QString missing_;

private Q_SLOTS:
    // Qt Test calls this once before the other tests, which read the paths but leave the file and
    // the folder as they are.
    void initTestCase() {
        file_ = dir_.filePath(QStringLiteral("driver.jar"));
        testing::writeFile(file_, "jar");
        folder_ = dir_.filePath(QStringLiteral("folder"));
        QDir().mkpath(folder_);
        missing_ = dir_.filePath(QStringLiteral("missing.jar"));
    }

    // Pins which kind of answer a port text gets, where Port::parse only tells port from no port.
    void portText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<PortText>("expected");
        QTest::newRow("empty") << QString() << PortText::Empty;
        QTest::newRow("zero") << QStringLiteral("0") << PortText::Zero;
        // The blank is dropped first, and a text of zeros only then counts as Zero, just like a
        // single 0.
        QTest::newRow("zeros") << QStringLiteral(" 000") << PortText::Zero;
        QTest::newRow("largest") << QStringLiteral("65535") << PortText::Valid;
        // Digits that form a number above 65535 are OutOfRange, not NotANumber: the text is well
        // formed and only its value is wrong.
        QTest::newRow("one above") << QStringLiteral("65536") << PortText::OutOfRange;
        QTest::newRow("leading zeros") << QStringLiteral("008080") << PortText::Valid;
        QTest::newRow("blanks and a carriage return around")
            << QStringLiteral(" \t8080 \r") << PortText::Valid;
        // Signs are refused as text before any value counts: +8443 would be in range and -0 would
        // equal zero, yet both are NotANumber.
        QTest::newRow("plus") << QStringLiteral("+8443") << PortText::NotANumber;
        QTest::newRow("minus zero") << QStringLiteral("-0") << PortText::NotANumber;
        QTest::newRow("negative") << QStringLiteral("-1") << PortText::NotANumber;
        // A final carriage return is tolerated, a final line feed is not.
        QTest::newRow("line feed after") << QStringLiteral("8080\n") << PortText::NotANumber;
        QTest::newRow("no-break space") << QStringLiteral("\u00A08080") << PortText::NotANumber;
        QTest::newRow("letter") << QStringLiteral("80a") << PortText::NotANumber;
        QTest::newRow("two numbers") << QStringLiteral("80 81") << PortText::NotANumber;
        // Too large for an unsigned 32-bit integer, whose largest value is 4294967295. The answer
        // must still be OutOfRange, so a failed or wrapped conversion must not decide it.
        QTest::newRow("beyond 32 bits") << QStringLiteral("99999999999") << PortText::OutOfRange;
        // The same beyond 64 bits, where even the widest usual conversion fails: an overflow must
        // not be mistaken for text that is no number.
        QTest::newRow("beyond 64 bits")
            << QStringLiteral("99999999999999999999999") << PortText::OutOfRange;
    }
    void portText() {
        QFETCH(QString, text);
        QFETCH(PortText, expected);
        QCOMPARE(checkPortText(text), expected);
    }

    // Only ASCII digits for 1 to 65535 are a port, after blanks and a final carriage return.
    void ports_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("port"); // -1: no port
        // Gives the cells their column types in one place: QTest checks the streamed types against
        // the columns only at run time.
        const auto row = [](const char* name, const QString& text, int port) {
            QTest::newRow(name) << text << port;
        };
        row("plain", QStringLiteral("22222"), 22222);
        row("zero", QStringLiteral("0"), -1);
        row("one", QStringLiteral("1"), 1);
        row("largest", QStringLiteral("65535"), 65535);
        row("leading zeros", QStringLiteral("0008443"), 8443);
        // The value is limited, not the count of digits: the zeros in front are skipped and 80
        // remains.
        row("many leading zeros", QStringLiteral("000000000000000080"), 80);
        row("blanks around", QStringLiteral(" \t22222\t "), 22222);
        row("final carriage return", QStringLiteral("22222\r"), 22222);
        row("empty", QString(), -1);
        row("blanks only", QStringLiteral("  "), -1);
        row("one above", QStringLiteral("65536"), -1);
        row("range", QStringLiteral("1-65535"), -1);
        row("list", QStringLiteral("22222,23333"), -1);
        row("plus", QStringLiteral("+8443"), -1);
        row("minus zero", QStringLiteral("-0"), -1);
        // Blanks here are space and tab. QString::trimmed would also remove this no-break space
        // and the em space below, and so accept both texts.
        row("no-break space", QStringLiteral("\u00A022222"), -1);
        row("em space", QStringLiteral("22222\u2003"), -1);
        row("commented", QStringLiteral("#22222"), -1);
        // Just one carriage return is dropped from the end; the second one stays and is no digit.
        row("two carriage returns", QStringLiteral("22222\r\r"), -1);
        row("line feed", QStringLiteral("22222\n"), -1);
        // These are the digits 8 and 0 in their fullwidth forms. QChar::isDigit is true for them,
        // so the check has to compare with ASCII 0 to 9 instead.
        row("fullwidth digits", QStringLiteral("\uFF18\uFF10"), -1);
        row("Arabic-Indic digit", QStringLiteral("\u0663"), -1);
        row("hexadecimal", QStringLiteral("0x50"), -1);
        row("huge", QStringLiteral("99999999999999999999999999"), -1);
    }
    void ports() {
        QFETCH(QString, text);
        QFETCH(int, port);
        const std::optional<Port> parsed = Port::parse(text);
        // Folds "no port" into -1, which cannot clash with a real port because those begin at 1.
        QCOMPARE(parsed ? int(parsed->number()) : -1, port);
        // Written back, it reads as the same port.
        if (parsed)
            QCOMPARE(Port::parse(parsed->text()), parsed);
    }

    // Decided on resolved paths, component by component.
    void insideTheBundle_data() {
        QTest::addColumn<QString>("relative"); // to the bundle's parent folder
        QTest::addColumn<bool>("inside");
        QTest::newRow("the bundle") << QStringLiteral("Fixture.app") << true;
        QTest::newRow("its agent folder")
            << QStringLiteral("Fixture.app/Contents/Resources/Extractor") << true;
        // Nothing exists at x/y, so the decision cannot depend on the whole path being resolvable
        // on disk.
        QTest::newRow("below it, not there yet") << QStringLiteral("Fixture.app/x/y") << true;
        // Guards against a plain text prefix test: "Fixture.app-data" starts with "Fixture.app"
        // but is a different folder beside it.
        QTest::newRow("a name that begins like it")
            << QStringLiteral("Fixture.app-data/Agent") << false;
        // The two dot-dots cancel Contents and Fixture.app, which leaves Agent in the parent
        // folder, outside the bundle.
        QTest::newRow("dot-dot out of it")
            << QStringLiteral("Fixture.app/Contents/../../Agent") << false;
        // The text never names the bundle; only following the link, made in the test below, shows
        // that the folder lies in it.
        QTest::newRow("a link into it") << QStringLiteral("link/Agent") << true;
        QTest::newRow("beside it") << QStringLiteral("Agent") << false;
    }
    // Puts the same question to three levels: the yes-or-no check, the problem text and the whole
    // validation, which must agree for each row.
    void insideTheBundle() {
        QFETCH(QString, relative);
        QFETCH(bool, inside);
        // A new bundle for each row. The checks below receive only a path and no bundle, so this
        // object stays in scope until the last of them is done.
        testing::FixtureBundle bundle;
        const QString parent = QFileInfo(bundle.bundlePath()).absolutePath();
        // QFile::link takes the target first and the link's name second, and fails if the name is
        // taken. The link leads from beside the bundle to its resource folder.
        QVERIFY(QFile::link(bundle.resourcePath(), parent + QStringLiteral("/link")));
        const QString path = parent + QLatin1Char('/') + relative;
        QCOMPARE(isInsideBundle(path), inside);
        QCOMPARE(installationFolderProblem(path).has_value(), inside);
        InstallationSettings settings;
        settings.installationPath = path;
        const std::vector<Refusal> found =
            validateInstallationSettings(settings, Drivers::Optional);
        // The bool becomes the expected count: 1 inside, 0 outside. This works because settings
        // left at their defaults are not refused when drivers are optional, so a refusal can only
        // come from the folder.
        QCOMPARE(found.size(), size_t(inside));
        if (inside)
            QCOMPARE(found.front().fault, Fault::InsideBundle);
    }

    // The kind of each refusal comes from the value, whatever the reason's words.
    void faults_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<Fault>("fault");
        QTest::newRow("folder with a line break")
            << QStringLiteral("folder") << QStringLiteral("/tmp/a\nb") << Fault::LineBreak;
        QTest::newRow("relative folder")
            << QStringLiteral("folder") << QStringLiteral("a/b") << Fault::Other;
        QTest::newRow("driver with a line break")
            << QStringLiteral("driver") << QStringLiteral("/tmp/a\rb.jar") << Fault::LineBreak;
        QTest::newRow("missing driver")
            << QStringLiteral("driver") << QStringLiteral("/no/such.jar") << Fault::Other;
        // A line break is reported as such even in a port, where the text would also fail as a
        // number.
        QTest::newRow("port with a line break")
            << QStringLiteral("port") << QStringLiteral("80\n80") << Fault::LineBreak;
        QTest::newRow("agent name with a line break")
            << QStringLiteral("agent") << QStringLiteral("a\nb") << Fault::LineBreak;
        QTest::newRow("agent name with a blank at its end")
            << QStringLiteral("agent") << QStringLiteral("a ") << Fault::Other;
    }
    // Sets one field and leaves the rest at their defaults, so exactly one refusal is expected,
    // and it belongs to that field. A field word that matches no branch would change nothing and
    // fail on the count.
    void faults() {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(Fault, fault);
        InstallationSettings settings;
        if (field == u"folder")
            settings.installationPath = value;
        else if (field == u"driver")
            settings.path1Value = value;
        else if (field == u"port")
            settings.portValue = value;
        else if (field == u"agent") {
            // The agent name is only looked at when this flag is set; without it there would be no
            // refusal to examine.
            settings.useAgentName = true;
            settings.agentNameValue = value;
        }
        const std::vector<Refusal> found =
            validateInstallationSettings(settings, Drivers::Optional);
        // Has to come before front(): a failing QCOMPARE returns from the test, so front() is not
        // reached with an empty vector.
        QCOMPARE(found.size(), size_t(1));
        QCOMPARE(found.front().fault, fault);
    }

    // Line breaks are wider than \n and \r: the Unicode line separator U+2028 and next line U+0085
    // count too. A break at the very end counts as much as one in the middle.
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

    // A vendor may be given by display name or settings key, in any letter case shown here, and
    // the answer is the key in its own spelling: "teradata" gives "Teradata", "MS SQL Server"
    // gives "SQLSERVER".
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
        // An unknown vendor gives nullopt, turned here into an empty string to match the empty key
        // column. The twoDrivers cell of such a row is not read.
        QCOMPARE(found.value_or(QString()), key);
        if (found)
            QCOMPARE(vendorTakesTwoDrivers(*found), twoDrivers);
    }

    // The path checks return nullopt for a good path and otherwise the reason as a phrase.
    // value_or turns an unexpected nullopt into an empty string, so the comparison fails with a
    // readable message instead of reading an empty optional.
    void paths() {
        QCOMPARE(filePathProblem(file_), std::nullopt);
        QCOMPARE(filePathProblem(folder_).value_or(QString()),
                 QStringLiteral("is a folder, not a file"));
        QCOMPARE(filePathProblem(missing_).value_or(QString()), QStringLiteral("does not exist"));
        QCOMPARE(filePathProblem(QStringLiteral("driver.jar")).value_or(QString()),
                 QStringLiteral("must be an absolute path"));
        QCOMPARE(filePathProblem(QString()).value_or(QString()), QStringLiteral("is empty"));
        // No file of this name exists either, so this also fixes the order: the line break is
        // reported ahead of the missing file.
        QCOMPARE(filePathProblem(file_ + QStringLiteral("\n")).value_or(QString()),
                 QStringLiteral("holds a line break"));

        QCOMPARE(folderPathProblem(folder_), std::nullopt);
        // Unlike a file, a folder may be missing: only something else standing at its path is a
        // problem.
        QCOMPARE(folderPathProblem(dir_.filePath(QStringLiteral("not yet made"))), std::nullopt);
        QCOMPARE(folderPathProblem(file_).value_or(QString()),
                 QStringLiteral("is a file, not a folder"));
        QCOMPARE(folderPathProblem(QStringLiteral("relative/folder")).value_or(QString()),
                 QStringLiteral("must be an absolute path"));
        QCOMPARE(folderPathProblem(folder_ + QStringLiteral("\nport=1")).value_or(QString()),
                 QStringLiteral("holds a line break"));
    }

    // The installation page's rules, each case one change from a valid page.
    void privacyFolders_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("inside");
        // The path doubles as the row's name, so a failure shows at once which path was judged
        // wrongly.
        const auto row = [](const char* path, bool inside) {
            QTest::newRow(path) << QString::fromUtf8(path) << inside;
        };
        row("/Users/ann/Documents/agent", true);
        row("/Users/ann/Desktop/ojdbc8.jar", true);
        row("/Users/ann/Downloads/stores/trust.jks", true);
        // This is where iCloud Drive keeps its files, so "Library/Mobile Documents" counts while
        // Library itself, further down, does not.
        row("/Users/ann/Library/Mobile Documents/com~apple~CloudDocs/agent", true);
        row("/Users/ann/documents/agent", true); // the usual file system ignores letter case
        // The path is cleaned before it is compared: the double slash, the dot and "x/.." vanish,
        // leaving /Users/ann/Documents/agent.
        row("/Users/ann//Documents/./x/../agent", true);
        row("/Users/ann/Documents", true);
        row("/Users/ann/Library/Mobile Documents", true);
        row("/Users/ann", false);
        row("/Users/ann/Library", false);
        row("/Users/ann/Library/Application Support/agent", false);
        // Whole path components are compared, so neither a longer name such as Documents-old nor
        // the home folder "anna" matches by its beginning.
        row("/Users/ann/Documents-old/agent", false);
        row("/Users/ann/MyDocuments/agent", false);
        row("/Users/ann/Work/Documents/agent", false); // only the home folder's own
        row("/Users/anna/Documents/agent", false);
        // Cleans to /Users/ann/Applications/agent, which has left Documents again.
        row("/Users/ann/Documents/../Applications/agent", false);
        row("/Documents/agent", false);
        row("Documents/agent", false);
        row("/Users/bob/Downloads/agent.jar", false);
    }

    // The home folder is passed in, so the result does not depend on the account running the test.
    // It is given with and without a final slash, which must make no difference.
    void privacyFolders() {
        QFETCH(QString, path);
        QFETCH(bool, inside);
        QCOMPARE(isInPrivacyFolder(path, QStringLiteral("/Users/ann")), inside);
        QCOMPARE(isInPrivacyFolder(path, QStringLiteral("/Users/ann/")), inside);
    }

    // Each path of the settings that lies in one, links resolved; nothing where the host does
    // not guard them.
    void privacyFolderWarningsPerField() {
        testing::TemporaryHome home;
        // Only Downloads is created, because the link below needs a real target. Documents and
        // Desktop stay missing, and paths in them must still be warned about.
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Downloads")));
        QTemporaryDir elsewhere;
        QVERIFY(QFile::link(home.path() + QStringLiteral("/Downloads"),
                            elsewhere.path() + QStringLiteral("/link")));
        InstallationSettings settings;
        // Applications is not among the guarded folders, so this path must bring no warning;
        // neither must path1Value below, which lies outside the home folder.
        settings.installationPath = home.path() + QStringLiteral("/Applications/Agent");
        settings.workingDirectoryValue = home.path() + QStringLiteral("/Documents/work");
        settings.kestruneDriverPathValue = elsewhere.path() + QStringLiteral("/link/k.jar");
        settings.path1Value = elsewhere.path() + QStringLiteral("/d.jar");
        settings.trustStorePathValue = home.path() + QStringLiteral("/Desktop/trust.jks");
        settings.keyStoreValue = home.path() + QStringLiteral("/Desktop/key.jks");

        // Overrides what the host would answer, so that both outcomes can be tested on any
        // platform.
        setGuardsPrivacyFoldersForTesting(false);
        QVERIFY(privacyFolderWarnings(settings).empty());

        setGuardsPrivacyFoldersForTesting(true);
        // The driver is reached through the link, yet its warning quotes the path as entered, not
        // the resolved one. The comparison covers order too: the driver comes before the working
        // folder.
        std::vector<Warning> expected{
            {Field::KestruneDriver, privacyFolderWarning(*settings.kestruneDriverPathValue)},
            {Field::WorkingFolder, privacyFolderWarning(*settings.workingDirectoryValue)}};
        QCOMPARE(privacyFolderWarnings(settings), expected);
        // The stores count only where SSL is used.
        settings.useSSL = true;
        // The store warnings follow those for the other paths, trust store before key store.
        expected.push_back(
            {Field::TrustStore, privacyFolderWarning(*settings.trustStorePathValue)});
        expected.push_back({Field::KeyStore, privacyFolderWarning(*settings.keyStoreValue)});
        QCOMPARE(privacyFolderWarnings(settings), expected);
        // Takes the override back. It was set through a free function, so it would otherwise
        // outlast this test and its local objects.
        setGuardsPrivacyFoldersForTesting(std::nullopt);

        // Pins only the beginning and one phrase; the rest of the wording may change without
        // touching this test.
        QVERIFY(privacyFolderWarning(QStringLiteral("/p")).startsWith(QLatin1String("/p lies in")));
        QVERIFY(
            privacyFolderWarning(QStringLiteral("/p")).contains(QLatin1String("Full Disk Access")));
    }

    // A change is a list of name=value items separated by semicolons, read by installationPage; an
    // empty one leaves the page valid. For drivers and the working folder the value is a word such
    // as file, folder or missing, for the others it is the text itself, which therefore cannot
    // hold a semicolon.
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
        // "absent" leaves the path unset, which is reported as "is required", whereas a path given
        // to nothing on disk is reported as "does not exist".
        QTest::newRow("first driver not given")
            << QStringLiteral("driver1=absent")
            << QStringList{refusalText(Field::Driver1, "is required")};
        // The first driver is still the valid one from the base page, so only the second is
        // refused.
        QTest::newRow("Teradata without second driver")
            << QStringLiteral("vendor=Teradata")
            << QStringList{refusalText(Field::Driver2, "is required")};
        QTest::newRow("Teradata with a folder as second driver")
            << QStringLiteral("vendor=Teradata;driver2=folder")
            << QStringList{refusalText(Field::Driver2, "is a folder, not a file")};
        QTest::newRow("Teradata with both drivers")
            << QStringLiteral("vendor=Teradata;driver2=file") << QStringList();
        // The vendor stays Oracle, which takes one driver. A second one is refused even though the
        // file itself is good.
        QTest::newRow("second driver for Oracle")
            << QStringLiteral("driver2=file")
            << QStringList{refusalText(Field::Driver2, "is only taken with the vendor Teradata")};
        QTest::newRow("agent name asked for and empty")
            << QStringLiteral("agent=")
            << QStringList{refusalText(Field::AgentName, "must not be empty")};
        // One space is not empty, but it both begins and ends with a blank; the two together still
        // give a single refusal.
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
            << QStringList{refusalText(Field::Port, "must lie within 1 to 65535")};
        QTest::newRow("port 0") << QStringLiteral("port=0")
                                << QStringList{refusalText(
                                       Field::Port,
                                       "must not be 0: no agent can be reached on port 0")};
        QTest::newRow("port 0 with leading zeros and blanks")
            << QStringLiteral("port= 000 ")
            << QStringList{
                   refusalText(Field::Port, "must not be 0: no agent can be reached on port 0")};
        QTest::newRow("port 1") << QStringLiteral("port=1") << QStringList();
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
        // "norequire" has no value and switches to Drivers::Optional, under which two unset
        // drivers are no problem.
        QTest::newRow("drivers not needed")
            << QStringLiteral("norequire;driver1=absent;kestrune=absent") << QStringList();
        // The changes are listed out of order on purpose of the check: driver1, port, kestrune go
        // in, and Port, KestruneDriver, Driver1 must come out.
        QTest::newRow("several, in page order")
            << QStringLiteral("driver1=folder;port=x;kestrune=missing")
            << QStringList{
                   refusalText(Field::Port, "must be a number from 1 to 65535 in plain digits"),
                   refusalText(Field::KestruneDriver, "does not exist"),
                   refusalText(Field::Driver1, "is a folder, not a file")};
    }
    void installationPage() {
        QFETCH(QString, change);
        QFETCH(QStringList, expected);
        InstallationSettings settings;
        Drivers drivers = Drivers::Required;
        // Never created: an installation folder that does not exist yet is valid.
        settings.installationPath = dir_.filePath(QStringLiteral("Agent"));
        settings.portValue = QStringLiteral("8192");
        settings.vendorValue = QStringLiteral("Oracle");
        settings.kestruneDriverPathValue = file_;
        settings.workingDirectoryValue = folder_;
        settings.path1Value = file_;
        // Turns a word from the table into a real path, known only at run time. Any other word,
        // such as "absent", gives nullopt, so a misspelt one silently means "not given".
        auto path = [this](const QString& what) -> std::optional<QString> {
            if (what == u"file")
                return file_;
            if (what == u"folder")
                return folder_;
            if (what == u"missing")
                return missing_;
            return std::nullopt;
        };
        // Skipping empty parts matters for the valid row: splitting an empty string would
        // otherwise yield one empty item.
        for (const QString& item : change.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString name = item.section(QLatin1Char('='), 0, 0);
            // Takes everything after the first equals sign, including later ones; without an
            // equals sign it is empty. For "agent=a" the name is "agent" and the value "a".
            const QString value = item.section(QLatin1Char('='), 1);
            if (name == u"kestrune")
                settings.kestruneDriverPathValue = path(value);
            else if (name == u"driver1")
                settings.path1Value = path(value);
            else if (name == u"driver2")
                settings.path2Value = path(value);
            else if (name == u"vendor")
                settings.vendorValue = value;
            else if (name == u"port")
                settings.portValue = value;
            else if (name == u"folder")
                settings.installationPath = value;
            else if (name == u"working")
                settings.workingDirectoryValue = path(value);
            else if (name == u"norequire")
                drivers = Drivers::Optional;
            else if (name == u"agent") {
                // Naming an agent also asks for it; otherwise the value would be ignored and the
                // agent rows would see no refusal.
                settings.useAgentName = true;
                settings.agentNameValue = value;
            }
        }
        QCOMPARE(describe(validateInstallationSettings(settings, drivers)), expected);
    }

    // Validates the same empty agent name twice, with only the flag changed between. Both driver
    // paths are set so that no refusal about drivers can blur the result.
    void agentNameOnlyWhenAskedFor() {
        InstallationSettings settings;
        settings.kestruneDriverPathValue = file_;
        settings.path1Value = file_;
        settings.agentNameValue = QString();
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
        // An unset password and an empty one, as in the trust store row above, give the same
        // reason.
        QTest::newRow("key store password absent")
            << QStringLiteral("keypassword") << QStringLiteral("absent")
            << QStringList{refusalText(Field::KeyStorePassword, "must not be empty")};
        QTest::newRow("certificate name empty")
            << QStringLiteral("certificate") << QString()
            << QStringList{refusalText(Field::CertificateName, "must not be empty")};
        QTest::newRow("one-character password")
            << QStringLiteral("keypassword") << QStringLiteral("x") << QStringList();
        // Looser than the agent name, where a single space is refused.
        QTest::newRow("certificate name of one space")
            << QStringLiteral("certificate") << QStringLiteral(" ") << QStringList();
        // Passwords may hold line breaks, unlike paths, ports and agent names.
        QTest::newRow("password with a line break")
            << QStringLiteral("trustpassword") << QStringLiteral("a\nb") << QStringList();
        // An argument ends at a NUL: the store would be imported with another password.
        QTest::newRow("trust store password with a NUL")
            << QStringLiteral("trustpassword")
            << (QStringLiteral("a") + QChar(0) + QStringLiteral("b"))
            << QStringList{refusalText(Field::TrustStorePassword, "holds a NUL byte")};
        QTest::newRow("key store password with a NUL")
            << QStringLiteral("keypassword")
            << (QStringLiteral("a") + QChar(0) + QStringLiteral("b"))
            << QStringList{refusalText(Field::KeyStorePassword, "holds a NUL byte")};
    }
    // Starts from five valid values and replaces the one the row names; an empty field name
    // matches no branch and keeps the page valid. useSSL is not set, since validateSslSettings is
    // expected to judge the values regardless.
    void sslPage() {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QStringList, expected);
        InstallationSettings ssl;
        ssl.trustStorePathValue = file_;
        ssl.keyStoreValue = file_;
        ssl.trustStorePasswordValue = QStringLiteral("trust");
        ssl.keyStorePasswordValue = QStringLiteral("key");
        ssl.certificateNameValue = QStringLiteral("agent");
        // Keeps "not given" (nullopt) apart from "given but empty", which is an optional holding
        // an empty string.
        const std::optional<QString> given = value == u"absent" ? std::optional<QString>() : value;
        // The words folder and missing stand for paths only in the store fields. Passwords and the
        // certificate name use given, so there the same words would be ordinary text.
        const std::optional<QString> asPath = value == u"folder"    ? folder_
                                              : value == u"missing" ? missing_
                                                                    : given;
        if (field == u"truststore")
            ssl.trustStorePathValue = asPath;
        else if (field == u"keystore")
            ssl.keyStoreValue = asPath;
        else if (field == u"trustpassword")
            ssl.trustStorePasswordValue = given;
        else if (field == u"keypassword")
            ssl.keyStorePasswordValue = given;
        else if (field == u"certificate")
            ssl.certificateNameValue = given;
        QCOMPARE(describe(validateSslSettings(ssl)), expected);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included after
// it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(SettingsValidationTest)
#include "SettingsValidationTest.moc"
