// The window tells where the installation stands (progress, outcome, hints), offers choosers
// by kind, keeps one layout, and can be done with the keyboard and read by assistive technology.
#include "Common/FieldHint.h"
#include "InstallationModel/SettingsValidation.h"
#include "PagesFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScopeGuard>

using testing::Buttons;
using testing::control;
using testing::pathControl;
using testing::Wizard;

namespace {

// The page a row is about, reached as a user would.
BaseViewController* openPage(Wizard& wizard, const QString& name) {
    // The licence page is on top of a new wizard, so it is returned without a click. The settings
    // and SSL pages are both reached through openSettingsPage(), and any name other than "licence"
    // and "settings" ends on the page after the settings.
    if (name == QLatin1String("licence"))
        return wizard.top();
    InstallationViewController* settings = testing::openSettingsPage(wizard);
    if (name == QLatin1String("settings"))
        return settings;
    // QAbstractButton::click() does nothing on a disabled button, so the required fields are
    // filled and the main queue is drained before Next is clicked. Were Next still disabled, the
    // settings page would stay on top and be returned again.
    testing::fillRequired(wizard, settings);
    testing::drainMainQueue();
    wizard.frame->nextButton()->click();
    return wizard.top();
}

// Shown and active, so that focus and layout are real.
bool showActive(Wizard& wizard) {
    // The window is shown first, then activated, and qWaitForWindowActive() runs the event loop
    // until it is active or the wait times out. The result goes back to the caller because QVERIFY
    // has to stand in the test function itself to end the test.
    wizard.frame->show();
    QApplication::setActiveWindow(wizard.frame.get());
    return QTest::qWaitForWindowActive(wizard.frame.get());
}

// The text "(none)" tells a missing focus from a focused widget whose object name is empty, so a
// failed comparison shows which of the two it was.
QString focusName() {
    QWidget* focused = QApplication::focusWidget();
    return focused ? focused->objectName() : QStringLiteral("(none)");
}

// The interface belongs to Qt's accessibility cache, so callers must not delete it. The result can
// be null, which accessibleNamesAndRoles() checks before reading from it.
QAccessibleInterface* accessible(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget);
}

// The page is searched before the whole window, so a name on the page wins over the same name
// elsewhere. The fallback is for widgets such as nextButton, which belongs to the frame and not to
// a page. Null means that neither has the name.
QWidget* widgetNamed(Wizard& wizard, BaseViewController* page, const QString& name) {
    if (QWidget* own = page->findChild<QWidget*>(name))
        return own;
    return wizard.frame->findChild<QWidget*>(name);
}

// The position is taken in window coordinates, so that widgets with different parents, and even on
// different pages, can be compared.
int leftOf(const QWidget* widget) {
    return widget->mapTo(widget->window(), QPoint(0, 0)).x();
}

// Port, reason and registration are filled in whatever the status. The rows of outcomeAtAGlance()
// thereby also prove that summary() picks what fits: the completed line leaves out the reason, and
// the failed lines leave out the registration.
InstallationOutcome outcomeOf(InstallationOutcome::Status status) {
    InstallationOutcome outcome;
    outcome.status = status;
    outcome.port = Port::parse(u"8193");
    outcome.reason = QStringLiteral("the agent did not answer on port 8193");
    outcome.registration = QStringLiteral("com.brellix.DataExtractorAgent");
    // Checked: the agent answered as this process.
    if (status == InstallationOutcome::Status::Completed)
        outcome.agentPid = 4242;
    return outcome;
}

} // namespace

