// Keyboard and assistive technology, case by case: nothing typed is lost, every state is told
// through the accessibility tree, locked fields are disabled, and the small things (access
// keys, chooser titles, the port's hint, contrast) hold.
#include "Common/FieldHint.h"
#include "PagesFixture.h"
#include "Platform/Ui/Alert.h"
#include "Platform/Ui/Application.h"
#include "ViewControllers/LicenseAgreementViewController.h"
#include "ViewControllers/PageInstallation.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QTranslator>
#include <functional>
#include <thread>
#include <vector>

using testing::Buttons;
using testing::control;
using testing::pathControl;
using testing::Wizard;

namespace {

// Reads a widget as a screen reader would, through the interface Qt gives to assistive technology.
// Qt keeps the interface in its own cache, so callers must not delete it.
QAccessibleInterface* accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

// Needed before any check of the focus: QApplication::focusWidget() names a widget only while one
// of the application's windows is active. False when the window has not become active in time,
// which callers check with QVERIFY.
bool showActive(Wizard& wizard) {
    wizard.frame->show();
    QApplication::setActiveWindow(wizard.frame.get());
    return QTest::qWaitForWindowActive(wizard.frame.get());
}

// Gives a name even when nothing has the focus, so that a failed comparison prints "(none)" and no
// null pointer is followed.
QString focusName() {
    QWidget* focused = QApplication::focusWidget();
    return focused ? focused->objectName() : QStringLiteral("(none)");
}

// Takes a settings page that is already open, so that a case can hold on to it or change it first.
// The queue is drained before the click because Next has to be enabled by then.
SetupSSLViewController* openSslPage(Wizard& wizard, InstallationViewController* settings) {
    testing::fillRequired(wizard, settings);
    testing::drainMainQueue();
    wizard.frame->nextButton()->click();
    return qobject_cast<SetupSSLViewController*>(wizard.top());
}

void fillSsl(Wizard& wizard, SetupSSLViewController* ssl) {
    testing::choose(wizard, pathControl(ssl, "trustStorePathControl"),
                    testing::makeFile(wizard, QStringLiteral("stores/trust.jks")));
    testing::choose(wizard, pathControl(ssl, "keyStorePathControl"),
                    testing::makeFile(wizard, QStringLiteral("stores/key.jks")));
    // Typed and not set, so that the fields see the same key events and signals as from a user.
    QTest::keyClicks(control<QLineEdit>(ssl, "trustStorePasswordTextField"), "trust-secret");
    QTest::keyClicks(control<QLineEdit>(ssl, "keyStorePasswordTextField"), "key-secret");
    QTest::keyClicks(control<QLineEdit>(ssl, "certificateNameTextField"), "agent-cert");
    testing::drainMainQueue();
}

// The outcome of a run refused because the port is taken. Its reason speaks of the port, and that
// is what sends the focus to the port field afterwards.
InstallationOutcome refusedOnPort() {
    InstallationOutcome outcome;
    outcome.status = InstallationOutcome::Status::Refused;
    outcome.port = Port::parse(u"8193");
    outcome.reason = QStringLiteral("port 8193 is in use by python3 (process 4242)");
    return outcome;
}

// A run that ended with nothing worse than before can be mended: Back, the fields and Install
// come back with the same values, the log stays, and the focus is on the field its reason names.
void mendedAfter(Wizard& wizard, const InstallationOutcome& outcome, const QString& focused) {
    const QString gate = wizard.home.path() + QStringLiteral("/gate");
    wizard.host.setScript(QStringLiteral("java"),
                          QStringLiteral("while [ ! -e '%1' ]; do sleep 0.05; done").arg(gate));
    InstallationViewController* page = testing::openSettingsPage(wizard);
    QVERIFY(showActive(wizard));
    // The page puts off some work by 0.1 s. It is let run out here, before the fields are filled,
    // so that it does not come in between the steps below.
    QVERIFY(testing::runDeferredWork());
    testing::fillRequired(wizard, page);
    // Unchecks SSL, so that the next button is Install and the run starts from this page.
    control<QCheckBox>(page, "useSSLCheckbox")->click();
    // A copy of the shared pointer, not a reference: it keeps the first record alive after the
    // page has taken a new one, and the change of record is recognised by comparing with it.
    const std::shared_ptr<InstallationModel> first = page->installationModel();
    first->setWaitSeconds(1);
    QCOMPARE(testing::buttons(wizard), (Buttons{"Install", true, true}));
    // Starts the run. From here until the gate file exists the fields, Back and Install have to be
    // off, or the user could change what is being installed.
    wizard.frame->nextButton()->click();
    testing::drainMainQueue();
    QVERIFY(!control<QLineEdit>(page, "portTextField")->isEnabled());
    // While it runs, the focus is on the log, whose lines tell how it goes.
    QCOMPARE(focusName(), QStringLiteral("progressTextView"));
    QCOMPARE(testing::buttons(wizard), (Buttons{"Install", false, false}));
    // The record reports how the run ended, as it does from its worker.
    std::thread([first, outcome] { first->outcomeBlock()(outcome); }).join();
    // Opens the gate: the script's loop ends, and the run that was started by the click can finish
    // too.
    testing::writeFile(gate, "");
    // The page taking a new record is the sign that it is ready for another try. The wait keeps
    // the event loop going, without which the outcome would not reach the page.
    QVERIFY(QTest::qWaitFor([&] { return page->installationModel() != first; }, 5000));
    testing::drainMainQueue();
    QCOMPARE(testing::buttons(wizard), (Buttons{"Install", true, true}));
    QVERIFY(wizard.frame->cancelButton()->isEnabled());
    QVERIFY(control<QLineEdit>(page, "portTextField")->isEnabled());
    QCOMPARE(focusName(), focused);
    // The new record must count as not started, and yet carry the values of the first one, here
    // the port, so that the user mends one field and need not fill in all of them again.
    QVERIFY(!page->installationModel()->isInstallationStarted());
    QCOMPARE(page->installationModel()->portValue(), first->portValue());
    // The log stays.
    QVERIFY(testing::logText(wizard).contains(outcome.summary()));
    wizard.frame->hide();
}

using Case = std::function<void(Wizard&)>;

// The rows: what was done, and what must then hold.
const std::vector<std::pair<const char*, Case>>& cases() {
    // Built once and then kept, so that the row numbers handed out by
    // keyboardAndAccessibility_data() fit the table the test looks them up in. The cases return
    // nothing because QVERIFY and QCOMPARE leave the surrounding function with a plain return when
    // they fail.
    static const std::vector<std::pair<const char*, Case>> table = {
        {"the SSL page keeps its values across Back and Next",
         [](Wizard& wizard) {
             InstallationViewController* settings = testing::openSettingsPage(wizard);
             SetupSSLViewController* ssl = openSslPage(wizard, settings);
             QVERIFY(ssl);
             fillSsl(wizard, ssl);
             QCOMPARE(testing::buttons(wizard), (Buttons{"Install", true, true}));
             wizard.frame->backButton()->click();
             testing::drainMainQueue();
             wizard.frame->nextButton()->click();
             // The page is asked for again and the earlier pointer is not used, so the case holds
             // whether the frame shows the same page object or a new one.
             auto* again = qobject_cast<SetupSSLViewController*>(wizard.top());
             QVERIFY(again);
             QCOMPARE(control<QLineEdit>(again, "trustStorePasswordTextField")->text(),
                      QStringLiteral("trust-secret"));
             QCOMPARE(control<QLineEdit>(again, "keyStorePasswordTextField")->text(),
                      QStringLiteral("key-secret"));
             QCOMPARE(control<QLineEdit>(again, "certificateNameTextField")->text(),
                      QStringLiteral("agent-cert"));
             QVERIFY(pathControl(again, "keyStorePathControl")->path().endsWith("key.jks"));
             QCOMPARE(testing::buttons(wizard), (Buttons{"Install", true, true}));
         }},
        {"the settings page keeps its values across Back to the licence and Next",
         [](Wizard& wizard) {
             InstallationViewController* settings = testing::openSettingsPage(wizard);
             testing::fillRequired(wizard, settings);
             // The vendor in row 1 has a second driver, so its control must be shown again later
             // together with the vendor.
             testing::chooseVendor(settings, 1);
             testing::choose(wizard, pathControl(settings, "driver2PathControl"),
                             testing::makeFile(wizard, QStringLiteral("drivers/two.jar")));
             // SSL starts checked and the agent name unchecked, and both are turned round here. A
             // page that came back with its defaults would therefore fail on both.
             control<QCheckBox>(settings, "useSSLCheckbox")->click();
             control<QCheckBox>(settings, "agentNameCheckbox")->click();
             QTest::keyClicks(control<QLineEdit>(settings, "agentNameTestField"), "Agent 7");
             QCOMPARE(testing::buttons(wizard), (Buttons{"Install", true, true}));
             wizard.frame->backButton()->click();
             testing::drainMainQueue();
             wizard.frame->nextButton()->click();
             auto* again = qobject_cast<InstallationViewController*>(wizard.top());
             QVERIFY(again);
             QCOMPARE(control<QLineEdit>(again, "portTextField")->text(), QStringLiteral("8193"));
             QCOMPARE(control<QComboBox>(again, "vendorComboBox")->currentIndex(), 1);
             QVERIFY(pathControl(again, "driver2PathControl")->path().endsWith("two.jar"));
             // isHidden() and not isVisible(): the window is not shown in this case, so
             // isVisible() would be false for every control.
             QVERIFY(!pathControl(again, "driver2PathControl")->isHidden());
             QVERIFY(!control<QCheckBox>(again, "useSSLCheckbox")->isChecked());
             QVERIFY(!again->installationModel()->useSSL());
             QVERIFY(again->installationModel()->useAgentName());
             QCOMPARE(control<QLineEdit>(again, "agentNameTestField")->text(),
                      QStringLiteral("Agent 7"));
             QVERIFY(control<QLineEdit>(again, "agentNameTestField")->isEnabled());
             QCOMPARE(testing::buttons(wizard), (Buttons{"Install", true, true}));
         }},
        {"Replace (Keep Old Settings) shows the installed values, read-only",
         [](Wizard& wizard) {
             const QString folder = testing::defaultFolder(wizard);
             // The jar and the settings file make the default folder count as holding an agent,
             // which brings up the question. The settings are then overwritten with the values the
             // page is expected to show.
             testing::installAgent(folder);
             const QString kestrune = testing::makeFile(wizard, QStringLiteral("old/kestrune.jar"));
             const QString driver = testing::makeFile(wizard, QStringLiteral("old/tera.jar"));
             const QString second = testing::makeFile(wizard, QStringLiteral("old/tdgss.jar"));
             // The two entries of driver.jars, separated by a semicolon, are expected in the first
             // and the second driver control in that order; port 8195, Teradata and SSL off go to
             // their own fields.
             testing::writeFile(
                 folder + QStringLiteral("/extractor-agent.properties"),
                 QStringLiteral("port=8195\nvendor=Teradata\nkestrune.driver.jars=%1\n"
                                "driver.jars=%2;%3\nssl.option=OFF\n")
                     .arg(kestrune, driver, second)
                     .toUtf8());
             // The first question: the folder holds the agent; keep its settings.
             wizard.ui.answerAlert(platform::AlertSecondButtonReturn);
             InstallationViewController* page = testing::openSettingsPage(wizard);
             // Has to come before the deferred work, because that work asks the question and, with
             // the old settings kept, starts the run by itself.
             page->installationModel()->setVerifiesInstallation(false);
             QVERIFY(testing::runDeferredWork());
             // A second round, for work that the first one has itself put off by another 0.1 s.
             QVERIFY(testing::runDeferredWork());
             // Nobody has pressed Install: the answer to the question alone has started the run,
             // and the fields are locked from then on.
             QVERIFY(page->installationModel()->isInstallationStarted());
             auto* port = control<QLineEdit>(page, "portTextField");
             QCOMPARE(port->text(), QStringLiteral("8195"));
             QVERIFY(!port->isEnabled());
             auto* vendor = control<QComboBox>(page, "vendorComboBox");
             QCOMPARE(vendor->currentText(), QStringLiteral("Teradata"));
             QVERIFY(!vendor->isEnabled());
             QCOMPARE(pathControl(page, "kestruneDriverPathControl")->path(), kestrune);
             QCOMPARE(pathControl(page, "driver1PathControl")->path(), driver);
             QCOMPARE(pathControl(page, "driver2PathControl")->path(), second);
             QVERIFY(!pathControl(page, "driver2PathControl")->isHidden());
             QVERIFY(!control<QCheckBox>(page, "useSSLCheckbox")->isChecked());
             // The run goes on in the background, so the case waits for its outcome, up to 20 s,
             // before the wizard is destroyed.
             QVERIFY(QTest::qWaitFor(
                 [&] { return wizard.frame->installationOutcome().has_value(); }, 20000));
         }},
        {"the window is a frame named by its title",
         [](Wizard& wizard) {
             // The accessible name is not set separately; it has to follow from the window's
             // title.
             wizard.frame->setWindowTitle(testing::installerName);
             QAccessibleInterface* read = accessible(wizard.frame.get());
             QCOMPARE(read->role(), QAccessible::Window);
             QCOMPARE(read->text(QAccessible::Name), testing::installerName);
         }},
        {"the outcome is announced and the window's name tells it",
         [](Wizard& wizard) {
             // The frame is taken through a run by hand, with no installation behind it: show the
             // log, start, then the outcome, in the order a real run has.
             InstallatorNavigationController& frame = *wizard.frame;
             frame.setProgressTextViewVisible(true);
             frame.installationDidStart();
             const InstallationOutcome outcome = refusedOnPort();
             frame.showInstallationOutcome(outcome);
             // Compares the whole list, so an outcome announced twice, or another announcement
             // beside it, fails as well.
             QCOMPARE(wizard.ui.announcements(), QStringList{outcome.summary()});
             QVERIFY(accessible(&frame)->text(QAccessible::Name).endsWith("Installation failed"));
         }},
        {"a hint is its field's description while shown, and announced",
         [](Wizard& wizard) {
             InstallationViewController* page = testing::openSettingsPage(wizard);
             PathControl* kestrune = pathControl(page, "kestruneDriverPathControl");
             // A chooser closed without a choice touches the field.
             wizard.ui.answerOpenPanel(0);
             kestrune->click();
             testing::drainMainQueue();
             const QString hint = QStringLiteral("Choose the driver file");
             QCOMPARE(control<FieldHint>(page, "kestruneDriverHint")->text(), hint);
             // The description joins the hint and the path, as "Choose the driver file. " followed
             // by the path, so a listener hears what is wrong and also what the field holds now.
             QCOMPARE(accessible(kestrune)->text(QAccessible::Description),
                      hint + QStringLiteral(". ") + kestrune->path());
             QCOMPARE(wizard.ui.announcements(), QStringList{hint});
             testing::choose(wizard, kestrune,
                             testing::makeFile(wizard, QStringLiteral("drivers/k.jar")));
             testing::drainMainQueue();
             // With a driver chosen the hint is gone from the description and only the path is
             // left.
             QCOMPARE(accessible(kestrune)->text(QAccessible::Description), kestrune->path());
         }},
        {"locked fields are disabled, the unchecked agent name too",
         [](Wizard& wizard) {
             InstallationViewController* page = testing::openSettingsPage(wizard);
             // Off, the agent name is locked as every locked field is: no Tab stop, dimmed.
             QVERIFY(!control<QLineEdit>(page, "agentNameTestField")->isEnabled());
             QVERIFY(accessible(control<QLineEdit>(page, "agentNameTestField"))->state().disabled);
             // Locks the page as a run does. Every control named below must be disabled, whatever
             // its own state was before.
             page->setEditable(false);
             for (const char* name :
                  {"installationPathControl", "portTextField", "vendorComboBox",
                   "driver1PathControl", "kestruneDriverPathControl", "workingDirectoryPathControl",
                   "useSSLCheckbox", "agentNameCheckbox", "agentNameTestField"})
                 QVERIFY2(!page->findChild<QWidget*>(QString::fromLatin1(name))->isEnabled(), name);
             page->setEditable(true);
             QVERIFY(control<QLineEdit>(page, "portTextField")->isEnabled());
             // Unlocking must not simply enable everything: the agent name depends on its
             // checkbox, which is still unchecked, and stays off.
             QVERIFY(!control<QLineEdit>(page, "agentNameTestField")->isEnabled());
         }},
        {"beside Finish Cancel is off; every button says what it does",
         [](Wizard& wizard) {
             InstallationViewController* page = testing::openSettingsPage(wizard);
             testing::drainMainQueue();
             QPushButton* next = wizard.frame->nextButton();
             // SSL is checked at the start, so Next leads to another page. Once it is unchecked
             // the same button starts the installation, and its description has to change with it.
             QCOMPARE(next->accessibleDescription(), QStringLiteral("Goes on to the SSL settings"));
             control<QCheckBox>(page, "useSSLCheckbox")->click();
             testing::drainMainQueue();
             QCOMPARE(next->accessibleDescription(), QStringLiteral("Starts the installation"));
             QCOMPARE(wizard.frame->backButton()->accessibleDescription(),
                      QStringLiteral("Goes back to the previous page"));
             QCOMPARE(wizard.frame->cancelButton()->accessibleDescription(),
                      QStringLiteral("Leaves the installer"));

             auto finishing = std::make_unique<testing::TestPage>();
             finishing->finish = true;
             // The frame takes over the page, and the local pointer is empty afterwards. This page
             // reports that it finishes the wizard, which turns Next into Finish and switches
             // Cancel off.
             wizard.frame->pushViewController(std::move(finishing));
             testing::drainMainQueue();
             QCOMPARE(testing::shown(next->text()), QStringLiteral("Finish"));
             QCOMPARE(next->accessibleDescription(), QStringLiteral("Closes the installer"));
             QVERIFY(!wizard.frame->cancelButton()->isEnabled());
         }},
        {"a refused run can be mended: Back, the fields and Install come back",
         [](Wizard& wizard) {
             // The reason names the port, so the focus is expected in the port field.
             mendedAfter(wizard, refusedOnPort(), QStringLiteral("portTextField"));
         }},
        {"a run that restored the earlier installation can be mended too",
         [](Wizard& wizard) {
             // A failed run whose earlier installation was put back leaves the user no worse off,
             // so another try is allowed. Its reason is about the key store and not about the
             // port, so the focus goes to the installation folder.
             InstallationOutcome restored;
             restored.status = InstallationOutcome::Status::FailedRestored;
             restored.reason = QStringLiteral("the import of the key store failed");
             restored.restored = true;
             mendedAfter(wizard, restored, QStringLiteral("installationPathControl"));
         }},
        {"after the replace question, the focus is back on Install",
         [](Wizard& wizard) {
             InstallationViewController* page = testing::openSettingsPage(wizard);
             QVERIFY(showActive(wizard));
             QVERIFY(testing::runDeferredWork());
             testing::fillRequired(wizard, page);
             control<QCheckBox>(page, "useSSLCheckbox")->click();
             testing::drainMainQueue();
             // A launch agent that is already registered, but for a jar in the folder "Other" and
             // not in the one chosen on the page. Install must therefore ask before it replaces
             // that one.
             const QString launchAgents =
                 wizard.home.path() + QStringLiteral("/Library/LaunchAgents");
             QDir().mkpath(launchAgents);
             testing::writeFile(
                 launchAgents + QLatin1Char('/') + InstallationModel::plistName(),
                 QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist "
                                "version=\"1.0\"><dict><key>Label</key><string>com.brellix."
                                "DataExtractorAgent</string><key>ProgramArguments</key><array>"
                                "<string>/usr/bin/java</string><string>-jar</string><string>"
                                "%1/Other/extractor-agent.jar</string></array></dict></plist>\n")
                     .arg(wizard.home.path())
                     .toUtf8());
             // The focus is put somewhere else than on Install, so that finding it on the button
             // at the end shows that it was moved there.
             control<QLineEdit>(page, "portTextField")->setFocus();
             // The answer has to be queued before the key: the question comes up while Return is
             // being handled, and Escape declines it, so no run may start.
             wizard.ui.answerAlert(testing::ScriptedUi::escape);
             QTest::keyClick(wizard.frame.get(), Qt::Key_Return);
             // Exactly one question: none would mean that the other agent was overlooked, two that
             // the user is asked again after declining.
             QCOMPARE(wizard.ui.alerts().size(), size_t(1));
             QVERIFY(!page->installationModel()->isInstallationStarted());
             QCOMPARE(focusName(), QStringLiteral("nextButton"));
             wizard.frame->hide();
         }},
        {"access keys: Alt+N goes on, Alt+B back, Alt+P to the port",
         [](Wizard& wizard) {
             QVERIFY(showActive(wizard));
             control<QCheckBox>(wizard.top(), "acceptCheckboxButton")->click();
             testing::drainMainQueue();
             // An access key presses its button as a click does, after a moment.
             QTest::keyClick(wizard.frame->windowHandle(), Qt::Key_N, Qt::AltModifier);
             QVERIFY(QTest::qWaitFor(
                 [&] { return qobject_cast<InstallationViewController*>(wizard.top()); }));
             testing::drainMainQueue();
             // Sent to the window and not to the field, so that it takes the way of a real access
             // key. It moves the focus and presses no button, which is why no wait follows.
             QTest::keyClick(wizard.frame->windowHandle(), Qt::Key_P, Qt::AltModifier);
             QCOMPARE(focusName(), QStringLiteral("portTextField"));
             QTest::keyClick(wizard.frame->windowHandle(), Qt::Key_B, Qt::AltModifier);
             QVERIFY(QTest::qWaitFor(
                 [&] { return qobject_cast<LicenseAgreementViewController*>(wizard.top()); }));
             wizard.frame->hide();
         }},
        {"a chooser is titled by what it chooses",
         [](Wizard& wizard) {
             InstallationViewController* page = testing::openSettingsPage(wizard);
             // One cancelled answer is queued before each click, so each chooser closes at once;
             // only the options it was opened with matter here.
             wizard.ui.answerOpenPanel(0);
             pathControl(page, "kestruneDriverPathControl")->click();
             wizard.ui.answerOpenPanel(0);
             pathControl(page, "driver1PathControl")->click();
             QCOMPARE(wizard.ui.openPanels().at(0).title, QStringLiteral("Choose Kestrune Driver"));
             // The second title contains the vendor's name. The vendor is not touched in this
             // case, so it is the one the page starts with.
             QCOMPARE(wizard.ui.openPanels().at(1).title, QStringLiteral("Choose Oracle Driver"));
         }},
        {"a port typed past 65535 keeps its digits and says why",
         [](Wizard& wizard) {
             InstallationViewController* page = testing::openSettingsPage(wizard);
             auto* port = control<QLineEdit>(page, "portTextField");
             // The digits 7, 0, 0 and 0 are taken and give 7000. A fifth would make 70000, above
             // 65535, so it is refused, the four stay and the hint explains why.
             QTest::keyClicks(port, QStringLiteral("70000"));
             testing::drainMainQueue();
             QCOMPARE(port->text(), QStringLiteral("7000"));
             auto* hint = control<FieldHint>(page, "portHint");
             QVERIFY(!hint->isHidden());
             QCOMPARE(hint->text(), QStringLiteral("A port from 1 to 65535"));
             QCOMPARE(accessible(port)->text(QAccessible::Description), hint->text());
             // Leaves 700, a port within the range, so the hint has to disappear again.
             QTest::keyClick(port, Qt::Key_Backspace);
             testing::drainMainQueue();
             QVERIFY(hint->isHidden());
         }},
    };
    return table;
}

} // namespace

