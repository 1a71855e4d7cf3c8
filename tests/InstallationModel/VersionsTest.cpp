/*
 * Checks how a Java compiler's version is obtained, compared with a minimum and judged, and how
 * vendor types map to names and keys. A fake javac runs a small shell script per row, so the
 * model's static functions read real process output. The rows keep an absent Text apart from an
 * empty one, because the two lead to different answers. The functions taking a block must call it
 * before they return, since the tests compare the result straight afterwards.
 */
#include "InstallationModel/InstallationModel.h"
#include "InstallationModel/VersionCompare.h"
#include "TestSupport.h"

#include <QTest>

// Lets Text be used as a column type in the QTest data tables below.
Q_DECLARE_METATYPE(Text)

class VersionsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsCompilerAnswer_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<Text>("version");

        QTest::newRow("old compilers answer on the error output")
            << QStringLiteral("printf 'javac 1.8.0_161\\n' >&2")
            << Text(QStringLiteral("1.8.0_161"));
        QTest::newRow("Java 9 and later answer on standard output")
            << QStringLiteral("printf 'javac 17.0.15\\n'") << Text(QStringLiteral("17.0.15"));
        QTest::newRow("other lines first")
            << QStringLiteral("printf 'Picked up JAVA_TOOL_OPTIONS: -Xmx1g\\n' >&2; "
                              "printf 'javac 21.0.2\\n'")
            << Text(QStringLiteral("21.0.2"));
        // The first line also contains the word javac, at its end. The version must come from the
        // line that starts with it, so 1.8.0_45 is expected.
        QTest::newRow("other lines first on the error output")
            << QStringLiteral("printf 'Picked up _JAVA_OPTIONS: -Dx=javac\\njavac 1.8.0_45\\n' >&2")
            << Text(QStringLiteral("1.8.0_45"));
        QTest::newRow("carriage return line end")
            << QStringLiteral("printf 'javac 11.0.2\\r\\n'") << Text(QStringLiteral("11.0.2"));
        // Silence gives an empty Text, not an absent one.
        QTest::newRow("no answer at all") << QStringLiteral("exit 0") << Text(QString());
        // No line starts with javac here, so the expected answer is the whole output with "javac "
        // and the line breaks taken out.
        QTest::newRow("garbage on the error output")
            << QStringLiteral("printf 'hello javac \\nworld\\n' >&2")
            << Text(QStringLiteral("hello world"));
        // The octal escapes produce the bytes FF and FE, which never occur in UTF-8. The answer is
        // then absent, unlike the empty one for a silent compiler.
        QTest::newRow("undecodable error output")
            << QStringLiteral("printf '\\377\\376\\n' >&2") << Text();
    }

    void readsCompilerAnswer() {
        QFETCH(QString, script);
        QFETCH(Text, version);
        testing::FakeHost host;
        host.setScript(QStringLiteral("javac"), script);
        // A starting value that no script prints, so a block that is not called shows up as a
        // failure.
        Text seen = QStringLiteral("never called");
        InstallationModel::getJavacVersionWithFinishBlock(
            [&seen](const Text& text) { seen = text; });
        QCOMPARE(seen, version);
        const auto calls = host.invocationsOf(QStringLiteral("javac"));
        // The compiler is started once, with -version alone, even when the answer is on the error
        // output.
        QCOMPARE(calls.size(), size_t(1));
        QCOMPARE(calls.front().arguments, QStringList{QStringLiteral("-version")});
    }

    void missingCompilerGivesZero() {
        testing::FakeHost host;
        platform::HostPrograms programs = platform::HostPrograms::current();
        // Nothing creates this file, so the start itself fails. That gives "0", where a compiler
        // that starts but prints nothing gives an empty version.
        programs.javac = host.folder() + QStringLiteral("/no-such-javac");
        platform::HostPrograms::setCurrent(programs);
        Text seen;
        InstallationModel::getJavacVersionWithFinishBlock(
            [&seen](const Text& text) { seen = text; });
        QCOMPARE(seen, Text(QStringLiteral("0")));
    }

    void comparesVersions_data() {
        QTest::addColumn<Text>("minimum");
        QTest::addColumn<Text>("version");
        QTest::addColumn<bool>("accepted");

        // Rows name the minimum first and the version second, the reverse of the arguments of
        // isVersionAtLeast.
        const auto row = [](const char* minimum, const char* version, bool accepted) {
            QTest::addRow("%s against %s", minimum, version)
                << Text(QString::fromLatin1(minimum)) << Text(QString::fromLatin1(version))
                << accepted;
        };
        // Components compare as numbers: 161 is above 60, although as text "161" would sort before
        // "60".
        row("1.8.0_60", "1.8.0_161", true);
        row("1.8.0_60", "1.8.0_60", true);
        row("1.8.0_60", "1.8.0_45", false);
        row("1.8.0_60", "1.7.0_80", false);
        row("1.8", "1.8.0_45", true);
        row("1.8", "1.9", true);
        // The version runs out of components before any difference is found, and that is accepted.
        row("1.8.0_60", "1.8", true);
        // An empty version counts as a single component of value 0. It fails against 1.8, but
        // passes against 0.5 in the next row, where the first components are equal and the version
        // has no second one.
        row("1.8", "", false);
        row("0.5", "", true);
        // A suffix is ignored: 161-ea counts as 161, and in the next row 0-ea counts as 0.
        row("1.8.0_60", "1.8.0_161-ea", true);
        row("1.8", "0-ea", false);
        // The first position that differs decides.
        row("1.8", "9.0.1", true);
        row("1.8", "17.0.15", true);
        row("1.8.0_60", "11", true);
        // 1.8.0_999 is read as 8, 0, 999, and 8 against 11 settles it; the large last component is
        // not reached.
        row("11", "1.8.0_999", false);
        row("17.0.2", "17.0.15", true);
        row("17.0.15", "17.0.2", false);
        row("9", "1.8.0_161", false);
        // The old naming 1.N is read as N.
        row("8.0.100", "1.8.0_161", true);
        // The minimum becomes 8, 0, 100 and the version 8, 0, 161, so the last components decide,
        // 161 against 100. An underscore separates components just as a dot does.
        row("1.8.0_100", "8.0.161", true);
        row("1.8.0_200", "1.8.0_161", false);
        row("1.8.0_200", "8.0.161", false);

        QTest::newRow("no minimum accepts everything")
            << Text() << Text(QStringLiteral("1.2")) << true;
        QTest::newRow("no minimum accepts the empty version") << Text() << Text(QString()) << true;
        // With no components there is no position at which the version could fall short, so even a
        // minimum of 1.8 accepts it. An empty version is refused by the same minimum.
        QTest::newRow("an undecodable answer gives no components")
            << Text(QStringLiteral("1.8")) << Text() << true;
    }

    void comparesVersions() {
        QFETCH(Text, minimum);
        QFETCH(Text, version);
        QFETCH(bool, accepted);
        QCOMPARE(isVersionAtLeast(version, minimum), accepted);
    }

    void componentValues_data() {
        QTest::addColumn<QString>("component");
        QTest::addColumn<float>("value");
        QTest::newRow("number") << QStringLiteral("161") << 161.0f;
        QTest::newRow("number with a suffix") << QStringLiteral("0-ea") << 0.0f;
        // Blanks and a plus sign before the digits are skipped, and reading stops at the first
        // character that is no digit, giving 12.
        QTest::newRow("leading blanks and a sign") << QStringLiteral("  +12b") << 12.0f;
        QTest::newRow("empty") << QString() << 0.0f;
        QTest::newRow("no number") << QStringLiteral("ea") << 0.0f;
        // The C library's strtof would read "inf" as infinity and "0x1F" as 31. Here the first has
        // no leading number and the second stops at the x, so both give 0.
        QTest::newRow("not read as infinity") << QStringLiteral("inf") << 0.0f;
        QTest::newRow("not read as hexadecimal") << QStringLiteral("0x1F") << 0.0f;
    }

    void componentValues() {
        QFETCH(QString, component);
        QFETCH(float, value);
        QCOMPARE(componentValue(component), value);
    }

    void checksCompilerAgainstBundleMinimum_data() {
        QTest::addColumn<QString>("minimum");
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("valid");
        QTest::newRow("current JDK on standard output")
            << QStringLiteral("1.8") << QStringLiteral("printf 'javac 17.0.15\\n'") << true;
        QTest::newRow("too old") << QStringLiteral("1.8.0_60")
                                 << QStringLiteral("printf 'javac 1.7.0_80\\n' >&2") << false;
        // The empty answer counts as version 0, which is below 1.8.
        QTest::newRow("no answer") << QStringLiteral("1.8") << QStringLiteral("exit 1") << false;
        // With no minimum to meet, even a compiler that fails and prints nothing is valid.
        QTest::newRow("no minimum") << QString() << QStringLiteral("exit 1") << true;
    }

    void checksCompilerAgainstBundleMinimum() {
        QFETCH(QString, minimum);
        QFETCH(QString, script);
        QFETCH(bool, valid);
        testing::FixtureBundle bundle(false);
        std::map<QString, QString> info{
            {QStringLiteral("CFBundleName"), QStringLiteral("Installer")}};
        // For the row without a minimum the key is left out altogether, not stored with an empty
        // value.
        if (!minimum.isEmpty())
            info[QStringLiteral("MinJavacVersion")] = minimum;
        bundle.setInfo(info);
        testing::FakeHost host;
        host.setScript(QStringLiteral("javac"), script);
        // Stays without a value if the block is not called, which differs from both true and
        // false.
        std::optional<bool> seen;
        InstallationModel::isJavacVersionValidWithFinishBlock(
            [&seen](bool answer) { seen = answer; });
        QCOMPARE(seen, std::optional<bool>(valid));
    }

    // The stub is macOS's /usr/bin/javac without a JDK; its words as it prints them.
    void tellsMissingJdkFromTooOld_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("startable");
        QTest::addColumn<int>("check");
        using Check = InstallationModel::JavacCheck;
        // The apostrophe is the curly U+2019, so it does not end the single-quoted shell string
        // that the text is placed in below. The line breaks are real ones inside those quotes.
        const QString stub = QStringLiteral(
            "The operation couldn\u2019t be completed. Unable to locate a Java Runtime.\n"
            "Please visit http://www.java.com for information on installing Java.\n");
        QTest::newRow("current JDK")
            << QStringLiteral("printf 'javac 17.0.15\\n'") << true << int(Check::Supported);
        QTest::newRow("too old") << QStringLiteral("printf 'javac 1.7.0_80\\n' >&2") << true
                                 << int(Check::Unsupported);
        // A compiler that starts but says nothing counts as unsupported; missing is kept for the
        // stub's words and for a program that cannot be started.
        QTest::newRow("no answer") << QStringLiteral("exit 1") << true << int(Check::Unsupported);
        QTest::newRow("stub on the error output")
            << QStringLiteral("printf '%1' >&2; exit 1").arg(stub) << true << int(Check::Missing);
        QTest::newRow("stub on standard output")
            << QStringLiteral("printf '%1'; exit 1").arg(stub) << true << int(Check::Missing);
        // The script is not used in this row, because startable is false and the test points javac
        // at a path that does not exist.
        QTest::newRow("cannot be started") << QString() << false << int(Check::Missing);
    }

    void tellsMissingJdkFromTooOld() {
        QFETCH(QString, script);
        QFETCH(bool, startable);
        QFETCH(int, check);
        testing::FixtureBundle bundle(false);
        bundle.setInfo({{QStringLiteral("CFBundleName"), QStringLiteral("Installer")},
                        {QStringLiteral("MinJavacVersion"), QStringLiteral("1.8")}});
        testing::FakeHost host;
        if (startable) {
            host.setScript(QStringLiteral("javac"), script);
        } else {
            platform::HostPrograms programs = platform::HostPrograms::current();
            programs.javac = host.folder() + QStringLiteral("/no-such-javac");
            platform::HostPrograms::setCurrent(programs);
        }
        // The enum is compared as int because the table's column holds ints.
        QCOMPARE(int(InstallationModel::checkJavac()), check);
    }

    void vendorTable_data() {
        QTest::addColumn<qint64>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::newRow("0") << qint64(0) << QStringLiteral("Oracle") << QStringLiteral("Oracle");
        QTest::newRow("1") << qint64(1) << QStringLiteral("Teradata") << QStringLiteral("Teradata");
        QTest::newRow("2") << qint64(2) << QStringLiteral("Netezza") << QStringLiteral("Netezza");
        QTest::newRow("3") << qint64(3) << QStringLiteral("Greenplum")
                           << QStringLiteral("Greenplum");
        // Among the known types 0 to 5 this is the one whose key differs from the name shown.
        QTest::newRow("4") << qint64(4) << QStringLiteral("Vertica") << QStringLiteral("Vertica");
        QTest::newRow("5") << qint64(5) << QStringLiteral("MS SQL Server")
                           << QStringLiteral("SQLSERVER");
        // Types outside 0 to 5, negative ones included, give an empty name, and the empty name
        // gives an empty key.
        QTest::newRow("6") << qint64(6) << QString() << QString();
        QTest::newRow("-1") << qint64(-1) << QString() << QString();
        QTest::newRow("largest") << std::numeric_limits<qint64>::max() << QString() << QString();
    }

    void vendorTable() {
        QFETCH(qint64, type);
        QFETCH(QString, name);
        QFETCH(QString, key);
        const QString shown = InstallationModel::vendorNameForType(type);
        QCOMPARE(shown, name);
        // QString treats null and empty as equal, so the comparison above would also pass for a
        // null name; this rules it out.
        QVERIFY(!shown.isNull());
        QCOMPARE(InstallationModel::vendorKeyForName(shown), Text(key));
    }

    // Names match exactly, letter case and trailing space included. A name that does not match
    // comes back unchanged as its own key, and an absent one stays absent.
    void vendorKeysOfOtherNames_data() {
        QTest::addColumn<Text>("name");
        QTest::addColumn<Text>("key");
        QTest::newRow("other letter case")
            << Text(QStringLiteral("ms sql server")) << Text(QStringLiteral("ms sql server"));
        QTest::newRow("extra space")
            << Text(QStringLiteral("MS SQL Server ")) << Text(QStringLiteral("MS SQL Server "));
        QTest::newRow("unknown") << Text(QStringLiteral("DB2")) << Text(QStringLiteral("DB2"));
        QTest::newRow("empty") << Text(QString()) << Text(QString());
        QTest::newRow("absent") << Text() << Text();
    }

    void vendorKeysOfOtherNames() {
        QFETCH(Text, name);
        QFETCH(Text, key);
        QCOMPARE(InstallationModel::vendorKeyForName(name), key);
    }
};

QTEST_GUILESS_MAIN(VersionsTest)
#include "VersionsTest.moc"
