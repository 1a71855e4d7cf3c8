#include "InstallationModel/InstallationModel.h"
#include "Platform/PropertyList.h"
#include "Platform/SystemLog.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <plist/plist++.h>
#include <thread>

namespace {

const QString identifier = QStringLiteral("com.brellix.DataExtractorAgentInstaller");
const QString label = QStringLiteral("com.brellix.DataExtractorAgent");

QString describe(const OptionalError& error) {
    return error ? error->localizedDescription : QStringLiteral("null");
}

// Everything a record reports, and on which threads its completions arrive.
struct Reports {
    testing::Recorder progress;
    // The lines that tell how the registration and the installation ended, kept apart.
    testing::Recorder outcomes;
    testing::Recorder finish;
    testing::Recorder completions;
    std::thread::id completionThread;

    void attach(InstallationModel& model) {
        model.setProgressBlock([this](const QString& text) {
            const bool outcome = text.startsWith(QLatin1String("Installation ")) ||
                                 text.startsWith(QLatin1String("Registered the agent as "));
            (outcome ? outcomes : progress).add(text);
        });
        model.setFinishBlock([this](const QString& text) { finish.add(text); });
        // Failures show in the same log as the progress.
        model.setErrorBlock([this](const OptionalError& error) {
            if (error)
                progress.add(error->localizedDescription);
        });
    }
    ErrorBlock completion() {
        return [this](const OptionalError& error) {
            completionThread = std::this_thread::get_id();
            completions.add(describe(error));
        };
    }
};

QStringList templateKeys(const PList::Dictionary& dictionary) {
    QStringList keys;
    for (auto it = dictionary.Begin(); it != dictionary.End(); ++it)
        keys.append(QString::fromStdString(it->first));
    keys.sort();
    return keys;
}

} // namespace

class RelaunchTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void resultPathCreatesLaunchAgentFolder() {
        testing::TemporaryHome home;
        testing::FixtureBundle bundle;
        auto model = InstallationModel::create();
        const QString folder = home.path() + QStringLiteral("/Library/LaunchAgents");
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(InstallationModel::plistName(), identifier + QStringLiteral(".plist"));
        const QString path = model->plistResultPath();
        QCOMPARE(path, folder + QLatin1Char('/') + identifier + QStringLiteral(".plist"));
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(model->plistResultPath(), path);
    }

    void registrationWritesBothCopiesThenLoads() {
        testing::TemporaryHome home;
        testing::FixtureBundle bundle;
        testing::FakeHost host;
        auto model = InstallationModel::create();
        Reports reports;
        reports.attach(*model);
        const QString installation = home.path() + QStringLiteral("/My \"Agent\" $(x) \u00E9");
        QDir().mkpath(installation);
        model->setInstallationPath(installation);
        const QStringList arguments = {QStringLiteral("/usr/bin/java"),
                                       QStringLiteral("-Dsun.jnu.encoding=UTF-8"),
                                       QStringLiteral("-Dfile.encoding=UTF-8"),
                                       QStringLiteral("-jar"),
                                       installation + QStringLiteral("/extractor-agent.jar"),
                                       installation +
                                           QStringLiteral("/extractor-agent.properties")};

        // The registration alone: whether the agent then answers is not asked here.

        model->setVerifiesInstallation(false);

        model->setupRelaunchWithArguments(arguments, reports.completion());
        // Synchronous: completed on this thread before the call returns.
        QCOMPARE(reports.completions.texts(), QStringList{QStringLiteral("null")});
        QVERIFY(reports.completionThread == std::this_thread::get_id());

        const auto launchAgentTemplate = model->getPlistInfo();
        QVERIFY(launchAgentTemplate);
        const QString resultPath = model->plistResultPath();
        for (const QString& written : {resultPath, installation + QLatin1Char('/') + identifier +
                                                       QStringLiteral(".plist")}) {
            QVERIFY2(testing::readFile(written).startsWith("<?xml"), qPrintable(written));
            const auto launchAgent = platform::readDictionary(written);
            QVERIFY(launchAgent);
            QCOMPARE(templateKeys(*launchAgent), templateKeys(*launchAgentTemplate));
            for (auto it = launchAgentTemplate->Begin(); it != launchAgentTemplate->End(); ++it) {
                if (it->first == "ProgramArguments")
                    continue;
                // launchd takes paths as they are: the log's "~/" is made the user's home.
                if (it->first == "StandardErrorPath") {
                    const auto path = platform::stringValue(*launchAgentTemplate,
                                                            QStringLiteral("StandardErrorPath"));
                    QVERIFY(path && path->startsWith(QStringLiteral("~/")));
                    QCOMPARE(
                        platform::stringValue(*launchAgent, QStringLiteral("StandardErrorPath")),
                        std::optional<QString>(home.path() + path->mid(1)));
                    continue;
                }
                const auto found = launchAgent->Find(it->first);
                QVERIFY(found != launchAgent->End());
                QVERIFY(
                    plist_compare_node_value(found->second->GetPlist(), it->second->GetPlist()));
            }
            QCOMPARE(platform::stringArrayValue(*launchAgent, QStringLiteral("ProgramArguments")),
                     std::optional<QStringList>(arguments));
        }
        // The load, once launchctl has found the user's GUI session.
        const auto calls = host.invocationsOf(QStringLiteral("launchctl"));
        QCOMPARE(calls.size(), size_t(2));
        QCOMPARE(calls.front().arguments, testing::launchdSessionQuery());
        QCOMPARE(calls.back().arguments, (QStringList{QStringLiteral("load"), resultPath}));
        QVERIFY(reports.progress.texts().isEmpty());
        // The empty finish report ends a completed installation.
        QCOMPARE(reports.finish.texts(), QStringList{QString()});
        QVERIFY(model->isInstalled());
    }

    void failedWriteIsReportedAndLoadStillRuns() {
        testing::TemporaryHome home;
        testing::FixtureBundle bundle;
        testing::FakeHost host;
        auto model = InstallationModel::create();
        Reports reports;
        reports.attach(*model);
        const QString missing = home.path() + QStringLiteral("/no such folder");
        model->setInstallationPath(missing);
        // The registration alone: whether the agent then answers is not asked here.
        model->setVerifiesInstallation(false);
        model->setupRelaunchWithArguments({QStringLiteral("/usr/bin/java")}, reports.completion());
        QVERIFY(reports.completions.waitForCount(1));
        QCOMPARE(reports.progress.texts().size(), 1);
        QVERIFY2(reports.progress.texts().first().contains(missing),
                 qPrintable(reports.progress.texts().first()));
        QVERIFY(QFileInfo::exists(model->plistResultPath()));
        QCOMPARE(host.invocationsOf(QStringLiteral("launchctl")).back().arguments,
                 (QStringList{QStringLiteral("load"), model->plistResultPath()}));
    }

    void removalUsesTemplateLabel() {
        testing::TemporaryHome home;
        testing::FixtureBundle bundle;
        testing::FakeHost host;
        auto model = InstallationModel::create();
        Reports reports;
        reports.attach(*model);

        // Nothing registered before.
        model->resetRelaunch(reports.completion());
        QVERIFY(reports.completions.waitForCount(1));

        // A written property list is deleted; the label still comes from the template.
        const QString resultPath = model->plistResultPath();
        testing::writeFile(resultPath, "<?xml version=\"1.0\"?><plist><dict><key>Label</key>"
                                       "<string>other.label</string></dict></plist>");
        model->resetRelaunch(reports.completion());
        QCOMPARE(reports.completions.texts().size(), qsizetype(2));
        QVERIFY(!QFileInfo::exists(resultPath));

        QCOMPARE(reports.completions.texts(),
                 (QStringList{QStringLiteral("null"), QStringLiteral("null")}));
        QVERIFY(reports.completionThread == std::this_thread::get_id());
        const auto calls = host.invocationsOf(QStringLiteral("launchctl"));
        QCOMPARE(calls.size(), size_t(2));
        for (const auto& call : calls)
            QCOMPARE(call.arguments, (QStringList{QStringLiteral("remove"), label}));
        QVERIFY(reports.progress.texts().isEmpty());
    }

    void unsupportedJavaRefusesRegistration() {
        testing::TemporaryHome home;
        testing::FixtureBundle bundle;
        testing::FakeHost host;
        auto model = InstallationModel::create();
        Reports reports;
        reports.attach(*model);
        model->setInstallationPath(home.path());
        model->setHasUnsupportedJavaVersion(true);

        // The registration alone: whether the agent then answers is not asked here.

        model->setVerifiesInstallation(false);

        model->setupRelaunchWithArguments({QStringLiteral("/usr/bin/java")}, reports.completion());
        QCOMPARE(
            reports.finish.texts(),
            QStringList{QStringLiteral("Relaunch didn't setup, coz unsupported Java version")});
        // Refused: the installation did not complete.
        QVERIFY(!model->isInstalled());
        QCOMPARE(model->outcome().status, InstallationOutcome::Status::UnsupportedJava);
        QVERIFY(reports.completions.waitForCount(1));
        QVERIFY(host.invocations().empty());
        QVERIFY(!QFileInfo::exists(home.path() + QStringLiteral("/Library/LaunchAgents/") +
                                   identifier + QStringLiteral(".plist")));
        QVERIFY(!QFileInfo::exists(home.path() + QLatin1Char('/') + identifier +
                                   QStringLiteral(".plist")));
    }

    void failingOrMissingLaunchctlStillCompletes_data() {
        QTest::addColumn<bool>("present");
        QTest::newRow("fails") << true;
        QTest::newRow("missing") << false;
    }

    void failingOrMissingLaunchctlStillCompletes() {
        QFETCH(bool, present);
        testing::TemporaryHome home;
        testing::FixtureBundle bundle;
        testing::FakeHost host;
        // In a GUI session: every other verb fails.
        host.setScript(QStringLiteral("launchctl"),
                       QStringLiteral("[ \"$1\" = print ] && exit 0; echo 'launchctl: no such job' "
                                      ">&2; exit 113"));
        if (!present) {
            platform::HostPrograms programs = platform::HostPrograms::current();
            programs.launchctl = host.folder() + QStringLiteral("/absent/launchctl");
            platform::HostPrograms::setCurrent(programs);
        }
        testing::Recorder diagnostics;
        platform::setSystemLogSink([&](const QString& line) { diagnostics.add(line); });
        auto model = InstallationModel::create();
        Reports reports;
        reports.attach(*model);
        model->setInstallationPath(home.path());

        model->resetRelaunch(reports.completion());
        // The registration alone: whether the agent then answers is not asked here.
        model->setVerifiesInstallation(false);
        model->setupRelaunchWithArguments({QStringLiteral("/usr/bin/java")}, reports.completion());
        QVERIFY(reports.completions.waitForCount(2));
        QCOMPARE(reports.completions.texts(),
                 (QStringList{QStringLiteral("null"), QStringLiteral("null")}));
        // remove, print gui/UID, load, and after the failed load print gui/UID again: whether
        // a manager answers at all. A launchctl that cannot start: remove and load.
        const int commands = present ? 4 : 2;
        // The diagnostic line follows the completion.
        QVERIFY(diagnostics.waitForCount(commands));
        platform::setSystemLogSink(nullptr);

        const QString program = platform::HostPrograms::current().launchctl;
        if (present) {
            QVERIFY(reports.progress.texts().isEmpty());
            QCOMPARE(host.invocationsOf(QStringLiteral("launchctl")).size(), size_t(commands));
        } else {
            QCOMPARE(reports.progress.texts().size(), 2);
            for (const QString& text : reports.progress.texts())
                QVERIFY2(text.startsWith(QStringLiteral("Can't start ") + program),
                         qPrintable(text));
        }
        // Program and process id only.
        QCOMPARE(diagnostics.texts().size(), commands);
        for (const QString& line : diagnostics.texts()) {
            QVERIFY2(line.startsWith(QStringLiteral("terminationHandler ") + program),
                     qPrintable(line));
            QVERIFY(!line.contains(QStringLiteral("load")) && !line.contains(label));
        }
    }

    void missingTemplateSkipsCommands() {
        testing::TemporaryHome home;
        testing::FixtureBundle bundle(false);
        bundle.setInfo({{QStringLiteral("CFBundleIdentifier"), identifier}});
        testing::FakeHost host;
        auto model = InstallationModel::create();
        Reports reports;
        reports.attach(*model);
        model->setInstallationPath(home.path());
        QVERIFY(!model->getPlistInfo());

        model->resetRelaunch(reports.completion());
        QVERIFY(reports.completions.waitForCount(1));
        // The registration alone: whether the agent then answers is not asked here.
        model->setVerifiesInstallation(false);
        model->setupRelaunchWithArguments({QStringLiteral("/usr/bin/java")}, reports.completion());
        QVERIFY(reports.completions.waitForCount(2));

        QVERIFY(host.invocations().empty());
        QCOMPARE(reports.progress.texts().size(), 1);
        QVERIFY(reports.progress.texts().at(0).contains(QStringLiteral("not removed")));
        QCOMPARE(model->outcome().status, InstallationOutcome::Status::Failed);
        QVERIFY(model->outcome().reason.contains(QStringLiteral("not registered")));
        QVERIFY(QDir(home.path() + QStringLiteral("/Library/LaunchAgents")).isEmpty());
        QVERIFY(!QFileInfo::exists(home.path() + QLatin1Char('/') + identifier +
                                   QStringLiteral(".plist")));
        QVERIFY(reports.finish.texts().isEmpty());
    }

    void templateWithoutLabelSkipsRemovalOnly() {
        testing::TemporaryHome home;
        testing::FixtureBundle bundle;
        bundle.writeResource(
            identifier + QStringLiteral(".plist"),
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>RunAtLoad</key>"
            "<true/></dict></plist>");
        testing::FakeHost host;
        auto model = InstallationModel::create();
        Reports reports;
        reports.attach(*model);
        model->setInstallationPath(home.path());

        model->resetRelaunch(reports.completion());
        QVERIFY(reports.completions.waitForCount(1));
        QVERIFY(host.invocations().empty());
        QCOMPARE(reports.progress.texts().size(), 1);
        QVERIFY(reports.progress.texts().at(0).contains(QStringLiteral("no Label")));

        // The registration alone: whether the agent then answers is not asked here.

        model->setVerifiesInstallation(false);

        model->setupRelaunchWithArguments({QStringLiteral("/usr/bin/java")}, reports.completion());
        QVERIFY(reports.completions.waitForCount(2));
        // No remove; the load, which launchd refuses for a list without a label, and the look
        // whether a manager answers after it.
        std::vector<QStringList> calls;
        for (const auto& invocation : host.invocationsOf(QStringLiteral("launchctl")))
            calls.push_back(invocation.arguments);
        QCOMPARE(calls,
                 (std::vector<QStringList>{testing::launchdSessionQuery(),
                                           {QStringLiteral("load"), model->plistResultPath()},
                                           testing::launchdSessionQuery()}));
        const auto written = platform::readDictionary(model->plistResultPath());
        QVERIFY(written);
        QVERIFY(platform::boolValue(*written, QStringLiteral("RunAtLoad")));
    }
};

QTEST_GUILESS_MAIN(RelaunchTest)
#include "RelaunchTest.moc"
