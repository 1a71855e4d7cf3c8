#include "InstallationModel/InstallationModel.h"
#include "Platform/PropertyList.h"
#include "Platform/SystemLog.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <QVariantMap>
#include <plist/plist++.h>
#include <thread>

namespace {

const QString label = QStringLiteral("com.brellix.DataExtractorAgent");
const QString trustPassword = QStringLiteral("tp $(touch /tmp/owned) 'q\"`id`");
const QString keyPassword = QStringLiteral("-=#kp;&|>x");
const QString unsupportedReport =
    QStringLiteral("Relaunch didn't setup, coz unsupported Java version");

// A folder holding a deployed agent, a record pointed at it, and everything it reports.
struct Installation {
    testing::TemporaryHome home;
    testing::FixtureBundle bundle;
    testing::FakeHost host;
    QString folder = home.path() + QStringLiteral("/Agent Folder \u00E9");
    QString jar = folder + QStringLiteral("/extractor-agent.jar");
    QString settings = folder + QStringLiteral("/extractor-agent.properties");
    std::shared_ptr<InstallationModel> model = InstallationModel::create();
    testing::Recorder progress;
    testing::Recorder finish;
    testing::Recorder diagnostics;
    std::mutex threadsMutex;
    std::vector<std::thread::id> finishThreads;

    explicit Installation(bool withSettings = true) {
        QDir().mkpath(folder);
        testing::writeFile(jar, "jar");
        if (withSettings)
            testing::writeFile(settings, "#port=1\nlog.level=INFO\n");
        model->setInstallationPath(folder);
        model->setProgressBlock([this](const QString& text) { progress.add(text); });
        // Failures show in the same log as the progress.
        model->setErrorBlock([this](const OptionalError& error) {
            if (error)
                progress.add(error->localizedDescription);
        });
        model->setFinishBlock([this](const QString& text) {
            {
                std::lock_guard lock(threadsMutex);
                finishThreads.push_back(std::this_thread::get_id());
            }
            finish.add(text);
        });
        platform::setSystemLogSink([this](const QString& line) { diagnostics.add(line); });
    }
    // A command's diagnostic line follows its completion: wait for every one of them before the
    // sink goes.
    ~Installation() {
        const size_t started = host.invocations().size();
        diagnostics.waitFor([started](const QStringList& lines) {
            return size_t(lines.filter(QStringLiteral("terminationHandler ")).size()) >= started;
        });
        platform::setSystemLogSink(nullptr);
    }

    QStringList imports() const {
        QStringList lines;
        for (const auto& invocation : host.invocationsOf(QStringLiteral("java")))
            lines.append(invocation.arguments.join(QLatin1Char('|')));
        return lines;
    }
    QString java() const { return platform::HostPrograms::current().java; }
    QString resultPath() const {
        return home.path() + QStringLiteral("/Library/LaunchAgents/") +
               InstallationModel::plistName();
    }
    // Waits for the last finish report, the empty one or the refusal.
    bool waitUntilDone() {
        return finish.waitFor([](const QStringList& texts) {
            return texts.contains(QString()) || texts.contains(unsupportedReport);
        });
    }
};

void applySettings(InstallationModel& model, const QVariantMap& settings) {
    const auto text = [&settings](const char* key) -> Text {
        const auto found = settings.find(QLatin1String(key));
        if (found == settings.end())
            return std::nullopt;
        return found->toString();
    };
    model.setPortValue(text("port"));
    model.setUseSSL(settings.value(QStringLiteral("useSSL")).toBool());
    model.setTrustStorePasswordValue(text("trustStorePassword"));
    model.setKeyStorePasswordValue(text("keyStorePassword"));
    model.setUseAgentName(settings.value(QStringLiteral("useAgentName")).toBool());
    model.setAgentNameValue(text("agentName"));
}

} // namespace

class ServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void importsThenRegisters_data() {
        QTest::addColumn<QVariantMap>("settings");
        QTest::addColumn<bool>("apply");
        QTest::addColumn<bool>("withSettings");
        // Each import's arguments after the settings path and "-import", "|"-separated.
        QTest::addColumn<QStringList>("imports");

        const QVariantMap ssl{
            {QStringLiteral("port"), QStringLiteral("9191")},
            {QStringLiteral("useSSL"), true},
            {QStringLiteral("trustStorePassword"), trustPassword},
            {QStringLiteral("keyStorePassword"), keyPassword},
            {QStringLiteral("useAgentName"), true},
            {QStringLiteral("agentName"), QStringLiteral("Agent \"\u00D8ne\" $(x)")}};
        const QString trust =
            QStringLiteral("-key|controllerTruststorePassword|-value|") + trustPassword;
        const QString key = QStringLiteral("-key|controllerKeystorePassword|-value|") + keyPassword;

