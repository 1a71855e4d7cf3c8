#include "InstallationModel/InstallationModel.h"
#include "Platform/ProcessIdentity.h"
#include "Platform/SafeFolder.h"
#include "Platform/SystemLog.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTest>
#include <map>
#include <thread>
#include <unistd.h>

namespace {

const QString label = QStringLiteral("com.brellix.DataExtractorAgent");

// "program|argument|argument..." for each recorded start, in order.
QStringList commandLines(const testing::FakeHost& host) {
    QStringList lines;
    for (const testing::Invocation& invocation : host.invocations())
        lines.append(
            (QStringList{invocation.program} + invocation.arguments).join(QLatin1Char('|')));
    return lines;
}

// Each fake notes when it begins and ends, so that overlapping commands show.
QString bracketed(const testing::FakeHost& host, const QString& name, const QString& body) {
    const QString events = host.folder() + QStringLiteral("/events");
    return QStringLiteral(
               "echo 'begin %1' >> '%2'; sleep 0.02; %3\nstatus=$?; echo 'end %1' >> '%2'; "
               "exit $status")
        .arg(name, events, body);
}

bool strictlyOneAfterAnother(const QByteArray& events) {
    const QList<QByteArray> lines = events.trimmed().split('\n');
    if (lines.size() % 2 != 0)
        return false;
    for (qsizetype i = 0; i < lines.size(); i += 2) {
        if (!lines[i].startsWith("begin ") || lines[i + 1] != "end " + lines[i].mid(6))
            return false;
    }
    return true;
}

// The process table the fakes' ids stand for: each id is the user's Java running the folder's
// jar, unless listed otherwise.
class FakeProcesses {
public:
    explicit FakeProcesses(const QString& jar,
                           std::map<pid_t, platform::ProcessIdentity> others = {}) {
        platform::setProcessIdentitySource(
            [jar, others](pid_t pid) -> std::optional<platform::ProcessIdentity> {
                if (const auto it = others.find(pid); it != others.end())
                    return it->second;
                return platform::ProcessIdentity{
                    pid,
                    ::geteuid(),
                    QStringLiteral("/usr/lib/jvm/bin/java"),
                    QFileInfo(jar).absolutePath(),
                    {QStringLiteral("java"), QStringLiteral("-jar"), jar}};
            });
    }
    ~FakeProcesses() { platform::setProcessIdentitySource(nullptr); }
    FakeProcesses(const FakeProcesses&) = delete;
    FakeProcesses& operator=(const FakeProcesses&) = delete;
};

} // namespace

class StopTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void stopsByPort_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("lookups");
        QTest::addColumn<QStringList>("commands");

        const QString remove = QStringLiteral("launchctl|remove|") + label;
        // The installing user's listeners only.
        const auto lookup = [](const QString& port) {
            return QStringLiteral("lsof|-a|-u|%1|-w|-nP|-iTCP:%2|-sTCP:LISTEN|-Fpc")
                .arg(QString::number(::getuid()), port);
        };

        QTest::newRow("a port line")
            << QByteArray("log.level=INFO\nport=2222\n")
            << QStringLiteral("2222) printf 'p101\\ncjava\\n';;")
            << QStringList{remove, lookup(QStringLiteral("2222")), QStringLiteral("kill|101")};
        QTest::newRow("several ids, each its own argument")
            << QByteArray("port=2222")
            << QStringLiteral("2222) printf 'p101\\ncjava\\np102\\np103\\ncjava\\n';;")
            << QStringList{remove, lookup(QStringLiteral("2222")),
                           QStringLiteral("kill|101|102|103")};
        QTest::newRow("commented lines are comments, each port ended before the next lookup")
            << QByteArray("port=1\n#port=2\nport=3\n#PORT=4\n!port=5\n")
            << QStringLiteral("1) printf 'p10\\n';; 3) printf 'p30\\n';;")
            << QStringList{remove, lookup(QStringLiteral("1")), QStringLiteral("kill|10"),
                           lookup(QStringLiteral("3")), QStringLiteral("kill|30")};
        QTest::newRow("other keys, whatever their letters")
            << QByteArray("Port=3333\nP\xC3\xB6rt=3334\nportal=4444\nimport=2\n") << QString()
            << QStringList{remove};
        QTest::newRow("blanks and carriage returns trimmed, the number written plainly")
            << QByteArray("  port = 02222 \r\nlog.level=INFO\r\n") << QString()
            << QStringList{remove, lookup(QStringLiteral("2222"))};
        QTest::newRow("the same port twice, one lookup")
            << QByteArray("port=2222\nport=2222\n") << QString()
            << QStringList{remove, lookup(QStringLiteral("2222"))};
        QTest::newRow("nothing listens") << QByteArray("port=2222\n") << QString()
                                         << QStringList{remove, lookup(QStringLiteral("2222"))};
        QTest::newRow("garbage instead of ids")
            << QByteArray("port=2222\n")
            << QStringLiteral("2222) printf 'pabc\\np0\\np-1\\np 7\\np+8\\np\\n7\\nc9\\n';;")
            << QStringList{remove, lookup(QStringLiteral("2222"))};
        QTest::newRow("garbage among ids, the last line without its line feed")
            << QByteArray("port=2222\n")
            << QStringLiteral("2222) printf 'p12\\npxyz\\ncxyz\\np12\\np13';;")
            << QStringList{remove, lookup(QStringLiteral("2222")), QStringLiteral("kill|12|13")};
        QTest::newRow("UTF-16 settings file")
            << (QByteArray("\xFF\xFE") +
                QStringEncoder(QStringConverter::Utf16LE).encode(QStringLiteral("port=5\n")))
            << QString() << QStringList{remove, lookup(QStringLiteral("5"))};
        QTest::newRow("a byte that does not decode elsewhere in the file")
            << QByteArray("port=2222\n# caf\xE9\n") << QString()
            << QStringList{remove, lookup(QStringLiteral("2222"))};
    }

    void stopsByPort() {
        QFETCH(QByteArray, settings);
        QFETCH(QString, lookups);
        QFETCH(QStringList, commands);

        testing::TemporaryHome home;
        testing::FixtureBundle bundle;
        testing::FakeHost host;
        const QString lsofBody = QStringLiteral("case \"${6#-iTCP:}\" in %1 esac").arg(lookups);
        host.setScript(QStringLiteral("lsof"), bracketed(host, QStringLiteral("lsof"), lsofBody));
        host.setScript(QStringLiteral("kill"),
                       bracketed(host, QStringLiteral("kill"), QStringLiteral("true")));
        host.setScript(QStringLiteral("launchctl"),
                       bracketed(host, QStringLiteral("launchctl"),
                                 QStringLiteral("(%1)").arg(host.launchdScript())));
        testing::Recorder diagnostics;
        platform::setSystemLogSink([&](const QString& line) { diagnostics.add(line); });

        const QString folder = home.path() + QStringLiteral("/Agent");
        QDir().mkpath(folder);
        testing::writeFile(folder + QStringLiteral("/extractor-agent.jar"), "jar");
        testing::writeFile(folder + QStringLiteral("/extractor-agent.properties"), settings);
        const FakeProcesses processes(folder + QStringLiteral("/extractor-agent.jar"));
        auto model = InstallationModel::create();
        model->setInstallationPath(folder);
        testing::Recorder done;
        model->stopOldServiceByPortWithFinishBlock([&](const OptionalError& error) {
            done.add(error ? error->localizedDescription : QStringLiteral("null"));
        });
        // Synchronous: the whole chain has ended when the call returns.
        QCOMPARE(done.texts().size(), qsizetype(1));
        // The removal's diagnostic line follows the whole chain.
        QVERIFY(diagnostics.waitFor([](const QStringList& lines) {
            return !lines.filter(QStringLiteral("terminationHandler ")).isEmpty();
        }));
        platform::setSystemLogSink(nullptr);

        QCOMPARE(done.texts(), QStringList{QStringLiteral("null")});
        QCOMPARE(commandLines(host), commands);
        QVERIFY(
            strictlyOneAfterAnother(testing::readFile(host.folder() + QStringLiteral("/events"))));
        for (const QString& command : commands) {
            if (command.startsWith(QStringLiteral("kill|")))
                QVERIFY(diagnostics.texts().contains(
                    QStringLiteral("killProcessByPid ") +
                    command.mid(5).replace(QLatin1Char('|'), QLatin1Char(' '))));
        }
    }

    // Whatever else listens on the agent's port is named, never signalled: only the user's own
    // Java that runs this folder's jar is the agent.
    void signalsOnlyTheAgent_data() {
        QTest::addColumn<uint>("owner");
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("workingFolder");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("shown");
        const uint self = ::geteuid();
        const QString java = QStringLiteral("/usr/bin/java");
        const QString jar = QStringLiteral("{folder}/extractor-agent.jar");
        QTest::newRow("another program of the user")
            << self << QStringLiteral("/usr/bin/nc") << QStringLiteral("/")
            << QStringList{QStringLiteral("nc"), QStringLiteral("-l"), QStringLiteral("2222")}
            << QStringLiteral("nc");
        QTest::newRow("another user's Java running the jar")
            << self + 1 << java << QStringLiteral("/")
            << QStringList{QStringLiteral("java"), QStringLiteral("-jar"), jar}
            << QStringLiteral("java");
        QTest::newRow("the user's Java running another folder's jar")
            << self << java << QStringLiteral("/")
            << QStringList{QStringLiteral("java"), QStringLiteral("-jar"),
                           QStringLiteral("/elsewhere/extractor-agent.jar")}
            << QStringLiteral("java");
        QTest::newRow("the jar's name, run from another folder")
            << self << java << QStringLiteral("/elsewhere")
            << QStringList{QStringLiteral("java"), QStringLiteral("-jar"),
                           QStringLiteral("extractor-agent.jar")}
            << QStringLiteral("java");
        QTest::newRow("a program that names the jar but is no Java")
            << self << QStringLiteral("/usr/bin/python3") << QStringLiteral("/")
            << QStringList{QStringLiteral("python3"), QStringLiteral("-jar"), jar}
            << QStringLiteral("python3");
    }
    void signalsOnlyTheAgent() {
        QFETCH(uint, owner);
        QFETCH(QString, executable);
        QFETCH(QString, workingFolder);
        QFETCH(QStringList, arguments);
        QFETCH(QString, shown);
        testing::TemporaryHome home;
        testing::FixtureBundle bundle;
        testing::FakeHost host;
        host.setScript(QStringLiteral("lsof"), QStringLiteral("printf 'p101\\ncjava\\np666\\n'"));
        const QString folder = home.path() + QStringLiteral("/Agent");
        QDir().mkpath(folder);
        const QString jar = folder + QStringLiteral("/extractor-agent.jar");
        testing::writeFile(jar, "jar");
        testing::writeFile(folder + QStringLiteral("/extractor-agent.properties"), "port=2222\n");
        arguments.replaceInStrings(QStringLiteral("{folder}"), folder);
        const FakeProcesses processes(
            jar, {{666, platform::ProcessIdentity{666, uid_t(owner), executable, workingFolder,
                                                  arguments}}});
        auto model = InstallationModel::create();
        model->setInstallationPath(folder);
        testing::Recorder done;
        model->stopOldServiceByPortWithFinishBlock([&](const OptionalError& error) {
            done.add(error ? error->localizedDescription : QStringLiteral("null"));
        });
        QVERIFY(done.waitForCount(1));
        QCOMPARE(done.texts(),
                 QStringList{QStringLiteral("port 2222 is held by %1 (process 666, user %2), which "
                                            "is not the agent of this folder; it was not signalled")
                                 .arg(shown, platform::userNameOf(uid_t(owner)))});
        // The agent beside it is stopped all the same.
        const auto kills = host.invocationsOf(QStringLiteral("kill"));
        QCOMPARE(kills.size(), size_t(1));
        QCOMPARE(kills.front().arguments, QStringList{QStringLiteral("101")});
    }

    // A port line that holds no port number: its agent may still run, so nothing is changed
    // (not even the registration), no program is started, and the failure names file, line
    // and text.
    void badPortLineChangesNothing_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("range") << QByteArray("port=1-65535");
        QTest::newRow("list") << QByteArray("port=22222,23333");
        QTest::newRow("plus") << QByteArray("port=+8443");
        QTest::newRow("minus zero") << QByteArray("port=-0");
        QTest::newRow("no-break space") << QByteArray("port=\xC2\xA0"
                                                      "22222");
        QTest::newRow("em space") << QByteArray("port=22222\xE2\x80\x83");
        QTest::newRow("empty") << QByteArray("port=");
        QTest::newRow("beyond 65535") << QByteArray("port=65536");
    }
    void badPortLineChangesNothing() {
        QFETCH(QByteArray, line);
        testing::TemporaryHome home;
        testing::FixtureBundle bundle;
        testing::FakeHost host;
        const QString settings = home.path() + QStringLiteral("/extractor-agent.properties");
        testing::writeFile(home.path() + QStringLiteral("/extractor-agent.jar"), "jar");
        testing::writeFile(settings, "# agent\nport=2222\n" + line + "\r\nvendor=Oracle\n");
        auto model = InstallationModel::create();
        model->setInstallationPath(home.path());
        testing::Recorder errors;
        model->setErrorBlock([&](const OptionalError& error) {
            if (error)
                errors.add(error->localizedDescription);
        });
        const QString expected =
            QStringLiteral("%1:3: the port line \"%2\" holds no port number, so the agent that may "
                           "run on it cannot be stopped; nothing was changed")
                .arg(settings, QString::fromUtf8(line));

        QString problem;
        QVERIFY(!model->installedPorts(&problem));
        QCOMPARE(problem, expected);

        testing::Recorder done;
        model->stopOldServiceByPortWithFinishBlock([&](const OptionalError& error) {
            done.add(error ? error->localizedDescription : QStringLiteral("null"));
        });
        QVERIFY(done.waitForCount(1));
        QCOMPARE(done.texts(), QStringList{expected});
        QCOMPARE(errors.texts(), QStringList{expected});
        QVERIFY(host.invocations().empty());
    }

    void withoutSettingsFileNoLookup_data() {
        QTest::addColumn<bool>("withJar");
        QTest::newRow("first installation") << true;
        QTest::newRow("empty folder") << false;
    }

    void withoutSettingsFileNoLookup() {
        QFETCH(bool, withJar);
        testing::TemporaryHome home;
        testing::FixtureBundle bundle;
        testing::FakeHost host;
        if (withJar)
            testing::writeFile(home.path() + QStringLiteral("/extractor-agent.jar"), "jar");
        auto model = InstallationModel::create();
        model->setInstallationPath(home.path());
        testing::Recorder done;
        model->stopOldServiceByPortWithFinishBlock([&](const OptionalError& error) {
            done.add(error ? QStringLiteral("error") : QStringLiteral("null"));
        });
        QVERIFY(done.waitForCount(1));
        QCOMPARE(commandLines(host), QStringList{QStringLiteral("launchctl|remove|") + label});
    }

    void missingToolsDoNotStopTheChain() {
        testing::TemporaryHome home;
        testing::FixtureBundle bundle;
        testing::FakeHost host;
        platform::HostPrograms programs = platform::HostPrograms::current();
        programs.launchctl = host.folder() + QStringLiteral("/absent/launchctl");
        programs.lsof = host.folder() + QStringLiteral("/absent/lsof");
        platform::HostPrograms::setCurrent(programs);
        testing::writeFile(home.path() + QStringLiteral("/extractor-agent.jar"), "jar");
        testing::writeFile(home.path() + QStringLiteral("/extractor-agent.properties"),
                           "port=1\nport=2\n");
        auto model = InstallationModel::create();
        testing::Recorder progress;
        model->setProgressBlock([&](const QString& text) { progress.add(text); });
        model->setErrorBlock([&](const OptionalError& error) {
            if (error)
                progress.add(error->localizedDescription);
        });
        model->setInstallationPath(home.path());
        testing::Recorder done;
        model->stopOldServiceByPortWithFinishBlock(
            [&](const OptionalError&) { done.add(QStringLiteral("done")); });
        QVERIFY(done.waitForCount(1));
        QVERIFY(host.invocations().empty());
        const QStringList texts = progress.texts();
        QCOMPARE(texts.size(), 3);
        QVERIFY(texts.at(0).startsWith(QStringLiteral("Can't start ") + programs.launchctl));
        QVERIFY(texts.at(1).startsWith(QStringLiteral("Can't start ") + programs.lsof));
        QVERIFY(texts.at(2).startsWith(QStringLiteral("Can't start ") + programs.lsof));
    }
};

QTEST_GUILESS_MAIN(StopTest)
#include "StopTest.moc"
