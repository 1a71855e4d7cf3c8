/*
 * Runs a whole installation over an agent that is already running, with real programs for
 * everything but launchctl. It starts an old agent and a client connected to its port, installs on
 * that same port, and checks that only the agent was stopped. Then it reads back what the
 * installation left: the archive, the settings, the imported values, the launchctl calls and the
 * launch agent's property list. Finally it starts the new agent with the command from that list
 * and searches reports and files for the passwords. The order matters, as each stage builds on the
 * state the previous one left.
 */
#include "InstallationModel/InstallationModel.h"
#include "Platform/PropertyList.h"
#include "Platform/SystemLog.h"
#include "Platform/Task.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTest>
#include <csignal>
#include <map>
#include <plist/plist++.h>
#include <thread>
#include <unistd.h>

using platform::Task;
using testing::Running;
using testing::waitForAnswer;

namespace {

// These values hold characters that a shell, an option parser or a properties file would act on: a
// leading dash or hash, quotes, backquotes, $( ) and a letter outside ASCII. They have to arrive
// as plain text, unchanged in every character.
const QString trustPassword = QStringLiteral("-tp=#1 $(rm -rf ~) 'q\"\u00FC");
const QString keyPassword = QStringLiteral("#kp=2;&|`id` -x");
const QString agentName = QStringLiteral("\u00C4gent \"One\" $(x)");
const QString label = QStringLiteral("com.brellix.DataExtractorAgent");

} // namespace

class EndToEndTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void installsOverRunningAgent() {
        testing::TemporaryHome home;
        testing::FixtureBundle bundle;
        testing::FakeHost host;
        // The call hands back the name of a program this machine lacks. The test is then skipped,
        // not failed.
        if (const auto missing = host.useRealProgramsButLaunchctl())
            QSKIP(qPrintable(*missing + QStringLiteral(" is not installed")));
        // Read after the switch to the real programs, so that the test starts its agent and its
        // lookup with the programs now in force.
        const platform::HostPrograms programs = platform::HostPrograms::current();

        // An earlier installation whose agent listens on a free port.
        const quint16 port = testing::freePort();
        QVERIFY(port != 0);
        // The blank, the $(x) and the accented letter are carried into every path below, so
        // quoting or encoding slips would show in the file checks and in the agent's start.
        const QString folder = home.path() + QStringLiteral("/Brellix Agent $(x) \u00E9");
        QDir().mkpath(folder);
        for (const QFileInfo& entry : QDir(bundle.extractorPath()).entryInfoList(QDir::Files))
            QVERIFY(QFile::copy(entry.filePath(), folder + QLatin1Char('/') + entry.fileName()));
        const QString jar = folder + QStringLiteral("/extractor-agent.jar");
        const QString settings = folder + QStringLiteral("/extractor-agent.properties");
        // The old vendor is Oracle and the new one will be SQLSERVER. Both agents run from the
        // bundle's jar on the same port, so the vendor in the answer tells them apart.
        const QByteArray oldSettings =
            "vendor=Oracle\nport=" + QByteArray::number(port) + "\nlog.level=INFO\n";
        testing::writeFile(settings, oldSettings);
        Running oldAgent(programs.java, {QStringLiteral("-jar"), jar, settings});
        // The answer proves that the old agent is listening; the client below could not connect
        // before that.
        const QByteArray oldAnswer = waitForAnswer(port);
        QVERIFY2(oldAnswer.contains("vendor=Oracle port=" + QByteArray::number(port)),
                 oldAnswer.constData());