// Runs the table of cases() row by row, then the tests of contrast, of translation and of reasons
// about the port, which have tables of their own.
class WizardAccessTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // By now the test's wizard is gone. A window still open would be reported against the row that
    // left it and could otherwise take the focus from the next one.
    void cleanup() { QVERIFY(testing::noTopLevelWidgets()); }

    void keyboardAndAccessibility_data() {
        QTest::addColumn<int>("row");
        // The row carries just its number; the test finds the case under the same number in the
        // static table.
        for (size_t i = 0; i < cases().size(); ++i)
            QTest::newRow(cases().at(i).first) << int(i);
    }
    void keyboardAndAccessibility() {
        QFETCH(int, row);
        // A new wizard for every row, so that no case depends on what another has typed, chosen or
        // answered.
        Wizard wizard(QStringLiteral("javac 17.0.2"), {}, true);
        // A failed check leaves only the case, or the helper it is in; Qt Test has recorded the
        // failure by then and counts it against this row.
        cases().at(size_t(row)).second(wizard);
    }

    // The placeholder reads at least 4.5:1 against its field, in Fusion's light palette and in
    // a dark one; Fusion's own (the text at half strength) reads about 4:1.
    void placeholderContrast_data() {
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("base");
        // The factory hands over ownership, so the style is deleted here. The palette is a copy
        // and stays valid afterwards.
        QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
        const QPalette light = fusion->standardPalette();
        delete fusion;
        QTest::newRow("Fusion") << light.color(QPalette::Text) << light.color(QPalette::Base);
        QTest::newRow("dark") << QColor(0xee, 0xee, 0xee) << QColor(0x2a, 0x2a, 0x2a);
    }
    void placeholderContrast() {
        QFETCH(QColor, text);
        QFETCH(QColor, base);
        const QColor placeholder = platform::readablePlaceholderColor(text, base);
        // At least 4.5 to be readable, and below the contrast of the text itself, so that a
        // placeholder is not taken for something typed.
        QVERIFY(platform::contrastRatio(placeholder, base) >= 4.5);
        // Still a placeholder: weaker than the text.
        QVERIFY(platform::contrastRatio(placeholder, base) < platform::contrastRatio(text, base));
        // Checks the measure itself at its upper end. White has the luminance 1 and black 0, and
        // with 0.05 added to each the ratio is 1.05 / 0.05 = 21.
        QCOMPARE(platform::contrastRatio(Qt::black, Qt::white), 21.0);
    }

    // The translation of the user's language comes from the bundle; English where there is none.
    void translationFromTheBundle_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("german");
        QTest::newRow("German") << "de_DE" << true;
        QTest::newRow("Austrian German falls back to German") << "de_AT" << true;
        QTest::newRow("French: English") << "fr_FR" << false;
    }
    void translationFromTheBundle() {
        QFETCH(QString, locale);
        QFETCH(bool, german);
        Wizard english;
        // Widgets take their texts when they are built. The frame made with the wizard is in
        // English, so it goes first and a new one is built after the translation is installed.
        english.frame.reset();
        // Puts the German file of the built bundle into the wizard's own bundle, so that the
        // lookup runs on what the build really produced.
        english.bundle.writeResource(
            QStringLiteral("translations/AgentInstaller_de.qm"),
            testing::readFile(QStringLiteral(
                BUILT_BUNDLE_DIR "/Contents/Resources/translations/AgentInstaller_de.qm")));
        // The result says whether a translation was found. There is a file for "de" only: de_DE
        // and de_AT both come down to it, while fr_FR finds none and stays in English.
        QCOMPARE(platform::installTranslation(QLocale(locale)), german);
        english.frame = InstallatorNavigationController::instantiate();
        testing::drainMainQueue();
        auto* title = english.top()->findChild<QLabel*>(QStringLiteral("titleLabel"));
        QCOMPARE(title->text(), german ? QStringLiteral("Lizenzvereinbarung")
                                       : QStringLiteral("Licence Agreement"));
        QCOMPARE(testing::shown(english.frame->nextButton()->text()),
                 german ? QStringLiteral("Weiter") : QStringLiteral("Next"));
        // The installer's own name is translated too.
        QCOMPARE(QCoreApplication::translate("Application", "Brellix Agent Installer"),
                 german ? QStringLiteral("Brellix-Agent-Installationsprogramm")
                        : QStringLiteral("Brellix Agent Installer"));
        // The licence is a whole document and not a message, so it is checked apart from the title
        // and the buttons: its first words must be German exactly when the translation is.
        auto* licence =
            english.top()->findChild<QPlainTextEdit*>(QStringLiteral("licenseTextView"));
        QCOMPARE(licence->toPlainText().startsWith(QStringLiteral("Brellix Data Extractor Agent – "
                                                                  "Lizenzvereinbarung")),
                 german);
        // Widgets first, then the translation. The translator belongs to the whole application,
        // and if it stayed installed the later rows and tests would read German texts; the last
        // check shows that it is gone.
        english.frame.reset();
        platform::installTranslation(QLocale::c());
        QCOMPARE(QCoreApplication::translate("InstallatorNavigationController", "Finish"),
                 QStringLiteral("Finish"));
    }

    // After a refusal about the port the cursor goes to the port field, also when the reason
    // is in German.
    void portReasonInGerman_data() {
        // Each row has the English source with its context, the values for its placeholders in the
        // order of their numbers, and whether the reason is about the port.
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("aboutThePort");
        const QStringList held = {QStringLiteral("8193"), QStringLiteral("java"),
                                  QStringLiteral("4242")};
        QTest::newRow("port in use") << "InstallationCore"
                                     << "port %1 is in use by %2 (process %3)" << held << true;
        // A reason about the port without any placeholder, so the port must be recognised from the
        // message and not from a number filled in.
        QTest::newRow("port 0") << "InstallationCore"
                                << "port 0 is no port an agent can be reached on" << QStringList()
                                << true;
        QTest::newRow("held by this user") << "PortHolder"
                                           << "port %1 is in use by another program of this user"
                                           << QStringList{QStringLiteral("8193")} << true;
        QTest::newRow("no answer on the port")
            << "AgentWait"
            << "the agent runs (process %1) but does not answer on port %2 within %3 s"
            << QStringList{QStringLiteral("4242"), QStringLiteral("8193"), QStringLiteral("30")}
            << true;
        // The counterexample: a refusal about the folder, which must not send the cursor to the
        // port field.
        QTest::newRow("folder inside the installer")
            << "InstallationCore"
            << "the installation folder %1 lies inside the installer"
            << QStringList{QStringLiteral("/Applications/Installer.app/Agent")} << false;
    }
    void portReasonInGerman() {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QFETCH(QStringList, arguments);
        QFETCH(bool, aboutThePort);
        QTranslator german;
        // Loaded straight from the built bundle, with no wizard: only the text of the reason is
        // needed here.
        QVERIFY(german.load(QStringLiteral(
            BUILT_BUNDLE_DIR "/Contents/Resources/translations/AgentInstaller_de.qm")));
        // Installed just for the one lookup and removed before the first check that could leave
        // the function, so a failure does not carry German over into the next row.
        QCoreApplication::installTranslator(&german);
        InstallationOutcome outcome;
        outcome.status = InstallationOutcome::Status::Refused;
        outcome.reason =
            QCoreApplication::translate(context.toUtf8().constData(), source.toUtf8().constData());
        QCoreApplication::removeTranslator(&german);
        // translate() gives back the source text when it finds no translation. A reason equal to
        // the source would mean that the row tests English and proves nothing about German.
        QVERIFY2(outcome.reason != source, qPrintable(source));
        // Each arg() replaces the placeholder with the lowest number left, so for a port in use
        // 8193 goes to %1, java to %2 and 4242 to %3, wherever the German sentence has them.
        for (const QString& argument : arguments)
            outcome.reason = outcome.reason.arg(argument);
        // The outcome's port is not set, only its status and reason, so the answer has to come
        // from the German text.
        QCOMPARE(page_installation::namesThePort(outcome), aboutThePort);
    }
};

// A full QApplication, since these tests need windows, focus and accessibility.
QTEST_MAIN(WizardAccessTest)
#include "WizardAccessTest.moc"