        QTest::newRow("SSL: truststore, keystore, agent name")
            << ssl << true << true
            << QStringList{trust, key,
                           QStringLiteral("-parameter|agentName|-value|Agent \"\u00D8ne\" $(x)")};
        QTest::newRow("settings kept: no rewrite, no passwords")
            << ssl << false << true
            << QStringList{QStringLiteral("-parameter|agentName|-value|Agent \"\u00D8ne\" $(x)")};
        QVariantMap noSsl = ssl;
        noSsl[QStringLiteral("useSSL")] = false;
        QTest::newRow("without SSL only the agent name")
            << noSsl << true << true
            << QStringList{QStringLiteral("-parameter|agentName|-value|Agent \"\u00D8ne\" $(x)")};
        QVariantMap noName = ssl;
        noName[QStringLiteral("useAgentName")] = false;
        QTest::newRow("agent name off gives the empty name")
            << noName << true << true
            << QStringList{trust, key, QStringLiteral("-parameter|agentName|-value|")};
        QTest::newRow("absent passwords and name are empty")
            << QVariantMap{{QStringLiteral("useSSL"), true}, {QStringLiteral("useAgentName"), true}}
            << true << true
            << QStringList{QStringLiteral("-key|controllerTruststorePassword|-value|"),
                           QStringLiteral("-key|controllerKeystorePassword|-value|"),
                           QStringLiteral("-parameter|agentName|-value|")};
        QTest::newRow("no settings file")
            << noSsl << true << false
            << QStringList{QStringLiteral("-parameter|agentName|-value|Agent \"\u00D8ne\" $(x)")};
    }

    void importsThenRegisters() {
        QFETCH(QVariantMap, settings);
        QFETCH(bool, apply);
        QFETCH(bool, withSettings);
        QFETCH(QStringList, imports);

        Installation installation(withSettings);
        const QString events = installation.host.folder() + QStringLiteral("/events");
        for (const QString& program : {QStringLiteral("java"), QStringLiteral("launchctl")})
            installation.host.setScript(
                program,
                QStringLiteral("echo 'begin %1' >> '%2'; sleep 0.02; echo 'end %1' >> '%2'")
                    .arg(program, events));
        applySettings(*installation.model, settings);
        installation.model->runInstalledService(apply);
        QVERIFY(installation.waitUntilDone());

        const QString settingsPath = withSettings ? installation.settings : QString();
        QStringList expected;
        for (const QString& tail : imports)
            expected.append((QStringList{QStringLiteral("-jar"), installation.jar, settingsPath,
                                         QStringLiteral("-import")} +
                             tail.split(QLatin1Char('|')))
                                .join(QLatin1Char('|')));
        QCOMPARE(installation.imports(), expected);

        // Strictly one after another, the registration last.
        QStringList order;
        for (const auto& invocation : installation.host.invocations())
            order.append(invocation.program);
        QStringList expectedOrder(imports.size(), QStringLiteral("java"));
        // The look for the GUI session, then the load.
        expectedOrder << QStringLiteral("launchctl") << QStringLiteral("launchctl");
        QCOMPARE(order, expectedOrder);
        QStringList expectedEvents;
        for (const QString& program : expectedOrder)
            expectedEvents << QStringLiteral("begin ") + program
                           << QStringLiteral("end ") + program;
        QCOMPARE(QString::fromUtf8(testing::readFile(events)).trimmed().split(QLatin1Char('\n')),
                 expectedEvents);
        QCOMPARE(installation.host.invocationsOf(QStringLiteral("launchctl")).back().arguments,
                 (QStringList{QStringLiteral("load"), installation.resultPath()}));

        const auto launchAgent = platform::readDictionary(installation.resultPath());
        QVERIFY(launchAgent);
        QCOMPARE(platform::stringArrayValue(*launchAgent, QStringLiteral("ProgramArguments")),
                 std::optional<QStringList>(
                     {installation.java(), QStringLiteral("-Dsun.jnu.encoding=UTF-8"),
                      QStringLiteral("-Dfile.encoding=UTF-8"), QStringLiteral("-jar"),
                      installation.jar, settingsPath}));

        QCOMPARE(installation.finish.texts(), QStringList{QString()});
        QVERIFY(installation.model->isInstalled());
        QVERIFY(!installation.model->hasUnsupportedJavaVersion());
        if (withSettings) {
            const QByteArray written = testing::readFile(installation.settings);
            QCOMPARE(written.contains("\nport=9191\n"),
                     apply && settings.contains(QStringLiteral("port")));
            QCOMPARE(written == "#port=1\nlog.level=INFO\n", !apply);
        }

        // One progress line per import; a password never shows, the agent name does.
        const QStringList progress =
            installation.progress.texts().filter(QRegularExpression(QStringLiteral("^Start with")));
        QCOMPARE(installation.progress.texts().last(), installation.model->outcome().summary());
        QCOMPARE(progress.size(), imports.size());
        for (qsizetype i = 0; i < progress.size(); ++i) {
            const QString& line = progress[i];
            QVERIFY2(line.startsWith(QStringLiteral("Start with arguments [(")) &&
                         line.endsWith(QStringLiteral(")]")),
                     qPrintable(line));
            QVERIFY(line.contains(QStringLiteral("\"") + installation.jar + QStringLiteral("\"")));
            if (imports[i].startsWith(QStringLiteral("-key|")))
                QVERIFY2(line.contains(QStringLiteral("\"********\"")), qPrintable(line));
            else
                QVERIFY(line.contains(QStringLiteral("\"agentName\"")));
        }
        if (settings.value(QStringLiteral("useAgentName")).toBool() &&
            settings.contains(QStringLiteral("agentName")))
            QVERIFY(progress.last().contains(QStringLiteral("Agent \\\"\u00D8ne\\\" $(x)")));
        QVERIFY(installation.diagnostics.waitForCount(imports.size() + 1));
        const QStringList reported =
            progress + installation.finish.texts() + installation.diagnostics.texts();
        for (const QString& text : reported) {
            QVERIFY2(!text.contains(trustPassword) && !text.contains(keyPassword),
                     qPrintable(text));
            QVERIFY(!text.contains(QStringLiteral("tp $(touch")) &&
                    !text.contains(QStringLiteral("kp;&")));
        }
        for (const QString& line : installation.diagnostics.texts())
            QVERIFY2(line.startsWith(QStringLiteral("terminationHandler ")) &&
                         !line.contains(QStringLiteral("-jar")),
                     qPrintable(line));
    }

    void withoutSingleJarNothingStarts_data() {
        QTest::addColumn<QStringList>("names");
        QTest::newRow("no jar") << QStringList{QStringLiteral("agent.properties")};
        QTest::newRow("two jars") << QStringList{QStringLiteral("a.jar"), QStringLiteral("b.JAR"),
                                                 QStringLiteral("agent.properties")};
    }

    void withoutSingleJarNothingStarts() {
        QFETCH(QStringList, names);
        testing::TemporaryHome home;
        testing::FixtureBundle bundle;
        testing::FakeHost host;
        for (const QString& name : names)
            testing::writeFile(home.path() + QLatin1Char('/') + name, "x");
        auto model = InstallationModel::create();
        testing::Recorder finish;
        model->setFinishBlock([&](const QString& text) { finish.add(text); });
        model->setInstallationPath(home.path());
        model->setUseSSL(true);
        model->runInstalledService(true);
        QCOMPARE(finish.texts(), QStringList{QStringLiteral("Can't find correct .jar file")});
        QVERIFY(host.invocations().empty());
        QVERIFY(!model->isInstalled());
        QCOMPARE(testing::readFile(home.path() + QStringLiteral("/agent.properties")),
                 QByteArray("x"));
    }

    void eachErrorChunkIsFinishReport() {
        Installation installation;
        const QString go = installation.host.folder() + QStringLiteral("/go");
        // The second chunk waits until the first has been reported.
        installation.host.setScript(
            QStringLiteral("java"),
            QStringLiteral(
                "printf 'first chunk\\nsecond line' >&2; i=0; "
                "while [ ! -e '%1' ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done; "
                "printf 'Agent error: second. The agent stopped.' >&2")
                .arg(go));
        std::thread::id runner;
        std::thread run([&] {
            runner = std::this_thread::get_id();
            installation.model->runInstalledService(true);
        });
        const bool first = installation.finish.waitForCount(1);
        // Reported at once, but the installation is not over with it.
        const bool installedAfterFirst = installation.model->isInstalled();
        testing::writeFile(go, "");
        run.join();
        QVERIFY(first);
        QVERIFY(!installedAfterFirst);
        // The agent's own word for a failure ends the installation: nothing is registered.
        QCOMPARE(installation.finish.texts(),
                 (QStringList{QStringLiteral("first chunk\nsecond line"),
                              QStringLiteral("Agent error: second. The agent stopped.")}));
        QVERIFY(!installation.model->isInstalled());
        const InstallationOutcome outcome = installation.model->outcome();
        QCOMPARE(outcome.status, InstallationOutcome::Status::Failed);
        QVERIFY2(outcome.reason.contains(QStringLiteral("Agent error: second.")),
                 qPrintable(outcome.reason));
        {
            std::lock_guard lock(installation.threadsMutex);
            for (const auto& thread : installation.finishThreads)
                QVERIFY(thread != runner);
        }
        QVERIFY(
            installation.diagnostics.texts().contains(QStringLiteral("first chunk\nsecond line")));
        QVERIFY(installation.host.invocationsOf(QStringLiteral("launchctl")).empty());
    }

    void unsupportedJavaBlocksRegistration_data() {
        QTest::addColumn<QString>("chunk");
        QTest::addColumn<bool>("unsupported");
        QTest::addColumn<int>("imports");
        QTest::newRow("Java 8 and older")
            << QStringLiteral(
                   "Exception in thread \"main\" java.lang.UnsupportedClassVersionError: "
                   "agent/Agent : Unsupported major.minor version 55.0")
            << true << 3;
        QTest::newRow("the marker alone")
            << QStringLiteral("xx Unsupported major.minor version yy") << true << 3;
        QTest::newRow("Java 9 and later")
            << QStringLiteral(
                   "Error: LinkageError occurred while loading main class agent.Agent\n"
                   "\tjava.lang.UnsupportedClassVersionError: agent/Agent has been compiled "
                   "by a more recent version of the Java Runtime (class file version 55.0), "
                   "this version of the Java Runtime only recognizes class file versions up "
                   "to 52.0")
            << true << 3;
        QTest::newRow("other letter case")
            << QStringLiteral("unsupported MAJOR.minor version 55.0") << false << 3;
        // The agent's word for a failure ends the installation at the first import.
        QTest::newRow("another error")
            << QStringLiteral("Agent error: no settings. The agent stopped.") << false << 1;
    }

    void unsupportedJavaBlocksRegistration() {
        QFETCH(QString, chunk);
        QFETCH(bool, unsupported);
        QFETCH(int, imports);
        Installation installation;
        testing::writeFile(installation.host.folder() + QStringLiteral("/chunk"), chunk.toUtf8());
        installation.host.setScript(QStringLiteral("java"), QStringLiteral("cat '%1' >&2")
                                                                .arg(installation.host.folder() +
                                                                     QStringLiteral("/chunk")));
        installation.model->setUseSSL(true);
        installation.model->runInstalledService(true);
        // An installation that failed sends no last report; its outcome is there at once.
        QVERIFY(imports == 1 ? installation.finish.waitForCount(1) : installation.waitUntilDone());

        QCOMPARE(installation.model->hasUnsupportedJavaVersion(), unsupported);
        QStringList launchctl;
        for (const auto& invocation : installation.host.invocationsOf(QStringLiteral("launchctl")))
            launchctl.append(invocation.arguments.join(QLatin1Char('|')));
        const QString load = QStringLiteral("load|") + installation.resultPath();
        const InstallationOutcome::Status status = installation.model->outcome().status;
        if (unsupported) {
            // Every import reports the chunk; the registration is refused.
            QCOMPARE(installation.finish.texts(),
                     (QStringList{chunk, chunk, chunk, unsupportedReport}));
            QVERIFY(launchctl.isEmpty());
            QVERIFY(!QFileInfo::exists(installation.resultPath()));
            QCOMPARE(status, InstallationOutcome::Status::UnsupportedJava);
            QVERIFY(!installation.model->isInstalled());
        } else if (imports == 3) {
            QCOMPARE(installation.finish.texts(), (QStringList{chunk, chunk, chunk, QString()}));
            QCOMPARE(launchctl,
                     (QStringList{testing::launchdSessionQuery().join(QLatin1Char('|')), load}));
            QVERIFY(installation.model->isInstalled());
        } else {
            QCOMPARE(installation.finish.texts(), QStringList{chunk});
            QVERIFY(launchctl.isEmpty());
            QCOMPARE(status, InstallationOutcome::Status::Failed);
        }
        QCOMPARE(installation.imports().size(), imports);
    }

    void javaThatCannotStartEndsEachWait() {
        Installation installation;
        platform::HostPrograms programs = platform::HostPrograms::current();
        programs.java = installation.host.folder() + QStringLiteral("/absent/java");
        platform::HostPrograms::setCurrent(programs);
        installation.model->setUseSSL(true);
        installation.model->setTrustStorePasswordValue(trustPassword);
        installation.model->runInstalledService(true);
        // A program that cannot start ends its wait, and the installation with it.
        const QStringList progress = installation.progress.texts();
        QCOMPARE(progress.size(), 3);
        QVERIFY(progress[0].startsWith(QStringLiteral("Start with arguments [")));
        QVERIFY2(progress[1].startsWith(QStringLiteral("Can't start ") + programs.java),
                 qPrintable(progress[1]));
        const InstallationOutcome outcome = installation.model->outcome();
        QCOMPARE(outcome.status, InstallationOutcome::Status::Failed);
        QCOMPARE(progress[2], outcome.summary());
        for (const QString& text : progress)
            QVERIFY(!text.contains(trustPassword));
        QVERIFY(installation.finish.texts().isEmpty());
        QVERIFY(installation.host.invocationsOf(QStringLiteral("launchctl")).empty());
    }
};

QTEST_GUILESS_MAIN(ServiceTest)
#include "ServiceTest.moc"
