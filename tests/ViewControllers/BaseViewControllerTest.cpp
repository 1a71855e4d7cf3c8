/*
 * Checks what the wizard's pages have in common: default buttons, creation by identifier,
 * accessible names, the folder a chooser opens in, and the callbacks that tie a page to an
 * InstallationModel. Many of the tests build a Wizard, push a TestPage onto its frame, call the
 * page or the model's blocks directly, and compare what Received or the scripted UI recorded.
 * Answers for a chooser must be given before the call that opens it. Work meant for the main
 * thread shows its effect after the test has drained the main queue, so the order of push, call
 * and drain matters.
 */
#include "Common/PathControl.h"
#include "Common/TextFieldNumberFormatter.h"
#include "Platform/Ui/OpenPanel.h"
#include "ViewControllers/InstallationViewController.h"
#include "ViewControllers/LicenseAgreementViewController.h"
#include "ViewControllers/SetupSSLViewController.h"
#include "WizardFixture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <thread>

using testing::TestPage;
using testing::Wizard;

namespace {

TestPage* pushTestPage(InstallatorNavigationController& frame) {
    auto page = std::make_unique<TestPage>();
    // Taken before the move, because the frame owns the page afterwards. The pointer is good only
    // until the page is popped; a test that pops the page and looks at it again needs a QPointer.
    TestPage* pushed = page.get();
    frame.pushViewController(std::move(page));
    return pushed;
}

// What a page's callbacks received, in order.
struct Received {
    QStringList progress;
    // A finish without an error is stored as an empty optional, so the size counts every finish,
    // failed or not.
    std::vector<OptionalError> finishes;
    // Both blocks write here, which shows whether a text came before its finish. The two separate
    // lists can't show that.
    QStringList order;

    // The block keeps a bare pointer to this struct, so the struct must stay in place for as long
    // as the model may call it. The same holds for finishBlock().
    TextBlock progressBlock() {
        return [this](const QString& text) {
            progress.append(text);
            order.append(QStringLiteral("progress"));
        };
    }
    ErrorBlock finishBlock() {
        return [this](const OptionalError& error) {
            finishes.push_back(error);
            order.append(QStringLiteral("finish"));
        };
    }
};

// As assistive technology reads it.
bool hasAccessibleName(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    // Qt may return no interface for a widget; that counts as having no name.
    return accessible && !accessible->text(QAccessible::Name).isEmpty();
}

// A label that shows nothing has nothing to read.
bool showsNothing(QWidget* widget) {
    const auto* label = qobject_cast<QLabel*>(widget);
    // Both must be empty: a label with only a picture still needs a name. A widget that is not a
    // label gives false and so stays subject to the check.
    return label && label->text().isEmpty() && label->pixmap().isNull();
}

void checkAccessibleNames(QWidget* form) {
    // The search is recursive, so widgets nested in containers are checked too, as are the ones Qt
    // builds inside its own controls.
    for (QWidget* widget : form->findChildren<QWidget*>()) {
        const bool isControl =
            qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
            qobject_cast<QComboBox*>(widget) || qobject_cast<QPlainTextEdit*>(widget) ||
            qobject_cast<QLabel*>(widget);
        // Direct children of a combo box, such as its inner line edit, are left out because the
        // combo box itself is checked. A failing QVERIFY2 returns from this helper only: the test
        // is marked as failed, but its caller runs on.
        if (isControl && !showsNothing(widget) && widget->parentWidget() &&
            !qobject_cast<QComboBox*>(widget->parentWidget()))
            QVERIFY2(hasAccessibleName(widget), qPrintable(widget->objectName()));
    }
}

} // namespace

class BaseViewControllerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs after every test and every data row, when the test's local Wizard and pages are already
    // destroyed. A window that outlives them fails the row that left it behind.
    void cleanup() { QVERIFY(testing::noTopLevelWidgets()); }

    void defaults() {
        BaseViewController page;
        QVERIFY(page.canGoBack());
        QCOMPARE(page.backButtonTitle(), QStringLiteral("Back"));
        QVERIFY(!page.canGoNext());
        QCOMPARE(page.nextButtonTitle(), QStringLiteral("Next"));
        QVERIFY(!page.canFinish());
        // The page was never pushed, so it has no controller.
        QVERIFY(!page.navigationController());
    }

    void createsPagesFromTheLayout_data() {
        QTest::addColumn<QString>("identifier");
        // Object names that must belong to child widgets once the view has been loaded. A control
        // renamed in the layout but not here fails its row.
        QTest::addColumn<QStringList>("bound");
        QTest::newRow("licence") << QStringLiteral("LicenseAgreementViewController")
                                 << QStringList{"acceptCheckboxButton"};
        QTest::newRow("settings") << QStringLiteral("InstallationViewController")
                                  << QStringList{"installationPathControl",
                                                 "portTextField",
                                                 "vendorComboBox",
                                                 "kestruneDriverPathControl",
                                                 "workingDirectoryPathControl",
                                                 "driver1PathControl",
                                                 "driver2PathControl",
                                                 "driverPath1TestField",
                                                 "driverPath2TestField",
                                                 "agentNameCheckbox",
                                                 "agentNameTestField",
                                                 "useSSLCheckbox"};
        QTest::newRow("ssl") << QStringLiteral("SetupSSLViewController")
                             << QStringList{"trustStorePathControl", "trustStorePasswordTextField",
                                            "keyStorePathControl", "keyStorePasswordTextField",
                                            "certificateNameTextField"};
    }

    void createsPagesFromTheLayout() {
        QFETCH(QString, identifier);
        QFETCH(QStringList, bound);
        testing::ScriptedUi ui;
        const std::unique_ptr<BaseViewController> page =
            BaseViewController::createInstanceWithName(identifier);
        QVERIFY(page);
        QCOMPARE(QString::fromLatin1(page->metaObject()->className()), identifier);
        // Creating the page does not build its widgets; the first call to view() does, and it
        // returns the page itself. The lookups below therefore have to come after it.
        QVERIFY(!page->isViewLoaded());
        QCOMPARE(page->view(), page.get());
        for (const QString& name : bound)
            QVERIFY2(page->findChild<QWidget*>(name), qPrintable(name));
        checkAccessibleNames(page.get());
        // Each call makes a new page.
        const std::unique_ptr<BaseViewController> another =
            BaseViewController::createInstanceWithName(identifier);
        QVERIFY(another.get() != page.get());
    }

    void unknownIdentifierMakesNoPage() {
        // Announces the exact warning. QTest also fails the test if the warning never comes, so
        // this checks the message as well as the missing page.
        QTest::ignoreMessage(QtWarningMsg, "The layout Main has no scene \"Nowhere\"");
        QVERIFY(!BaseViewController::createInstanceWithName(QStringLiteral("Nowhere")));
    }

    void settingsFormsStartAsTheRecordDoes() {
        testing::ScriptedUi ui;
        auto settings = BaseViewController::createInstanceWithName(
            QStringLiteral("InstallationViewController"));
        // Loads the widgets. The lookups below are dereferenced without a null check, so they
        // would crash without this call.
        settings->view();
        QVERIFY(settings->findChild<QCheckBox*>(QStringLiteral("useSSLCheckbox"))->isChecked());
        QVERIFY(!settings->findChild<QCheckBox*>(QStringLiteral("agentNameCheckbox"))->isChecked());
        QVERIFY(qobject_cast<const TextFieldNumberFormatter*>(
            settings->findChild<QLineEdit*>(QStringLiteral("portTextField"))->validator()));
        // Blanks inside an agent name are allowed; the shared name rule checks its ends.
        QVERIFY(
            !settings->findChild<QLineEdit*>(QStringLiteral("agentNameTestField"))->validator());
        // The installation folder, the working folder and three drivers. The count notices a path
        // control that is added or lost.
        QCOMPARE(settings->findChildren<PathControl*>().size(), 5);

        auto ssl =
            BaseViewController::createInstanceWithName(QStringLiteral("SetupSSLViewController"));
        ssl->view();
        for (const char* name : {"trustStorePasswordTextField", "keyStorePasswordTextField"})
            QCOMPARE(ssl->findChild<QLineEdit*>(QString::fromLatin1(name))->echoMode(),
                     QLineEdit::Password);
        QCOMPARE(ssl->findChild<QLineEdit*>(QStringLiteral("certificateNameTextField"))->echoMode(),
                 QLineEdit::Normal);
        QCOMPARE(ssl->findChildren<PathControl*>().size(), 2);
    }

    void frameFormHasAccessibleNames() {
        Wizard wizard;
        checkAccessibleNames(wizard.frame.get());
    }

    void chooserStartsInTheNearestExistingFolder_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("start");
        // True when the chooser is to pick a folder, false when it is to pick a file.
        QTest::addColumn<bool>("folder");
        // "@" stands for a temporary folder holding "folder/file.txt".
        QTest::newRow("existing folder") << "@/folder"
                                         << "@/folder" << true;
        QTest::newRow("existing file") << "@/folder/file.txt"
                                       << "@/folder" << false;
        // Neither "gone" nor "deeper" exists, so the start climbs from the file's folder past both
        // of them to "@/folder".
        QTest::newRow("file in a deleted folder") << "@/folder/gone/deeper/driver.jar"
                                                  << "@/folder" << false;
        // The slash must not make the missing folder count as existing: the start is its parent.
        QTest::newRow("folder with trailing slash") << "@/folder/gone/"
                                                    << "@/folder" << true;
        // The root gives the same empty start directory as a control without an address.
        QTest::newRow("root") << "/"
                              << "" << true;
        QTest::newRow("no address") << ""
                                    << "" << false;
    }

    void chooserStartsInTheNearestExistingFolder() {
        QFETCH(QString, address);
        QFETCH(QString, start);
        QFETCH(bool, folder);
        Wizard wizard;
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(QStringLiteral("folder"));
        testing::writeFile(dir.path() + QStringLiteral("/folder/file.txt"), "x");
        // With a temporary folder /tmp/t, "@/folder/file.txt" becomes "/tmp/t/folder/file.txt".
        // Rows without "@" stay as they are.
        address.replace(QLatin1Char('@'), dir.path());
        start.replace(QLatin1Char('@'), dir.path());

        TestPage* page = pushTestPage(*wizard.frame);
        PathControl control;
        // The row without an address leaves the control's URL unset instead of giving it an empty
        // file URL.
        if (!address.isEmpty())
            control.setURL(QUrl::fromLocalFile(address));
        // Queued first, because the chooser is opened and answered inside the next call.
        wizard.ui.answerOpenPanel(platform::ModalResponseCancel);
        page->pathControlStartSelection(&control, folder);

        QCOMPARE(wizard.ui.openPanels().size(), size_t(1));
        const platform::OpenPanelOptions& options = wizard.ui.openPanels().front();
        QCOMPARE(options.directory, start);
        QVERIFY(!options.allowsMultipleSelection);
        // Files and folders exclude each other, and new folders can be made only where a folder is
        // wanted.
        QCOMPARE(options.canChooseFiles, !folder);
        QCOMPARE(options.canChooseDirectories, folder);
        QCOMPARE(options.canCreateDirectories, folder);
    }

    void chooserSetsTheLastChoiceAndAlwaysRefreshes_data() {
        QTest::addColumn<long>("response");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("expected");
        // Response 1 confirms and 0 cancels. Of two confirmed paths the last one is taken.
        QTest::newRow("confirmed")
            << 1L << QStringList{"/x/first.jks", "/x/last.jks"} << "/x/last.jks";
        QTest::newRow("confirmed, nothing chosen") << 1L << QStringList{} << "/old/store.jks";
        // The paths are there although the answer is cancel, so the row proves that the response
        // decides and not the list.
        QTest::newRow("cancelled") << 0L << QStringList{"/x/ignored.jks"} << "/old/store.jks";
    }

    void chooserSetsTheLastChoiceAndAlwaysRefreshes() {
        QFETCH(long, response);
        QFETCH(QStringList, paths);
        QFETCH(QString, expected);
        Wizard wizard;
        TestPage* page = pushTestPage(*wizard.frame);
        // Runs what the push left in the queue before the record is cleared. A canGoNext found at
        // the end can then come only from the chooser.
        testing::drainMainQueue();
        page->asked.clear();
        PathControl control;
        control.setURL(QUrl::fromLocalFile(QStringLiteral("/old/store.jks")));
        wizard.ui.answerOpenPanel(response, paths);
        page->pathControlStartSelection(&control, false);
        QCOMPARE(control.path(), expected);
        // The refresh may be queued, so it is looked for after draining. It is expected in every
        // row, also where the path did not change.
        testing::drainMainQueue();
        QVERIFY(page->asked.contains(QStringLiteral("canGoNext")));
    }

    void finishTextRule_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("failure");
        // A finish counts as failed only if its text holds both "error" and "stopped", in any case
        // and also inside longer words.
        QTest::newRow("both words, any case") << QStringLiteral("Error: the agent STOPPED") << true;
        QTest::newRow("both inside words") << QStringLiteral("errors; unstopped") << true;
        QTest::newRow("error only") << QStringLiteral("Error: bad password") << false;
        QTest::newRow("stopped only") << QStringLiteral("The old agent stopped") << false;
        QTest::newRow("neither") << QStringLiteral("Can't find correct .jar file") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void finishTextRule() {
        QFETCH(QString, text);
        QFETCH(bool, failure);
        Wizard wizard;
        TestPage* page = pushTestPage(*wizard.frame);
        const auto model = InstallationModel::create();
        Received received;
        page->setupModelCallbacks(model, received.progressBlock(), received.finishBlock());
        // Calls the block that setupModelCallbacks put into the model, as the model would at the
        // end of its work.
        model->finishBlock()(text);

        QCOMPARE(received.progress, QStringList{text});
        // The closing text is reported as progress before the finish, also when it is empty.
        QCOMPARE(received.order, (QStringList{"progress", "finish"}));
        QCOMPARE(received.finishes.size(), size_t(1));
        if (failure) {
            QVERIFY(received.finishes.front().has_value());
            // The whole text becomes the error's domain, so nothing of the message is lost.
            QCOMPARE(received.finishes.front()->domain, text);
            QCOMPARE(received.finishes.front()->code, qint64(1001));
        } else {
            QVERIFY(!received.finishes.front().has_value());
        }
        QVERIFY(wizard.ui.alerts().empty());
    }

    void errorAndProgressWrappers() {
        Wizard wizard;
        TestPage* page = pushTestPage(*wizard.frame);
        const auto model = InstallationModel::create();
        Received received;
        page->setupModelCallbacks(model, received.progressBlock(), received.finishBlock());

        model->errorBlock()(std::nullopt);
        // An absent error is dropped: it brings neither a progress text nor a finish.
        QVERIFY(received.order.isEmpty());

        const Error error{QStringLiteral("domain"), 5,
                          QStringLiteral("The file could not be copied.")};
        model->errorBlock()(error);
        model->progressBlock()(QStringLiteral("Copying files"));
        // The error alone makes the first two entries, its description as progress and then the
        // finish. The third comes from progressBlock().
        QCOMPARE(received.order, (QStringList{"progress", "finish", "progress"}));
        QCOMPARE(received.progress,
                 (QStringList{"The file could not be copied.", "Copying files"}));
        // The error is handed on unchanged, whereas a failing finish text is turned into a new
        // error.
        QCOMPARE(received.finishes.front(), OptionalError(error));
    }

    void secondSetupReplacesTheFirst() {
        Wizard wizard;
        TestPage* page = pushTestPage(*wizard.frame);
        const auto model = InstallationModel::create();
        Received first;
        Received second;
        page->setupModelCallbacks(model, first.progressBlock(), first.finishBlock());
        page->setupModelCallbacks(model, second.progressBlock(), second.finishBlock());
        model->progressBlock()(QStringLiteral("text"));
        model->finishBlock()(QString());
        QVERIFY(first.order.isEmpty());
        // The first "progress" is from the text. The other two entries are from the finish, whose
        // null text is still reported.
        QCOMPARE(second.order, (QStringList{"progress", "progress", "finish"}));
    }

    void unsupportedJavaAlertWhileThePageIsOnTop() {
        Wizard wizard;
        // Becomes null when the frame destroys the page, which is checked after the pops.
        QPointer<TestPage> page = pushTestPage(*wizard.frame);
        const auto model = InstallationModel::create();
        // No page callbacks: the reports are swallowed, the alert still comes.
        page->setupModelCallbacks(model, {}, {});
        // With the flag not yet set, neither an error nor a finish brings the alert.
        model->errorBlock()(Error{QStringLiteral("d"), 1, QStringLiteral("failed")});
        model->finishBlock()(QStringLiteral("done"));
        QVERIFY(wizard.ui.alerts().empty());

        model->setHasUnsupportedJavaVersion(true);
        model->finishBlock()(QStringLiteral("done"));
        QCOMPARE(wizard.ui.alerts().size(), size_t(1));
        QCOMPARE(wizard.ui.alerts().back().informativeText,
                 QStringLiteral("Unsupported Java version"));
        // The alert is not limited to one per page: each finish brings its own. None of them ends
        // the program.
        model->finishBlock()(QStringLiteral("again"));
        QCOMPARE(wizard.ui.alerts().size(), size_t(2));
        QCOMPARE(wizard.ui.terminations(), 0);

        // Not on top: no navigation controller, no alert.
        TestPage* above = pushTestPage(*wizard.frame);
        model->finishBlock()(QStringLiteral("hidden"));
        QCOMPARE(wizard.ui.alerts().size(), size_t(2));

        // Destroyed: no alert either.
        wizard.frame->popViewController();
        // The pop has already destroyed this page, so its pointer may be named but not followed.
        Q_UNUSED(above)
        wizard.frame->popViewController();
        QVERIFY(page.isNull());
        // The model still holds the callbacks of the destroyed page, so they have to cope with its
        // absence. Draining afterwards would bring out an alert that was only queued.
        model->finishBlock()(QStringLiteral("gone"));
        testing::drainMainQueue();
        QCOMPARE(wizard.ui.alerts().size(), size_t(2));
    }

    void unsupportedJavaAlertFromABackgroundThreadWaitsForTheMainQueue() {
        Wizard wizard;
        TestPage* page = pushTestPage(*wizard.frame);
        const auto model = InstallationModel::create();
        testing::Recorder progress;
        page->setupModelCallbacks(model, [&progress](const QString& text) { progress.add(text); },
                                  {});
        model->setHasUnsupportedJavaVersion(true);
        // The thread holds its own reference to the model. The join ends the call before anything
        // is compared.
        std::thread([model] { model->finishBlock()(QStringLiteral("from the agent")); }).join();
        // The progress text has arrived before the queue is drained, so it is passed on directly
        // from the calling thread; only the alert waits.
        QCOMPARE(progress.texts(), QStringList{"from the agent"});
        QVERIFY(wizard.ui.alerts().empty());
        testing::drainMainQueue();
        QCOMPARE(wizard.ui.alerts().size(), size_t(1));
        QCOMPARE(wizard.ui.terminations(), 0);
    }
};

// The class is declared in this source file, so its moc output has to be included here, after the
// class.
QTEST_MAIN(BaseViewControllerTest)
#include "BaseViewControllerTest.moc"
