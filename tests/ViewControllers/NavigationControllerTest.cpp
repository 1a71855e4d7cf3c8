/*
 * Drives the navigation frame through the Wizard fixture and checks its page stack, buttons,
 * alerts, log and window size. Pushes and pops act at once, while button titles and enabled states
 * come from a refresh posted to the main queue, so tests drain that queue before they expect a
 * change. TestPage records in asked what the frame calls on it, and wizard.ui records alerts,
 * opened URLs and terminations. The answer to an alert has to be supplied before the step that
 * raises it.
 */
#include "ViewControllers/LicenseAgreementViewController.h"
#include "WizardFixture.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <thread>

using testing::TestPage;
using testing::Wizard;

namespace {

// Ends with a newline of its own. Logging adds one more, so a logged copy is this text followed by
// an empty line.
const QString instructions =
    QStringLiteral("Use the StartAgent.sh script to launch the service.\n"
                   "Use the RestartAgent.sh script to restart the service.\n"
                   "Use the StopAgent.sh script to stop the service.\n");

// The raw pointer is taken before the move, since page is null afterwards. The frame owns the page
// from then on, and the result dangles once the page is popped; tests that pop hold it in a
// QPointer.
TestPage* pushTestPage(InstallatorNavigationController& frame) {
    auto page = std::make_unique<TestPage>();
    TestPage* pushed = page.get();
    frame.pushViewController(std::move(page));
    return pushed;
}

} // namespace

class NavigationControllerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { QVERIFY(testing::noTopLevelWidgets()); }

    void startsOnTheLicencePageFillingTheContainer() {
        Wizard wizard;
        QVERIFY(wizard.ui.alerts().empty());
        QCOMPARE(wizard.frame->viewControllers().size(), size_t(1));
        auto* licence = qobject_cast<LicenseAgreementViewController*>(wizard.top());
        QVERIFY(licence);
        QCOMPARE(licence->navigationController(), wizard.frame.get());
        // Being on top means being a child of the container, which is what lets the page fill it.
        QCOMPARE(licence->parentWidget(), wizard.frame->conteinerView());
        QVERIFY(!wizard.frame->progressTextViewVisible());

        wizard.frame->resize(640, 396);
        wizard.frame->show();
        testing::drainMainQueue();
        // The container starts 5 below the top and is 357 high, so it ends at 362. In a window 396
        // high that leaves 34 for the button row.
        QCOMPARE(wizard.frame->conteinerView()->geometry(), QRect(0, 5, 640, 357));
        QCOMPARE(licence->geometry(), wizard.frame->conteinerView()->rect());
        QVERIFY(!wizard.frame->backButton()->isEnabled());
        QVERIFY(!wizard.frame->nextButton()->isEnabled());
        QCOMPARE(testing::shown(wizard.frame->nextButton()->text()), QStringLiteral("Next"));
    }

    void pushHidesTheOldPageAndPopShowsTheSameObject() {
        Wizard wizard;
        BaseViewController* bottom = wizard.top();
        QPointer<TestPage> first = pushTestPage(*wizard.frame);
        QPointer<TestPage> second = pushTestPage(*wizard.frame);

        // The stack is listed bottom first, with the visible page last.
        QCOMPARE(wizard.frame->viewControllers(),
                 (std::vector<BaseViewController*>{bottom, first.data(), second.data()}));
        // Covered pages stay alive but lose both parent and navigation controller. A widget
        // without a parent is a top-level window, so they also have to be hidden or they would
        // appear on their own.
        for (BaseViewController* hidden :
             {bottom, static_cast<BaseViewController*>(first.data())}) {
            QVERIFY(!hidden->parentWidget());
            QVERIFY(!hidden->navigationController());
            QVERIFY(hidden->isHidden());
        }
        QCOMPARE(second->parentWidget(), wizard.frame->conteinerView());
        QCOMPARE(wizard.frame->conteinerView()->findChildren<BaseViewController*>().size(), 1);

        wizard.frame->popViewController();
        // The pop destroys the page before it returns: no drain is needed for the pointer to turn
        // null.
        QVERIFY(second.isNull());
        QCOMPARE(wizard.top(), first.data());
        QCOMPARE(first->navigationController(), wizard.frame.get());
        QCOMPARE(first->parentWidget(), wizard.frame->conteinerView());
        QVERIFY(!first->isHidden());

        // Three pages were stacked and one is gone, so these two pops remove first and then the
        // licence page. The frame does not hold on to its bottom page.
        wizard.frame->popViewController();
        wizard.frame->popViewController();
        QVERIFY(wizard.frame->viewControllers().empty());
        // An empty stack is harmless: no refresh, no Next, another pop.
        wizard.frame->popViewController();
        wizard.frame->nextButtonClick();
        testing::drainMainQueue();
        QCOMPARE(wizard.ui.terminations(), 0);
    }

    void backButtonPopsTheTopPage() {
        Wizard wizard;
        QPointer<TestPage> page = pushTestPage(*wizard.frame);
        testing::drainMainQueue();
        QVERIFY(wizard.frame->backButton()->isEnabled());
        wizard.frame->backButton()->click();
        QVERIFY(page.isNull());
        QVERIFY(qobject_cast<LicenseAgreementViewController*>(wizard.top()));
    }

    // The asked column is the exact sequence of calls for one refresh, so reordering the questions
    // in the frame fails these rows.
    void refreshAsksThePageInOrder_data() {
        QTest::addColumn<bool>("canFinish");
        QTest::addColumn<bool>("canGoNext");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QString>("nextTitle");
        QTest::addColumn<bool>("nextEnabled");
        const QString install = QStringLiteral("Install");
        QTest::newRow("editing, next disabled")
            << false << false
            << QStringList{"backButtonTitle", "canGoBack", "canFinish", "nextButtonTitle",
                           "canGoNext"}
            << install << false;
        QTest::newRow("editing, next enabled")
            << false << true
            << QStringList{"backButtonTitle", "canGoBack", "canFinish", "nextButtonTitle",
                           "canGoNext"}
            << install << true;
        // A true canFinish ends the questions early: nextButtonTitle and canGoNext are not called,
        // the title becomes "Finish" instead of the page's "Install", and Next is enabled even
        // though canGoNext would say false.
        QTest::newRow("finish although next is off")
            << true << false << QStringList{"backButtonTitle", "canGoBack", "canFinish"}
            << QStringLiteral("Finish") << true;
    }

    void refreshAsksThePageInOrder() {
        QFETCH(bool, canFinish);
        QFETCH(bool, canGoNext);
        QFETCH(QStringList, asked);
        QFETCH(QString, nextTitle);
        QFETCH(bool, nextEnabled);
        Wizard wizard;
        TestPage* page = pushTestPage(*wizard.frame);
        page->finish = canFinish;
        page->next = canGoNext;
        page->back = false;
        page->backTitle = QStringLiteral("Previous");
        page->nextTitle = QStringLiteral("Install");
        // Runs what the push left in the queue and then clears the record, so that asked holds the
        // calls of the one refresh requested below.
        testing::drainMainQueue();
        page->asked.clear();
        // Nothing is asked before the queued refresh runs.
        wizard.frame->updateNavigationControls();
        QVERIFY(page->asked.isEmpty());
        testing::drainMainQueue();
        QCOMPARE(page->asked, asked);
        QCOMPARE(testing::shown(wizard.frame->backButton()->text()), QStringLiteral("Previous"));
        QVERIFY(!wizard.frame->backButton()->isEnabled());
        QCOMPARE(testing::shown(wizard.frame->nextButton()->text()), nextTitle);
        QCOMPARE(wizard.frame->nextButton()->isEnabled(), nextEnabled);
        QCOMPARE(testing::shown(wizard.frame->cancelButton()->text()), QStringLiteral("Cancel"));
    }

    void refreshFromAnotherThreadRunsOnTheMainQueue() {
        Wizard wizard;
        TestPage* page = pushTestPage(*wizard.frame);
        testing::drainMainQueue();
        page->asked.clear();
        page->next = true;
        // Joining first means the worker's call has returned before the checks. The page is still
        // unasked and Next still disabled, so the worker touched no widget; the drain on this
        // thread does the work.
        std::thread([frame = wizard.frame.get()] { frame->updateNavigationControls(); }).join();
        QVERIFY(page->asked.isEmpty());
        QVERIFY(!wizard.frame->nextButton()->isEnabled());
        testing::drainMainQueue();
        QVERIFY(wizard.frame->nextButton()->isEnabled());
    }

    void queuedRefreshKeepsTheFrameAlive() {
        Wizard wizard;
        // QPointer watches without owning, so it shows when the frame really goes without
        // prolonging its life.
        QPointer<InstallatorNavigationController> frame = wizard.frame.get();
        wizard.frame->updateNavigationControls();
        // Gives up the fixture's reference while a refresh is pending. The queued call holds its
        // own, so the frame outlives the reset and is destroyed once the drain has run that call.
        // A bare pointer in the queue would dangle here.
        wizard.frame.reset();
        QVERIFY(!frame.isNull());
        testing::drainMainQueue();
        QVERIFY(frame.isNull());
    }

    void nextFinishesOrGoesNext() {
        Wizard wizard;
        TestPage* page = pushTestPage(*wizard.frame);
        testing::drainMainQueue();
        page->asked.clear();
        // Called directly while the button is disabled. canGoNext is not asked again, so the
        // button's enabled state is what keeps a user from going on too early.
        wizard.frame->nextButtonClick();
        QCOMPARE(page->asked, (QStringList{"canFinish", "goNext"}));
        QCOMPARE(wizard.ui.terminations(), 0);

        page->asked.clear();
        page->finish = true;
        wizard.frame->nextButtonClick();
        // With canFinish true, goNext is not called: the program ends instead, and without the
        // question that Cancel asks.
        QCOMPARE(page->asked, QStringList{"canFinish"});
        QCOMPARE(wizard.ui.terminations(), 1);
        QVERIFY(wizard.ui.alerts().empty());
    }

    // The keys are sent to the page, not to the buttons, so this also covers their way from the
    // page to the frame.
    void keyboardPressesNextAndCancel() {
        Wizard wizard;
        TestPage* page = pushTestPage(*wizard.frame);
        testing::drainMainQueue();
        page->asked.clear();
        // Next is disabled: Return does nothing.
        QTest::keyClick(page, Qt::Key_Return);
        QVERIFY(page->asked.isEmpty());

        page->next = true;
        wizard.frame->updateNavigationControls();
        testing::drainMainQueue();
        page->asked.clear();
        QTest::keyClick(page, Qt::Key_Return);
        QCOMPARE(page->asked, (QStringList{"canFinish", "goNext"}));

        // Set before Escape is sent, because the alert is raised and answered while the key press
        // is being handled. 1000 picks the first button, Cancel.
        wizard.ui.answerAlert(1000);
        QTest::keyClick(page, Qt::Key_Escape);
        QCOMPARE(wizard.ui.alerts().size(), size_t(1));
        QCOMPARE(wizard.ui.alerts().front().messageText,
                 QStringLiteral("Are you sure you want to exit?"));
    }

    // Answers count from 1000 in the order of buttonTitles: 1000 is "Cancel" and 1001 is "Exit",
    // so the second row is the one that terminates.
    void cancelAsksBeforeExiting_data() {
        QTest::addColumn<long>("answer");
        QTest::addColumn<int>("terminations");
        QTest::newRow("Cancel") << 1000L << 0;
        QTest::newRow("Exit") << 1001L << 1;
    }

    void cancelAsksBeforeExiting() {
        QFETCH(long, answer);
        QFETCH(int, terminations);
        Wizard wizard;
        BaseViewController* page = wizard.top();
        wizard.ui.answerAlert(answer);
        wizard.frame->cancelButton()->click();

        QCOMPARE(wizard.ui.alerts().size(), size_t(1));
        const platform::AlertContent& alert = wizard.ui.alerts().front();
        QCOMPARE(alert.style, platform::AlertStyle::Warning);
        QCOMPARE(alert.windowTitle, testing::installerName);
        QCOMPARE(alert.messageText, QStringLiteral("Are you sure you want to exit?"));
        QCOMPARE(alert.informativeText, QString());
        QCOMPARE(alert.buttonTitles, (QStringList{"Cancel", "Exit"}));
        QCOMPARE(wizard.ui.terminations(), terminations);
        // Whichever button is chosen, the stack is left as it was; asking to exit does not pop the
        // page.
        QCOMPARE(wizard.top(), page);
    }

    // The first button opens the download page and the second opens nothing. Both end the program,
    // so terminations needs no column.
    void unsupportedJavaAtStartEnds_data() {
        QTest::addColumn<long>("answer");
        QTest::addColumn<QList<QUrl>>("opened");
        QTest::newRow("Update Java") << 1000L << QList<QUrl>{QUrl(testing::javaDownloadURL)};
        QTest::newRow("Close") << 1001L << QList<QUrl>{};
    }

    void unsupportedJavaAtStartEnds() {
        QFETCH(long, answer);
        QFETCH(QList<QUrl>, opened);
        // The answer goes in through the constructor, since the Java check raises its alert while
        // the wizard is still being built and answerAlert would come too late.
        Wizard wizard(QStringLiteral("javac 1.6.0"), {answer});
        // Answered before the frame was handed back, so before any window shows.
        QCOMPARE(wizard.ui.alerts().size(), size_t(1));
        const platform::AlertContent& alert = wizard.ui.alerts().front();
        QCOMPARE(alert.style, platform::AlertStyle::Warning);
        QCOMPARE(alert.windowTitle, testing::installerName);
        QCOMPARE(alert.messageText, QStringLiteral("Error"));
        QCOMPARE(alert.informativeText, QStringLiteral("Unsupported Java version"));
        QCOMPARE(alert.buttonTitles, (QStringList{"Update Java", "Close"}));
        QCOMPARE(wizard.ui.openedURLs(), opened);
        QCOMPARE(wizard.ui.terminations(), 1);
    }

    // macOS's /usr/bin/javac without a JDK: nothing to update, the download page to get one.
    void missingJdkAtStartEnds_data() {
        QTest::addColumn<long>("answer");
        QTest::addColumn<QList<QUrl>>("opened");
        QTest::newRow("Download Java") << 1000L << QList<QUrl>{QUrl(testing::javaDownloadURL)};
        QTest::newRow("Close") << 1001L << QList<QUrl>{};
    }

    void missingJdkAtStartEnds() {
        QFETCH(long, answer);
        QFETCH(QList<QUrl>, opened);
        // This output gets its own informative text and first button, unlike an old version number
        // such as 1.6.0. The URL opened and the termination are the same.
        Wizard wizard(QStringLiteral("The operation couldn’t be completed. Unable to locate a "
                                     "Java Runtime."),
                      {answer});
        QCOMPARE(wizard.ui.alerts().size(), size_t(1));
        const platform::AlertContent& alert = wizard.ui.alerts().front();
        QCOMPARE(alert.messageText, QStringLiteral("Error"));
        QCOMPARE(alert.informativeText, QStringLiteral("No JDK installed"));
        QCOMPARE(alert.buttonTitles, (QStringList{"Download Java", "Close"}));
        QCOMPARE(wizard.ui.openedURLs(), opened);
        QCOMPARE(wizard.ui.terminations(), 1);
    }

    // Qt Test finds rows by the _data suffix, so this forwards to the rows used at start: the
    // buttons and URLs are shared, and the outcome differs.
    void unsupportedJavaDuringInstallationStays_data() { unsupportedJavaAtStartEnds_data(); }

    void unsupportedJavaDuringInstallationStays() {
        QFETCH(long, answer);
        QFETCH(QList<QUrl>, opened);
        Wizard wizard;
        BaseViewController* page = wizard.top();
        wizard.ui.answerAlert(answer);
        // Passing false keeps the program running: the alert and the download page work as at
        // start, but there are 0 terminations and the current page stays on top.
        wizard.frame->showUnsupportedJavaVersionWitxExit(false);
        QCOMPARE(wizard.ui.alerts().size(), size_t(1));
        QCOMPARE(wizard.ui.openedURLs(), opened);
        QCOMPARE(wizard.ui.terminations(), 0);
        QCOMPARE(wizard.top(), page);
    }

    // An empty text adds nothing, not even a blank line. Other text gets one newline appended
    // whether or not it ends with one, so "one" gives "one\n" and "two\n" gives "two\n\n".
    void logAppendsLines() {
        Wizard wizard;
        InstallatorNavigationController& frame = *wizard.frame;
        frame.logPregressText(QString());
        QCOMPARE(frame.progressTextView()->toPlainText(), QString());
        frame.logPregressText(QStringLiteral("one"));
        frame.logPregressText(QString());
        frame.logPregressText(QStringLiteral("two\n"));
        QCOMPARE(frame.progressTextView()->toPlainText(), QStringLiteral("one\ntwo\n\n"));
    }

    void instructionsAlwaysStandLast() {
        Wizard wizard;
        InstallatorNavigationController& frame = *wizard.frame;
        const QString folder = wizard.home.path() + QStringLiteral("/agent");
        // The folder has to exist before the script is written into it, and the script before
        // logging, because instructions are logged only for a folder that holds the scripts.
        QDir().mkpath(folder);
        testing::writeFile(folder + QStringLiteral("/StartAgent.sh"), "#!/bin/sh\n");
        frame.setInstructionsFolder(folder);
        frame.logPregressText(QStringLiteral("T1"));
        frame.logInstructionsIfNeedIt();
        QCOMPARE(frame.progressTextView()->toPlainText(),
                 QStringLiteral("T1\n") + instructions + "\n");
        // T2 lands after the first copy. The next call cuts that copy out and appends a new one,
        // but the newline that logging had added stays behind, hence the blank line between T1 and
        // T2.
        frame.logPregressText(QStringLiteral("T2"));
        frame.logInstructionsIfNeedIt();
        QCOMPARE(frame.progressTextView()->toPlainText(),
                 QStringLiteral("T1\n\nT2\n") + instructions + QStringLiteral("\n"));
        // Calling again with no new text still moves the copy: the text stays single, and one more
        // newline is left after T2.
        frame.logInstructionsIfNeedIt();
        QCOMPARE(frame.progressTextView()->toPlainText(),
                 QStringLiteral("T1\n\nT2\n\n") + instructions + QStringLiteral("\n"));
    }

    // They name scripts: a folder without them (a run that changed nothing) gets none, and a
    // copy logged before goes.
    void instructionsOnlyWhereTheScriptsAre() {
        Wizard wizard;
        InstallatorNavigationController& frame = *wizard.frame;
        // No folder has been set at this point, which counts the same as a folder that does not
        // exist: the log keeps just T1.
        frame.logPregressText(QStringLiteral("T1"));
        frame.logInstructionsIfNeedIt();
        QCOMPARE(frame.progressTextView()->toPlainText(), QStringLiteral("T1\n"));
        frame.setInstructionsFolder(wizard.home.path() + QStringLiteral("/missing"));
        frame.logInstructionsIfNeedIt();
        QCOMPARE(frame.progressTextView()->toPlainText(), QStringLiteral("T1\n"));
    }

    void logShownGrowsTheWindowDownwards() {
        Wizard wizard;
        InstallatorNavigationController& frame = *wizard.frame;
        frame.setGeometry(30, 50, 640, 400);
        frame.setProgressTextViewVisible(true);
        QVERIFY(frame.progressTextViewVisible());
        // The top left corner stays and the height becomes 522. It is not the current height plus
        // a fixed amount: showing and hiding differ by 126, and 400 + 126 would be 526.
        QCOMPARE(frame.geometry(), QRect(30, 50, 640, 522));
        QVERIFY(!frame.progressTextView()->isHidden());
        // Asking for the state it already has changes nothing, so repeated calls do not keep
        // enlarging the window.
        frame.setProgressTextViewVisible(true);
        QCOMPARE(frame.geometry(), QRect(30, 50, 640, 522));

        frame.show();
        testing::drainMainQueue();
        QCOMPARE(frame.geometry(), QRect(30, 50, 640, 522));
        QCOMPARE(frame.conteinerView()->geometry(), QRect(0, 5, 640, 357));
        const QRect log = frame.progressTextView()->geometry();
        // The container keeps its 357 and ends at 362, so the added height goes to the log, which
        // has to fit between the page and the button row without overlapping either.
        QVERIFY(log.top() >= 362);
        QVERIFY(log.bottom() < frame.backButton()->geometry().top());
        QVERIFY(frame.backButton()->geometry().bottom() < 522);

        // Hiding the log sets the height to 396 and does not restore the 400 from before it was
        // shown. The buttons move back up to between 362 and 396.
        frame.setProgressTextViewVisible(false);
        testing::drainMainQueue();
        QCOMPARE(frame.geometry(), QRect(30, 50, 640, 396));
        QVERIFY(frame.progressTextView()->isHidden());
        QVERIFY(frame.backButton()->geometry().top() >= 362);
        QVERIFY(frame.backButton()->geometry().bottom() < 396);
    }
};

// The Q_OBJECT class is defined in a .cpp file, so the moc output has to be included after it, or
// its meta-object code would be missing at link time.
QTEST_MAIN(NavigationControllerTest)
#include "NavigationControllerTest.moc"
