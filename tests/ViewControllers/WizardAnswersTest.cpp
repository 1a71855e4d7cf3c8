// The wizard gives the right answer to every question: the existing-installation question, the
// end of a run, the vendor's drivers, the port, the agent's name and closing the window.
#include "PagesFixture.h"
#include "Platform/Ui/Alert.h"

#include <QPointer>
#include <thread>

using testing::Buttons;
using testing::control;
using testing::pathControl;
using testing::Wizard;

namespace {

constexpr int runTimeout = 20000;

// Calls the work on a thread of its own, as the record calls its callbacks.
void onBackgroundThread(const std::function<void()>& work) {
    std::thread thread(work);
    thread.join();
}

bool waitForFinish(const Wizard& wizard) {
    return QTest::qWaitFor(
        [&] {
            return testing::shown(wizard.frame->nextButton()->text()) == QLatin1String("Finish");
        },
        runTimeout);
}

// Until the run has ended, whatever its outcome (one that can be mended offers no Finish).
bool waitForOutcome(const Wizard& wizard) {
    return QTest::qWaitFor([&] { return wizard.frame->installationOutcome().has_value(); },
                           runTimeout);
}

// A port nothing holds now, for a run that goes past its checks: the run tries to bind the
// port as the agent will, so a fixed one that another program on the host holds (a test beside
// this one) refuses the run.
void useFreePort(QWidget* page) {
    control<QLineEdit>(page, "portTextField")->setText(QString::number(testing::freePort()));
}

// A java that waits until the gate file exists (at most 20 s), so that a run stays open.
QString gatedJava(const QString& gate) {
    return QStringLiteral("i=0; while [ ! -e '%1' ] && [ $i -lt 400 ]; do sleep 0.05; "
                          "i=$((i+1)); done")
        .arg(gate);
}

InstallationOutcome completedOutcome() {
    InstallationOutcome outcome;
    outcome.status = InstallationOutcome::Status::Completed;
    outcome.port = Port::parse(u"8193");
    outcome.registration = QStringLiteral("com.brellix.DataExtractorAgent");
    return outcome;
}

} // namespace

class WizardAnswersTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { QVERIFY(testing::noTopLevelWidgets()); }

    // Escape and closing the question are "Continue Installation": nothing happens.
    void existingInstallationQuestion_data() {
        QTest::addColumn<long>("answer");
        QTest::addColumn<bool>("starts");
        QTest::newRow("Continue Installation") << 1000L << false;
        QTest::newRow("Escape or closing the question") << testing::ScriptedUi::escape << false;
        QTest::newRow("Replace (Keep Old Settings)") << 1001L << true;
    }

    void existingInstallationQuestion() {
        QFETCH(long, answer);
        QFETCH(bool, starts);
        Wizard wizard;
        testing::installAgent(testing::defaultFolder(wizard));
        wizard.ui.answerAlert(answer);
        InstallationViewController* page = testing::openSettingsPage(wizard);
        // The record a run starts on: a refused run can end before it is looked at, and the
        // page then takes a new one to mend it.
        const std::shared_ptr<InstallationModel> model = page->installationModel();
        QVERIFY(testing::runDeferredWork());
        QVERIFY(testing::runDeferredWork());
        QCOMPARE(wizard.ui.alerts().size(), size_t(1));
        QCOMPARE(platform::escapeAnswer(wizard.ui.alerts().front()),
                 platform::AlertFirstButtonReturn);
        QCOMPARE(model->isInstallationStarted(), starts);
        QCOMPARE(wizard.frame->progressTextViewVisible(), starts);
        if (starts)
            QVERIFY(waitForOutcome(wizard));
        else
            QCOMPARE(testing::buttons(wizard), (Buttons{"Next", false, true}));
    }

    // Error output during the run is logged at once, but Finish waits for the run's outcome.
    void finishOnlyOnceTheRunHasEnded() {
        Wizard wizard(QStringLiteral("javac 17.0.2"), {}, true);
        const QString gate = wizard.home.path() + QStringLiteral("/gate");
        wizard.host.setScript(QStringLiteral("java"), gatedJava(gate));
        InstallationViewController* page = testing::openSettingsPage(wizard);
        QVERIFY(testing::runDeferredWork());
        testing::fillRequired(wizard, page);
        useFreePort(page);
        control<QCheckBox>(page, "useSSLCheckbox")->click();
        control<QCheckBox>(page, "agentNameCheckbox")->click();
        QTest::keyClicks(control<QLineEdit>(page, "agentNameTestField"), QStringLiteral("Agent"));
        const std::shared_ptr<InstallationModel> model = page->installationModel();
        model->setWaitSeconds(1);
        QCOMPARE(testing::buttons(wizard), (Buttons{"Install", true, true}));
        wizard.frame->nextButton()->click();
        QVERIFY2(QTest::qWaitFor(
                     [&] { return !wizard.host.invocationsOf(QStringLiteral("java")).empty(); },
                     runTimeout),
                 qPrintable(testing::logText(wizard)));

        const QString chunk = QStringLiteral("Error: the agent stopped at once");
        onBackgroundThread([model, chunk] { model->finishBlock()(chunk); });
        QVERIFY(testing::waitForLog(wizard, chunk));
        QCOMPARE(testing::buttons(wizard), (Buttons{"Install", false, false}));
        QVERIFY(!page->canFinish());

        const InstallationOutcome outcome = completedOutcome();
        onBackgroundThread([model, outcome] { model->outcomeBlock()(outcome); });
        QVERIFY(waitForFinish(wizard));
        QCOMPARE(testing::buttons(wizard), (Buttons{"Finish", true, false}));
        // The outcome line stands right above the instructions, after the saved log's path.
        const QString log = testing::logText(wizard);
        const qsizetype instructions = log.lastIndexOf(QStringLiteral("Use the StartAgent.sh"));
        QVERIFY2(log.left(instructions).trimmed().endsWith(outcome.summary()), qPrintable(log));
        QCOMPARE(log.count(outcome.summary()), 1);
        QVERIFY(log.indexOf(QStringLiteral("The installation log is saved in ")) <
                log.indexOf(outcome.summary()));
        QCOMPARE(wizard.frame->windowTitle(),
                 testing::installerName + QStringLiteral(" - Installation completed"));

        // Let the run go on to its end before the wizard goes.
        testing::writeFile(gate, {});
        const bool ended = QTest::qWaitFor(
            [&] { return wizard.host.invocationsOf(QStringLiteral("launchctl")).size() >= 2; },
            runTimeout);
        Q_UNUSED(ended);
        QTest::qWait(200);
        QCOMPARE(testing::buttons(wizard), (Buttons{"Finish", true, false}));
    }

    // Choosing a vendor re-checks Next at once.
    void vendorChoiceRechecksNext_data() {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("then");
        QTest::addColumn<bool>("secondDriverChosen");
        QTest::addColumn<bool>("nextEnabled");
        QTest::newRow("Oracle to Teradata, second driver at home") << 0 << 1 << false << false;
        QTest::newRow("Teradata to Oracle") << 1 << 0 << false << true;
        QTest::newRow("Oracle to Teradata, second driver chosen") << 0 << 1 << true << true;
        QTest::newRow("Teradata to MS SQL Server") << 1 << 5 << false << true;
    }

    void vendorChoiceRechecksNext() {
        QFETCH(int, first);
        QFETCH(int, then);
        QFETCH(bool, secondDriverChosen);
        QFETCH(bool, nextEnabled);
        Wizard wizard;
        InstallationViewController* page = testing::openSettingsPage(wizard);
        testing::fillRequired(wizard, page);
        testing::chooseVendor(page, first);
        if (secondDriverChosen)
            pathControl(page, "driver2PathControl")
                ->setURL(QUrl::fromLocalFile(
                    testing::makeFile(wizard, QStringLiteral("drivers/two.jar"))));
        testing::drainMainQueue();
        // Nothing but the vendor choice refreshes the buttons here.
        testing::chooseVendor(page, then);
        QCOMPARE(testing::buttons(wizard), (Buttons{"Next", nextEnabled, true}));
    }

    // Only the chosen vendor's drivers reach the record, also after going back.
    void onlyTheChosenVendorsDriversReachTheRecord_data() {
        QTest::addColumn<int>("then");
        QTest::addColumn<bool>("secondDriverKept");
        QTest::newRow("Teradata again") << 1 << true;
        QTest::newRow("Oracle") << 0 << false;
        QTest::newRow("MS SQL Server") << 5 << false;
    }

    void onlyTheChosenVendorsDriversReachTheRecord() {
        QFETCH(int, then);
        QFETCH(bool, secondDriverKept);
        Wizard wizard;
        InstallationViewController* page = testing::openSettingsPage(wizard);
        testing::fillRequired(wizard, page);
        testing::chooseVendor(page, 1);
        const QString two = testing::makeFile(wizard, QStringLiteral("drivers/two.jar"));
        testing::choose(wizard, pathControl(page, "driver2PathControl"), two);
        QVERIFY(testing::runDeferredWork());
        wizard.frame->nextButton()->click();
        QVERIFY(qobject_cast<SetupSSLViewController*>(wizard.top()));
        QCOMPARE(page->installationModel()->path2Value(), Text(two));

        wizard.frame->backButton()->click();
        testing::chooseVendor(page, then);
        wizard.frame->nextButton()->click();
        QVERIFY(qobject_cast<SetupSSLViewController*>(wizard.top()));
        QCOMPARE(page->installationModel()->path2Value(), secondDriverKept ? Text(two) : Text());
        QCOMPARE(page->installationModel()->settings(), page->settingsValue());
    }

    // "Replace (Keep Old Settings)" keeps the agent's name unless a new one is given.
    void replaceKeepsTheAgentsName_data() {
        QTest::addColumn<bool>("nameOn");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<Text>("imported");
        QTest::newRow("switch off") << false << QStringLiteral("ignored") << Text();
        QTest::newRow("switch on, a new name")
            << true << QStringLiteral("New name") << Text(QStringLiteral("New name"));
        QTest::newRow("switch on, no name") << true << QString() << Text();
        QTest::newRow("switch on, a name the rule refuses")
            << true << QStringLiteral(" x") << Text();
    }

    void replaceKeepsTheAgentsName() {
        QFETCH(bool, nameOn);
        QFETCH(QString, typed);
        QFETCH(Text, imported);
        Wizard wizard;
        testing::installAgent(testing::defaultFolder(wizard));
        wizard.ui.answerAlert(platform::AlertSecondButtonReturn);
        InstallationViewController* page = testing::openSettingsPage(wizard);
        // Before the question comes up.
        if (nameOn)
            control<QCheckBox>(page, "agentNameCheckbox")->click();
        control<QLineEdit>(page, "agentNameTestField")->setText(typed);
        // Taken before the run can end: a refused run's page takes a new record.
        const std::shared_ptr<InstallationModel> model = page->installationModel();
        QVERIFY(testing::runDeferredWork());
        QVERIFY(testing::runDeferredWork());
        QVERIFY(model->isInstallationStarted());
        QCOMPARE(model->useAgentName(), nameOn);
        QCOMPARE(model->agentNameValue(), imported);
        QVERIFY(waitForOutcome(wizard));
    }

    // The agent-name rule and its message are the shared ones.
    void agentNameHintIsTheSharedRule_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("hint");
        QTest::newRow("blank at the end")
            << QStringLiteral("agent ")
            << QStringLiteral("The agent name must not begin or end with a blank");
        QTest::newRow("blanks inside") << QStringLiteral("my agent") << QString();
    }

    void agentNameHintIsTheSharedRule() {
        QFETCH(QString, typed);
        QFETCH(QString, hint);
        Wizard wizard;
        InstallationViewController* page = testing::openSettingsPage(wizard);
        control<QCheckBox>(page, "agentNameCheckbox")->click();
        QTest::keyClicks(control<QLineEdit>(page, "agentNameTestField"), typed);
        testing::drainMainQueue();
        const std::optional<QString> problem = settings_validation::agentNameProblem(typed);
        QCOMPARE(problem.has_value(), !hint.isEmpty());
        QCOMPARE(control<QLabel>(page, "agentNameHint")->text(), hint);
        QCOMPARE(control<QLabel>(page, "agentNameHint")->isHidden(), hint.isEmpty());
    }

    // An agent registered from another folder is replaced only when the user says so.
    void registrationOfAnotherFolder_data() {
        QTest::addColumn<long>("answer");
        QTest::addColumn<bool>("starts");
        QTest::newRow("Replace") << 1001L << true;
        QTest::newRow("Cancel") << 1000L << false;
        QTest::newRow("Escape or closing the question") << testing::ScriptedUi::escape << false;
    }

    void registrationOfAnotherFolder() {
        QFETCH(long, answer);
        QFETCH(bool, starts);
        Wizard wizard(QStringLiteral("javac 17.0.2"), {}, true);
        const QString other = wizard.home.path() + QStringLiteral("/Other Agent");
        const QString launchAgents = wizard.home.path() + QStringLiteral("/Library/LaunchAgents");
        QDir().mkpath(launchAgents);
        testing::writeFile(
            launchAgents + QLatin1Char('/') + InstallationModel::plistName(),
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">"
                           "<dict><key>Label</key><string>com.brellix.DataExtractorAgent</string>"
                           "<key>ProgramArguments</key><array><string>/usr/bin/java</string>"
                           "<string>-jar</string><string>%1/extractor-agent.jar</string>"
                           "<string>%1/extractor-agent.properties</string></array></dict>"
                           "</plist>\n")
                .arg(other)
                .toUtf8());
        InstallationViewController* page = testing::openSettingsPage(wizard);
        const std::shared_ptr<InstallationModel> model = page->installationModel();
        model->setVerifiesInstallation(false);
        QVERIFY(testing::runDeferredWork());
        testing::fillRequired(wizard, page);
        useFreePort(page);
        control<QCheckBox>(page, "useSSLCheckbox")->click();
        QCOMPARE(testing::buttons(wizard), (Buttons{"Install", true, true}));
        wizard.ui.answerAlert(answer);
        wizard.frame->nextButton()->click();

        QCOMPARE(wizard.ui.alerts().size(), size_t(1));
        const platform::AlertContent& asked = wizard.ui.alerts().front();
        QCOMPARE(asked.windowTitle, testing::installerName);
        QCOMPARE(asked.messageText, QStringLiteral("Replace the agent of another installation?"));
        QVERIFY2(asked.informativeText.contains(other), qPrintable(asked.informativeText));
        // As the exit question: Cancel first and the default, so that Return stops no agent.
        QCOMPARE(asked.buttonTitles, (QStringList{"Cancel", "Replace"}));
        QCOMPARE(asked.defaultButton, std::optional<int>(0));
        QCOMPARE(platform::escapeAnswer(asked), platform::AlertFirstButtonReturn);
        QCOMPARE(model->allowsReplacingRegistration(), starts);
        QCOMPARE(model->isInstallationStarted(), starts);
        QCOMPARE(wizard.frame->progressTextViewVisible(), starts);
        if (starts)
            QVERIFY(waitForFinish(wizard));
        else
            QCOMPARE(testing::buttons(wizard), (Buttons{"Install", true, true}));
    }

    // Closing the window (its close button, Alt+F4) asks as Cancel does, also while installing.
    void closingTheWindowAsks_data() {
        QTest::addColumn<long>("answer");
        QTest::addColumn<bool>("installing");
        QTest::addColumn<bool>("closes");
        QTest::newRow("Cancel") << 1000L << false << false;
        QTest::newRow("Escape") << testing::ScriptedUi::escape << false << false;
        QTest::newRow("Exit") << 1001L << false << true;
        QTest::newRow("Cancel while installing") << 1000L << true << false;
        QTest::newRow("Exit while installing") << 1001L << true << true;
    }

    void closingTheWindowAsks() {
        QFETCH(long, answer);
        QFETCH(bool, installing);
        QFETCH(bool, closes);
        Wizard wizard;
        if (installing)
            wizard.frame->installationDidStart();
        wizard.frame->show();
        wizard.ui.answerAlert(answer);
        QCOMPARE(wizard.frame->close(), closes);
        QCOMPARE(wizard.ui.alerts().size(), size_t(1));
        QCOMPARE(wizard.ui.alerts().front().messageText,
                 QStringLiteral("Are you sure you want to exit?"));
        QCOMPARE(wizard.ui.alerts().front().buttonTitles, (QStringList{"Cancel", "Exit"}));
        QCOMPARE(wizard.ui.terminations(), closes ? 1 : 0);
        QCOMPARE(wizard.frame->isVisible(), !closes);
        // Finish and Exit end without asking again.
        wizard.frame->hide();
    }
};

QTEST_MAIN(WizardAnswersTest)
#include "WizardAnswersTest.moc"
