/*
 * Drives the SSL settings page inside a whole wizard, by clicks, keystrokes and scripted chooser
 * answers, and checks what comes back from the page, the frame's buttons and the installation
 * record. Each test makes its own Wizard and reaches the page through the settings page, so no
 * input passes from one test to the next. The buttons are compared through a helper that drains
 * the main queue first, so that refreshes already posted have run by then. The validation table
 * holds short words for the stores, which its test turns into real paths once a wizard and its
 * home folder exist.
 */
#include "PagesFixture.h"

#include <QPointer>

using testing::Buttons;
using testing::control;
using testing::pathControl;
using testing::Wizard;

namespace {

// Opens the SSL settings page through a settings page whose drivers are chosen.
SetupSSLViewController* openSslPage(Wizard& wizard) {
    // The SSL box is left checked, as the settings page starts with it, so Next goes on to the SSL
    // page. With the box unchecked the same button would be Install.
    InstallationViewController* settings = testing::openSettingsPage(wizard);
    testing::choose(wizard, pathControl(settings, "kestruneDriverPathControl"),
                    testing::makeFile(wizard, QStringLiteral("drivers/k.jar")));
    testing::choose(wizard, pathControl(settings, "driver1PathControl"),
                    testing::makeFile(wizard, QStringLiteral("drivers/one.jar")));
    control<QLineEdit>(settings, "portTextField")->setText(QStringLiteral("8193"));
    // Lets posted refreshes of the Next button run before the click: a click on a button that is
    // still disabled does nothing, and the settings page would stay on top.
    testing::drainMainQueue();
    wizard.frame->nextButton()->click();
    // Null when another page is on top; startState() checks for that before it looks at any
    // control.
    return qobject_cast<SetupSSLViewController*>(wizard.top());
}

} // namespace

