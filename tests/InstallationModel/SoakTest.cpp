#include "InstallationModel/InstallationManifest.h"
#include "InstallationModel/InstallationModel.h"
#include "Platform/PropertyList.h"
#include "Platform/Task.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>
#include <map>
#include <memory>
#include <plist/plist++.h>

using testing::readFile;

namespace {

const QString settingsName = QStringLiteral("extractor-agent.properties");
const QString archivePrefix = QStringLiteral("Archive from ");
const QString archiveSuffix = QStringLiteral(" of ") + settingsName;
const QStringList vendors = {QStringLiteral("Oracle"),  QStringLiteral("Teradata"),
                             QStringLiteral("Netezza"), QStringLiteral("Greenplum"),
                             QStringLiteral("Vertica"), QStringLiteral("MS SQL Server")};

// 50 unless INSTALLER_SOAK_ROUNDS says otherwise.
int rounds() {
    bool ok = false;
    const int wanted = qEnvironmentVariableIntValue("INSTALLER_SOAK_ROUNDS", &ok);
    return ok && wanted > 0 ? wanted : 50;
}

QStringList entries(const QString& folder) {
    QStringList names = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    return names;
}

// What one installation reported. Shared with the record's callbacks, which may outlive a round.
struct Reports {
    testing::Recorder failures;
    testing::Recorder finish;
};

} // namespace

class SoakTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void reinstallsOverRunningAgent() {
        testing::TemporaryHome home;
        testing::FixtureBundle bundle;
        testing::FakeHost host;
        // Real java, lsof and kill; the service manager is emulated here, over a fake launchctl.
        if (const auto missing = host.useRealProgramsButLaunchctl())
            QSKIP(qPrintable(*missing + QStringLiteral(" is not installed")));
        const platform::HostPrograms programs = platform::HostPrograms::current();

        const quint16 port = testing::freePort();
        QVERIFY(port != 0);
        const QString folder = home.path() + QStringLiteral("/Brellix Agent");
        const QString settings = folder + QLatin1Char('/') + settingsName;
        const QString archiveFolder = folder + QStringLiteral("/Archive");
        const QString launchAgents = home.path() + QStringLiteral("/Library/LaunchAgents");
        const QString resultPath = launchAgents + QLatin1Char('/') + InstallationModel::plistName();

        // An earlier installation whose agent listens on the port.
        QDir().mkpath(folder);
        QStringList deployed = entries(bundle.extractorPath());
        for (const QString& name : deployed)
            QVERIFY(QFile::copy(bundle.extractorPath() + QLatin1Char('/') + name,
                                folder + QLatin1Char('/') + name));
        QByteArray previousSettings = "port=" + QByteArray::number(port) + "\nvendor=Oracle\n";
        testing::writeFile(settings, previousSettings);
        auto agent = std::make_unique<testing::Running>(
            programs.java, QStringList{QStringLiteral("-jar"),
                                       folder + QStringLiteral("/extractor-agent.jar"), settings});
        QVERIFY(!testing::waitForAnswer(port).isEmpty());

        // Everything an installation may leave in the installation folder.
        QStringList expectedInFolder = deployed;
        expectedInFolder << QStringLiteral("Archive") << QStringLiteral("imported-values.store")
                         << InstallationModel::plistName() << installation_manifest::fileName();
        expectedInFolder.sort();

