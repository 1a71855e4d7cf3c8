#include "InstallationModel/AgentLaunch.h"

#include "Platform/HostPrograms.h"
#include "Platform/LaunchdServiceManager.h"
#include "Platform/PropertyList.h"
#include "Platform/SystemdUserManager.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <plist/plist++.h>
#include <thread>

using testing::readFile;
using testing::writeFile;

namespace {

// A folder name that breaks whatever quotes or splits a path on the way to the agent.
const QString awkwardName = QStringLiteral("Agent \"one\" 'two' $HOME %h\\x\nnext");

// One key of a dictionary as XML, to compare a value whatever its type.
QByteArray keyXml(const std::string& key, const PList::Node& value) {
    PList::Dictionary single;
    single.Set(key, value);
    return QByteArray::fromStdString(single.ToXml());
}

// The words of StartAgent.sh's own start of the agent, the line continuations joined: the
// command line the folder's script runs where no service manager holds the agent.
QStringList startScriptCommandLine() {
    const QString script =
        QString::fromUtf8(readFile(QStringLiteral(AGENT_SOURCE_FILES_DIR "/StartAgent.sh")))
            .replace(QStringLiteral("\\\n"), QStringLiteral(" "));
    static const QRegularExpression start(QStringLiteral("^nohup (.*) >>agent\\.log.*$"),
                                          QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = start.match(script);
    if (!match.hasMatch())
        return {};
    QStringList words;
    for (QString word : match.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        words.append(word.remove(QLatin1Char('"')));
    return words;
}

} // namespace

class AgentLaunchTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Which files of a folder are the agent's: the bundle's names first, else the only
    // candidate; never a folder, never a guess between two.
    void agentFilesInAFolder_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("folderName");
        QTest::addColumn<QString>("jar");
        QTest::addColumn<QString>("settings");
        // A folder in the place of one of the bundle's files.
        QTest::addColumn<QString>("inTheWay");

        const QString jar = QStringLiteral("extractor-agent.jar");
        const QString settings = QStringLiteral("extractor-agent.properties");
        QTest::newRow("the bundle's names")
            << QStringList{jar, settings, QStringLiteral("StartAgent.sh")}
            << QStringLiteral("Agent") << jar << settings << QString();
        QTest::newRow("the bundle's names among other candidates")
            << QStringList{jar, settings, QStringLiteral("old-agent.jar"),
                           QStringLiteral("backup.properties"),
                           QStringLiteral(".extractor-agent.jar.partial")}
            << QStringLiteral("Agent") << jar << settings << QString();
        QTest::newRow("the only candidates, in another letter case")
            << QStringList{QStringLiteral("Agent-2.JAR"), QStringLiteral("mine.Properties")}
            << QStringLiteral("Agent") << QStringLiteral("Agent-2.JAR")
            << QStringLiteral("mine.Properties") << QString();
        QTest::newRow("two other jars")
            << QStringList{QStringLiteral("a.jar"), QStringLiteral("b.jar"), settings}
            << QStringLiteral("Agent") << QString() << QString() << QString();
        QTest::newRow("no jar") << QStringList{settings} << QStringLiteral("Agent") << QString()
                                << QString() << QString();
        QTest::newRow("a jar without settings")
            << QStringList{jar} << QStringLiteral("Agent") << jar << QString() << QString();
        QTest::newRow("two other settings files")
            << QStringList{QStringLiteral("other.jar"), QStringLiteral("a.properties"),
                           QStringLiteral("b.properties")}
            << QStringLiteral("Agent") << QStringLiteral("other.jar") << QString() << QString();
        // A folder that bears the name is no file to run or to read.
        QTest::newRow("folders named like the agent's files")
            << QStringList{jar + u'/', settings + u'/'} << QStringLiteral("Agent") << QString()
            << QString() << jar;
        QTest::newRow("a folder named like the jar beside another jar")
            << QStringList{jar + u'/', QStringLiteral("other.jar"), settings}
            << QStringLiteral("Agent") << QStringLiteral("other.jar") << settings << jar;
        QTest::newRow("an empty folder")
            << QStringList{} << QStringLiteral("Agent") << QString() << QString() << QString();
        QTest::newRow("no folder")
            << QStringList{} << QString() << QString() << QString() << QString();
        QTest::newRow("a folder name with quotes, blanks and a line break")
            << QStringList{jar, settings} << awkwardName << jar << settings << QString();
    }
    void agentFilesInAFolder() {
        QFETCH(QStringList, entries);
        QFETCH(QString, folderName);
        QFETCH(QString, jar);
        QFETCH(QString, settings);
        QFETCH(QString, inTheWay);

        testing::FixtureBundle bundle;
        QTemporaryDir root;
        const QString folder =
            root.filePath(folderName.isEmpty() ? QStringLiteral("missing") : folderName);
        if (!folderName.isEmpty())
            QVERIFY(QDir().mkpath(folder));
        for (const QString& entry : entries) {
            if (entry.endsWith(u'/'))
                QVERIFY(QDir().mkpath(folder + u'/' + entry));
            else
                writeFile(folder + u'/' + entry, "x");
        }

        const AgentFilesInFolder files = agentFilesIn(folder);
        const auto inFolder = [&](const QString& name) {
            return name.isEmpty() ? std::optional<QString>() : folder + u'/' + name;
        };
        QCOMPARE(files.jar, inFolder(jar));
        QCOMPARE(files.settings, inFolder(settings));
        QCOMPARE(files.folderInTheWay, inFolder(inTheWay));
    }