        // A process connected to that port without listening on it: a client.
        Running client(QStringLiteral("/bin/bash"),
                       {QStringLiteral("-c"),
                        QStringLiteral("exec 3<>/dev/tcp/127.0.0.1/%1; exec sleep 300").arg(port)});
        // The second exec turns bash into sleep within the same process, and descriptor 3 stays
        // open. This identifier therefore remains that of the connected process.
        const QString clientId = QString::number(client.task->processIdentifier());
        bool clientSeen = false;
        // The pauses alone add up to 30 seconds, 600 times 50 milliseconds, before the test gives
        // up.
        for (int i = 0; i < 600 && !clientSeen; ++i) {
            // With -t lsof prints bare process identifiers, one to a line. Selecting by port finds
            // both ends of a connection, so the client is listed beside the agent, and stopping
            // every process in such a list would end the client too.
            auto lookup = Task::create(programs.lsof, {QStringLiteral("-ti:%1").arg(port)});
            lookup->setCaptureStandardOutput(true);
            lookup->launch();
            lookup->waitUntilExit();
            // Whole lines are compared, so 123 is not taken for 1234.
            clientSeen = QString::fromLatin1(lookup->standardOutput())
                             .split(QLatin1Char('\n'))
                             .contains(clientId);
            if (!clientSeen)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        QVERIFY2(clientSeen, "the client is not connected to the port");

        // The whole installation, as the pages run it.
        testing::Recorder progress;
        testing::Recorder finish;
        testing::Recorder diagnostics;
        testing::Recorder errors;
        // Set before the start so that lines from the first command on are recorded.
        platform::setSystemLogSink([&](const QString& line) { diagnostics.add(line); });
        auto model = InstallationModel::create();
        model->setProgressBlock([&](const QString& text) { progress.add(text); });
        model->setFinishBlock([&](const QString& text) { finish.add(text); });
        model->setErrorBlock([&](const OptionalError& error) {
            errors.add(error ? error->localizedDescription : QStringLiteral("null"));
        });
        model->setInstallationPath(folder);
        // The service manager is a fake here: whether the agent answers is for the live tests.
        model->setVerifiesInstallation(false);
        // The old agent's port is used again, so the new agent can listen only once the old one
        // has gone.
        model->setPortValue(QString::number(port));
        model->setVendorValue(InstallationModel::vendorKeyForName(QStringLiteral("MS SQL Server")));
        model->setPath1Value(home.path() + QStringLiteral("/drivers/mssql-jdbc.jar"));
        model->setKestruneDriverPathValue(home.path() + QStringLiteral("/drivers/kestrune.jar"));
        model->setWorkingDirectoryValue(home.path() + QStringLiteral("/work"));
        model->setUseSSL(true);
        model->setTrustStorePathValue(home.path() + QStringLiteral("/stores/trust.jks"));
        model->setTrustStorePasswordValue(trustPassword);
        model->setKeyStoreValue(home.path() + QStringLiteral("/stores/key.jks"));
        model->setKeyStorePasswordValue(keyPassword);
        model->setCertificateNameValue(QStringLiteral("agent"));
        model->setUseAgentName(true);
        model->setAgentNameValue(agentName);
        // The completion of the first half starts the second. It holds the model weakly, because a
        // strong pointer stored in the model's own callback could keep the model alive; if the
        // model is gone, nothing more is run.
        model->startInstallation(
            true, [weak = std::weak_ptr<InstallationModel>(model)](const OptionalError&) {
                if (auto self = weak.lock())
                    self->runInstalledService(true);
            });
        QVERIFY(finish.waitFor([](const QStringList& texts) { return texts.contains(QString()); },
                               std::chrono::seconds(120)));
        // Nothing was registered before: the service-manager commands are the look for the GUI
        // session and the load.
        QVERIFY(diagnostics.waitFor([&](const QStringList& lines) {
            return lines.filter(QStringLiteral("terminationHandler ") + programs.launchctl)
                       .size() == 2;
        }));
        // The sink refers to the local diagnostics recorder, so it is taken out once the awaited
        // lines have arrived.
        platform::setSystemLogSink(nullptr);

        // The old agent got the termination signal; the client did not.
        QVERIFY(oldAgent.ended.waitForCount(1));
        // 143 is 128 plus 15, the number of SIGTERM: the agent was asked to end and was not killed
        // outright.
        QCOMPARE(oldAgent.ended.texts(), QStringList{QStringLiteral("143")});
        QVERIFY(!client.hasEnded());
        // Signal 0 delivers nothing and only checks that the process exists.
        QCOMPARE(::kill(client.task->processIdentifier(), 0), 0);

        QCOMPARE(finish.texts(), QStringList{QString()});
        QVERIFY(model->isInstalled());
        QVERIFY2(errors.texts().isEmpty(), qPrintable(errors.texts().join(QLatin1Char('\n'))));

        // The old settings file is archived; the new one is rewritten.
        const QFileInfoList archived =
            QDir(folder + QStringLiteral("/Archive")).entryInfoList(QDir::Files);
        QCOMPARE(archived.size(), 1);
        QVERIFY(archived.first().fileName().startsWith(QStringLiteral("Archive from ")));
        QVERIFY(
            archived.first().fileName().endsWith(QStringLiteral(" of extractor-agent.properties")));
        QCOMPARE(testing::readFile(archived.first().filePath()), oldSettings);
        const QByteArray written = testing::readFile(settings);
        QVERIFY2(written.startsWith("certificate.name=agent\nssl.keystore.path="),
                 written.constData());
        // The line break in front ties the key to the start of a line, so a longer key that ends
        // in "port" cannot match. The key after it fixes the order of the two lines.
        QVERIFY(written.contains("\nport=" + QByteArray::number(port) + "\ndriver.jars="));
        QVERIFY(written.contains("\nvendor=SQLSERVER\n"));

        // The agent holds the passwords and the name.
        const auto store = testing::importedValues(folder);
        QCOMPARE(store.at(QStringLiteral("key.controllerTruststorePassword")), trustPassword);
        QCOMPARE(store.at(QStringLiteral("key.controllerKeystorePassword")), keyPassword);
        QCOMPARE(store.at(QStringLiteral("parameter.agentName")), agentName);

        // Nothing was registered before: the launch agent is loaded with the launch command.
        const QString resultPath =
            home.path() + QStringLiteral("/Library/LaunchAgents/") + InstallationModel::plistName();
        std::vector<QStringList> launchctl;
        for (const auto& invocation : host.invocationsOf(QStringLiteral("launchctl")))
            launchctl.push_back(invocation.arguments);
        // The whole list is compared: first the look for the session, then the load, and no
        // unload, as there was nothing to unload.
        QCOMPARE(launchctl, (std::vector<QStringList>{testing::launchdSessionQuery(),
                                                      {QStringLiteral("load"), resultPath}}));
        const auto launchAgent = platform::readDictionary(resultPath);
        QVERIFY(launchAgent);
        // The Java options stand before -jar, as Java would hand anything after the jar to the
        // program. The jar and the settings file are separate arguments, so the blank and the $(x)
        // in their paths need no quoting.
        const QStringList launchCommand = {QStringLiteral("/usr/bin/java"),
                                           QStringLiteral("-Dsun.jnu.encoding=UTF-8"),
                                           QStringLiteral("-Dfile.encoding=UTF-8"),
                                           QStringLiteral("-jar"),
                                           jar,
                                           settings};
        QCOMPARE(platform::stringArrayValue(*launchAgent, QStringLiteral("ProgramArguments")),
                 std::optional<QStringList>(launchCommand));
        QCOMPARE(platform::stringValue(*launchAgent, QStringLiteral("Label")),
                 std::optional<QString>(label));

        // What the service manager would run: the new agent, with the new settings and name.
        Running newAgent(launchCommand.first(), launchCommand.mid(1));
        // The old agent has ended, so this answer is the new one's. The command carries neither
        // name, vendor nor port: the agent has to find them in what the installation wrote.
        const QByteArray newAnswer = waitForAnswer(port);
        QVERIFY2(newAnswer.startsWith("Brellix Data Extractor Agent name=" + agentName.toUtf8() +
                                      " vendor=SQLSERVER port=" + QByteArray::number(port) +
                                      " ssl.option=ON"),
                 newAnswer.constData());

        // No password anywhere the installer reports or writes.
        const QStringList reported = progress.texts() + finish.texts() + diagnostics.texts();
        // Without any text the loop below would pass without having checked anything.
        QVERIFY(!reported.isEmpty());
        for (const QString& text : reported)
            QVERIFY2(!text.contains(trustPassword) && !text.contains(keyPassword),
                     qPrintable(text));
        QStringList files;
        for (const QString& root : {home.path(), host.folder()}) {
            // Hidden files are included, so a password left in a dot file is found as well.
            QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                // The agent's own store is the one place where the passwords belong, so it is left
                // out of the search.
                if (QFileInfo(path).fileName() == QStringLiteral("imported-values.store"))
                    continue;
                files.append(path);
                const QByteArray contents = testing::readFile(path);
                QVERIFY2(!contents.contains(trustPassword.toUtf8()) &&
                             !contents.contains(keyPassword.toUtf8()),
                         qPrintable(path));
            }
        }
        // Shows that the walk really reached the files the installation wrote, in the home's
        // LaunchAgents folder and in the agent's folder. A walk that found nothing would otherwise
        // pass.
        QVERIFY(files.contains(resultPath));
        QVERIFY(files.contains(folder + QLatin1Char('/') + InstallationModel::plistName()));
    }
};

QTEST_GUILESS_MAIN(EndToEndTest)
#include "EndToEndTest.moc"