// Qt Test runs each private slot as a test, and one with a matching _data slot once per row, with
// QFETCH reading the columns by name. Apart from stepTexts(), which needs no window, each test
// builds its own Wizard as a local, so no state passes between rows through it. Tests that read
// focus or layout call showActive() first; the others work on the widgets without it.
class WizardWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after every test function and every data row. The local Wizard is
    // destroyed by then, so a top-level widget still alive has outlived its test and fails that
    // row, before it can disturb the focus or layout of the next one.
    void cleanup() { QVERIFY(testing::noTopLevelWidgets()); }

    // Progress: the step's name, its count and, on long steps, the time it has taken.
    void stepTexts_data() {
        // QFETCH needs the exact type of the column. A string literal is stored as a QString, but
        // a plain 0 would be an int in the qint64 column, hence the casts in the rows below.
        QTest::addColumn<int>("step");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("first") << 0 << qint64(0) << "[1/7] Stopping the running agent";
        QTest::newRow("copying, short") << 2 << qint64(2) << "[3/7] Copying the agent's files";
        // The limit is inclusive: at 2 seconds the row above expects no time, and at the limit
        // itself this one expects "(3 s)". The 3 is written out in the text, so a change of the
        // constant needs a change here too.
        QTest::newRow("copying, long")
            << 2 << InstallatorNavigationController::elapsedShownFromSeconds
            << "[3/7] Copying the agent's files (3 s)";
        QTest::newRow("passwords") << 4 << qint64(0) << "[5/7] Handing over the passwords";
        QTest::newRow("waiting") << 6 << qint64(12)
                                 << "[7/7] Waiting for the agent to answer (12 s)";
    }

    void stepTexts() {
        QFETCH(int, step);
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        // stepText() is static, so no window is needed. The enum counts from 0 and the text from
        // 1: step 4 reads "[5/7]".
        QCOMPARE(
            InstallatorNavigationController::stepText(static_cast<InstallationStep>(step), seconds),
            text);
    }

    void progressBarFollowsTheSteps() {
        Wizard wizard;
        InstallatorNavigationController& frame = *wizard.frame;
        // isHidden() tells the widget's own state. isVisible() would be false for every child of a
        // window that is not on screen and could not show the change made below.
        QVERIFY(frame.progressPane()->isHidden());
        frame.setProgressTextViewVisible(true);
        frame.installationDidStart();
        QVERIFY(!frame.progressPane()->isHidden());
        // The bar counts the steps already finished. It starts at 0, entering the third step gives
        // 2, and entering the seventh gives 6, so running the last step does not yet fill it. A
        // completed outcome does.
        QCOMPARE(frame.progressBar()->maximum(), installationStepCount);
        QCOMPARE(frame.progressBar()->value(), 0);

        frame.showInstallationStep(InstallationStep::Copying);
        QCOMPARE(frame.progressBar()->value(), 2);
        QCOMPARE(frame.progressStepLabel()->text(),
                 QStringLiteral("[3/7] Copying the agent's files"));
        // The steps between Copying and Waiting are left out on purpose of the sequence here: the
        // bar takes its value from the step it is given, not from the number of calls.
        frame.showInstallationStep(InstallationStep::Waiting);
        // The elapsed time is added to the text of the current step, so the step has to be set
        // first. 14 seconds is above the limit of 3, so the time appears.
        frame.refreshStepElapsed(14);
        QCOMPARE(frame.progressBar()->value(), 6);
        QCOMPARE(frame.progressStepLabel()->text(),
                 QStringLiteral("[7/7] Waiting for the agent to answer (14 s)"));
        // The bar's description follows the label, elapsed time included, so it has to be renewed
        // whenever the label's text changes.
        QCOMPARE(accessible(frame.progressBar())->text(QAccessible::Description),
                 frame.progressStepLabel()->text());

        frame.showInstallationOutcome(outcomeOf(InstallationOutcome::Status::Completed));
        QCOMPARE(frame.progressBar()->value(), installationStepCount);
        // A late step changes nothing once the run has ended.
        frame.showInstallationStep(InstallationStep::Stopping);
        // Were this not ignored after the end, 20 seconds would put a step's text with its time
        // over the outcome line.
        frame.refreshStepElapsed(20);
        QCOMPARE(frame.progressBar()->value(), installationStepCount);
        // The start of the line is enough here, because outcomeAtAGlance() compares it in full.
        QVERIFY(
            frame.progressStepLabel()->text().startsWith(QStringLiteral("Installation completed")));
    }

    // The outcome at a glance: its line, the status icon and the window title.
    void outcomeAtAGlance_data() {
        // The line is the full sentence for the label, and the glance is the short form for the
        // window title and the icon's accessible name. Both kinds of failure share one glance:
        // that the earlier installation was restored is told by the line alone.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("glance");
        QTest::addColumn<bool>("barFull");
        QTest::newRow("completed")
            << int(InstallationOutcome::Status::Completed)
            << "Installation completed. The agent runs on port 8193 (registered as "
               "com.brellix.DataExtractorAgent)."
            << "Installation completed" << true;
        QTest::newRow("failed") << int(InstallationOutcome::Status::Failed)
                                << "Installation failed: the agent did not answer on port 8193."
                                << "Installation failed" << false;
        QTest::newRow("failed and restored")
            << int(InstallationOutcome::Status::FailedRestored)
            << "Installation failed: the agent did not answer on port 8193. The earlier "
               "installation was restored."
            << "Installation failed" << false;
    }

    void outcomeAtAGlance() {
        QFETCH(int, status);
        QFETCH(QString, line);
        QFETCH(QString, glance);
        QFETCH(bool, barFull);
        Wizard wizard;
        InstallatorNavigationController& frame = *wizard.frame;
        frame.setProgressTextViewVisible(true);
        frame.installationDidStart();
        // A step is under way when the outcome arrives, so the bar stands short of its maximum.
        // This makes the check at the end tell a completed run, which fills the bar, from a failed
        // one, which must not.
        frame.showInstallationStep(InstallationStep::Registering);
        const InstallationOutcome outcome =
            outcomeOf(static_cast<InstallationOutcome::Status>(status));
        // The text is checked on the outcome itself before the window is, so that a wrong sentence
        // can be told from a label that does not show it.
        QCOMPARE(outcome.summary(), line);
        frame.showInstallationOutcome(outcome);
        QCOMPARE(frame.installationOutcome()->status, outcome.status);
        QCOMPARE(frame.progressStepLabel()->text(), line);
        QCOMPARE(frame.windowTitle(), testing::installerName + QStringLiteral(" - ") + glance);
        QVERIFY(!frame.statusIconLabel()->pixmap().isNull());
        QCOMPARE(accessible(frame.statusIconLabel())->text(QAccessible::Name), glance);
        // Comparing the two truth values checks both directions in one line: full after a
        // completed run, and not full after either failure.
        QCOMPARE(frame.progressBar()->value() == frame.progressBar()->maximum(), barFull);
    }

    // Why Next is disabled: a hint under each touched field whose value keeps it so.
    void hintsOnceTouched_data() {
        // The action is a key into the chain of conditions in hintsOnceTouched(). A new action
        // needs a branch there, since one without a branch leaves the page untouched, which is
        // what "nothing" relies on.
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("hint"); // object name of the hint shown, empty for none
        QTest::addColumn<QString>("text");
        QTest::newRow("untouched drivers") << "settings"
                                           << "nothing" << QString() << QString();
        QTest::newRow("port cleared") << "settings"
                                      << "port cleared"
                                      << "portHint"
                                      << "A port from 1 to 65535";
        // 8193 lies within 1 to 65535, so the port has no hint. The other fields have not been
        // touched, so they show none either, even where a value is still needed.
        QTest::newRow("port typed") << "settings"
                                    << "port typed" << QString() << QString();
        QTest::newRow("driver chooser cancelled") << "settings"
                                                  << "driver cancelled"
                                                  << "driver1Hint"
                                                  << "Choose the driver file";
        QTest::newRow("Teradata's second driver a folder") << "settings"
                                                           << "second driver folder"
                                                           << "driver2Hint"
                                                           << "Choose the driver file";
        QTest::newRow("folder inside the installer") << "settings"
                                                     << "folder in bundle"
                                                     << "installationPathHint"
                                                     << "The folder lies inside the installer";
        QTest::newRow("working folder a file") << "settings"
                                               << "working folder file"
                                               << "workingDirectoryHint"
                                               << "Choose a folder, not a file";
        // Turning the switch on counts as touching the name: the hint appears although nothing was
        // typed into the field.
        QTest::newRow("agent name on, empty") << "settings"
                                              << "agent name on"
                                              << "agentNameHint"
                                              << "The agent name must not be empty";
        QTest::newRow("store chooser cancelled") << "ssl"
                                                 << "store cancelled"
                                                 << "trustStoreHint"
                                                 << "Choose the store file";
        QTest::newRow("password typed and cleared") << "ssl"
                                                    << "password cleared"
                                                    << "keyStorePasswordHint"
                                                    << "Enter the password";
    }

    void hintsOnceTouched() {
        QFETCH(QString, page);
        QFETCH(QString, action);
        QFETCH(QString, hint);
        QFETCH(QString, text);
        Wizard wizard;
        BaseViewController* shown = openPage(wizard, page);
        QVERIFY(shown);
        testing::drainMainQueue();
        if (action == QLatin1String("port cleared")) {
            // One character is typed and removed again, which leaves the field as empty as it
            // began but touched. This is the difference from the row in which nothing is done.
            auto* port = control<QLineEdit>(shown, "portTextField");
            QTest::keyClicks(port, QStringLiteral("8"));
            QTest::keyClick(port, Qt::Key_Backspace);
        } else if (action == QLatin1String("port typed")) {
            QTest::keyClicks(control<QLineEdit>(shown, "portTextField"), QStringLiteral("8193"));
        } else if (action == QLatin1String("driver cancelled")) {
            // The answer has to be set before the click, since the click opens the chooser. 0
            // without a file is the cancelled chooser, while 1 with a list of files, as in
            // keyboardOnPathControls(), is a choice.
            wizard.ui.answerOpenPanel(0);
            pathControl(shown, "driver1PathControl")->click();
        } else if (action == QLatin1String("second driver folder")) {
            // Index 1 is Teradata, which has a second driver. The home folder then goes where a
            // file is needed, so the value is set but of the wrong kind.
            testing::chooseVendor(shown, 1);
            testing::choose(wizard, pathControl(shown, "driver2PathControl"), wizard.home.path());
        } else if (action == QLatin1String("folder in bundle")) {
            testing::choose(wizard, pathControl(shown, "installationPathControl"),
                            wizard.bundle.bundlePath() + QStringLiteral("/Contents"));
        } else if (action == QLatin1String("working folder file")) {
            // The reverse of the driver row above: an existing file is chosen where a folder is
            // needed.
            testing::choose(wizard, pathControl(shown, "workingDirectoryPathControl"),
                            testing::makeFile(wizard, QStringLiteral("a file")));
        } else if (action == QLatin1String("agent name on")) {
            control<QCheckBox>(shown, "agentNameCheckbox")->click();
        } else if (action == QLatin1String("store cancelled")) {
            wizard.ui.answerOpenPanel(0);
            pathControl(shown, "trustStorePathControl")->click();
        } else if (action == QLatin1String("password cleared")) {
            auto* password = control<QLineEdit>(shown, "keyStorePasswordTextField");
            QTest::keyClicks(password, QStringLiteral("k"));
            QTest::keyClick(password, Qt::Key_Backspace);
        }
        // Work that the action left on the main queue is run before the hints are read; otherwise
        // the loop could see their earlier state.
        testing::drainMainQueue();
        // The loop covers all hints of the page and not just the expected one, so a row also fails
        // when a second hint shows. For a row with an empty hint name, the named hints must all be
        // hidden.
        for (FieldHint* each : shown->findChildren<FieldHint*>()) {
            const bool expected = each->objectName() == hint;
            QVERIFY2(each->isHidden() != expected, qPrintable(each->objectName()));
            if (expected) {
                QCOMPARE(each->text(), text);
                QCOMPARE(accessible(each)->text(QAccessible::Name), text);
                // The palette's own colours: no colour of its own.
                QCOMPARE(each->palette(), shown->palette());
            }
        }
    }

    // A driver in ~/Downloads: where the host guards it, the warning under the field, and Next
    // stays enabled; elsewhere no hint.
    void privacyFolderHint_data() {
        // The rows are named after the two kinds of host, but the flag is set by hand, so both run
        // on either system.
        QTest::addColumn<bool>("guards");
        QTest::newRow("macOS") << true;
        QTest::newRow("Linux") << false;
    }

    void privacyFolderHint() {
        QFETCH(bool, guards);
        settings_validation::setGuardsPrivacyFoldersForTesting(guards);
        // The setting lives outside the wizard and would carry over into later tests. The guard
        // puts it back to std::nullopt even when a failed check returns early, and being declared
        // before the wizard it runs after the wizard is gone.
        const auto restore = qScopeGuard(
            [] { settings_validation::setGuardsPrivacyFoldersForTesting(std::nullopt); });
        Wizard wizard;
        BaseViewController* shown = openPage(wizard, QStringLiteral("settings"));
        QVERIFY(shown);
        // The whole page is made valid first and one driver is replaced afterwards, so the state
        // of Next at the end depends on that driver and not on some other field left empty.
        testing::fillRequired(wizard, shown);
        const QString driver = testing::makeFile(wizard, QStringLiteral("Downloads/one.jar"));
        testing::choose(wizard, pathControl(shown, "driver1PathControl"), driver);
        testing::drainMainQueue();
        auto* hint = shown->findChild<FieldHint*>(QStringLiteral("driver1Hint"));
        QVERIFY(hint);
        // The hint is hidden exactly when the host does not guard the folder, so one line serves
        // both rows.
        QCOMPARE(hint->isHidden(), !guards);
        if (guards)
            QCOMPARE(hint->text(), driver + QStringLiteral(" lies in a folder macOS protects: the "
                                                           "agent, started by launchd, cannot "
                                                           "read it without Full Disk Access."));
        QVERIFY(wizard.frame->nextButton()->isEnabled());
    }

    // Choosers filter by kind (always with all files) and start in the current value's folder;
    // the "Choose…" button beside a path opens the same chooser.
    void choosersByKind_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("filters");
        QTest::addColumn<bool>("folders");
        // These are the filters for the kind alone. The entry for all files is not part of
        // nameFilters; chooserNameFilters() adds it at the end, and the test checks it there.
        const QStringList drivers{"Drivers (*.jar)"};
        const QStringList stores{"Key stores (*.jks *.p12 *.pfx *.keystore)"};
        QTest::newRow("driver") << "settings"
                                << "chooseDriver1Button" << drivers << false;
        QTest::newRow("Kestrune driver") << "settings"
                                         << "chooseKestruneDriverButton" << drivers << false;
        QTest::newRow("installation folder")
            << "settings"
            << "chooseInstallationPathButton" << QStringList() << true;
        QTest::newRow("working folder") << "settings"
                                        << "chooseWorkingDirectoryButton" << QStringList() << true;
        QTest::newRow("trust store") << "ssl"
                                     << "chooseTrustStoreButton" << stores << false;
        QTest::newRow("key store") << "ssl"
                                   << "chooseKeyStoreButton" << stores << false;
    }

    void choosersByKind() {
        QFETCH(QString, page);
        QFETCH(QString, button);
        QFETCH(QStringList, filters);
        QFETCH(bool, folders);
        Wizard wizard;
        BaseViewController* shown = openPage(wizard, page);
        // The way to the page may already have opened choosers, so the count is compared with the
        // one taken just before the click and not with a fixed number.
        const size_t before = wizard.ui.openPanels().size();
        auto* choose = shown->findChild<QPushButton*>(button);
        QVERIFY(choose);
        QCOMPARE(choose->text(), QStringLiteral("Choose…"));
        choose->click();
        QCOMPARE(wizard.ui.openPanels().size(), before + 1);
        const platform::OpenPanelOptions& options = wizard.ui.openPanels().back();
        QCOMPARE(options.nameFilters, filters);
        // A chooser takes either folders or files, not both, so the two flags are always opposite.
        QCOMPARE(options.canChooseDirectories, folders);
        QCOMPARE(options.canChooseFiles, !folders);
        if (!folders) {
            QCOMPARE(platform::chooserNameFilters(options).last(), QStringLiteral("All files (*)"));
            // The home folder the control starts with.
            QCOMPARE(options.directory, wizard.home.path());
        }
    }

    // One label column on every page and for every vendor; the fields stretch with the window,
    // whose height is fixed.
    void oneLabelColumn() {
        Wizard wizard;
        InstallationViewController* settings = testing::openSettingsPage(wizard);
        // Positions and widths mean something only after the layout has run, which needs the
        // window on screen.
        QVERIFY(showActive(wizard));
        // The left edge of a field marks where the label column ends. It is measured once, and
        // each later field is compared with this value.
        const int column = leftOf(pathControl(settings, "installationPathControl"));
        // The vendors are the indexes 0 to 5. Their captions differ in length, such as "Oracle
        // Driver" and "Teradata Driver 1", and a column sized to the current caption would move
        // the fields.
        for (int vendor = 0; vendor < 6; ++vendor) {
            testing::chooseVendor(settings, vendor);
            // Changing a caption posts a layout request, so the events are processed before the
            // positions are read.
            QApplication::processEvents();
            QCOMPARE(leftOf(pathControl(settings, "driver1PathControl")), column);
            QCOMPARE(leftOf(control<QLineEdit>(settings, "portTextField")), column);
        }
        const int width = pathControl(settings, "installationPathControl")->width();
        // The window grows by 200 pixels in width alone, and the field has to take all of them: a
        // label column that took a share would leave it narrower than width + 200.
        wizard.frame->resize(wizard.frame->width() + 200, wizard.frame->height());
        QApplication::processEvents();
        QCOMPARE(pathControl(settings, "installationPathControl")->width(), width + 200);
        // Equal minimum and maximum are what fix the height, whatever page or vendor is shown.
        QCOMPARE(wizard.frame->minimumHeight(), 396);
        QCOMPARE(wizard.frame->maximumHeight(), 396);

        testing::fillRequired(wizard, settings);
        testing::drainMainQueue();
        wizard.frame->nextButton()->click();
        QApplication::processEvents();
        // The column measured on the settings page is used again here, so the fields do not jump
        // sideways when the page changes.
        QCOMPARE(leftOf(pathControl(wizard.top(), "trustStorePathControl")), column);
        wizard.frame->hide();
    }

    // The first field of each page has the focus; Tab goes through the page, then the buttons.
    void tabOrder_data() {
        // Each list starts with the widget that has the focus when the page opens and ends with
        // the same one, which proves that the circle closes. Five names on the licence page
        // therefore mean four presses of Tab.
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("licence") << "licence"
                                 << QStringList{"licenseTextView", "acceptCheckboxButton",
                                                "nextButton", "cancelButton", "licenseTextView"};
        // Next is missing here and on the SSL page because Tab passes over a disabled button and
        // required fields are still empty. The "Choose…" buttons are no stops either; from the
        // keyboard, the path controls open the same choosers.
        QTest::newRow("settings") << "settings"
                                  << QStringList{"installationPathControl",
                                                 "portTextField",
                                                 "vendorComboBox",
                                                 "driver1PathControl",
                                                 "kestruneDriverPathControl",
                                                 "workingDirectoryPathControl",
                                                 "useSSLCheckbox",
                                                 "agentNameCheckbox",
                                                 "backButton",
                                                 "cancelButton",
                                                 "installationPathControl"};
        QTest::newRow("ssl") << "ssl"
                             << QStringList{"trustStorePathControl",
                                            "trustStorePasswordTextField",
                                            "keyStorePathControl",
                                            "keyStorePasswordTextField",
                                            "certificateNameTextField",
                                            "backButton",
                                            "cancelButton",
                                            "trustStorePathControl"};
    }

    void tabOrder() {
        QFETCH(QString, page);
        QFETCH(QStringList, order);
        Wizard wizard;
        // Without an active window there is no focus widget, and each name would read "(none)".
        QVERIFY(showActive(wizard));
        // Ticking the box enables Next, which the licence list expects as a stop. The key is sent
        // straight to the box and does not move the focus, so the order still starts at
        // licenseTextView.
        if (page == QLatin1String("licence"))
            QTest::keyClick(control<QCheckBox>(wizard.top(), "acceptCheckboxButton"),
                            Qt::Key_Space);
        openPage(wizard, page);
        testing::drainMainQueue();
        QStringList seen{focusName()};
        for (qsizetype i = 1; i < order.size(); ++i) {
            // Tab goes to whichever widget has the focus now, so a widget that kept the key for
            // itself, as a text field can, would appear twice in a row.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen.append(focusName());
        }
        QCOMPARE(seen, order);
        wizard.frame->hide();
    }

    // The focus stays where it was after a chooser; Return and Space open a path's chooser.
    void keyboardOnPathControls_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
    }

    void keyboardOnPathControls() {
        QFETCH(int, key);
        Wizard wizard;
        InstallationViewController* page = testing::openSettingsPage(wizard);
        QVERIFY(showActive(wizard));
        PathControl* driver = pathControl(page, "driver1PathControl");
        driver->setFocus();
        const QString file = testing::makeFile(wizard, QStringLiteral("drivers/d.jar"));
        // The answer is set before the key is pressed, because the chooser opens while the key is
        // handled and the path is read right after it.
        wizard.ui.answerOpenPanel(1, {file});
        QTest::keyClick(driver, static_cast<Qt::Key>(key));
        // Exactly one chooser: a key handled by both the control and the window, or on press and
        // again on release, would open two.
        QCOMPARE(wizard.ui.openPanels().size(), size_t(1));
        QCOMPARE(driver->path(), file);
        QCOMPARE(focusName(), QStringLiteral("driver1PathControl"));
        // Return on a path opens its chooser, not Next.
        QCOMPARE(wizard.top(), page);
        wizard.frame->hide();
    }

    // What assistive technology reads is what a sighted user reads.
    void accessibleNamesAndRoles_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("vendor"); // -1: as it starts
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("role");
        // The role column is an int, and an enumerator streamed into it would have another type.
        // This constant and the int() casts in the rows keep the types equal.
        const int button = QAccessible::Button;
        QTest::newRow("driver caption") << "settings" << -1 << "driverPath1TestField"
                                        << "Oracle Driver" << int(QAccessible::StaticText);
        QTest::newRow("driver path") << "settings" << -1 << "driver1PathControl"
                                     << "Oracle Driver" << button;
        // Another vendor changes the visible caption and the path control's name together.
        // Renaming just the label would leave assistive technology reading "Oracle Driver".
        QTest::newRow("Teradata's first caption")
            << "settings" << 1 << "driverPath1TestField"
            << "Teradata Driver 1" << int(QAccessible::StaticText);
        QTest::newRow("Teradata's first path") << "settings" << 1 << "driver1PathControl"
                                               << "Teradata Driver 1" << button;
        QTest::newRow("Teradata's second path") << "settings" << 1 << "driver2PathControl"
                                                << "Teradata Driver 2" << button;
        QTest::newRow("installation folder") << "settings" << -1 << "installationPathControl"
                                             << "Installation Folder" << button;
        QTest::newRow("port") << "settings" << -1 << "portTextField"
                              << "Port" << int(QAccessible::EditableText);
        // A combo box is named by its label, as every field is, and not by the shown item.
        QTest::newRow("vendor") << "settings" << -1 << "vendorComboBox"
                                << "Database Vendor" << int(QAccessible::ComboBox);
        QTest::newRow("agent name switch") << "settings" << -1 << "agentNameCheckbox"
                                           << "Agent Name" << int(QAccessible::CheckBox);
        QTest::newRow("choose button") << "settings" << -1 << "chooseDriver1Button"
                                       << "Choose…" << button;
        QTest::newRow("licence check box")
            << "licence" << -1 << "acceptCheckboxButton"
            << "I accept the terms of the licence agreement" << int(QAccessible::CheckBox);
        // Next and Install are the same button: its name has to change with the page, as the next
        // row shows.
        QTest::newRow("Next on the settings page") << "settings" << -1 << "nextButton"
                                                   << "Next" << button;
        QTest::newRow("Install on the SSL page") << "ssl" << -1 << "nextButton"
                                                 << "Install" << button;
        QTest::newRow("trust store") << "ssl" << -1 << "trustStorePathControl"
                                     << "Trust Store" << button;
        QTest::newRow("password") << "ssl" << -1 << "keyStorePasswordTextField"
                                  << "Key Store Password" << int(QAccessible::EditableText);
    }

    void accessibleNamesAndRoles() {
        QFETCH(QString, page);
        QFETCH(int, vendor);
        QFETCH(QString, widget);
        QFETCH(QString, name);
        QFETCH(int, role);
        Wizard wizard;
        BaseViewController* shown = openPage(wizard, page);
        // The rows for the other pages all have -1, because the vendor can be chosen on the
        // settings page alone.
        if (vendor >= 0)
            testing::chooseVendor(shown, vendor);
        testing::drainMainQueue();
        QWidget* found = widgetNamed(wizard, shown, widget);
        QVERIFY(found);
        QAccessibleInterface* read = accessible(found);
        QVERIFY(read);
        QCOMPARE(read->text(QAccessible::Name), name);
        // The shown item is the combo box's value, while its name stays that of the label. Rows
        // with this role keep the starting vendor, hence "Oracle".
        if (role == QAccessible::ComboBox)
            QCOMPARE(read->text(QAccessible::Value), QStringLiteral("Oracle"));
        QCOMPARE(int(read->role()), role);
        // A path control tells its path; a "Choose…" button the field it is for.
        if (qobject_cast<PathControl*>(found))
            QCOMPARE(read->text(QAccessible::Description),
                     qobject_cast<PathControl*>(found)->path());
        // The button's name is the same beside every path, so its description has to tell which
        // field it serves.
        if (widget == QLatin1String("chooseDriver1Button"))
            QCOMPARE(read->text(QAccessible::Description), QStringLiteral("Oracle Driver"));
    }
};

// The macro creates the QApplication that widgets need. The .moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(WizardWindowTest)
#include "WizardWindowTest.moc"