    // The command line the registration runs is the one the folder's StartAgent.sh runs, each
    // path one word as it is, whatever it holds.
    void launchArgumentsAreTheStartScripts_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("java");
        QTest::newRow("plain") << QStringLiteral("/home/u/Agent")
                               << QStringLiteral("/usr/bin/java");
        QTest::newRow("blanks and quotes") << QStringLiteral("/home/u/My \"Agent\" 'x'")
                                           << QStringLiteral("/opt/my java/bin/java");
        QTest::newRow("line break and shell characters")
            << QStringLiteral("/home/u/") + awkwardName << QStringLiteral("/usr/bin/java");
    }
    void launchArgumentsAreTheStartScripts() {
        QFETCH(QString, folder);
        QFETCH(QString, java);
        const platform::HostPrograms previous = platform::HostPrograms::current();
        platform::HostPrograms programs = previous;
        programs.java = java;
        platform::HostPrograms::setCurrent(programs);
        const QString jar = folder + QStringLiteral("/extractor-agent.jar");
        const QString settings = folder + QStringLiteral("/extractor-agent.properties");
        const QStringList arguments = agentLaunchArguments(jar, settings);
        platform::HostPrograms::setCurrent(previous);

        // The script runs in the folder: its jar is relative, its settings under $PWD.
        QStringList script = startScriptCommandLine();
        QVERIFY2(script.size() >= 3, qPrintable(script.join(u' ')));
        QCOMPARE(script.first(), QStringLiteral("/usr/bin/java"));
        script.first() = java;
        for (QString& word : script) {
            if (word == u"extractor-agent.jar")
                word = jar;
            word.replace(QStringLiteral("$PWD"), folder);
        }
        QCOMPARE(arguments, script);
    }

    // A manager's definition from the template: the command line replaced, every other key of
    // the template kept, and no definition from a template that names no agent.
    void definitionFromTheTemplate_data() {
        QTest::addColumn<QString>("manager");
        QTest::addColumn<QString>("change");
        // For systemd: whether the unit restarts the agent and starts it with the session.
        QTest::addColumn<bool>("restarts");
        QTest::addColumn<bool>("startsWithSession");
        // Empty: the definition is made.
        QTest::addColumn<QString>("problem");

        for (const QString& manager : {QStringLiteral("launchd"), QStringLiteral("systemd")}) {
            const QByteArray m = manager.toUtf8();
            QTest::newRow(m + ", the bundle's template")
                << manager << QString() << true << true << QString();
            QTest::newRow(m + ", another command line in the template")
                << manager << QStringLiteral("other arguments") << true << true << QString();
            QTest::newRow(m + ", a command line that is no list")
                << manager << QStringLiteral("arguments text") << true << true << QString();
            QTest::newRow(m + ", no command line")
                << manager << QStringLiteral("no arguments") << true << true << QString();
            QTest::newRow(m + ", not kept alive, not run at load")
                << manager << QStringLiteral("no keep-alive") << false << false << QString();
            QTest::newRow(m + ", keys of its own")
                << manager << QStringLiteral("own keys") << true << true << QString();
            QTest::newRow(m + ", no label")
                << manager << QStringLiteral("no label") << true << true
                << QStringLiteral("the launch-agent template has no \"Label\"");
        }
    }
    void definitionFromTheTemplate() {
        QFETCH(QString, manager);
        QFETCH(QString, change);
        QFETCH(bool, restarts);
        QFETCH(bool, startsWithSession);
        QFETCH(QString, problem);

        testing::TemporaryHome home;
        testing::FixtureBundle bundle;
        const std::unique_ptr<PList::Dictionary> template_ = launchAgentTemplate();
        QVERIFY(template_);
        if (change == u"other arguments")
            platform::setStringArrayValue(*template_, QStringLiteral("ProgramArguments"),
                                          {QStringLiteral("/bin/false"), QStringLiteral("-x")});
        else if (change == u"arguments text")
            template_->Set("ProgramArguments", PList::String("/bin/false -x"));
        else if (change == u"no arguments")
            template_->Remove("ProgramArguments");
        else if (change == u"no keep-alive") {
            template_->Set("KeepAlive", PList::Boolean(false));
            template_->Remove("RunAtLoad");
        } else if (change == u"own keys") {
            PList::Dictionary environment;
            environment.Set("AGENT_MODE", PList::String("quiet"));
            template_->Set("EnvironmentVariables", environment);
            template_->Set("Nice", PList::Integer(int64_t(5)));
        } else if (change == u"no label")
            template_->Remove("Label");

        const QString folder = home.path() + u'/' + awkwardName;
        const QStringList arguments =
            agentLaunchArguments(folder + QStringLiteral("/extractor-agent.jar"),
                                 folder + QStringLiteral("/extractor-agent.properties"));
        std::unique_ptr<platform::ServiceManager> serviceManager;
        if (manager == u"launchd")
            serviceManager = std::make_unique<platform::LaunchdServiceManager>(
                [](const QString&) {}, launchAgentTemplateName());
        else
            serviceManager = std::make_unique<platform::SystemdUserManager>([](const QString&) {},
                                                                            [] { return true; });
        QString reason;
        const std::optional<QByteArray> bytes =
            definitionBytes(*serviceManager, *template_, arguments, &reason);
        if (!problem.isEmpty()) {
            QVERIFY2(!bytes, bytes ? bytes->constData() : "");
            QCOMPARE(reason, problem);
            return;
        }
        QVERIFY2(bytes, qPrintable(reason));

        if (manager == u"systemd") {
            const QString unit = QString::fromUtf8(*bytes);
            const QStringList lines = unit.split(u'\n');
            QStringList execStart;
            for (const QString& line : lines)
                if (line.startsWith(QLatin1String("ExecStart=")))
                    execStart.append(line);
            QCOMPARE(execStart.size(), 1);
            QCOMPARE(platform::SystemdUserManager::unquotedWords(
                         execStart.first().mid(int(qstrlen("ExecStart=")))),
                     arguments);
            QCOMPARE(platform::SystemdUserManager::installationFolderOfUnit(unit), folder);
            QCOMPARE(lines.contains(QStringLiteral("Restart=on-failure")), restarts);
            QCOMPARE(lines.contains(QStringLiteral("WantedBy=default.target")), startsWithSession);
            return;
        }

        QTemporaryDir written;
        const QString path = written.filePath(QStringLiteral("agent.plist"));
        writeFile(path, *bytes);
        const std::unique_ptr<PList::Dictionary> definition = platform::readDictionary(path);
        QVERIFY(definition);
        QCOMPARE(platform::stringArrayValue(*definition, QStringLiteral("ProgramArguments")),
                 std::optional<QStringList>(arguments));
        QStringList templateKeys;
        for (auto it = template_->Begin(); it != template_->End(); ++it) {
            const QString key = QString::fromStdString(it->first);
            templateKeys.append(key);
            if (key == u"ProgramArguments")
                continue;
            PList::Node* const kept = (*definition)[it->first];
            QVERIFY2(kept, qPrintable(key));
            if (key == u"StandardErrorPath")
                // launchd does not expand a home folder itself.
                QCOMPARE(platform::stringValue(*definition, key),
                         std::optional<QString>(
                             platform::stringValue(*template_, key)
                                 ->replace(QStringLiteral("~/"), home.path() + u'/')));
            else
                QCOMPARE(keyXml(it->first, *kept), keyXml(it->first, *it->second));
        }
        QStringList definitionKeys;
        for (auto it = definition->Begin(); it != definition->End(); ++it)
            definitionKeys.append(QString::fromStdString(it->first));
        if (!templateKeys.contains(QStringLiteral("ProgramArguments")))
            templateKeys.append(QStringLiteral("ProgramArguments"));
        templateKeys.sort();
        definitionKeys.sort();
        QCOMPARE(definitionKeys, templateKeys);
    }

    // The agent started from its folder as StartAgent.sh starts it: in the folder, its command
    // line word for word, its output appended to agent.log, its process id in agent.pid.
    void startInTheFolder_data() {
        QTest::addColumn<QString>("folderName");
        QTest::addColumn<QByteArray>("earlierLog");
        QTest::addColumn<bool>("javaRuns");
        QTest::newRow("plain") << QStringLiteral("Agent") << QByteArray() << true;
        QTest::newRow("an earlier log is kept")
            << QStringLiteral("Agent") << QByteArray("earlier run\n") << true;
        QTest::newRow("quotes, blanks and a line break in the folder")
            << awkwardName << QByteArray() << true;
        QTest::newRow("no java") << QStringLiteral("Agent") << QByteArray("earlier run\n") << false;
    }
    void startInTheFolder() {
        QFETCH(QString, folderName);
        QFETCH(QByteArray, earlierLog);
        QFETCH(bool, javaRuns);

        testing::FakeHost host;
        QTemporaryDir root;
        const QString folder = root.filePath(folderName);
        QVERIFY(QDir().mkpath(folder));
        const QString jar = folder + QStringLiteral("/extractor-agent.jar");
        const QString settings = folder + QStringLiteral("/extractor-agent.properties");
        const QString log = folder + QStringLiteral("/agent.log");
        if (!earlierLog.isEmpty())
            writeFile(log, earlierLog);
        const QString cwd = host.folder() + QStringLiteral("/java-cwd");
        host.setScript(QStringLiteral("java"),
                       QStringLiteral("pwd > '%1.part' && mv '%1.part' '%1'; echo agent output; "
                                      "echo agent errors >&2")
                           .arg(cwd));
        if (!javaRuns) {
            platform::HostPrograms programs = platform::HostPrograms::current();
            programs.java = host.folder() + QStringLiteral("/absent/java");
            platform::HostPrograms::setCurrent(programs);
        }

        QString problem;
        const std::optional<qint64> pid = startAgentInFolder(folder, jar, settings, &problem);
        if (!javaRuns) {
            QVERIFY(!pid);
            QVERIFY2(problem.contains(QStringLiteral("absent/java")), qPrintable(problem));
            QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/agent.pid")));
            QCOMPARE(readFile(log), earlierLog);
            return;
        }
        QVERIFY2(pid, qPrintable(problem));
        QCOMPARE(readFile(folder + QStringLiteral("/agent.pid")), QByteArray::number(*pid) + '\n');

        const QByteArray expectedLog = earlierLog + "agent output\nagent errors\n";
        for (int i = 0; i < 500 && readFile(log) != expectedLog; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        QCOMPARE(readFile(log), expectedLog);
        QCOMPARE(readFile(cwd), QFile::encodeName(folder) + '\n');
        const std::vector<testing::Invocation> runs = host.invocationsOf(QStringLiteral("java"));
        QCOMPARE(runs.size(), size_t(1));
        QCOMPARE(runs.front().arguments, agentLaunchArguments(jar, settings).mid(1));
    }
};

QTEST_GUILESS_MAIN(AgentLaunchTest)
#include "AgentLaunchTest.moc"