// Qt Test runs the private slots in the order they are declared and calls validation() once for
// each row that validation_data() adds.
class SetupSSLViewControllerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs after every test function and every table row. The Wizard is a local of the test and is
    // destroyed by then, so a top-level widget found here has outlived it.
    void cleanup() { QVERIFY(testing::noTopLevelWidgets()); }

    void startState() {
        Wizard wizard;
        SetupSSLViewController* page = openSslPage(wizard);
        QVERIFY(page);
        // The home folder stands for "nothing chosen yet". It is a folder and no store, so the
        // rows of validation_data() expect Install to stay off while either control still shows
        // it.
        QCOMPARE(pathControl(page, "trustStorePathControl")->path(), wizard.home.path());
        QCOMPARE(pathControl(page, "keyStorePathControl")->path(), wizard.home.path());
        for (const char* name : {"trustStorePasswordTextField", "keyStorePasswordTextField",
                                 "certificateNameTextField"})
            QCOMPARE(control<QLineEdit>(page, name)->text(), QString());
        for (const char* name : {"trustStorePasswordTextField", "keyStorePasswordTextField"})
            QCOMPARE(control<QLineEdit>(page, name)->echoMode(), QLineEdit::Password);
        // The values are the title, whether Next is enabled and whether Back is enabled: with
        // nothing chosen Install is off, yet the user can still go back.
        QCOMPARE(testing::buttons(wizard), (Buttons{"Install", false, true}));
    }

    // Each refused row but the first spoils a single value and leaves the rest acceptable, so that
    // a wrong result points at one rule. The stores are words and not paths, because the home
    // folder they lie in belongs to a Wizard that validation() has yet to make.
    void validation_data() {
        QTest::addColumn<QString>("trustStore"); // "home", "file", "missing", "break"
        QTest::addColumn<QString>("keyStore");
        QTest::addColumn<QString>("trustPassword");
        QTest::addColumn<QString>("keyPassword");
        QTest::addColumn<QString>("certificateName");
        QTest::addColumn<bool>("canGoNext");
        QTest::newRow("stores at the home folder") << "home"
                                                   << "home"
                                                   << "t"
                                                   << "k"
                                                   << "c" << false;
        QTest::newRow("trust store at the home folder") << "home"
                                                        << "file"
                                                        << "t"
                                                        << "k"
                                                        << "c" << false;
        QTest::newRow("key store at the home folder") << "file"
                                                      << "home"
                                                      << "t"
                                                      << "k"
                                                      << "c" << false;
        QTest::newRow("empty trust store password") << "file"
                                                    << "file"
                                                    << ""
                                                    << "k"
                                                    << "c" << false;
        QTest::newRow("empty key store password") << "file"
                                                  << "file"
                                                  << "t"
                                                  << ""
                                                  << "c" << false;
        QTest::newRow("empty certificate name") << "file"
                                                << "file"
                                                << "t"
                                                << "k"
                                                << "" << false;
        QTest::newRow("everything given") << "file"
                                          << "file"
                                          << "secret"
                                          << "other"
                                          << "agent" << true;
        // A single space is a password: the page asks only that the text is not empty and must not
        // trim it first.
        QTest::newRow("one-character passwords") << "file"
                                                 << "file"
                                                 << "t"
                                                 << " "
                                                 << "c" << true;
        QTest::newRow("certificate name of one space") << "file"
                                                       << "file"
                                                       << "t"
                                                       << "k"
                                                       << " " << true;
        // The chooser answers with gone.jks, a path where no file is made, so a path that differs
        // from the home folder is not enough: the store must exist when Install is decided.
        QTest::newRow("a chosen store removed since") << "missing"
                                                      << "file"
                                                      << "t"
                                                      << "k"
                                                      << "c" << false;
        // The file is really made, with a line break in its name, so it is the break that refuses
        // it and not a missing file. The settings file holds one key=value pair on a line, which
        // such a path would split in two.
        QTest::newRow("line break in the trust store") << "break"
                                                       << "file"
                                                       << "t"
                                                       << "k"
                                                       << "c" << false;
        QTest::newRow("line break in the key store") << "file"
                                                     << "break"
                                                     << "t"
                                                     << "k"
                                                     << "c" << false;
        QTest::newRow("line break in the certificate name") << "file"
                                                            << "file"
                                                            << "t"
                                                            << "k"
                                                            << "a\nb" << false;
        // Passwords only reach the agent's import, never the settings file.
        QTest::newRow("line break in a password") << "file"
                                                  << "file"
                                                  << "t\nu"
                                                  << "k"
                                                  << "c" << true;
    }

    void validation() {
        QFETCH(QString, trustStore);
        QFETCH(QString, keyStore);
        QFETCH(QString, trustPassword);
        QFETCH(QString, keyPassword);
        QFETCH(QString, certificateName);
        QFETCH(bool, canGoNext);
        Wizard wizard;
        SetupSSLViewController* page = openSslPage(wizard);
        // Turns the table's word into a path under this wizard's home folder. Any word but the
        // three named here, "file" in the table, makes an ordinary file, under a different name
        // for each store.
        const auto path = [&](const QString& kind, const char* file) {
            if (kind == QLatin1String("home"))
                return wizard.home.path();
            if (kind == QLatin1String("missing"))
                return wizard.home.path() + QStringLiteral("/gone.jks");
            if (kind == QLatin1String("break"))
                return testing::makeFile(wizard, QStringLiteral("stores/a\nb.jks"));
            return testing::makeFile(wizard, QString::fromLatin1(file));
        };
        testing::choose(wizard, pathControl(page, "trustStorePathControl"),
                        path(trustStore, "stores/trust.jks"));
        testing::choose(wizard, pathControl(page, "keyStorePathControl"),
                        path(keyStore, "stores/key.jks"));
        control<QLineEdit>(page, "trustStorePasswordTextField")->setText(trustPassword);
        control<QLineEdit>(page, "keyStorePasswordTextField")->setText(keyPassword);
        control<QLineEdit>(page, "certificateNameTextField")->setText(certificateName);
        // The page's own answer and the button the frame shows are compared separately: a right
        // answer that never reached the button would still leave the user with the wrong one.
        QCOMPARE(page->canGoNext(), canGoNext);
        QCOMPARE(testing::buttons(wizard), (Buttons{"Install", canGoNext, true}));
        // The list also holds the driver choosers opened on the way to this page, so the rule of
        // files only, no folders, is checked for them as well.
        for (const platform::OpenPanelOptions& options : wizard.ui.openPanels()) {
            QVERIFY(options.canChooseFiles);
            QVERIFY(!options.canChooseDirectories);
        }
    }

    void everyKeystrokeRefreshesInstall() {
        Wizard wizard;
        SetupSSLViewController* page = openSslPage(wizard);
        testing::choose(wizard, pathControl(page, "trustStorePathControl"),
                        testing::makeFile(wizard, QStringLiteral("trust.jks")));
        testing::choose(wizard, pathControl(page, "keyStorePathControl"),
                        testing::makeFile(wizard, QStringLiteral("key.jks")));
        auto* trust = control<QLineEdit>(page, "trustStorePasswordTextField");
        auto* key = control<QLineEdit>(page, "keyStorePasswordTextField");
        auto* certificate = control<QLineEdit>(page, "certificateNameTextField");
        // Typed key by key, as a user does, so that the refresh has to come from the fields' own
        // signals; nothing here asks the page to validate.
        QTest::keyClicks(trust, QStringLiteral("t"));
        QTest::keyClicks(key, QStringLiteral("k"));
        // Two of the three texts are there, and the certificate name is still empty, so Install
        // stays off until the next key.
        QCOMPARE(testing::buttons(wizard), (Buttons{"Install", false, true}));
        QTest::keyClicks(certificate, QStringLiteral("c"));
        QCOMPARE(testing::buttons(wizard), (Buttons{"Install", true, true}));
        // Takes away the only character of the password: the field is empty again and Install must
        // go off, then come back with the next "k".
        QTest::keyClick(key, Qt::Key_Backspace);
        QCOMPARE(testing::buttons(wizard), (Buttons{"Install", false, true}));
        QTest::keyClicks(key, QStringLiteral("k"));
        QCOMPARE(testing::buttons(wizard), (Buttons{"Install", true, true}));

        // A cancelled chooser keeps the store and still refreshes.
        const QString chosen = pathControl(page, "trustStorePathControl")->path();
        trust->clear();
        // 0 is the answer of a cancelled chooser; testing::choose() answers 1 together with a
        // path.
        wizard.ui.answerOpenPanel(0);
        pathControl(page, "trustStorePathControl")->click();
        QCOMPARE(pathControl(page, "trustStorePathControl")->path(), chosen);
        // trust.jks lies directly in the home folder, so the folder of the chosen store, where the
        // chooser opens, is the home folder itself.
        QCOMPARE(wizard.ui.openPanels().back().directory, wizard.home.path());
        QCOMPARE(testing::buttons(wizard), (Buttons{"Install", false, true}));
    }

    void setupModelCopiesOnlyEnabledControls() {
        Wizard wizard;
        SetupSSLViewController* page = openSslPage(wizard);
        const std::shared_ptr<InstallationModel>& model = page->installationModel();
        const QString trustStore = testing::makeFile(wizard, QStringLiteral("trust.jks"));
        const QString keyStore = testing::makeFile(wizard, QStringLiteral("key.jks"));
        testing::choose(wizard, pathControl(page, "trustStorePathControl"), trustStore);
        testing::choose(wizard, pathControl(page, "keyStorePathControl"), keyStore);
        // The blanks around the "t" must arrive in the record unchanged, since they are part of
        // the password.
        control<QLineEdit>(page, "trustStorePasswordTextField")->setText(QStringLiteral(" t "));
        control<QLineEdit>(page, "keyStorePasswordTextField")->setText(QStringLiteral("k"));
        control<QLineEdit>(page, "certificateNameTextField")->setText(QStringLiteral("c"));
        // Nothing reaches the record before Install.
        QCOMPARE(model->trustStorePathValue(), Text());

        // Both key store controls keep what was entered and are only disabled. The record must
        // then stay empty for these two, while the trust store and the certificate name, still
        // enabled, are copied.
        control<QLineEdit>(page, "keyStorePasswordTextField")->setEnabled(false);
        pathControl(page, "keyStorePathControl")->setEnabled(false);
        page->setupModel();
        QCOMPARE(model->trustStorePathValue(), Text(trustStore));
        QCOMPARE(model->trustStorePasswordValue(), Text(QStringLiteral(" t ")));
        QCOMPARE(model->keyStoreValue(), Text());
        QCOMPARE(model->keyStorePasswordValue(), Text());
        QCOMPARE(model->certificateNameValue(), Text(QStringLiteral("c")));
    }
};

// Makes a QApplication, which widgets need, and runs the slots. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(SetupSSLViewControllerTest)
#include "SetupSSLViewControllerTest.moc"
