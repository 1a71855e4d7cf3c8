/*
 * Drives the installer wizard from the settings page to the Finish button through its own widgets,
 * then checks what the run left: files, settings, registration calls, log text and button states.
 * The anonymous helpers fill the page, wait for the run's end and read back the calls the fake
 * host programs recorded. A test first builds its wizard, then swaps in the real java or a systemd
 * session, since both edit the program set current at that moment, and only then fills the page
 * and clicks. Finish and the registration are waited for separately, because a failed run also
 * ends with Finish.
 */
#include "PagesFixture.h"
#include "Platform/MainQueue.h"
#include "Platform/PropertyList.h"
#include "Platform/SystemdUserManager.h"
#include "Platform/Ui/Alert.h"

#include <QDirIterator>
#include <QScopeGuard>
#include <plist/plist++.h>

using testing::Buttons;
using testing::control;
using testing::outcomeLineLast;
using testing::pathControl;
using testing::Wizard;

namespace {

// Milliseconds. It bounds each wait and is not a delay: a wait returns as soon as its condition
// holds.
constexpr int runTimeout = 20000;
const QString agentLabel = QStringLiteral("com.brellix.DataExtractorAgent");
// Compared as one block, its closing newline included, so a missing or reordered line fails the
// check.
const QString instructions =
    QStringLiteral("Use the StartAgent.sh script to launch the service.\n"
                   "Use the RestartAgent.sh script to restart the service.\n"
                   "Use the StopAgent.sh script to stop the service.\n");
// Holds characters that a shell, an option parser or a settings file could take as syntax: a
// leading dash, an equals sign, a hash, a command substitution, both quotes and a letter outside
// ASCII. It must come back from the agent's store unchanged.
const QString trustPassword = QStringLiteral("-tp=#1 $(rm -rf ~) 'q\"\u00FC");
// Begins with a hash and ends in a word that looks like an option, with shell separators between,
// so splitting or interpreting it anywhere on the way would change it.
const QString keyPassword = QStringLiteral("#kp=2;&|`id` -x");
// The fake java prints this text to standard error, and the test then waits for it in the log.
const QString unsupportedChunk = QStringLiteral("Unsupported major.minor version 52.0");

// Lies under the wizard's temporary home. The tests use it both as the argument expected in the
// load call and as the file whose presence or absence shows the registration.
QString launchAgentPath(const Wizard& wizard) {
    return wizard.home.path() + QStringLiteral("/Library/LaunchAgents/") +
           InstallationModel::plistName();
}

// The real java, so that the stand-in agent's own import runs; the service manager and the
// port lookups stay fakes.
bool useRealJava() {
    // False lets the caller skip its test instead of failing where no java is installed.
    if (!QFileInfo(QStringLiteral("/usr/bin/java")).isExecutable())
        return false;
    // Starts from the current set, so the programs already chosen for this wizard stay and java
    // alone changes. Called before the wizard exists, it would have no such set to build on.
    platform::HostPrograms programs = platform::HostPrograms::current();
    programs.java = QStringLiteral("/usr/bin/java");
    platform::HostPrograms::setCurrent(programs);
    return true;
}

// Keeps the recorded order and the arguments alone, so comparing the result with a literal list
// checks the number of calls, their order and every argument at once.
std::vector<QStringList> callsOf(const Wizard& wizard, const QString& program) {
    std::vector<QStringList> calls;
    for (const testing::Invocation& invocation : wizard.host.invocationsOf(program))
        calls.push_back(invocation.arguments);
    return calls;
}

// For failure messages: the calls {load, a} and {list} read "load a; list".
QString describe(const std::vector<QStringList>& calls) {
    QStringList lines;
    for (const QStringList& call : calls)
        lines.append(call.join(QLatin1Char(' ')));
    return lines.join(QLatin1String("; "));
}

std::vector<QStringList> launchctlCalls(const Wizard& wizard) {
    return callsOf(wizard, QStringLiteral("launchctl"));
}

std::vector<QStringList> systemctlCalls(const Wizard& wizard) {
    return callsOf(wizard, QStringLiteral("systemctl"));
}

// Once the agent's registration has been loaded.
bool registered(const Wizard& wizard, bool systemd) {
    // Only the last call counts, and the word must be a whole argument. After "--user
    // daemon-reload" the answer is still false; after "--user enable --now" and the unit it is
    // true. With no calls it is false.
    const auto calls = systemd ? systemctlCalls(wizard) : launchctlCalls(wizard);
    return !calls.empty() &&
           calls.back().contains(systemd ? QStringLiteral("--now") : QStringLiteral("load"));
}

// systemd's user manager as the service manager, reachable through a session bus socket in a
// runtime folder of its own; the environment is put back afterwards.
class SystemdSession {
public:
    // The old values are saved before anything is changed, since the destructor has only these
    // copies to go by.
    SystemdSession() {
        // One entry per name, in the order of the names, so the destructor can pair them by index.
        // An empty optional marks a variable that was not set, which differs from one set to an
        // empty string.
        for (const char* name : names)
            saved_.push_back(qEnvironmentVariableIsSet(name)
                                 ? std::optional<QByteArray>(qgetenv(name))
                                 : std::nullopt);
        // With the bus address gone, the runtime folder below is where the bus can be found. With
        // the configuration folder gone, units go to .config under the home, where the test reads
        // them.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("XDG_CONFIG_HOME");
        // An empty plain file takes the socket's place; the systemctl calls the tests compare are
        // those the fake host records.
        testing::writeFile(runtime_.filePath(QStringLiteral("bus")), {});
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
        // Edits the current set, so a java chosen earlier by useRealJava stays in use.
        platform::HostPrograms programs = platform::HostPrograms::current();
        programs.serviceManager = platform::ServiceManagerKind::SystemdUser;
        platform::HostPrograms::setCurrent(programs);
    }
    ~SystemdSession() {
        // Runs before the members are destroyed, so the environment no longer names the runtime
        // folder when that folder is deleted.
        for (size_t i = 0; i < saved_.size(); ++i) {
            // A variable that was not set before is removed again, not left behind as an empty
            // one.
            if (saved_[i])
                qputenv(names[i], *saved_[i]);
            else
                qunsetenv(names[i]);
        }
    }

private:
    static constexpr const char* names[] = {"DBUS_SESSION_BUS_ADDRESS", "XDG_CONFIG_HOME",
                                            "XDG_RUNTIME_DIR"};
    QTemporaryDir runtime_;
    std::vector<std::optional<QByteArray>> saved_;
};

// Lines are neither trimmed nor parsed, so the tests compare them whole: "port=8193" does not
// match a line reading "port=81930".
QStringList settingLines(const QString& folder) {
    return QString::fromUtf8(
               testing::readFile(folder + QStringLiteral("/extractor-agent.properties")))
        .split(QLatin1Char('\n'));
}

// A property list that cannot be read gives nullopt, which differs from an empty argument list in
// the comparisons below.
std::optional<QStringList> programArguments(const QString& plistPath) {
    const auto launchAgent = platform::readDictionary(plistPath);
    if (!launchAgent)
        return std::nullopt;
    return platform::stringArrayValue(*launchAgent, QStringLiteral("ProgramArguments"));
}

// The order matters: java takes options before -jar for itself and hands what follows the jar to
// the program, so the settings file is the agent's one argument. The launch agent and the systemd
// unit are both held to this command.
QStringList launchCommand(const QString& folder) {
    return {QStringLiteral("/usr/bin/java"),
            QStringLiteral("-Dsun.jnu.encoding=UTF-8"),
            QStringLiteral("-Dfile.encoding=UTF-8"),
            QStringLiteral("-jar"),
            folder + QStringLiteral("/extractor-agent.jar"),
            folder + QStringLiteral("/extractor-agent.properties")};
}

// The instructions stand last in the log.
bool instructionsLast(const QString& log) {
    // One further newline after the instructions is accepted; any other text behind them is not.
    return log.endsWith(instructions) || log.endsWith(instructions + QLatin1Char('\n'));
}

// Fills the settings page as a user would: vendor, port, drivers, working folder, agent name.
void fillSettings(Wizard& wizard, InstallationViewController* page) {
    auto* vendor = control<QComboBox>(page, "vendorComboBox");
    // Setting the index from code does not emit activated, which Qt keeps for a choice made by the
    // user, so the next line emits it. This index ends up as vendor=SQLSERVER in the settings
    // file.
    vendor->setCurrentIndex(5);
    Q_EMIT vendor->activated(5);
    QTest::keyClicks(control<QLineEdit>(page, "portTextField"), QStringLiteral("8193"));
    // The two driver files go to different settings: this one to kestrune.driver.jars, the next to
    // driver.jars.
    testing::choose(wizard, pathControl(page, "kestruneDriverPathControl"),
                    testing::makeFile(wizard, QStringLiteral("drivers/kestrune.jar")));
    testing::choose(wizard, pathControl(page, "driver1PathControl"),
                    testing::makeFile(wizard, QStringLiteral("drivers/mssql.jar")));
    // Made before it is chosen, so the panel's answer names a folder that exists.
    const QString work = wizard.home.path() + QStringLiteral("/work");
    QDir().mkpath(work);
    testing::choose(wizard, pathControl(page, "workingDirectoryPathControl"), work);
    // Switches the agent name on in the installation record, which useAgentName reports.
    control<QCheckBox>(page, "agentNameCheckbox")->click();
    // Typed, then a letter QTest cannot type, as if pasted.
    auto* name = control<QLineEdit>(page, "agentNameTestField");
    QTest::keyClicks(name, QStringLiteral("Agent"));
    // Goes in at the cursor, behind the typed letters, so the name is "Agent" followed by the
    // umlaut. The tests expect exactly that in the log and in the agent's store.
    name->insert(QStringLiteral("\u00C4"));
}

// The settings page, filled as a user would, with SSL on or off; the fake service managers run
// no agent that could answer, so the run does not wait for one. Null when the page's deferred
// work does not end.
InstallationViewController* filledSettingsPage(Wizard& wizard, bool ssl) {
    InstallationViewController* page = testing::openSettingsPage(wizard);
    // Set on the record before anything is clicked, so it already holds when the run starts.
    page->installationModel()->setVerifiesInstallation(false);
    // What the page has queued is finished before the fields are filled, so it cannot run in the
    // middle of the typing.
    if (!testing::runDeferredWork())
        return nullptr;
    fillSettings(wizard, page);
    // A fresh page has SSL on, so one click turns it off and leaves Install as the next button's
    // title. Left on, the title is Next and the SSL page follows.
    if (!ssl)
        control<QCheckBox>(page, "useSSLCheckbox")->click();
    return page;
}

// Compares the caption without its access-key ampersand, so "&Finish" counts. A true result says
// only that the run has ended; whether it succeeded must be checked from the log, the outcome or
// the registration.
bool waitForFinish(const Wizard& wizard) {
    return QTest::qWaitFor(
        [&] {
            return testing::shown(wizard.frame->nextButton()->text()) == QLatin1String("Finish");
        },
        runTimeout);
}

} // namespace

