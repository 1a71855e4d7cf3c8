#include "Common/Formatters.h"

#include "Common/PathControl.h"
#include "Common/TextFieldNumberFormatter.h"
#include "Common/TextFieldSpacesFormatter.h"
#include "ScriptedUi.h"
#include "TestSupport.h"

#include <QLineEdit>
#include <QTest>

class FormattersTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void numberFormatter_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("beeps");
        QTest::newRow("empty") << QString() << true << false;
        QTest::newRow("zero") << QStringLiteral("0") << true << false;
        QTest::newRow("largest port") << QStringLiteral("65535") << true << false;
        QTest::newRow("one past") << QStringLiteral("65536") << false << false;
        QTest::newRow("leading zeros") << QStringLiteral("000080") << true << false;
        QTest::newRow("plus sign") << QStringLiteral("+80") << true << false;
        QTest::newRow("minus alone") << QStringLiteral("-") << false << true;
        QTest::newRow("plus alone") << QStringLiteral("+") << false << true;
        QTest::newRow("negative") << QStringLiteral("-1") << false << false;
        QTest::newRow("minus zeros") << QStringLiteral("-000") << true << false;
        QTest::newRow("letter after") << QStringLiteral("80a") << false << true;
        QTest::newRow("letter before") << QStringLiteral("a80") << false << true;
        QTest::newRow("letter between") << QStringLiteral("8a0") << false << true;
        QTest::newRow("two numbers") << QStringLiteral("80 80") << false << true;
        QTest::newRow("white space around") << QStringLiteral(" \t80\n ") << true << false;
        QTest::newRow("space alone") << QStringLiteral(" ") << false << true;
        QTest::newRow("decimal point") << QStringLiteral("8.0") << false << true;
        QTest::newRow("beyond 32 bits") << QStringLiteral("4294967296") << false << false;
        QTest::newRow("beyond 64 bits") << QStringLiteral("99999999999999999999") << false << false;
        QTest::newRow("very negative") << QStringLiteral("-99999999999999999999") << false << false;
        QTest::newRow("arabic-indic digit") << QStringLiteral("\u0661") << false << true;
    }

    void numberFormatter() {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(bool, beeps);
        testing::ScriptedUi ui;
        TextFieldNumberFormatter formatter;
        int position = 0;
        QString input = text;
        QCOMPARE(formatter.validate(input, position) == QValidator::Acceptable, accepted);
        QCOMPARE(input, text);
        QCOMPARE(ui.beeps(), beeps ? 1 : 0);
    }

    void spacesFormatter_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("empty") << QString() << true;
        QTest::newRow("word") << QStringLiteral("agent-1") << true;
        QTest::newRow("space inside") << QStringLiteral("my agent") << false;
        QTest::newRow("space first") << QStringLiteral(" agent") << false;
        QTest::newRow("space last") << QStringLiteral("agent ") << false;
        QTest::newRow("tab") << QStringLiteral("a\tb") << false;
        QTest::newRow("no-break space") << QStringLiteral("a\u00a0b") << false;
        QTest::newRow("ideographic space") << QStringLiteral("a\u3000b") << false;
        QTest::newRow("line feed") << QStringLiteral("a\nb") << true;
    }

    void spacesFormatter() {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        testing::ScriptedUi ui;
        TextFieldSpacesFormatter formatter;
        int position = 0;
        QString input = text;
        QCOMPARE(formatter.validate(input, position) == QValidator::Acceptable, accepted);
        QCOMPARE(input, text);
        QCOMPARE(ui.beeps(), 0);
    }

    void typingIntoAFieldKeepsTheLastGoodText() {
        testing::ScriptedUi ui;
        QWidget form;
        auto* port = new QLineEdit(&form);
        port->setProperty("formatter", QStringLiteral("TextFieldNumberFormatter"));
        auto* name = new QLineEdit(&form);
        name->setProperty("formatter", QStringLiteral("TextFieldSpacesFormatter"));
        auto* plain = new QLineEdit(&form);
        attachFormatters(&form);
        QVERIFY(qobject_cast<const TextFieldNumberFormatter*>(port->validator()));
        QVERIFY(qobject_cast<const TextFieldSpacesFormatter*>(name->validator()));
        QVERIFY(!plain->validator());

        QTest::keyClicks(port, QStringLiteral("65x5359"));
        QCOMPARE(port->text(), QStringLiteral("65535"));
        QCOMPARE(ui.beeps(), 1);
        QTest::keyClicks(name, QStringLiteral("my agent"));
        QCOMPARE(name->text(), QStringLiteral("myagent"));
        QCOMPARE(ui.beeps(), 1);
    }

    void setHomeFolderAlwaysPointsHome() {
        testing::TemporaryHome home;
        PathControl control;
        control.setURL(QUrl::fromLocalFile(QStringLiteral("/somewhere/else")));
        control.setHomeFolder();
        QCOMPARE(control.URL(), QUrl::fromLocalFile(home.path()));
        QCOMPARE(control.path(), home.path());
        control.setHomeFolder();
        QCOMPARE(control.path(), home.path());
    }

    void pathControlActionNamesItself() {
        PathControl control;
        PathControl* sender = nullptr;
        connect(&control, &PathControl::action, this,
                [&sender](PathControl* from) { sender = from; });
        control.click();
        QCOMPARE(sender, &control);
    }
};

QTEST_MAIN(FormattersTest)
#include "FormattersTest.moc"
