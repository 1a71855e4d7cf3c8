/*
 * Checks how the licence page drives the wizard's Next button. Ticking or clearing the box changes
 * Next through a refresh on the main queue, so the tests drain that queue before reading button
 * states. Pushing and popping pages takes effect at once, so the top page is read without
 * draining.
 */
#include "ViewControllers/LicenseAgreementViewController.h"

#include "ViewControllers/InstallationViewController.h"
#include "WizardFixture.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

using testing::Wizard;

class LicenseAgreementViewControllerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each test function, so a Wizard has to be local to its test: a
    // window still alive here fails the run.
    void cleanup() { QVERIFY(testing::noTopLevelWidgets()); }

    void nextFollowsTheCheckBox() {
        Wizard wizard;
        auto* box = wizard.top()->findChild<QCheckBox*>(QStringLiteral("acceptCheckboxButton"));
        QVERIFY(box);
        QVERIFY(!box->isChecked());
        QPushButton* next = wizard.frame->nextButton();
        QPushButton* back = wizard.frame->backButton();
        testing::drainMainQueue();
        QVERIFY(!next->isEnabled());

        box->click();
        testing::drainMainQueue();
        QVERIFY(next->isEnabled());
        QVERIFY(!back->isEnabled());
        QCOMPARE(testing::shown(next->text()), QStringLiteral("Next"));

        box->click();
        testing::drainMainQueue();
        QVERIFY(!next->isEnabled());

        // A half-checked box is not acceptance: its state is non-zero, so a plain test for "not
        // unchecked" would wrongly enable Next.
        box->setTristate(true);
        box->setCheckState(Qt::PartiallyChecked);
        testing::drainMainQueue();
        QVERIFY(!next->isEnabled());
        QVERIFY(!back->isEnabled());
    }

    void nextPushesAFreshSettingsPageEachTime() {
        Wizard wizard;
        BaseViewController* licence = wizard.top();
        auto* box = licence->findChild<QCheckBox*>(QStringLiteral("acceptCheckboxButton"));
        box->click();
        testing::drainMainQueue();

        // Return presses Next while it is enabled.
        QTest::keyClick(box, Qt::Key_Return);
        // QPointer turns null when the page is destroyed, which is how the test later sees that
        // Back deleted it.
        QPointer<InstallationViewController> first =
            qobject_cast<InstallationViewController*>(wizard.top());
        QVERIFY(first);
        // A covered page is detached from the frame but stays alive, so box remains valid and
        // keeps its tick for the return.
        QVERIFY(!licence->navigationController());
        testing::drainMainQueue();
        QVERIFY(wizard.frame->backButton()->isEnabled());

        wizard.frame->backButton()->click();
        QVERIFY(first.isNull());
        QCOMPARE(wizard.top(), licence);
        QVERIFY(box->isChecked());
        testing::drainMainQueue();
        QVERIFY(wizard.frame->nextButton()->isEnabled());

        wizard.frame->nextButton()->click();
        QPointer<InstallationViewController> second =
            qobject_cast<InstallationViewController*>(wizard.top());
        QVERIFY(second);
        // Two pages, licence and settings: the popped first settings page left nothing on the
        // stack.
        QCOMPARE(wizard.frame->viewControllers().size(), size_t(2));
    }

    void agreementTextIsShown() {
        Wizard wizard;
        auto* text = wizard.top()->findChild<QPlainTextEdit*>(QStringLiteral("licenseTextView"));
        QVERIFY(text);
        QVERIFY(text->isReadOnly());
        QVERIFY(text->toPlainText().contains(QStringLiteral("Licence Agreement")));
    }
};

QTEST_MAIN(LicenseAgreementViewControllerTest)
#include "LicenseAgreementViewControllerTest.moc"
