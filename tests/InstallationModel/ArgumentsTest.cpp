/*
 * Checks how the model's settings are written into the agent's properties file, by comparing the
 * file byte for byte and counting the reported errors. A row gives the settings, the old file and
 * the new one; applySettings fills a fresh model, prepareArguments rewrites the file, and Rewrite
 * collects the errors. New lines go on top in the reverse of a fixed key order, old lines of the
 * keys written are dropped, commented out or not, and the others stay below. Separate tests cover
 * passwords, a second rewrite, failed writes and a missing path.
 */
#include "InstallationModel/InstallationModel.h"
#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTest>
#include <QVariantMap>
#include <unistd.h>

namespace {

// The record settings a row names; absent ones stay absent.
void applySettings(InstallationModel& model, const QVariantMap& settings) {
    // Keeps "absent" apart from "present but empty", which the model treats differently: an absent
    // vendor leaves the old lines alone, an empty one replaces them with "vendor=".
    const auto text = [&settings](const char* key) -> Text {
        const auto found = settings.find(QLatin1String(key));
        if (found == settings.end())
            return std::nullopt;
        return found->toString();
    };
    model.setPath1Value(text("path1"));
    model.setPath2Value(text("path2"));
    model.setPortValue(text("port"));
    model.setVendorValue(text("vendor"));
    model.setKestruneDriverPathValue(text("kestrune"));
    model.setWorkingDirectoryValue(text("working"));
    // A bool has no absent state: without the setting SSL is off, so such rows expect the two
    // sslOff lines even if they never mention SSL.
    model.setUseSSL(settings.value(QStringLiteral("useSSL")).toBool());
    model.setTrustStorePathValue(text("trustStorePath"));
    model.setTrustStorePasswordValue(text("trustStorePassword"));
    model.setKeyStoreValue(text("keyStorePath"));
    model.setKeyStorePasswordValue(text("keyStorePassword"));
    model.setCertificateNameValue(text("certificate"));
}

// The flag is needed because QStringEncoder writes no byte-order mark by default, and without one
// the UTF-16 and UTF-32 files would carry no sign of their encoding.
QByteArray encoded(const QString& text, QStringConverter::Encoding encoding) {
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}

// Stands first in the expected files because the SSL keys come after the driver, port, vendor and
// folder keys in the table, and later keys end up higher. It ends in a line feed so that further
// lines can be appended.
const QByteArray sslOff = "ssl.require.client.authentication=OFF\nssl.option=OFF\n";

} // namespace

