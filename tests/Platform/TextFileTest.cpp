/*
 * Checks a prefix test that ignores case and diacritics, one table row per call. The data slot
 * fills the columns text, prefix and begins, and Qt Test then runs the slot of the same name once
 * for each row. The rows share no state, so their order does not matter.
 */
#include "Platform/TextFile.h"

#include <QTest>

using platform::beginsWithIgnoringCaseAndDiacritics;

class TextFileTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Plain ASCII lines are compared letter by letter; every other start goes through the whole
    // fold, and both must agree.
    void prefixIgnoresCaseAndDiacritics_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("begins");
        // Takes the prefix as UTF-8 bytes, so a row may give a prefix beyond ASCII.
        const auto row = [](const char* name, const QString& text, const char* prefix, bool b) {
            QTest::newRow(name) << text << QString::fromUtf8(prefix) << b;
        };
        row("same case", QStringLiteral("port=8192"), "port", true);
        row("other case", QStringLiteral("PoRT=8192"), "port", true);
        row("commented", QStringLiteral("#Port=1"), "#port", true);
        row("whole text", QStringLiteral("port"), "port", true);
        row("differs at the first letter", QStringLiteral("vendor=Oracle"), "port", false);
        row("differs at the last letter", QStringLiteral("porx=1"), "port", false);
        row("shorter ASCII text", QStringLiteral("po"), "port", false);
        row("empty text", QString(), "port", false);
        row("empty prefix", QStringLiteral("anything"), "", true);
        row("precomposed diacritic", QStringLiteral("P\u00F6rt=1"), "port", true);
        row("combining mark", QStringLiteral("po\u0308rt=1"), "port", true);
        row("mark after the prefix", QStringLiteral("port\u0301=1"), "port", true);
        // U+212A is outside ASCII yet folds to a plain k, so a non-ASCII start cannot be turned
        // down unfolded.
        row("Kelvin sign folds to k", QStringLiteral("\u212Aestrune.driver.jars=x"), "kestrune",
            true);
        // U+00F8 has no canonical decomposition: dropping marks does not make it an o.
        row("non-ASCII that is no letter of the prefix", QStringLiteral("p\u00F8rt=1"), "port",
            false);
        // The prefix is folded as well, not just the text.
        row("prefix with a diacritic", QStringLiteral("port=1"), "p\u00F6rt", true);
        row("non-ASCII after an ASCII difference", QStringLiteral("x\u00F6rt"), "port", false);
    }
    void prefixIgnoresCaseAndDiacritics() {
        QFETCH(QString, text);
        QFETCH(QString, prefix);
        QFETCH(bool, begins);
        QCOMPARE(beginsWithIgnoringCaseAndDiacritics(text, prefix), begins);
    }
};

QTEST_GUILESS_MAIN(TextFileTest)
#include "TextFileTest.moc"
