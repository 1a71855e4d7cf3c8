#include "Platform/Ui/Alert.h"
#include "Platform/Ui/Application.h"
#include "Platform/Ui/OpenPanel.h"
#include "ScriptedUi.h"

#include <QTest>

class UiTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void alertAnswersByButtonOrder() {
        testing::ScriptedUi ui;
        ui.answerAlert(1001);
        platform::Alert alert;
        alert.setAlertStyle(platform::AlertStyle::Warning);
        alert.setWindowTitle(QStringLiteral("Title"));
        alert.setMessageText(QStringLiteral("Message"));
        alert.setInformativeText(QStringLiteral("Details"));
        alert.addButtonWithTitle(QStringLiteral("First"));
        alert.addButtonWithTitle(QStringLiteral("Second"));
        QCOMPARE(alert.runModal(), platform::AlertSecondButtonReturn);
        QCOMPARE(alert.runModal(), platform::AlertFirstButtonReturn);

        QCOMPARE(ui.alerts().size(), size_t(2));
        const platform::AlertContent& shown = ui.alerts().front();
        QCOMPARE(shown.style, platform::AlertStyle::Warning);
        QCOMPARE(shown.windowTitle, QStringLiteral("Title"));
        QCOMPARE(shown.messageText, QStringLiteral("Message"));
        QCOMPARE(shown.informativeText, QStringLiteral("Details"));
        QCOMPARE(shown.buttonTitles,
                 QStringList({QStringLiteral("First"), QStringLiteral("Second")}));
    }

    void openPanelGivesPathsOnlyWhenConfirmed() {
        testing::ScriptedUi ui;
        ui.answerOpenPanel(platform::ModalResponseCancel, {QStringLiteral("/ignored")});
        ui.answerOpenPanel(platform::ModalResponseOK, {QStringLiteral("/a"), QStringLiteral("/b")});
        platform::OpenPanel panel;
        panel.setCanChooseFiles(false);
        panel.setCanChooseDirectories(true);
        panel.setCanCreateDirectories(true);
        panel.setDirectoryURL(QStringLiteral("/tmp"));

        QCOMPARE(panel.runModal(), platform::ModalResponseCancel);
        QVERIFY(panel.URLs().isEmpty());
        QCOMPARE(panel.runModal(), platform::ModalResponseOK);
        QCOMPARE(panel.URLs(), QStringList({QStringLiteral("/a"), QStringLiteral("/b")}));

        const platform::OpenPanelOptions& asked = ui.openPanels().front();
        QVERIFY(!asked.allowsMultipleSelection);
        QVERIFY(!asked.canChooseFiles);
        QVERIFY(asked.canChooseDirectories);
        QVERIFY(asked.canCreateDirectories);
        QCOMPARE(asked.directory, QStringLiteral("/tmp"));
    }

    void beepBrowserAndEndGoThroughTheHost() {
        testing::ScriptedUi ui;
        platform::beep();
        QVERIFY(platform::openURL(QUrl(QStringLiteral("https://example.org/java"))));
        platform::terminate();
        QCOMPARE(ui.beeps(), 1);
        QCOMPARE(ui.openedURLs(), QList<QUrl>({QUrl(QStringLiteral("https://example.org/java"))}));
        QCOMPARE(ui.terminations(), 1);
        QVERIFY(platform::terminationRequested());
    }
};

QTEST_MAIN(UiTest)
#include "UiTest.moc"