class ArgumentsTest : public QObject {
    Q_OBJECT

private:
    struct Rewrite {
        std::shared_ptr<InstallationModel> model = InstallationModel::create();
        QStringList errors;
        Rewrite() {
            // The block keeps a pointer to this object, so a Rewrite must not be copied or moved,
            // and it must live until the last call of prepareArguments.
            model->setErrorBlock([this](const OptionalError& error) {
                // A call without an error is recorded too, so it would upset the expected count
                // instead of passing unseen.
                errors.append(error ? error->localizedDescription : QStringLiteral("null"));
            });
        }
    };

private Q_SLOTS:
    void rewritesSettingsFile_data() {
        QTest::addColumn<QVariantMap>("settings");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("old");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<int>("errors");

        const QVariantMap portOnly{{QStringLiteral("port"), QStringLiteral("9090")}};

        // One new line takes the place of both the commented and the plain port line. The vendor
        // had no old line and is simply added, above the port because it comes later in the table.
        QTest::newRow("port and vendor replace both port lines")
            << QVariantMap{{QStringLiteral("port"), QStringLiteral("8080")},
                           {QStringLiteral("vendor"), QStringLiteral("Teradata")}}
            << true << QByteArray("#port=1\nport=2\nlog.level=INFO")
            << (sslOff + "vendor=Teradata\nport=8080\nlog.level=INFO") << 0;

        // Also shows that the two passwords in the settings produce no line, and that both driver
        // paths share one line, joined by a semicolon. The comment "# Agent settings" starts with
        // no key and stays.
        QTest::newRow("every key, new lines in reverse table order above the old ones")
            << QVariantMap{{QStringLiteral("path1"), QStringLiteral("/d/one.jar")},
                           {QStringLiteral("path2"), QStringLiteral("/d/two.jar")},
                           {QStringLiteral("port"), QStringLiteral("8192")},
                           {QStringLiteral("vendor"), QStringLiteral("SQLSERVER")},
                           {QStringLiteral("kestrune"), QStringLiteral("/k/kestrune.jar")},
                           {QStringLiteral("working"), QStringLiteral("/w")},
                           {QStringLiteral("useSSL"), true},
                           {QStringLiteral("trustStorePath"), QStringLiteral("/s/trust.jks")},
                           {QStringLiteral("trustStorePassword"), QStringLiteral("trust-secret")},
                           {QStringLiteral("keyStorePath"), QStringLiteral("/s/key.jks")},
                           {QStringLiteral("keyStorePassword"), QStringLiteral("key-secret")},
                           {QStringLiteral("certificate"), QStringLiteral("agent-cert")}}
            << true
            << QByteArray("# Agent settings\n#port=8192\n#vendor=Oracle\n#driver.jars=\n"
                          "#kestrune.driver.jars=\n#extractor.private.folder=\n#ssl.option=OFF\n"
                          "#ssl.require.client.authentication=OFF\n#ssl.truststore.path=\n"
                          "#ssl.keystore.path=\n#certificate.name=\nlog.level=INFO\n")
            << QByteArray("certificate.name=agent-cert\nssl.keystore.path=/s/key.jks\n"
                          "ssl.truststore.path=/s/trust.jks\nssl.require.client.authentication=ON\n"
                          "ssl.option=ON\nworking.folder=/w\nkestrune.driver.jars=/k/kestrune.jar\n"
                          "vendor=SQLSERVER\nport=8192\ndriver.jars=/d/one.jar;/d/two.jar\n"
                          "# Agent settings\nlog.level=INFO\n")
            << 0;

        // The match is on the bare key without an equals sign, so portal=3 goes as well. The blank
        // in front of " port=4" breaks the match, and that line stays.
        QTest::newRow("prefix ignores case and diacritics, not leading blanks")
            << portOnly << true
            << QByteArray(
                   "PORT=1\nPort=2\nportal=3\n port=4\nP\xC3\xB6rt=5\n#Port=6\n#P\xC3\xB6RT=7\n"
                   "other=8\n")
            << (sslOff + "port=9090\n port=4\nother=8\n") << 0;

        // A comparison that skips zero-width characters would take these three lines for vendor
        // and port lines and drop them. The text starts with other=1 so that no such character
        // stands at the start of the file, where it would be a byte-order mark.
        QTest::newRow("a zero-width no-break space is no diacritical mark")
            << QVariantMap{{QStringLiteral("port"), QStringLiteral("9090")},
                           {QStringLiteral("vendor"), QStringLiteral("Oracle")}}
            << true
            << QByteArray("other=1\nve\xEF\xBB\xBFndor=x\n\xEF\xBB\xBFport=2\n#\xEF\xBB\xBFport=3")
            << (sslOff + "vendor=Oracle\nport=9090\nother=1\nve\xEF\xBB\xBFndor=x\n"
                         "\xEF\xBB\xBFport=2\n#\xEF\xBB\xBFport=3")
            << 0;

        // All three old lines go, but the line feed that ended the last of them remains, so the
        // new text ends in one too.
        QTest::newRow("longer keys with the prefix go too")
            << QVariantMap{{QStringLiteral("vendor"), QStringLiteral("Oracle")}} << true
            << QByteArray("vendor.name=x\nssl.options=y\nvendorX\n")
            << QByteArray("ssl.require.client.authentication=OFF\nssl.option=OFF\nvendor=Oracle\n")
            << 0;

        // With SSL off only the two switches are replaced. The new store paths and the new
        // certificate name are ignored, and the old ones are kept for the day SSL is switched on
        // again.
        QTest::newRow("without SSL the store lines stay, whatever the record holds")
            << QVariantMap{{QStringLiteral("trustStorePath"), QStringLiteral("/new/trust")},
                           {QStringLiteral("keyStorePath"), QStringLiteral("/new/key")},
                           {QStringLiteral("certificate"), QStringLiteral("new")}}
            << true
            << QByteArray("ssl.option=ON\n#ssl.require.client.authentication=ON\n"
                          "ssl.truststore.path=/old/trust\nssl.keystore.path=/old/key\n"
                          "certificate.name=old")
            << (sslOff + "ssl.truststore.path=/old/trust\nssl.keystore.path=/old/key\n"
                         "certificate.name=old")
            << 0;

        // Three cases in one: the empty trust store path is written and replaces the old line, the
        // empty certificate name is not written and both old lines stay, and the absent key store
        // gives no line at all.
        QTest::newRow(
            "SSL with an empty certificate name keeps its lines; an empty path is written")
            << QVariantMap{{QStringLiteral("useSSL"), true},
                           {QStringLiteral("trustStorePath"), QString()},
                           {QStringLiteral("certificate"), QString()}}
            << true
            << QByteArray(
                   "certificate.name=old\n#certificate.name=older\nssl.truststore.path=/old\n")
            << QByteArray(
                   "ssl.truststore.path=\nssl.require.client.authentication=ON\nssl.option=ON\n"
                   "certificate.name=old\n#certificate.name=older\n")
            << 0;

        // The new line is named working.folder, yet the lines it replaces are those of
        // extractor.private.folder. An old working.folder line therefore stays, below the new one.
        QTest::newRow("working folder replaces extractor.private.folder lines only")
            << QVariantMap{{QStringLiteral("working"), QStringLiteral("/new")}} << true
            << QByteArray(
                   "working.folder=/old\n#extractor.private.folder=a\nextractor.private.folder=b\n")
            << (sslOff + "working.folder=/new\nworking.folder=/old\n") << 0;

        // The semicolon belongs to the first path: it is written even if no second path follows,
        // and the second path alone has none in front.
        QTest::newRow("only the first driver path")
            << QVariantMap{{QStringLiteral("path1"), QStringLiteral("/a.jar")}} << true
            << QByteArray("driver.jars=/old.jar") << (sslOff + "driver.jars=/a.jar;") << 0;
        QTest::newRow("only the second driver path")
            << QVariantMap{{QStringLiteral("path2"), QStringLiteral("/b.jar")}} << true
            << QByteArray("#driver.jars=") << (sslOff + "driver.jars=/b.jar") << 0;
        QTest::newRow("an empty value is present")
            << QVariantMap{{QStringLiteral("vendor"), QString()}} << true
            << QByteArray("vendor=Oracle") << (sslOff + "vendor=") << 0;

        // Only a port number reaches the file, written plainly; any other text is reported and
        // the old port lines stay.
        const auto port = [](const QString& text) {
            return QVariantMap{{QStringLiteral("port"), text}};
        };
        // Blanks and tabs around the number are cut off and leading zeros dropped, so 008443
        // becomes 8443.
        QTest::newRow("port with blanks and leading zeros")
            << port(QStringLiteral(" 008443\t")) << true << QByteArray("port=1")
            << (sslOff + "port=8443") << 0;
        // Unlike an empty vendor, an empty port is an error: it is reported once and port=1 stays.
        // An absent port, as in the rows that set none, is not reported.
        QTest::newRow("empty port")
            << port(QString()) << true << QByteArray("port=1") << (sslOff + "port=1") << 1;
        QTest::newRow("port with a plus") << port(QStringLiteral("+8443")) << true
                                          << QByteArray("port=1") << (sslOff + "port=1") << 1;
        QTest::newRow("port minus zero") << port(QStringLiteral("-0")) << true
                                         << QByteArray("port=1") << (sslOff + "port=1") << 1;
        QTest::newRow("port range") << port(QStringLiteral("1-65535")) << true
                                    << QByteArray("port=1") << (sslOff + "port=1") << 1;
        // QString::trimmed() would remove this blank as well, so the port check must be stricter
        // than that.
        QTest::newRow("port after a no-break space")
            << port(QStringLiteral("\u00A08443")) << true << QByteArray("port=1")
            << (sslOff + "port=1") << 1;

        QTest::newRow("no final line feed stays without one")
            << portOnly << true << QByteArray("log.level=INFO")
            << (sslOff + "port=9090\nlog.level=INFO") << 0;

        // The replaced line takes its carriage return with it and the new one ends in a plain line
        // feed, so the file may mix both line ends.
        QTest::newRow("carriage returns stay on untouched lines only")
            << portOnly << true << QByteArray("#port=1\r\nlog.level=INFO\r\nvendor=Oracle\r\n")
            << (sslOff + "port=9090\nlog.level=INFO\r\nvendor=Oracle\r\n") << 0;

        // The %1 and %2 would be replaced if the values passed through a chain of QString::arg()
        // calls, and the quotes and $(...) would change if anything escaped them.
        QTest::newRow("values verbatim: blanks, quotes, $(...), non-ASCII, percent signs")
            << QVariantMap{{QStringLiteral("path1"),
                            QStringLiteral("/Volumes/My Drivers/$(rm -rf ~)/\"o'j\" \u00FC%1.jar")},
                           {QStringLiteral("vendor"), QStringLiteral("MS SQL %2 Server")}}
            << true << QByteArray()
            << (sslOff +
                "vendor=MS SQL %2 Server\ndriver.jars=/Volumes/My Drivers/$(rm -rf ~)/\"o'j\" "
                "\xC3\xBC%1.jar;")
            << 0;

        // Written as it is, the folder value would add a port=1 line of its own to the file. The
        // line feed and the carriage return are reported once each, while the port, which is fine,
        // still replaces its old line.
        QTest::newRow("a value with a line break is not written and its lines stay")
            << QVariantMap{{QStringLiteral("working"), QStringLiteral("/a\nport=1")},
                           {QStringLiteral("vendor"), QStringLiteral("Ora\rcle")},
                           {QStringLiteral("port"), QStringLiteral("7070")}}
            << true << QByteArray("extractor.private.folder=/old\nvendor=Netezza\nport=1\n")
            << (sslOff + "port=7070\nextractor.private.folder=/old\nvendor=Netezza\n") << 2;

        const QString unicode = QStringLiteral("# K\u00FChler \u65E5\u672C\nlog.level=INFO\n");
        // Whatever the encoding of the old file, the new one is UTF-8 without a byte-order mark.
        const QByteArray unicodeWritten =
            sslOff + "port=9090\n# K\xC3\xBChler \xE6\x97\xA5\xE6\x9C\xAC\nlog.level=INFO\n";
        QTest::newRow("UTF-8 with a byte-order mark")
            << portOnly << true << encoded(unicode, QStringConverter::Utf8) << unicodeWritten << 0;
        QTest::newRow("UTF-16 little-endian with a byte-order mark")
            << portOnly << true << encoded(unicode, QStringConverter::Utf16LE) << unicodeWritten
            << 0;
        QTest::newRow("UTF-16 big-endian with a byte-order mark")
            << portOnly << true << encoded(unicode, QStringConverter::Utf16BE) << unicodeWritten
            << 0;
        // The UTF-32 little-endian mark, FF FE 00 00, begins with the UTF-16 one, FF FE, so the
        // longer mark has to be tried first.
        QTest::newRow("UTF-32 little-endian with a byte-order mark")
            << portOnly << true << encoded(unicode, QStringConverter::Utf32LE) << unicodeWritten
            << 0;

        // The byte E9 followed by a line feed is not valid UTF-8. The old text is then left out
        // altogether, log.level included, and only the new lines are written.
        QTest::newRow("undecodable text counts as unreadable")
            << portOnly << true << QByteArray("# caf\xE9\nlog.level=INFO\n")
            << (sslOff + "port=9090") << 1;
        // C3 opens a character of two bytes and the text ends there. No invalid byte follows, so
        // the error shows only if the decoder is asked for an unfinished character at the end.
        QTest::newRow("a text cut inside a character counts as unreadable")
            << portOnly << true << QByteArray("log.level=INFO\n# \xC3") << (sslOff + "port=9090")
            << 1;
        // Gives the same file as the missing one below, but without an error: reading nothing from
        // an existing file is a success.
        QTest::newRow("an empty file is no failure")
            << portOnly << true << QByteArray() << (sslOff + "port=9090") << 0;
        QTest::newRow("a missing file is reported once and written anew")
            << portOnly << false << QByteArray() << (sslOff + "port=9090") << 1;
    }