        std::map<QString, QByteArray> archive;
        int sameSecond = 0;
        QElapsedTimer clock;
        clock.start();
        const int total = rounds();
        for (int round = 1; round <= total; ++round) {
            const QString name = QStringLiteral("Soak %1").arg(round);
            const Text vendor =
                InstallationModel::vendorKeyForName(vendors[round % vendors.size()]);
            QVERIFY(vendor);

            auto reports = std::make_shared<Reports>();
            auto model = InstallationModel::create();
            model->setErrorBlock([reports](const OptionalError& error) {
                reports->failures.add(error ? error->localizedDescription : QStringLiteral("null"));
            });
            model->setFinishBlock([reports](const QString& text) { reports->finish.add(text); });
            model->setInstallationPath(folder);
            // The service manager is emulated: whether the agent answers is checked below.
            model->setVerifiesInstallation(false);
            model->setPortValue(QString::number(port));
            model->setVendorValue(vendor);
            model->setUseSSL(false);
            model->setUseAgentName(true);
            model->setAgentNameValue(name);
            model->startInstallation(
                true, [weak = std::weak_ptr<InstallationModel>(model)](const OptionalError&) {
                    if (auto self = weak.lock())
                        self->runInstalledService(true);
                });
            QVERIFY2(reports->finish.waitFor(
                         [](const QStringList& texts) { return texts.contains(QString()); },
                         std::chrono::seconds(60)),
                     qPrintable(name));
            QCOMPARE(reports->finish.texts(), QStringList{QString()});
            QVERIFY2(reports->failures.texts().isEmpty(),
                     qPrintable(reports->failures.texts().join(QLatin1Char('\n'))));

            // The installer's stop ended the agent that listened, with the termination signal.
            QVERIFY2(agent->ended.waitForCount(1), qPrintable(name));
            QCOMPARE(agent->ended.texts(), QStringList{QStringLiteral("143")});

            // The service manager's part: run what the loaded launch agent says.
            const auto launchAgent = platform::readDictionary(resultPath);
            QVERIFY(launchAgent);
            const std::optional<QStringList> command =
                platform::stringArrayValue(*launchAgent, QStringLiteral("ProgramArguments"));
            QVERIFY(command && command->size() == 6);
            agent = std::make_unique<testing::Running>(command->first(), command->mid(1));
            const QByteArray answer = testing::waitForAnswer(port);
            QVERIFY2(answer.startsWith("Brellix Data Extractor Agent name=" + name.toUtf8() +
                                       " vendor=" + vendor->toUtf8() +
                                       " port=" + QByteArray::number(port)),
                     answer.constData());

            // Exactly one agent listens: the one just started.
            QCOMPARE(testing::listeningProcesses(programs.lsof, port),
                     QStringList{QString::number(agent->task->processIdentifier())});

            // One new archive copy, of the settings as they were; every earlier one untouched.
            const QStringList archived = entries(archiveFolder);
            QCOMPARE(archived.size(), qsizetype(archive.size()) + 1);
            QString added;
            for (const QString& copy : archived) {
                QVERIFY2(copy.startsWith(archivePrefix) && copy.endsWith(archiveSuffix),
                         qPrintable(copy));
                const auto known = archive.find(copy);
                if (known == archive.end())
                    added = copy;
                else
                    QVERIFY2(readFile(archiveFolder + QLatin1Char('/') + copy) == known->second,
                             qPrintable(copy));
            }
            QVERIFY(!added.isEmpty());
            QCOMPARE(readFile(archiveFolder + QLatin1Char('/') + added), previousSettings);
            archive[added] = previousSettings;
            // A counter in the name: made within the second of an earlier copy.
            if (added.contains(QLatin1Char('(')))
                ++sameSecond;

            // No temporary file anywhere the installation wrote.
            QCOMPARE(entries(folder), expectedInFolder);
            QCOMPARE(entries(launchAgents), QStringList{InstallationModel::plistName()});

            previousSettings = readFile(settings);
            QVERIFY(previousSettings.contains("\nport=" + QByteArray::number(port) + '\n'));
        }
        // The first round looks for the GUI session and loads; every later one lists the job (its
        // process with it, once), removes it, lists it until it is gone, then looks and loads.
        QCOMPARE(host.invocationsOf(QStringLiteral("launchctl")).size(), size_t(5 * total - 3));
        qInfo("%d installations in %.1f s; %d archive copies made within the second of an "
              "earlier one",
              total, double(clock.elapsed()) / 1000.0, sameSecond);
    }
};

QTEST_GUILESS_MAIN(SoakTest)
#include "SoakTest.moc"