// Each test builds a wizard of its own, so no files, scripted answers or recorded calls carry over
// from one test to the next.
class WizardRunTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs after each test and each data row, when the local wizard is already destroyed, so a
    // window that still exists was left behind.
    void cleanup() { QVERIFY(testing::noTopLevelWidgets()); }

    void sslOffFromTheSettingsPage_data() {
        QTest::addColumn<bool>("systemd");
        QTest::newRow("launchd") << false;
        QTest::newRow("systemd user manager") << true;
    }

    void sslOffFromTheSettingsPage() {
        QFETCH(bool, systemd);
        Wizard wizard(QStringLiteral("javac 17.0.2"), {}, true);
        if (!useRealJava())
            QSKIP("/usr/bin/java is not installed");
        // Declared after the wizard and so destroyed before it: the environment is back in place
        // when the wizard is torn down. It stays empty in the launchd row.
        std::optional<SystemdSession> session;
        if (systemd)
            session.emplace();
        InstallationViewController* page = filledSettingsPage(wizard, false);
        QVERIFY(page);
        // The fields are the next button's title, whether it is enabled, and whether Back is
        // enabled.
        QCOMPARE(testing::buttons(wizard), (Buttons{"Install", true, true}));

        wizard.frame->nextButton()->click();
        QVERIFY(wizard.frame->progressTextViewVisible());
        QVERIFY(!wizard.frame->progressTextView()->isHidden());
        // Read once, so both checks below see the same moment. A quick run may have finished by
        // now, so Finish is accepted; with any other title the button must be disabled.
        const Buttons installing = testing::buttons(wizard);
        QVERIFY(!installing.backEnabled);
        QVERIFY(installing.nextTitle == QLatin1String("Finish") || !installing.nextEnabled);
        QVERIFY(waitForFinish(wizard));
        // The registration may be recorded after Finish appears, so it gets a wait of its own. On
        // a timeout the message lists the calls made and the log.
        QVERIFY2(QTest::qWaitFor([&] { return registered(wizard, systemd); }, runTimeout),
                 qPrintable(describe(systemd ? systemctlCalls(wizard) : launchctlCalls(wizard)) +
                            testing::logText(wizard)));

        const QString folder = defaultFolder(wizard);
        const QString log = testing::logText(wizard);
        QVERIFY2(log.startsWith(QStringLiteral("Preparing folder ") + folder + QLatin1Char('\n')),
                 qPrintable(log));
        // One import, for the agent name. With SSL on there are three, as the two store passwords
        // are handed over as well.
        QCOMPARE(log.count(QStringLiteral("Start with arguments [")), 1);
        QVERIFY(
            log.contains(QStringLiteral("\"agentName\",\n    \"-value\",\n    \"Agent\u00C4\"")));
        QVERIFY2(instructionsLast(log), qPrintable(log));
        QCOMPARE(log.count(instructions), 1);
        // Without its first letter the word matches both "Error" and "error".
        QVERIFY2(!log.contains(QStringLiteral("rror")), qPrintable(log));

        for (const char* name : {"extractor-agent.jar", "StartAgent.sh", "RestartAgent.sh",
                                 "StopAgent.sh", "imported-values.store"})
            QVERIFY2(QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(name)), name);
        // The archive holds replaced settings files, and a first installation has none to replace.
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/Archive")));
        // Each expected line must appear whole. The driver.jars value ends with a semicolon even
        // for a single file, while kestrune.driver.jars has none.
        const QStringList lines = settingLines(folder);
        for (const QString& line :
             {QStringLiteral("port=8193"), QStringLiteral("vendor=SQLSERVER"),
              QStringLiteral("ssl.option=OFF"),
              QStringLiteral("working.folder=") + wizard.home.path() + QStringLiteral("/work"),
              QStringLiteral("driver.jars=") + wizard.home.path() +
                  QStringLiteral("/drivers/mssql.jar;"),
              QStringLiteral("kestrune.driver.jars=") + wizard.home.path() +
                  QStringLiteral("/drivers/kestrune.jar")})
            QVERIFY2(lines.contains(line), qPrintable(line));
        // With SSL off the key must be absent altogether, not present with an empty value.
        for (const QString& line : lines)
            QVERIFY2(!line.startsWith(QStringLiteral("ssl.truststore.path=")), qPrintable(line));
        const auto imported = testing::importedValues(folder);
        QCOMPARE(imported.at(QStringLiteral("parameter.agentName")), QStringLiteral("Agent\u00C4"));
        QCOMPARE(imported.count(QStringLiteral("key.controllerTruststorePassword")), size_t(0));

        if (systemd) {
            const QString unitName = agentLabel + QStringLiteral(".service");
            const QByteArray unit = testing::readFile(
                wizard.home.path() + QStringLiteral("/.config/systemd/user/") + unitName);
            // Each argument is quoted on its own before the words are joined with spaces. The
            // newlines around the text searched for make it match the entire ExecStart line.
            QStringList words;
            for (const QString& argument : launchCommand(folder))
                words.append(platform::SystemdUserManager::quoted(argument));
            QVERIFY2(unit.contains("\nExecStart=" + words.join(QLatin1Char(' ')).toUtf8() + "\n"),
                     unit.constData());
            // The installation folder keeps a copy of the unit, byte for byte the same as the
            // registered one.
            QCOMPARE(testing::readFile(folder + QLatin1Char('/') + unitName), unit);
            // Exactly two calls in this order: the manager has to reload its units before it can
            // enable the new one, and --now also starts it.
            QCOMPARE(systemctlCalls(wizard),
                     (std::vector<QStringList>{
                         {QStringLiteral("--user"), QStringLiteral("daemon-reload")},
                         {QStringLiteral("--user"), QStringLiteral("enable"),
                          QStringLiteral("--now"), unitName}}));
            // The launchd side stays untouched: no call, and no Library folder in the home. The
            // other branch makes the matching check for systemctl.
            QVERIFY(launchctlCalls(wizard).empty());
            QVERIFY(!QFileInfo::exists(wizard.home.path() + QStringLiteral("/Library")));
        } else {
            // Nothing was registered before: nothing to remove.
            QCOMPARE(launchctlCalls(wizard),
                     (std::vector<QStringList>{testing::launchdSessionQuery(),
                                               {QStringLiteral("load"), launchAgentPath(wizard)}}));
            QCOMPARE(programArguments(launchAgentPath(wizard)),
                     std::optional<QStringList>(launchCommand(folder)));
            // The copy in the installation folder must start the agent with the same command as
            // the registered one.
            QCOMPARE(programArguments(folder + QLatin1Char('/') + InstallationModel::plistName()),
                     std::optional<QStringList>(launchCommand(folder)));
            QVERIFY(systemctlCalls(wizard).empty());
        }

        QCOMPARE(testing::buttons(wizard), (Buttons{"Finish", true, false}));
        QCOMPARE(wizard.ui.alerts().size(), size_t(0));
        wizard.frame->nextButton()->click();
        // The scripted dialogs count requests to end the application instead of ending the test,
        // so a click on Finish shows up here as one.
        QCOMPARE(wizard.ui.terminations(), 1);
    }

    void sslOnFromTheSslPage() {
        Wizard wizard(QStringLiteral("javac 17.0.2"), {}, true);
        if (!useRealJava())
            QSKIP("/usr/bin/java is not installed");
        QVERIFY(filledSettingsPage(wizard, true));
        QCOMPARE(testing::buttons(wizard), (Buttons{"Next", true, true}));
        wizard.frame->nextButton()->click();
        // The cast gives null if any other page is on top, and the check below then stops the test
        // before the page is used.
        auto* page = qobject_cast<SetupSSLViewController*>(wizard.top());
        QVERIFY(page);
        // Moving to the SSL page starts nothing, so the log pane is still hidden.
        QVERIFY(!wizard.frame->progressTextViewVisible());

        const QString trustStore = testing::makeFile(wizard, QStringLiteral("stores/trust.jks"));
        const QString keyStore = testing::makeFile(wizard, QStringLiteral("stores/key.jks"));
        testing::choose(wizard, pathControl(page, "trustStorePathControl"), trustStore);
        testing::choose(wizard, pathControl(page, "keyStorePathControl"), keyStore);
        // Pasted: QTest types only ASCII.
        control<QLineEdit>(page, "trustStorePasswordTextField")->insert(trustPassword);
        // Inserted directly like the trust store password, so the field receives the text in one
        // piece.
        control<QLineEdit>(page, "keyStorePasswordTextField")->insert(keyPassword);
        QTest::keyClicks(control<QLineEdit>(page, "certificateNameTextField"),
                         QStringLiteral("agent cert"));
        QCOMPARE(testing::buttons(wizard), (Buttons{"Install", true, true}));

        wizard.frame->nextButton()->click();
        QVERIFY(wizard.frame->progressTextViewVisible());
        QVERIFY(!testing::buttons(wizard).backEnabled);
        QVERIFY(waitForFinish(wizard));
        QVERIFY2(QTest::qWaitFor([&] { return registered(wizard, false); }, runTimeout),
                 qPrintable(describe(launchctlCalls(wizard))));
        // The run goes on beneath the page it was started from; no further page is pushed.
        QCOMPARE(wizard.top(), page);

        const QString folder = defaultFolder(wizard);
        const QString log = testing::logText(wizard);
        // Three imports: the agent name, the trust store password and the key store password.
        QCOMPARE(log.count(QStringLiteral("Start with arguments [")), 3);
        // The two password imports show asterisks in place of the value; the name is logged as it
        // is.
        QCOMPARE(log.count(QStringLiteral("\"-value\",\n    \"********\"")), 2);
        QVERIFY(log.indexOf(QStringLiteral("controllerTruststorePassword")) <
                log.indexOf(QStringLiteral("controllerKeystorePassword")));
        QVERIFY2(instructionsLast(log), qPrintable(log));
        QVERIFY2(!log.contains(QStringLiteral("rror")), qPrintable(log));

        // The Finish state says where the saved log is; it holds what the pane showed.
        const QStringList saved =
            QDir(folder).entryList({QStringLiteral("Installation log *.log")}, QDir::Files);
        // Checked before first() below, which needs a list that is not empty.
        QCOMPARE(saved.size(), 1);
        const QString savedPath = folder + QLatin1Char('/') + saved.first();
        QVERIFY2(log.contains(QStringLiteral("The installation log is saved in ") + savedPath),
                 qPrintable(log));
        // Dropping everything up to the first space removes the time, so the rest can be compared
        // with the pane's first line.
        const QString savedLog = QString::fromUtf8(testing::readFile(savedPath));
        // Its lines start with their times.
        QVERIFY(savedLog.section(QLatin1Char(' '), 1)
                    .startsWith(QStringLiteral("Preparing folder ") + folder));
        QCOMPARE(savedLog.count(QStringLiteral("Start with arguments [")), 3);

        const QStringList lines = settingLines(folder);
        for (const QString& line :
             {QStringLiteral("ssl.option=ON"),
              QStringLiteral("ssl.require.client.authentication=ON"),
              QStringLiteral("ssl.truststore.path=") + trustStore,
              QStringLiteral("ssl.keystore.path=") + keyStore,
              QStringLiteral("certificate.name=agent cert"), QStringLiteral("port=8193")})
            QVERIFY2(lines.contains(line), qPrintable(line));
        const auto imported = testing::importedValues(folder);
        // Both passwords must arrive exactly as entered, with no quoting added and nothing
        // expanded on the way.
        QCOMPARE(imported.at(QStringLiteral("key.controllerTruststorePassword")), trustPassword);
        QCOMPARE(imported.at(QStringLiteral("key.controllerKeystorePassword")), keyPassword);
        QCOMPARE(imported.at(QStringLiteral("parameter.agentName")), QStringLiteral("Agent\u00C4"));

        // The same two calls as with SSL off: the SSL settings do not change how the agent is
        // registered.
        QCOMPARE(launchctlCalls(wizard),
                 (std::vector<QStringList>{testing::launchdSessionQuery(),
                                           {QStringLiteral("load"), launchAgentPath(wizard)}}));
        QCOMPARE(programArguments(launchAgentPath(wizard)),
                 std::optional<QStringList>(launchCommand(folder)));

        // The passwords are nowhere the installer writes or shows but the agent's own store.
        QVERIFY(!log.contains(trustPassword) && !log.contains(keyPassword));
        // Hidden files are included because programs often keep settings and logs under dotted
        // names, and the walk goes into every subfolder of the temporary home.
        QDirIterator it(wizard.home.path(), QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        // Counts the files really read. Without the minimum checked after the loop, a walk that
        // found nothing would pass as proof that no password was written.
        int checked = 0;
        while (it.hasNext()) {
            const QString path = it.next();
            if (QFileInfo(path).fileName() == QLatin1String("imported-values.store"))
                continue;
            const QByteArray contents = testing::readFile(path);
            // Compared as UTF-8 bytes, the form in which the letter outside ASCII would be found
            // in a text file.
            QVERIFY2(!contents.contains(trustPassword.toUtf8()) &&
                         !contents.contains(keyPassword.toUtf8()),
                     qPrintable(path));
            ++checked;
        }
        QVERIFY(checked > 5);

        QCOMPARE(testing::buttons(wizard), (Buttons{"Finish", true, false}));
        wizard.frame->nextButton()->click();
        QCOMPARE(wizard.ui.terminations(), 1);
    }

    // An older agent already lies in the default folder, and the user chooses to replace it but
    // keep its settings. The run then starts from the answer alone, without a click on Install.
    void replaceKeepsTheOldSettingsFile() {
        Wizard wizard(QStringLiteral("javac 17.0.2"), {}, true);
        if (!useRealJava())
            QSKIP("/usr/bin/java is not installed");
        const QString folder = defaultFolder(wizard);
        QDir().mkpath(folder);
        // The installer's own files are copied first, so the folder looks like a real
        // installation. The settings and the jar are overwritten afterwards, since QFile::copy
        // refuses to replace a file that exists.
        for (const QFileInfo& entry :
             QDir(wizard.bundle.extractorPath()).entryInfoList(QDir::Files))
            QVERIFY(QFile::copy(entry.filePath(), folder + QLatin1Char('/') + entry.fileName()));
        // The comment line and the port 9999 are in none of the values the page is given, so a
        // file written afresh could not equal this one.
        const QByteArray oldSettings = "# mine\nvendor=Teradata\nport=9999\nssl.option=OFF\n";
        testing::writeFile(folder + QStringLiteral("/extractor-agent.properties"), oldSettings);
        testing::writeFile(folder + QStringLiteral("/extractor-agent.jar"), "old jar");

        // Queued before the page opens, because opening it brings up the question.
        wizard.ui.answerAlert(platform::AlertSecondButtonReturn);
        InstallationViewController* page = testing::openSettingsPage(wizard);
        // The fake service managers run no agent that could answer.
        page->installationModel()->setVerifiesInstallation(false);
        // Typed after the question: not used.
        QTest::keyClicks(control<QLineEdit>(page, "portTextField"), QStringLiteral("1234"));
        // Nothing was clicked, so the log pane can only appear because the answer started the run.
        QVERIFY(QTest::qWaitFor([&] { return wizard.frame->progressTextViewVisible(); }, 10000));
        QCOMPARE(wizard.ui.alerts().size(), size_t(1));
        QVERIFY(page->installationModel()->isInstallationStarted());
        // The 1234 typed into the field has not reached the record, which still holds no port.
        QCOMPARE(page->installationModel()->portValue(), Text());
        QVERIFY(!testing::buttons(wizard).backEnabled);
        QVERIFY(waitForFinish(wizard));
        QVERIFY2(QTest::qWaitFor([&] { return registered(wizard, false); }, runTimeout),
                 qPrintable(describe(launchctlCalls(wizard))));
        QCOMPARE(wizard.top(), page);

        // The whole file must be unchanged, its comment line included; the archive must hold one
        // identical copy.
        QCOMPARE(testing::readFile(folder + QStringLiteral("/extractor-agent.properties")),
                 oldSettings);
        const QFileInfoList archived =
            QDir(folder + QStringLiteral("/Archive")).entryInfoList(QDir::Files);
        QCOMPARE(archived.size(), 1);
        QCOMPARE(testing::readFile(archived.first().filePath()), oldSettings);
        // Every other file is the installer's.
        QCOMPARE(testing::readFile(folder + QStringLiteral("/extractor-agent.jar")),
                 testing::readFile(wizard.bundle.extractorPath() +
                                   QStringLiteral("/extractor-agent.jar")));
        // No name given: the agent keeps the one it has; nothing is imported for it.
        QCOMPARE(testing::importedValues(folder).count(QStringLiteral("parameter.agentName")),
                 size_t(0));

        // The old agent's port was looked up.
        bool portLookedUp = false;
        // The arguments are joined so that the port is found wherever it stands in them. 9999
        // occurs only in the old settings file, so such a lookup proves that the file was read.
        for (const testing::Invocation& lookup : wizard.host.invocationsOf(QStringLiteral("lsof")))
            portLookedUp = portLookedUp || lookup.arguments.join(QLatin1Char(' ')).contains("9999");
        QVERIFY(portLookedUp);

        const QString log = testing::logText(wizard);
        QVERIFY2(log.startsWith(QStringLiteral("Preparing folder ") + folder), qPrintable(log));
        // Neither a name nor passwords to hand over: no import at all.
        QCOMPARE(log.count(QStringLiteral("Start with arguments [")), 0);
        QVERIFY2(instructionsLast(log), qPrintable(log));
        QCOMPARE(launchctlCalls(wizard),
                 (std::vector<QStringList>{testing::launchdSessionQuery(),
                                           {QStringLiteral("load"), launchAgentPath(wizard)}}));
        QCOMPARE(programArguments(launchAgentPath(wizard)),
                 std::optional<QStringList>(launchCommand(folder)));
        QCOMPARE(testing::buttons(wizard), (Buttons{"Finish", true, false}));
    }

    // Exit chosen while the installation runs: the window stays responsive while the run
    // undoes itself and says so, takes no further answers, and the application ends once the
    // run's thread has.
    void exitDuringARunWaitsForTheUndo_data() {
        // Both ways out of the window, its Cancel button and its close button, must lead to the
        // same undo.
        QTest::addColumn<bool>("closing");
        QTest::newRow("Cancel") << false;
        QTest::newRow("closing the window") << true;
    }
    void exitDuringARunWaitsForTheUndo() {
        QFETCH(bool, closing);
        Wizard wizard(QStringLiteral("javac 17.0.2"), {}, true);
        // The import waits until the test lets it end.
        const QString gate = wizard.home.path() + QStringLiteral("/gate");
        // Any java call with -import among its arguments loops until the gate file exists; other
        // java calls return at once. This holds the run at a known step for as long as the checks
        // need.
        wizard.host.setScript(
            QStringLiteral("java"),
            QStringLiteral("case \"$*\" in *-import*) while [ ! -e '%1' ]; do sleep 0.05; done ;; "
                           "esac")
                .arg(gate));
        // A failed check must not leave the run waiting, and the page's end joining it.
        const auto openGate = qScopeGuard([&gate] { testing::writeFile(gate, {}); });
        // Shown, because the checks below ask whether closing has hidden the window.
        wizard.frame->show();
        InstallationViewController* page = filledSettingsPage(wizard, false);
        QVERIFY(page);
        QCOMPARE(testing::buttons(wizard), (Buttons{"Install", true, true}));
        wizard.frame->nextButton()->click();
        // Once java has been called, the run is inside the blocked import, so the exit below falls
        // in the middle of it.
        QVERIFY2(QTest::qWaitFor(
                     [&] { return !wizard.host.invocationsOf(QStringLiteral("java")).empty(); },
                     runTimeout),
                 qPrintable(testing::logText(wizard)));

        const size_t asked = wizard.ui.alerts().size();
        // The answer that confirms the exit is queued first, because the question comes up during
        // the click or the close itself.
        wizard.ui.answerAlert(platform::AlertSecondButtonReturn);
        if (closing)
            wizard.frame->close();
        else
            wizard.frame->cancelButton()->click();
        QCOMPARE(wizard.ui.alerts().size(), asked + 1);
        QVERIFY(wizard.frame->exitsAfterUndo());
        // The close was accepted as a request to exit, yet the window has to stay until the undo
        // is done.
        QVERIFY(!wizard.frame->isHidden());
        // A step the run reported before it saw the exit reaches the window after it.
        wizard.frame->showInstallationStep(InstallationStep::HandingOverPasswords);
        // The main thread goes on while the run still waits for its import.
        bool ran = false;
        // The block runs only if the main thread gets back to its event loop. Were that thread
        // waiting for the run, which cannot end before the gate opens, the wait below would time
        // out.
        platform::mainQueueAsync([&ran] { ran = true; });
        QVERIFY(QTest::qWaitFor([&] { return ran; }, runTimeout));
        QCOMPARE(wizard.ui.terminations(), 0);
        // The step reported late must not replace this text.
        QCOMPARE(wizard.frame->progressStepLabel()->text(),
                 QStringLiteral("Undoing the installation"));
        QVERIFY(testing::logText(wizard).contains(QStringLiteral(
            "The installation is being undone; the installer ends when that is done.")));
        QCOMPARE(testing::buttons(wizard), (Buttons{"Install", false, false}));
        // A disabled button ignores clicks, so the second request below calls the slot directly.
        QVERIFY(!wizard.frame->cancelButton()->isEnabled());
        // Asked again, it asks nothing and waits on.
        wizard.frame->cancelButtonClick();
        wizard.frame->close();
        QCOMPARE(wizard.ui.alerts().size(), asked + 1);
        QVERIFY(!wizard.frame->isHidden());
        QCOMPARE(wizard.ui.terminations(), 0);

        // The import's loop sees the file at its next turn, at most about 0.05 seconds later, and
        // the run can go on to its undo.
        testing::writeFile(gate, {});
        // Exactly one termination, although an exit was requested three times.
        QVERIFY(QTest::qWaitFor([&] { return wizard.ui.terminations() == 1; }, runTimeout));
        QVERIFY(testing::waitForLog(
            wizard,
            QStringLiteral("Installation interrupted: it was undone, nothing was installed.")));
        // The first installation is undone: no agent files, nothing registered.
        const QString folder = testing::defaultFolder(wizard);
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/extractor-agent.jar")));
        QVERIFY(!QFileInfo::exists(launchAgentPath(wizard)));
        QVERIFY(!registered(wizard, false));
    }

    // A run that fails before it imports anything must still end in an orderly way: an outcome
    // line, a saved log, a Finish button, and a record that can no longer be edited.
    void noJarEndsWithFinishAndTheSavedLog() {
        Wizard wizard(QStringLiteral("javac 17.0.2"), {}, true);
        // Also fails when the jar was not there to begin with, in which case the test would prove
        // nothing.
        QVERIFY(
            QFile::remove(wizard.bundle.extractorPath() + QStringLiteral("/extractor-agent.jar")));
        InstallationViewController* page = filledSettingsPage(wizard, false);
        QVERIFY(page);
        QCOMPARE(testing::buttons(wizard), (Buttons{"Install", true, true}));
        wizard.frame->nextButton()->click();
        QVERIFY(testing::waitForLog(wizard, QStringLiteral("Can't find correct .jar file")));
        // A failed run ends too: its outcome line, Finish, and the saved log's path.
        QVERIFY(waitForFinish(wizard));
        QVERIFY(testing::runDeferredWork());

        const QString folder = testing::defaultFolder(wizard);
        const QString log = testing::logText(wizard);
        QVERIFY2(log.startsWith(QStringLiteral("Preparing folder ") + folder), qPrintable(log));
        QVERIFY(!log.contains(QStringLiteral("Start with arguments")));
        // The failed first installation left no folder, so no scripts to name.
        QVERIFY2(!log.contains(instructions), qPrintable(log));
        QVERIFY2(outcomeLineLast(log, QStringLiteral("Installation failed: Can't find correct .jar "
                                                     "file.")),
                 qPrintable(log));
        // Only the beginning of the path is compared, as the log's file name is not fixed.
        QVERIFY2(log.contains(QStringLiteral("The installation log is saved in ") + folder),
                 qPrintable(log));
        QVERIFY(wizard.frame->installationOutcome());
        QVERIFY(!wizard.frame->installationOutcome()->succeeded());
        QVERIFY(wizard.frame->windowTitle().endsWith(QStringLiteral("Installation failed")));
        // Nothing was imported or registered, and no agent is left in the folder.
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/extractor-agent.jar")));
        QVERIFY(wizard.host.invocationsOf(QStringLiteral("java")).empty());
        QVERIFY(!QFileInfo::exists(launchAgentPath(wizard)));
        QVERIFY(!registered(wizard, false));

        QCOMPARE(testing::buttons(wizard), (Buttons{"Finish", true, false}));
        // Finish shows that the run is over, while isInstalled stays false because nothing was
        // installed.
        QVERIFY(!page->installationModel()->isInstalled());
        QVERIFY(wizard.ui.alerts().empty());

        // The record an installation has started on stays as it is: no chooser, no switch, and
        // the fields are read-only.
        const size_t panels = wizard.ui.openPanels().size();
        pathControl(page, "installationPathControl")->click();
        pathControl(page, "driver1PathControl")->click();
        QCOMPARE(wizard.ui.openPanels().size(), panels);
        auto* ssl = control<QCheckBox>(page, "useSSLCheckbox");
        // SSL was switched off when the page was filled. The click must change neither the box nor
        // the record behind it.
        ssl->click();
        QVERIFY(!ssl->isChecked());
        QVERIFY(!page->installationModel()->useSSL());
        auto* agentName = control<QCheckBox>(page, "agentNameCheckbox");
        // The opposite case: this box was ticked and must stay ticked, so the two together rule
        // out a click that merely forces one state.
        agentName->click();
        QVERIFY(agentName->isChecked());
        QVERIFY(page->installationModel()->useAgentName());
        QVERIFY(!control<QLineEdit>(page, "portTextField")->isEnabled());
        QVERIFY(!control<QLineEdit>(page, "agentNameTestField")->isEnabled());
        QCOMPARE(page->installationModel()->installationPath(), Text(folder));
        QCOMPARE(testing::buttons(wizard), (Buttons{"Finish", true, false}));
        QVERIFY(wizard.ui.alerts().empty());
        wizard.frame->nextButton()->click();
        QCOMPARE(wizard.ui.terminations(), 1);
    }

    void unsupportedJavaRefusesTheRegistrationAndOffersFinish() {
        Wizard wizard(QStringLiteral("javac 17.0.2"), {}, true);
        // The script's last command is printf, which succeeds, so java seems to end normally and
        // only its error output tells that the version is unsupported.
        wizard.host.setScript(QStringLiteral("java"),
                              QStringLiteral("printf '%1\\n' >&2").arg(unsupportedChunk));
        InstallationViewController* page = filledSettingsPage(wizard, false);
        QVERIFY(page);
        // The number of alerts is not part of the test, so several answers are ready; the checks
        // below ask for at least one alert and the same text in each.
        for (int i = 0; i < 4; ++i)
            wizard.ui.answerAlert(platform::AlertSecondButtonReturn);
        QCOMPARE(testing::buttons(wizard), (Buttons{"Install", true, true}));
        wizard.frame->nextButton()->click();
        QVERIFY(testing::waitForLog(wizard, unsupportedChunk));
        QVERIFY(waitForFinish(wizard));
        QVERIFY(testing::runDeferredWork());

        // The unsupported-Java alert for the finish reports while the Java version is
        // unsupported; Close keeps the wizard open.
        QVERIFY(!wizard.ui.alerts().empty());
        for (const platform::AlertContent& alert : wizard.ui.alerts()) {
            QCOMPARE(alert.messageText, QStringLiteral("Error"));
            QCOMPARE(alert.informativeText, QStringLiteral("Unsupported Java version"));
        }
        QCOMPARE(wizard.ui.terminations(), 0);
        // The button chosen closes the alert without opening the Java download page.
        QVERIFY(wizard.ui.openedURLs().isEmpty());

        const QString log = testing::logText(wizard);
        QCOMPARE(log.count(QStringLiteral("Start with arguments [")), 1);
        QVERIFY2(!log.contains(instructions), qPrintable(log));
        QVERIFY2(outcomeLineLast(log, QStringLiteral("Installation failed: the Java runtime is too "
                                                     "old for the agent.")),
                 qPrintable(log));
        // One start of java in all: after the unsupported version shows up, neither the import nor
        // the agent is tried again.
        QCOMPARE(wizard.host.invocationsOf(QStringLiteral("java")).size(), size_t(1));
        // Never loaded.
        QVERIFY(!registered(wizard, false));
        QVERIFY(!QFileInfo::exists(launchAgentPath(wizard)));

        QVERIFY(page->installationModel()->hasUnsupportedJavaVersion());
        QCOMPARE(testing::buttons(wizard), (Buttons{"Finish", true, false}));
    }
};

// Supplies main with an application object, which the widgets need. The moc include below is
// required because the class with Q_OBJECT is defined in a source file.
QTEST_MAIN(WizardRunTest)
#include "WizardRunTest.moc"