    void rewritesSettingsFile() {
        QFETCH(QVariantMap, settings);
        QFETCH(bool, exists);
        QFETCH(QByteArray, old);
        QFETCH(QByteArray, written);
        QFETCH(int, errors);

        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("extractor-agent.properties"));
        // In the row without an old file nothing is created here, so prepareArguments has to make
        // the file itself.
        if (exists)
            testing::writeFile(path, old);
        Rewrite rewrite;
        applySettings(*rewrite.model, settings);
        rewrite.model->prepareArguments(path);

        QCOMPARE(testing::readFile(path), written);
        QCOMPARE(rewrite.errors.size(), errors);
        for (const QString& error : rewrite.errors)
            QVERIFY(!error.contains(QStringLiteral("secret")));
    }

    void passwordsNeverReachTheFile() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("agent.properties"));
        testing::writeFile(path, "log.level=INFO\n");
        Rewrite rewrite;
        // SSL is switched on because the store settings are ignored without it, and the test would
        // then prove little.
        applySettings(*rewrite.model,
                      {{QStringLiteral("useSSL"), true},
                       {QStringLiteral("trustStorePassword"), QStringLiteral("tp-1$")},
                       {QStringLiteral("keyStorePassword"), QStringLiteral("kp-2#")}});
        rewrite.model->prepareArguments(path);
        const QByteArray contents = testing::readFile(path);
        QVERIFY(!contents.contains("tp-1$"));
        QVERIFY(!contents.contains("kp-2#"));
        // Leaves out the first letter to catch both "password" and "Password", so not even a key
        // for one may be written.
        QVERIFY(!contents.contains("assword"));
    }

    void secondRewriteOnlyAddsWorkingFolderLine() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("agent.properties"));
        testing::writeFile(path, "#port=1\nlog.level=INFO\n");
        Rewrite rewrite;
        // The working folder is the one setting here whose new line is not removed by the next
        // rewrite; the others replace their own lines.
        applySettings(*rewrite.model, {{QStringLiteral("port"), QStringLiteral("1234")},
                                       {QStringLiteral("vendor"), QStringLiteral("Vertica")},
                                       {QStringLiteral("working"), QStringLiteral("/w")},
                                       {QStringLiteral("useSSL"), true},
                                       {QStringLiteral("certificate"), QStringLiteral("c")}});
        rewrite.model->prepareArguments(path);
        const QByteArray once = testing::readFile(path);
        QCOMPARE(once, QByteArray("certificate.name=c\nssl.require.client.authentication=ON\n"
                                  "ssl.option=ON\nworking.folder=/w\nvendor=Vertica\nport=1234\n"
                                  "log.level=INFO\n"));
        rewrite.model->prepareArguments(path);
        // The earlier working.folder line is an old line now, below the new ones.
        QByteArray expected = once;
        // The second run puts the same new lines on top, port=1234 being the lowest of them. Of
        // the old lines only working.folder and log.level are left, in that order.
        expected.replace("port=1234\n", "port=1234\nworking.folder=/w\n");
        QCOMPARE(testing::readFile(path), expected);
        QVERIFY(rewrite.errors.isEmpty());
    }

    // Expects all or nothing: if the new text cannot be written in full, the old file stays byte
    // for byte and one error names its path.
    void failedWriteKeepsOldFileWhole() {
        // A full disk, for every user, the superuser included, while the file itself can be
        // read: only part of the new text could be written.
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("agent.properties"));
        const QByteArray old = "#port=1\nport=2\nlog.level=INFO\n";
        testing::writeFile(path, old);
        QCOMPARE(testing::readFile(path), old);
        Rewrite rewrite;
        applySettings(*rewrite.model, {{QStringLiteral("port"), QStringLiteral("3")}});
        {
            // The block ends the life of the limit right after the rewrite, before the file is
            // read again. The new text would take 75 bytes, 38 of them in its first line.
            const testing::FileSizeLimit limit(16);
            rewrite.model->prepareArguments(path);
        }
        QCOMPARE(testing::readFile(path), old);
        QCOMPARE(rewrite.errors.size(), 1);
        QVERIFY(rewrite.errors.first().contains(path));
        QCOMPARE(folder.path(), QFileInfo(path).absolutePath());
        // Only the settings file may be left in the folder; a half-written temporary file would
        // make it two. Hidden files count, as temporary files often are.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    void readOnlyFolderKeepsOldFileWhole() {
        if (::geteuid() == 0)
            QSKIP("the superuser writes into read-only folders");
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("agent.properties"));
        const QByteArray old = "port=2\nlog.level=INFO\n";
        testing::writeFile(path, old);
        // Takes away the right to create files in the folder, while the settings file itself stays
        // writable. Writing straight into it would succeed, so the test also rules that out as a
        // fallback.
        QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner);
        Rewrite rewrite;
        applySettings(*rewrite.model, {{QStringLiteral("port"), QStringLiteral("3")}});
        rewrite.model->prepareArguments(path);
        // Restored before the checks, since a failed check returns at once and QTemporaryDir could
        // not delete the file from a read-only folder.
        QFile::setPermissions(folder.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(testing::readFile(path), old);
        QCOMPARE(rewrite.errors.size(), 1);
    }

    void withoutPathNothingIsReadOrWritten() {
        QTemporaryDir folder;
        Rewrite rewrite;
        applySettings(*rewrite.model, {{QStringLiteral("port"), QStringLiteral("3")}});
        // No path and an empty path mean the same: the call does nothing and reports nothing,
        // although a port is set.
        rewrite.model->prepareArguments(std::nullopt);
        rewrite.model->prepareArguments(QString());
        QVERIFY(rewrite.errors.isEmpty());
        QVERIFY(QDir(folder.path()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(ArgumentsTest)
#include "ArgumentsTest.moc"
