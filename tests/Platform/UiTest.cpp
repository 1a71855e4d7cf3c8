/*
 * Drives alerts, open panels, beeps, links and termination without showing a window. Each test
 * that needs a host first creates a ScriptedUi, which the platform calls then reach although it is
 * not handed to them. Answers are queued before runModal() and used in the order they were queued,
 * while the host records what it was asked, for the comparisons afterwards. Two table-driven tests
 * cover the rules for the Escape key and for the file filters.
 */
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
        // Button answers count from 1000 in the order of adding, so 1001 is the second button.
        // Just one answer is queued: the second runModal() below finds none left and gets the
        // first button.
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
        // The first recorded alert, so it shows what was passed before an answer came back.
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
        // A path is scripted even for the cancelled run, to show that URLs() stays empty because
        // of the answer and not for want of paths.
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

        // Taken from the cancelled run: the options reach the host whatever the answer. Multiple
        // selection was not set above, so this also fixes its default as off.
        const platform::OpenPanelOptions& asked = ui.openPanels().front();
        QVERIFY(!asked.allowsMultipleSelection);
        QVERIFY(!asked.canChooseFiles);
        QVERIFY(asked.canChooseDirectories);
        QVERIFY(asked.canCreateDirectories);
        QCOMPARE(asked.directory, QStringLiteral("/tmp"));
    }

    // The answer is 1000 plus the index of the button Escape stands for. With "Replace" and
    // "Cancel" the title Cancel is found at index 1, which gives 1001.
    void escapeAnswers_data() {
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<int>("escapeIndex"); // -1: none set
        QTest::addColumn<long>("answer");
        QTest::newRow("a button titled Cancel") << QStringList{"Cancel", "Exit"} << -1 << 1000L;
        QTest::newRow("Cancel second") << QStringList{"Replace", "Cancel"} << -1 << 1001L;
        QTest::newRow("no Cancel: the last") << QStringList{"Update Java", "Close"} << -1 << 1001L;
        QTest::newRow("set to the first")
            << QStringList{"Continue Installation", "Replace (Keep Old Settings)"} << 0 << 1000L;
        // Index 5 of two buttons is ignored, and without a Cancel the last button answers: 1000 +
        // 1.
        QTest::newRow("set out of range: as unset") << QStringList{"A", "B"} << 5 << 1001L;
        // There is no last button to fall back on, so the answer is that of a first button.
        QTest::newRow("no buttons") << QStringList{} << -1 << 1000L;
    }

    void escapeAnswers() {
        QFETCH(QStringList, buttons);
        QFETCH(int, escapeIndex);
        QFETCH(long, answer);
        testing::ScriptedUi ui;
        platform::Alert alert;
        for (const QString& title : buttons)
            alert.addButtonWithTitle(title);
        // -1 leaves the setter uncalled, so those rows test the unset state itself.
        if (escapeIndex >= 0)
            alert.setEscapeButtonIndex(escapeIndex);
        QCOMPARE(platform::escapeAnswer(alert.content()), answer);
        // The scripted host answers Escape as the native one does.
        ui.answerAlert(testing::ScriptedUi::escape);
        QCOMPARE(alert.runModal(), answer);
    }

    void chooserFiltersEndWithAllFiles_data() {
        QTest::addColumn<bool>("files");
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("drivers") << true << QStringList{"Drivers (*.jar)"}
                                 << QStringList{"Drivers (*.jar)", "All files (*)"};
        // The entry for all files joins given filters but is not offered alone; an empty list
        // stays empty.
        QTest::newRow("no filters") << true << QStringList{} << QStringList{};
        // Filters apply to files, so a chooser of folders drops them.
        QTest::newRow("folders") << false << QStringList{"Drivers (*.jar)"} << QStringList{};
    }

    void chooserFiltersEndWithAllFiles() {
        QFETCH(bool, files);
        QFETCH(QStringList, given);
        QFETCH(QStringList, offered);
        platform::OpenPanelOptions options;
        options.canChooseFiles = files;
        options.canChooseDirectories = !files;
        options.nameFilters = given;
        QCOMPARE(platform::chooserNameFilters(options), offered);
    }

    void beepBrowserAndEndGoThroughTheHost() {
        testing::ScriptedUi ui;
        platform::beep();
        QVERIFY(platform::openURL(QUrl(QStringLiteral("https://example.org/java"))));
        // Returns to the caller under the scripted host, which is why the counts can still be read
        // below.
        platform::terminate();
        QCOMPARE(ui.beeps(), 1);
        QCOMPARE(ui.openedURLs(), QList<QUrl>({QUrl(QStringLiteral("https://example.org/java"))}));
        QCOMPARE(ui.terminations(), 1);
        QVERIFY(platform::terminationRequested());
    }
};

QTEST_MAIN(UiTest)
#include "UiTest.moc"
