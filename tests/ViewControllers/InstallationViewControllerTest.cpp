/*
 * Drives the wizard's settings page through its controls and checks the resulting
 * InstallationModel, Next button and alerts. Tests open the page with openSettingsPage, choose
 * paths through scripted choosers, and read the button state back from the frame. The switches and
 * the installation folder reach the model at once, while values such as the port wait for
 * setupModel() or a click on Next. The question about an agent already in the installation folder
 * is deferred when the page opens, so tests must run the deferred work to see it, and must prepare
 * the folder beforehand.
 */
#include "PagesFixture.h"

#include <QLabel>
#include <QPointer>

using testing::Buttons;
using testing::control;
using testing::pathControl;
using testing::Wizard;

namespace {

// Compared in full with the alert's informative text, so it has to follow the page's wording to
// the letter.
const QString question = QStringLiteral(
    "Brellix Data Extractor Agent already exist in this location. How do you want to replace it?");

// A path with a line break in it: a file that exists, so only the break can refuse it.
QString fileWithLineBreak(const Wizard& wizard) {
    return testing::makeFile(wizard, QStringLiteral("drivers/odd\nname.jar"));
}

} // namespace

class InstallationViewControllerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Also runs after each data row, when the row's Wizard is gone, so a leftover window is blamed
    // on the row that made it.
    void cleanup() { QVERIFY(testing::noTopLevelWidgets()); }

    void startState() {
        Wizard wizard;
        InstallationViewController* page = testing::openSettingsPage(wizard);
        QVERIFY(page);
        // A reference to the pointer the page holds: it may be used only while the page exists.
        const std::shared_ptr<InstallationModel>& model = page->installationModel();
        QVERIFY(model);

        // Only the installation folder has a default of its own. The other four controls start at
        // the home folder, which for a driver means that nothing has been chosen.
        QCOMPARE(pathControl(page, "installationPathControl")->path(), defaultFolder(wizard));
        for (const char* name : {"kestruneDriverPathControl", "workingDirectoryPathControl",
                                 "driver1PathControl", "driver2PathControl"})
            QCOMPARE(pathControl(page, name)->path(), wizard.home.path());
        QVERIFY(model->useSSL());
        QVERIFY(!model->useAgentName());
        // The folder is in the model from the start, without a call to setupModel().
        QCOMPARE(model->installationPath(), Text(defaultFolder(wizard)));
        // Text() is an absent value, not an empty one: the port has not been copied from its field
        // yet.
        QCOMPARE(model->portValue(), Text());
        QCOMPARE(model->path1Value(), Text());

        auto* vendor = control<QComboBox>(page, "vendorComboBox");
        QStringList names;
        // The order counts as much as the names, since vendors are chosen by index below: 1 is
        // Teradata and 5 is MS SQL Server.
        for (int i = 0; i < vendor->count(); ++i)
            names.append(vendor->itemText(i));
        QCOMPARE(names, (QStringList{"Oracle", "Teradata", "Netezza", "Greenplum", "Vertica",
                                     "MS SQL Server"}));
        QCOMPARE(vendor->currentIndex(), 0);
        QCOMPARE(vendor->currentText(), QStringLiteral("Oracle"));
        QCOMPARE(testing::shown(control<QLabel>(page, "driverPath1TestField")->text()),
                 QStringLiteral("Oracle Driver"));
        // isHidden() tells whether the control itself was hidden, so the result does not depend on
        // the window being on screen.
        QVERIFY(pathControl(page, "driver2PathControl")->isHidden());
        QVERIFY(!pathControl(page, "driver2PathControl")->isEnabled());

        auto* name = control<QLineEdit>(page, "agentNameTestField");
        // Locked as every locked field is: disabled, so dimmed and without a Tab stop.
        QVERIFY(!name->isEnabled());
        QVERIFY(control<QCheckBox>(page, "useSSLCheckbox")->isChecked());
        QVERIFY(!control<QCheckBox>(page, "agentNameCheckbox")->isChecked());

        // The drivers still point at the home folder.
        QCOMPARE(testing::buttons(wizard), (Buttons{"Next", false, true}));
        // Lets the check for an existing agent run. The default folder holds none, so no question
        // may follow.
        QVERIFY(testing::runDeferredWork());
        QVERIFY(wizard.ui.alerts().empty());
    }

    void vendorCaptions_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("firstCaption");
        QTest::addColumn<QString>("secondCaption");
        // Whether the second driver's label and chooser are shown, and the chooser enabled.
        QTest::addColumn<bool>("twoDrivers");
        // The second caption is set even while its label is hidden, so every row can compare it.
        QTest::newRow("Oracle") << 0 << "Oracle Driver"
                                << "Oracle Driver 2" << false;
        // The only vendor with two drivers, and the only one whose first caption carries a number.
        QTest::newRow("Teradata") << 1 << "Teradata Driver 1"
                                  << "Teradata Driver 2" << true;
        QTest::newRow("Netezza") << 2 << "Netezza Driver"
                                 << "Netezza Driver 2" << false;
        QTest::newRow("Greenplum") << 3 << "Greenplum Driver"
                                   << "Greenplum Driver 2" << false;
        QTest::newRow("Vertica") << 4 << "Vertica Driver"
                                 << "Vertica Driver 2" << false;
        QTest::newRow("MS SQL Server") << 5 << "MS SQL Server Driver"
                                       << "MS SQL Server Driver 2" << false;
    }

    void vendorCaptions() {
        QFETCH(int, index);
        QFETCH(QString, firstCaption);
        QFETCH(QString, secondCaption);
        QFETCH(bool, twoDrivers);
        Wizard wizard;
        InstallationViewController* page = testing::openSettingsPage(wizard);
        auto* vendor = control<QComboBox>(page, "vendorComboBox");
        // Through Teradata first, so that every row also shows the way back.
        for (int chosen : {1, index}) {
            vendor->setCurrentIndex(chosen);
            // setCurrentIndex() does not emit activated(), which Qt sends only for a choice made
            // by the user. The test sends it by hand so that the page reacts as it would to a real
            // choice.
            Q_EMIT vendor->activated(chosen);
        }
        QCOMPARE(testing::shown(control<QLabel>(page, "driverPath1TestField")->text()),
                 firstCaption);
        QCOMPARE(testing::shown(control<QLabel>(page, "driverPath2TestField")->text()),
                 secondCaption);
        // The label and the chooser must change together, or a caption would stand beside nothing.
        QCOMPARE(control<QLabel>(page, "driverPath2TestField")->isHidden(), !twoDrivers);
        QCOMPARE(pathControl(page, "driver2PathControl")->isHidden(), !twoDrivers);
        QCOMPARE(pathControl(page, "driver2PathControl")->isEnabled(), twoDrivers);
    }

    void validation_data() {
        // The index in the vendor list: 0 is Oracle with one driver, 1 is Teradata with two.
        QTest::addColumn<int>("vendor");
        QTest::addColumn<QString>("kestrune"); // "home", "file", "missing", "break"
        QTest::addColumn<QString>("driver1");
        QTest::addColumn<QString>("driver2");
        QTest::addColumn<bool>("agentNameOn");
        QTest::addColumn<QString>("agentName");
        // An absent port is replaced by the valid 8193, and "<empty>" clears the field. Rows about
        // other fields are thus not refused because of the port.
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("folderWithBreak"); // which folder control gets a line break
        QTest::addColumn<bool>("canGoNext");
        const QString none;
        QTest::newRow("drivers at the home folder")
            << 0 << "home"
            << "home"
            << "home" << false << none << none << none << false;
        // This row and the next leave one required driver unchosen each, so neither file alone is
        // enough.
        QTest::newRow("Kestrune driver at the home folder")
            << 0 << "home"
            << "file"
            << "home" << false << none << none << none << false;
        QTest::newRow("first driver at the home folder")
            << 0 << "file"
            << "home"
            << "home" << false << none << none << none << false;
        // The simplest settings that are accepted. The second driver is still at the home folder,
        // which does not matter for Oracle.
        QTest::newRow("both files, second driver off")
            << 0 << "file"
            << "file"
            << "home" << false << none << none << none << true;
        // Differs from the row above only in the vendor: with Teradata the same home folder is
        // refused.
        QTest::newRow("Teradata's second driver at the home folder")
            << 1 << "file"
            << "file"
            << "home" << false << none << none << none << false;
        QTest::newRow("Teradata with three files")
            << 1 << "file"
            << "file"
            << "file" << false << none << none << none << true;
        // The path names a file that does not exist. A path other than the home folder is not
        // enough; the file has to be there when the page is asked.
        QTest::newRow("a chosen file removed since")
            << 0 << "missing"
            << "file"
            << "home" << false << none << none << none << false;
        QTest::newRow("agent name on and empty") << 0 << "file"
                                                 << "file"
                                                 << "home" << true << none << none << none << false;
        QTest::newRow("agent name on, one character")
            << 0 << "file"
            << "file"
            << "home" << true << "a" << none << none << true;
        // One character is enough for a name, but a space is a blank at both ends and is refused.
        QTest::newRow("agent name on, one space") << 0 << "file"
                                                  << "file"
                                                  << "home" << true << " " << none << none << false;
        QTest::newRow("agent name on, blanks inside")
            << 0 << "file"
            << "file"
            << "home" << true << "Warehouse agent 1" << none << none << true;
        // With the row above, this shows that blanks are judged by their place: "Warehouse agent
        // 1" passes and "agent " does not.
        QTest::newRow("agent name on, blank at the end")
            << 0 << "file"
            << "file"
            << "home" << true << "agent " << none << none << false;
        // An empty name is refused only while the switch is on.
        QTest::newRow("agent name off and empty")
            << 0 << "file"
            << "file"
            << "home" << false << none << none << none << true;
        // The highest TCP port is 65535.
        QTest::newRow("port out of range") << 0 << "file"
                                           << "file"
                                           << "home" << false << none << "99999" << none << false;
        QTest::newRow("empty port") << 0 << "file"
                                    << "file"
                                    << "home" << false << none << "<empty>" << none << false;
        // No agent can be reached on port 0: it would listen wherever the system puts it.
        QTest::newRow("port 0") << 0 << "file"
                                << "file"
                                << "home" << false << none << "0" << none << false;
        QTest::newRow("line break in the agent name")
            << 0 << "file"
            << "file"
            << "home" << true << "a\nb" << none << none << false;
        // The same text as in the row above, but with the switch off. An unused name is not
        // checked.
        QTest::newRow("line break in an unused agent name")
            << 0 << "file"
            << "file"
            << "home" << false << "a\nb" << none << none << true;
        // The digits alone would be a valid port, so only the break can refuse it. A validator
        // does not hold back setText() as it does typing, so the page has to check the text
        // itself.
        QTest::newRow("line break in the port") << 0 << "file"
                                                << "file"
                                                << "home" << false << none << "8080\n"
                                                << none << false;
        QTest::newRow("line break in the Kestrune driver")
            << 0 << "break"
            << "file"
            << "home" << false << none << none << none << false;
        QTest::newRow("line break in the first driver")
            << 0 << "file"
            << "break"
            << "home" << false << none << none << none << false;
        QTest::newRow("line break in Teradata's second driver")
            << 1 << "file"
            << "file"
            << "break" << false << none << none << none << false;
        // Oracle does not use the second driver, so the break that stops Teradata in the row above
        // is ignored here.
        QTest::newRow("line break in the unused second driver")
            << 0 << "file"
            << "file"
            << "break" << false << none << none << none << true;
        QTest::newRow("line break in the installation folder")
            << 0 << "file"
            << "file"
            << "home" << false << none << none << "installationPathControl" << false;
        QTest::newRow("line break in the working folder")
            << 0 << "file"
            << "file"
            << "home" << false << none << none << "workingDirectoryPathControl" << false;
        QTest::newRow("carriage return in the working folder")
            << 0 << "file"
            << "file"
            << "home" << false << none << "\r"
            << "workingDirectoryPathControl" << false;
    }

    void validation() {
        QFETCH(int, vendor);
        QFETCH(QString, kestrune);
        QFETCH(QString, driver1);
        QFETCH(QString, driver2);
        QFETCH(bool, agentNameOn);
        QFETCH(QString, agentName);
        QFETCH(QString, port);
        QFETCH(QString, folderWithBreak);
        QFETCH(bool, canGoNext);
        Wizard wizard;
        InstallationViewController* page = testing::openSettingsPage(wizard);
        auto* vendors = control<QComboBox>(page, "vendorComboBox");
        vendors->setCurrentIndex(vendor);
        // Sent by hand because setCurrentIndex() does not emit it. It turns the second driver on
        // or off before the paths are set.
        Q_EMIT vendors->activated(vendor);

        // Turns a row's word into a path. "home" and "missing" create nothing, "break" creates a
        // file with a break in its name, and any other word creates the file given as the second
        // argument.
        const auto path = [&](const QString& kind, const char* file) {
            if (kind == QLatin1String("home"))
                return wizard.home.path();
            if (kind == QLatin1String("missing"))
                return wizard.home.path() + QStringLiteral("/gone.jar");
            if (kind == QLatin1String("break"))
                return fileWithLineBreak(wizard);
            return testing::makeFile(wizard, QString::fromLatin1(file));
        };
        // Through the choosers, as a user would.
        testing::choose(wizard, pathControl(page, "kestruneDriverPathControl"),
                        path(kestrune, "drivers/kestrune.jar"));
        testing::choose(wizard, pathControl(page, "driver1PathControl"),
                        path(driver1, "drivers/one.jar"));
        // Set directly, because this control is hidden and disabled for a vendor with one driver.
        // The count of choosers below therefore stays at two in every row.
        pathControl(page, "driver2PathControl")
            ->setURL(QUrl::fromLocalFile(path(driver2, "drivers/two.jar")));
        if (!folderWithBreak.isEmpty())
            pathControl(page, qPrintable(folderWithBreak))
                ->setURL(QUrl::fromLocalFile(wizard.home.path() + QStringLiteral("/a\nb")));
        // A click rather than setChecked(), so that the page gets the signals of a real click.
        if (agentNameOn)
            control<QCheckBox>(page, "agentNameCheckbox")->click();
        // Filled also while the switch is off and the field disabled; the rows about an unused
        // name depend on it.
        control<QLineEdit>(page, "agentNameTestField")->setText(agentName);
        // A valid port unless the row gives one.
        control<QLineEdit>(page, "portTextField")
            ->setText(port.isEmpty()                     ? QStringLiteral("8193")
                      : port == QLatin1String("<empty>") ? QString()
                                                         : port);

        // Asks the page first and then reads the button. A right answer with a missing refresh
        // would pass here and fail on the next line.
        QCOMPARE(page->canGoNext(), canGoNext);
        QCOMPARE(testing::buttons(wizard), (Buttons{"Next", canGoNext, true}));
        // A chooser opened for each driver, files only.
        QCOMPARE(wizard.ui.openPanels().size(), size_t(2));
        for (const platform::OpenPanelOptions& options : wizard.ui.openPanels()) {
            QVERIFY(options.canChooseFiles);
            QVERIFY(!options.canChooseDirectories);
        }
    }

    void typingTheAgentNameRefreshesNext() {
        Wizard wizard;
        InstallationViewController* page = testing::openSettingsPage(wizard);
        testing::choose(wizard, pathControl(page, "kestruneDriverPathControl"),
                        testing::makeFile(wizard, QStringLiteral("k.jar")));
        testing::choose(wizard, pathControl(page, "driver1PathControl"),
                        testing::makeFile(wizard, QStringLiteral("d.jar")));
        // Sends key events, so it is typing that must bring the refresh. With both drivers chosen,
        // the port is the last thing missing.
        QTest::keyClicks(control<QLineEdit>(page, "portTextField"), QStringLiteral("8193"));
        QCOMPARE(testing::buttons(wizard), (Buttons{"Next", true, true}));

        // Turning the switch on makes the still empty name required, so Next goes off at once.
        control<QCheckBox>(page, "agentNameCheckbox")->click();
        auto* name = control<QLineEdit>(page, "agentNameTestField");
        QVERIFY(name->isEnabled());
        QCOMPARE(testing::buttons(wizard), (Buttons{"Next", false, true}));
        QTest::keyClicks(name, QStringLiteral("a"));
        QCOMPARE(testing::buttons(wizard), (Buttons{"Next", true, true}));
        // A blank at the end keeps Next disabled until the name goes on.
        QTest::keyClicks(name, QStringLiteral(" "));
        QCOMPARE(testing::buttons(wizard), (Buttons{"Next", false, true}));
        // The text goes from "a" to "a " to "a b", and Next from on to off to on. The middle state
        // must remain typeable, or a name with a blank inside could not be entered.
        QTest::keyClicks(name, QStringLiteral("b"));
        QCOMPARE(name->text(), QStringLiteral("a b"));
        QCOMPARE(testing::buttons(wizard), (Buttons{"Next", true, true}));

        control<QCheckBox>(page, "agentNameCheckbox")->click();
        QVERIFY(!name->isEnabled());
        // Turning the switch off locks the field but keeps its text, so turning it on again does
        // not lose the name.
        QCOMPARE(name->text(), QStringLiteral("a b"));
        QVERIFY(!page->installationModel()->useAgentName());
    }

    void sslSwitchNamesNext() {
        Wizard wizard;
        InstallationViewController* page = testing::openSettingsPage(wizard);
        auto* ssl = control<QCheckBox>(page, "useSSLCheckbox");
        ssl->click();
        // The click alone changes the model; setupModel() has not been called.
        QVERIFY(!page->installationModel()->useSSL());
        // Without SSL there is no SSL page to go to, so this page's button starts the installation
        // and says so. It stays disabled because no driver has been chosen.
        QCOMPARE(testing::buttons(wizard), (Buttons{"Install", false, true}));
        ssl->click();
        QVERIFY(page->installationModel()->useSSL());
        QCOMPARE(testing::buttons(wizard), (Buttons{"Next", false, true}));
    }

    void setupModelCopiesOnlyEnabledControls() {
        Wizard wizard;
        InstallationViewController* page = testing::openSettingsPage(wizard);
        const std::shared_ptr<InstallationModel>& model = page->installationModel();
        const QString folder = wizard.home.path() + QStringLiteral("/Agent");
        QDir().mkpath(folder);
        const QString work = wizard.home.path() + QStringLiteral("/work");
        QDir().mkpath(work);
        const QString kestrune = testing::makeFile(wizard, QStringLiteral("k.jar"));
        const QString one = testing::makeFile(wizard, QStringLiteral("one.jar"));
        const QString two = testing::makeFile(wizard, QStringLiteral("two.jar"));
        testing::choose(wizard, pathControl(page, "installationPathControl"), folder);
        testing::choose(wizard, pathControl(page, "workingDirectoryPathControl"), work);
        testing::choose(wizard, pathControl(page, "kestruneDriverPathControl"), kestrune);
        testing::choose(wizard, pathControl(page, "driver1PathControl"), one);
        // Given a real file although the vendor does not use it yet. An absent value after
        // setupModel() then proves that it was held back, not that it was missing.
        pathControl(page, "driver2PathControl")->setURL(QUrl::fromLocalFile(two));
        auto* vendor = control<QComboBox>(page, "vendorComboBox");
        vendor->setCurrentIndex(5);
        Q_EMIT vendor->activated(5);
        // Filled for the same reason: the switch is off, so the name must not reach the model.
        control<QLineEdit>(page, "agentNameTestField")->setText(QStringLiteral("unused"));

        page->setupModel();
        QCOMPARE(model->installationPath(), Text(folder));
        // An empty port field is an empty text, not an absent one.
        QCOMPARE(model->portValue(), Text(QString()));
        // The model gets its own value for the vendor, not the caption: "MS SQL Server" becomes
        // "SQLSERVER", while "Teradata" stays the same.
        QCOMPARE(model->vendorValue(), Text(QStringLiteral("SQLSERVER")));
        QCOMPARE(model->kestruneDriverPathValue(), Text(kestrune));
        QCOMPARE(model->workingDirectoryValue(), Text(work));
        QCOMPARE(model->path1Value(), Text(one));
        // The second driver is off for this vendor; the name switch is off.
        QCOMPARE(model->path2Value(), Text());
        QCOMPARE(model->agentNameValue(), Text());

        // Teradata turns the second driver on; the name is taken once its switch is on, also
        // from a disabled field.
        vendor->setCurrentIndex(1);
        Q_EMIT vendor->activated(1);
        control<QCheckBox>(page, "agentNameCheckbox")->click();
        auto* name = control<QLineEdit>(page, "agentNameTestField");
        // The name depends on the switch and not on the field being enabled, unlike the port,
        // vendor and paths further down.
        name->setEnabled(false);
        auto* port = control<QLineEdit>(page, "portTextField");
        port->setText(QStringLiteral("8193"));
        page->setupModel();
        QCOMPARE(model->vendorValue(), Text(QStringLiteral("Teradata")));
        // The path set before the vendor change is taken now, without being chosen again.
        QCOMPARE(model->path2Value(), Text(two));
        QCOMPARE(model->agentNameValue(), Text(QStringLiteral("unused")));
        QCOMPARE(model->portValue(), Text(QStringLiteral("8193")));

        // Disabled controls leave their fields as they were.
        port->setText(QStringLiteral("1"));
        port->setEnabled(false);
        vendor->setEnabled(false);
        pathControl(page, "driver1PathControl")->setEnabled(false);
        pathControl(page, "installationPathControl")->setEnabled(false);
        page->setupModel();
        // The field reads "1" by now, but it is disabled, so the 8193 from the previous call
        // stays. Values are neither overwritten nor cleared.
        QCOMPARE(model->portValue(), Text(QStringLiteral("8193")));
        QCOMPARE(model->vendorValue(), Text(QStringLiteral("Teradata")));
        QCOMPARE(model->path1Value(), Text(one));
        QCOMPARE(model->installationPath(), Text(folder));
    }

    void freshSslPageOnEveryNextAndBackKeepsTheValues() {
        Wizard wizard;
        InstallationViewController* page = testing::openSettingsPage(wizard);
        const QString kestrune = testing::makeFile(wizard, QStringLiteral("k.jar"));
        const QString one = testing::makeFile(wizard, QStringLiteral("one.jar"));
        testing::choose(wizard, pathControl(page, "kestruneDriverPathControl"), kestrune);
        testing::choose(wizard, pathControl(page, "driver1PathControl"), one);
        QTest::keyClicks(control<QLineEdit>(page, "portTextField"), QStringLiteral("8193"));
        // Finishes the work that opening the page deferred before the page is left.
        QVERIFY(testing::runDeferredWork());

        wizard.frame->nextButton()->click();
        // Shows later whether Back really destroyed the page.
        QPointer<SetupSSLViewController> first =
            qobject_cast<SetupSSLViewController*>(wizard.top());
        QVERIFY(first);
        // Both pages work on the same model object, not on copies.
        QCOMPARE(first->installationModel(), page->installationModel());
        // The port was absent before. Next has copied the controls into the model without the test
        // calling setupModel().
        QCOMPARE(page->installationModel()->portValue(), Text(QStringLiteral("8193")));
        QCOMPARE(testing::buttons(wizard), (Buttons{"Install", false, true}));
        QTest::keyClicks(control<QLineEdit>(first, "certificateNameTextField"),
                         QStringLiteral("agent"));
        testing::choose(wizard, pathControl(first, "trustStorePathControl"), kestrune);

        wizard.frame->backButton()->click();
        // Back destroys the SSL page, so nothing may rely on its widgets after this.
        QVERIFY(first.isNull());
        QCOMPARE(wizard.top(), page);
        // The settings page itself stayed on the stack, so its controls still hold what was
        // entered.
        QCOMPARE(control<QLineEdit>(page, "portTextField")->text(), QStringLiteral("8193"));
        QCOMPARE(pathControl(page, "driver1PathControl")->path(), one);
        // Leaving by Back does not write the SSL page's values into the model, although they are
        // kept for the next SSL page.
        QCOMPARE(page->installationModel()->trustStorePathValue(), Text());
        QCOMPARE(page->installationModel()->certificateNameValue(), Text());
        // Next is named and enabled again from the settings page's own state, not from the
        // incomplete SSL page.
        QCOMPARE(testing::buttons(wizard), (Buttons{"Next", true, true}));

        wizard.frame->nextButton()->click();
        auto* second = qobject_cast<SetupSSLViewController*>(wizard.top());
        QVERIFY(second);
        // A new page, showing what was typed on the last one; the record has none of it yet.
        QVERIFY(second != first.data());
        QCOMPARE(control<QLineEdit>(second, "certificateNameTextField")->text(),
                 QStringLiteral("agent"));
        QCOMPARE(pathControl(second, "trustStorePathControl")->path(), kestrune);
        QCOMPARE(page->installationModel()->certificateNameValue(), Text());
        // The new SSL page takes the place of the old one; going back and forth does not make the
        // stack grow.
        QCOMPARE(wizard.frame->viewControllers().size(), size_t(3));
        QVERIFY(wizard.ui.alerts().empty());
        // No installation output may appear, since only pages were changed.
        QVERIFY(!wizard.frame->progressTextViewVisible());
    }

    void noQuestionForAFolderWithoutAgent() {
        Wizard wizard;
        QDir().mkpath(defaultFolder(wizard));
        // Leaves the settings of an agent in the folder but no jar, which is not enough to bring
        // the question.
        testing::writeFile(defaultFolder(wizard) + QStringLiteral("/extractor-agent.properties"),
                           "port=1\n");
        InstallationViewController* page = testing::openSettingsPage(wizard);
        QVERIFY(testing::runDeferredWork());
        QVERIFY(wizard.ui.alerts().empty());

        // Two jars are no agent either.
        const QString other = wizard.home.path() + QStringLiteral("/two jars");
        QDir().mkpath(other);
        testing::writeFile(other + QStringLiteral("/a.jar"), "a");
        testing::writeFile(other + QStringLiteral("/b.JAR.bak"), "b");
        testing::choose(wizard, pathControl(page, "installationPathControl"), other);
        QVERIFY(testing::runDeferredWork());
        QVERIFY(wizard.ui.alerts().empty());
        // A chosen installation folder is written to the model at once, without setupModel().
        QCOMPARE(page->installationModel()->installationPath(), Text(other));
        // For this control the chooser picks folders and can create new ones; the driver choosers
        // accept files only.
        QVERIFY(wizard.ui.openPanels().back().canChooseDirectories);
        QVERIFY(wizard.ui.openPanels().back().canCreateDirectories);
    }

    void questionComesAfterThePageIsShownAndContinueChangesNothing() {
        Wizard wizard;
        // Done before the page opens, so that an agent is there when the page looks at its default
        // folder.
        testing::installAgent(defaultFolder(wizard));
        InstallationViewController* page = testing::openSettingsPage(wizard);
        // Not while the page is being pushed.
        QVERIFY(wizard.ui.alerts().empty());
        QCOMPARE(wizard.top(), page);
        // Runs the check that the page deferred while it was being pushed.
        QVERIFY(testing::runDeferredWork());
        QCOMPARE(wizard.ui.alerts().size(), size_t(1));
        const platform::AlertContent& alert = wizard.ui.alerts().front();
        QCOMPARE(alert.style, platform::AlertStyle::Warning);
        QCOMPARE(alert.windowTitle, testing::installerName);
        // The title and the message stay apart: the question is in the informative text and the
        // message is empty.
        QCOMPARE(alert.messageText, QString());
        QCOMPARE(alert.informativeText, question);
        // The order is part of the check, because the scripted UI takes the first button unless
        // told otherwise.
        QCOMPARE(alert.buttonTitles,
                 (QStringList{"Continue Installation", "Replace (Keep Old Settings)"}));

        // The default answer is the first button: Continue Installation.
        QVERIFY(testing::runDeferredWork());
        QVERIFY(!wizard.frame->progressTextViewVisible());
        QVERIFY(!page->installationModel()->isInstallationStarted());
        // launchctl is how macOS services are controlled, so no call means that the existing
        // agent's service was left alone.
        QVERIFY(wizard.host.invocationsOf(QStringLiteral("launchctl")).empty());
        QCOMPARE(page->installationModel()->portValue(), Text());
        // Still disabled for the usual reason, the missing drivers, and not because of the answer.
        QCOMPARE(testing::buttons(wizard), (Buttons{"Next", false, true}));
        QCOMPARE(wizard.ui.alerts().size(), size_t(1));
    }

    void cancelledFolderChooserAsksAgain() {
        Wizard wizard;
        testing::installAgent(defaultFolder(wizard));
        InstallationViewController* page = testing::openSettingsPage(wizard);
        // Gets the opening question out of the way, so that the next alert can come only from the
        // chooser.
        QVERIFY(testing::runDeferredWork());
        QCOMPARE(wizard.ui.alerts().size(), size_t(1));

        // Response 0 cancels the chooser and leaves the folder as it was.
        wizard.ui.answerOpenPanel(0);
        pathControl(page, "installationPathControl")->click();
        // Asked within the click, with no deferred work run in between, unlike the question on
        // opening. The cancel does not prevent it: the folder still holds an agent.
        QCOMPARE(wizard.ui.alerts().size(), size_t(2));
        QCOMPARE(wizard.ui.alerts().back().informativeText, question);
        // The chooser opens in the folder the control already shows.
        QCOMPARE(wizard.ui.openPanels().back().directory, defaultFolder(wizard));
        QCOMPARE(page->installationModel()->installationPath(), Text(defaultFolder(wizard)));

        // The working folder's chooser never asks.
        testing::choose(wizard, pathControl(page, "workingDirectoryPathControl"),
                        defaultFolder(wizard));
        QVERIFY(testing::runDeferredWork());
        // The working folder is now the very folder that holds the agent, yet the count stays at
        // two.
        QCOMPARE(wizard.ui.alerts().size(), size_t(2));
        // Choosing the working folder must not change the installation folder in the model.
        QCOMPARE(page->installationModel()->installationPath(), Text(defaultFolder(wizard)));
    }

    void pageGoneBeforeTheQuestionAsksNothing() {
        Wizard wizard;
        testing::installAgent(defaultFolder(wizard));
        QPointer<InstallationViewController> page = testing::openSettingsPage(wizard);
        // Popped while the question is still waiting in the queue, which destroys the page.
        wizard.frame->popViewController();
        QVERIFY(page.isNull());
        // Now the queued work runs without its page. It has to notice that and do nothing, rather
        // than use a destroyed page.
        QVERIFY(testing::runDeferredWork());
        QVERIFY(wizard.ui.alerts().empty());
    }
};

// As in any test class declared in a source file, the moc output has to follow the class.
QTEST_MAIN(InstallationViewControllerTest)
#include "InstallationViewControllerTest.moc"
