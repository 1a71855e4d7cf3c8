// The built installer's unattended mode against a real systemd user manager: what really runs
// afterwards is checked, not what the installer says. Each test function runs in a process of
// its own, beside a manager of its own, with a scratch home (see main() below).

#include "InstallationModel/InstallationManifest.h"
#include "LiveFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace live;
using testing::ask;
using testing::readFile;
using testing::waitForAnswer;
using testing::writeFile;

namespace {

// The exit statuses the unattended mode documents.
constexpr int exitCompleted = 0;
constexpr int exitFailed = 1;
constexpr int exitRefused = 2;
constexpr int exitNotRegistered = 4;
constexpr int exitNotVerified = 5;
constexpr int exitCheckChanges = 10;

// Another user, for a program the installing user's lsof cannot see.
constexpr uint nobody = 65534;

const QString trustPassword = QStringLiteral("Trust pw $(id) \u00E4");
const QString keyPassword = QStringLiteral("-key;pw|`x`");

// The line of a failed installation whose earlier installation runs again.
QRegularExpression restoredLine(quint16 port) {
    return QRegularExpression(
        QStringLiteral("Installation failed: .+\\. The earlier installation was restored and its "
                       "agent runs again on port %1\\.")
            .arg(port));
}

// What the next run says when it finds an interrupted installation and deals with it.
const QRegularExpression
    recoveryLine(QStringLiteral("(?i)interrupted.*\\b(restored|finished|completed)\\b"));

// The files an installation folder may hold after a completed installation.
const QRegularExpression installedFile(
    QStringLiteral("^(extractor-agent\\.jar|extractor-agent\\.properties|StartAgent\\.sh|"
                   "StopAgent\\.sh|RestartAgent\\.sh|agent-service\\.sh|imported-values\\.store|"
                   "com\\.brellix\\.DataExtractorAgent\\.service|Installation log [^/]*\\.log|"
                   "\\.installer-manifest\\.json|"
                   "Archive/Archive from [^/]*)$"));

QStringList archiveCopies(const QString& folder) {
    return QDir(folder + QStringLiteral("/Archive")).entryList(QDir::Files | QDir::Hidden);
}

// One earlier installation, as it was once it ran.
struct Earlier {
    QString folder;
    quint16 port = 0;
    QByteArray answer;
    qint64 pid = 0;
    Snapshot files;
    Snapshot registration;
};

QString registrationFolder() {
    return QDir::homePath() + QStringLiteral("/.config/systemd/user");
}

} // namespace

class LiveInstallTest : public QObject {
    Q_OBJECT

    QString files_ = scratch() + QStringLiteral("/files");
    QString folder_ = QDir::homePath() + QStringLiteral("/Agent");
    int settingsCount_ = 0;

    QString writeSettings(const QString& folder, quint16 port, const QString& name,
                          const std::map<QString, QString>& changes = {}) {
        std::map<QString, QString> values = {
            {QStringLiteral("installation.folder"), folder},
            {QStringLiteral("port"), QString::number(port)},
            {QStringLiteral("vendor"), QStringLiteral("Oracle")},
            {QStringLiteral("kestrune.driver"), files_ + QStringLiteral("/kestrune.jar")},
            {QStringLiteral("driver.1"), files_ + QStringLiteral("/driver.jar")},
            {QStringLiteral("working.folder"), files_},
            {QStringLiteral("ssl"), QStringLiteral("off")},
            {QStringLiteral("agent.name"), name},
        };
        for (const auto& [key, value] : changes) {
            if (value.isNull())
                values.erase(key);
            else
                values[key] = value;
        }
        QString text;
        for (const auto& [key, value] : values)
            text += key + QLatin1Char('=') + value + QLatin1Char('\n');
        const QString path = files_ + QStringLiteral("/agent-%1.conf").arg(++settingsCount_);
        writeFile(path, text.toUtf8());
        return path;
    }

    static QProcessEnvironment environment(const std::map<QString, QString>& changes = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_STATE_HOME",
                                 "XDG_CONFIG_HOME", "LIVE_TEST_INSIDE"})
            environment.remove(QString::fromLatin1(name));
        for (const auto& [name, value] : changes) {
            if (value.isNull())
                environment.remove(name);
            else
                environment.insert(name, value);
        }
        return environment;
    }

    static QString executable(const QString& bundle = builtBundle()) {
        return bundle + QStringLiteral("/Contents/MacOS/AgentInstaller");
    }

    static QStringList arguments(const QString& settings, const QStringList& extra) {
        return QStringList{QStringLiteral("--unattended"), QStringLiteral("--accept-license"),
                           QStringLiteral("--settings"), settings} +
               extra;
    }

    Result install(const QString& settings, const QStringList& extra = {},
                   const std::map<QString, QString>& environmentChanges = {},
                   const QString& bundle = builtBundle(), const QByteArray& input = {}) {
        return runProgram(executable(bundle), arguments(settings, extra), input,
                          environment(environmentChanges));
    }

    std::unique_ptr<QProcess> start(const QString& settings, const QStringList& extra = {},
                                    const QString& bundle = builtBundle()) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment());
        process->start(executable(bundle), arguments(settings, extra));
        if (!process->waitForStarted())
            qWarning("can't start the installer: %s", qPrintable(process->errorString()));
        process->closeWriteChannel();
        return process;
    }

    // A completed installation that runs and answers; the test fails if it does not.
    Earlier installEarlier(const QString& folder, quint16 port, const QString& name,
                           const QStringList& extra = {}) {
        Earlier earlier;
        earlier.folder = folder;
        earlier.port = port;
        const Result result = install(writeSettings(folder, port, name), extra);
        [&] {
            QVERIFY2(result.status == exitCompleted, qPrintable(result.text()));
            QCOMPARE(unitState(), QStringLiteral("active"));
            earlier.answer = waitForAnswer(port);
            QVERIFY2(earlier.answer.contains(("name=" + name).toUtf8()), earlier.answer);
            QVERIFY(eventually([&] { return agentProcesses(folder).size() == 1; }));
        }();
        earlier.pid = mainPid();
        earlier.files = snapshot(folder);
        earlier.registration = snapshot(registrationFolder());
        return earlier;
    }

    // The earlier installation runs again as it did: its unit, one agent of its folder that
    // answers as before, and its files and registration byte for byte as they were.
    static void verifyRestored(const Earlier& earlier) {
        QVERIFY2(eventually([] { return unitState() == QStringLiteral("active"); }),
                 qPrintable(unitState()));
        const QByteArray answer = waitForAnswer(earlier.port);
        QCOMPARE(answer, earlier.answer);
        QVERIFY2(
            eventually([&] { return agentProcesses(earlier.folder).size() == 1; }),
            qPrintable(QStringLiteral("%1 agents").arg(agentProcesses(earlier.folder).size())));
        QCOMPARE(agentProcesses(earlier.folder), QList<qint64>{mainPid()});
        const QString files = changesBeyondLogAndArchive(earlier.files, snapshot(earlier.folder));
        QVERIFY2(files.isEmpty(), qPrintable(files));
        const QString registration =
            changesBeyondLogAndArchive(earlier.registration, snapshot(registrationFolder()));
        QVERIFY2(registration.isEmpty(), qPrintable(registration));
    }

    static QStringList unexpectedFiles(const QString& folder) {
        QStringList unexpected;
        for (const auto& [path, bytes] : snapshot(folder))
            if (!installedFile.match(path).hasMatch())
                unexpected.append(path);
        return unexpected;
    }

    // A copy of the built bundle (its command line without the wizard's module): with a large agent jar, so that
    // copying it takes a while, or with a sub-folder among the agent's files.
    // A bundle copy whose agent misbehaves as its test mode says ("never-answer", ...); empty
    // when its settings file cannot be written.
    QString misbehavingBundle(const QString& name, const QByteArray& mode) {
        const QString bundle = bundleCopy(name, 0);
        QFile settings(bundle +
                       QStringLiteral("/Contents/Resources/Extractor/extractor-agent.properties"));
        if (!settings.open(QIODevice::Append) || settings.write("test.mode=" + mode + '\n') < 0)
            return {};
        return bundle;
    }

    QString bundleCopy(const QString& name, int paddingMiB, bool withSubfolder = false) {
        const QString bundle = scratch() + QLatin1Char('/') + name + QStringLiteral(".app");
        const QString built = builtBundle();
        const QString extractor = QStringLiteral("/Contents/Resources/Extractor");
        QDir().mkpath(bundle + QStringLiteral("/Contents/MacOS"));
        QDir().mkpath(bundle + extractor);
        QFile::copy(built + QStringLiteral("/Contents/Info.plist"),
                    bundle + QStringLiteral("/Contents/Info.plist"));
        QFile::copy(executable(built), executable(bundle));
        const QString commandLine = QStringLiteral("/Contents/PlugIns/CommandLine.so");
        QDir().mkpath(bundle + QStringLiteral("/Contents/PlugIns"));
        QFile::copy(built + commandLine, bundle + commandLine);
        for (const QString& sub : {QStringLiteral("/Contents/Resources"), extractor})
            for (const QFileInfo& entry : QDir(built + sub).entryInfoList(QDir::Files))
                QFile::copy(entry.filePath(), bundle + sub + QLatin1Char('/') + entry.fileName());
        if (paddingMiB > 0) {
            // A jar runs with any bytes before its archive, as a self-starting jar does.
            QFile file(bundle + extractor + QStringLiteral("/extractor-agent.jar"));
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                const QByteArray block(1 << 20, '\0');
                for (int i = 0; i < paddingMiB; ++i)
                    file.write(block);
                file.write(readFile(built + extractor + QStringLiteral("/extractor-agent.jar")));
            }
        }
        if (withSubfolder) {
            QDir().mkpath(bundle + extractor + QStringLiteral("/lib"));
            writeFile(bundle + extractor + QStringLiteral("/lib/extra.txt"), "extra");
        }
        return bundle;
    }

    // Fast enough for a table of installations: the settle time is not what they test.
    const QStringList quickSettle{QStringLiteral("--settle"), QStringLiteral("1")};

    // One call of the uninstaller where a kill can cut it off: the call's name and its count
    // among the calls of that name (strace counts each name on its own), and the traced line.
    struct KillPoint {
        QString call;
        int count = 0;
        QString line;
    };
    // Every call in a trace of the uninstaller's own thread, as points. Once its journal is
    // deleted (its commit) the removal of what it moved aside is one point: the first.
    static QList<KillPoint> killPoints(const QString& trace) {
        static const QRegularExpression call(QStringLiteral("^(\\w+)\\((.*)$"));
        QList<KillPoint> points;
        std::map<QString, int> counts;
        bool committed = false;
        bool tidying = false;
        for (const QString& line : trace.split(u'\n')) {
            const QRegularExpressionMatch match = call.match(line);
            if (!match.hasMatch())
                continue;
            const QString name = match.captured(1);
            const int count = ++counts[name];
            if (tidying && name == u"unlinkat")
                continue;
            tidying = committed;
            committed = committed || (name == u"unlinkat" && line.contains(u"journal.json"));
            points.append({name, count, line.left(100)});
        }
        return points;
    }
    static QString pendingPointer() {
        return QDir::homePath() +
               QStringLiteral("/.local/state/com.brellix.DataExtractorAgentInstaller/"
                              "pending-installation");
    }
    // The host programs that run for this home (a killed run's systemctl, say): "pid command".
    static QStringList programsOfThisHome() {
        QStringList found;
        const QByteArray home = "HOME=" + QFile::encodeName(QDir::homePath()) + '\0';
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            if (pid.toLongLong() <= 1 || pid.toLongLong() == QCoreApplication::applicationPid())
                continue;
            const QString command =
                QString::fromUtf8(readFile(QStringLiteral("/proc/%1/comm").arg(pid))).trimmed();
            if (command != u"systemctl" && command != u"AgentInstaller" && command != u"strace")
                continue;
            if (readFile(QStringLiteral("/proc/%1/environ").arg(pid)).contains(home))
                found.append(pid + u' ' + command);
        }
        return found;
    }
    // The folder's files but the state of a run that was cut off: the next runs' to deal with.
    static Snapshot withoutRunState(Snapshot files) {
        std::erase_if(files, [](const auto& entry) {
            return entry.first.startsWith(QLatin1String(".installer-transaction/"));
        });
        return files;
    }
    // What is left of the earlier installation: "as it was" (its unit runs the one agent of the
    // folder, which answers as before, and its files and registration are as they were),
    // "removed" (no agent, no unit, none of its files but the logs and the archive), or what
    // else was found.
    static QString leftBehind(const Earlier& earlier) {
        const bool jar = QFileInfo::exists(earlier.folder + QStringLiteral("/extractor-agent.jar"));
        if (!jar && !QFileInfo::exists(unitFile())) {
            if (!answersNoMore(earlier.port))
                return QStringLiteral("removed, but port %1 answers").arg(earlier.port);
            if (!agentProcesses(earlier.folder).isEmpty())
                return QStringLiteral("removed, but an agent of the folder runs");
            static const QRegularExpression kept(
                QStringLiteral("^(Installation log [^/]*\\.log|\\.installer-manifest\\.json|"
                               "Archive/Archive from [^/]*)$"));
            for (const auto& [path, bytes] : withoutRunState(snapshot(earlier.folder)))
                if (!kept.match(path).hasMatch())
                    return QStringLiteral("removed, but %1 is left").arg(path);
            return QStringLiteral("removed");
        }
        if (!eventually([] { return unitState() == QStringLiteral("active"); }))
            return QStringLiteral("the unit is %1").arg(unitState());
        if (const QByteArray answer = waitForAnswer(earlier.port); answer != earlier.answer)
            return QStringLiteral("the agent answers \"%1\"").arg(QString::fromUtf8(answer));
        if (!eventually([&] { return agentProcesses(earlier.folder).size() == 1; }) ||
            agentProcesses(earlier.folder) != QList<qint64>{mainPid()})
            return QStringLiteral("%1 agents run").arg(agentProcesses(earlier.folder).size());
        if (const QString files = changesBeyondLogAndArchive(
                withoutRunState(earlier.files), withoutRunState(snapshot(earlier.folder)));
            !files.isEmpty())
            return files;
        if (const QString registration =
                changesBeyondLogAndArchive(earlier.registration, snapshot(registrationFolder()));
            !registration.isEmpty())
            return registration;
        return QStringLiteral("as it was");
    }

private Q_SLOTS:
    void init() {
        QDir().mkpath(files_);
        for (const QString& name : {QStringLiteral("kestrune.jar"), QStringLiteral("driver.jar"),
                                    QStringLiteral("trust.jks"), QStringLiteral("key.jks")})
            writeFile(files_ + QLatin1Char('/') + name, "binary");
        const QString manager = unitState();
        // The tool has seen this manager come up: one that no longer answers is a fault.
        if (manager.isEmpty())
            QFAIL("the case's systemd user manager does not answer");
    }

    void cleanup() {
        // The next case starts from nothing: no unit, no agent, no installation.
        systemctl({QStringLiteral("disable"), QStringLiteral("--now"), unitName});
        QFile::remove(unitFile());
        systemctl({QStringLiteral("daemon-reload")});
        systemctl({QStringLiteral("reset-failed")});
        endProcessesUnder(scratch());
        QDir(folder_).removeRecursively();
        QDir(QDir::homePath() + QStringLiteral("/.local/state")).removeRecursively();
    }

    // A first installation with SSL, the passwords on standard input: the unit runs the agent,
    // which answers on its port, and the log names what was checked.
    void freshInstallation() {
        const quint16 port = testing::freePort();
        const QString settings =
            writeSettings(folder_, port, QStringLiteral("Fresh \u00D6"),
                          {{QStringLiteral("ssl"), QStringLiteral("on")},
                           {QStringLiteral("truststore"), files_ + QStringLiteral("/trust.jks")},
                           {QStringLiteral("keystore"), files_ + QStringLiteral("/key.jks")},
                           {QStringLiteral("certificate.name"), QStringLiteral("agent-cert")}});
        const Result result =
            install(settings, {}, {}, builtBundle(),
                    (trustPassword + QLatin1Char('\n') + keyPassword + QLatin1Char('\n')).toUtf8());
        QVERIFY2(result.status == exitCompleted, qPrintable(result.text()));
        QVERIFY2(result.out.contains(QLatin1String("Installation completed")),
                 qPrintable(result.text()));

        QCOMPARE(unitState(), QStringLiteral("active"));
        const QByteArray answer = waitForAnswer(port);
        QVERIFY2(answer.contains(QStringLiteral("name=Fresh \u00D6").toUtf8()), answer);
        QVERIFY2(answer.contains(QStringLiteral("port=%1 ").arg(port).toUtf8()), answer);
        const qint64 pid = mainPid();
        QVERIFY(pid > 0);
        QCOMPARE(agentProcesses(folder_), QList<qint64>{pid});
        QCOMPARE(testing::listeningProcesses(QStringLiteral("/usr/bin/lsof"), port),
                 QStringList{QString::number(pid)});
        const auto imported = testing::importedValues(folder_);
        QCOMPARE(imported.at(QStringLiteral("key.controllerTruststorePassword")), trustPassword);
        QCOMPARE(imported.at(QStringLiteral("key.controllerKeystorePassword")), keyPassword);
        QVERIFY(!result.both().contains(trustPassword));
        QVERIFY(!result.both().contains(keyPassword));

        const QStringList logs =
            QDir(folder_).entryList({QStringLiteral("Installation log *.log")}, QDir::Files);
        QCOMPARE(logs.size(), 1);
        const QString log = QString::fromUtf8(readFile(folder_ + QLatin1Char('/') + logs.first()));
        QVERIFY2(log.contains(unitName), qPrintable(log.right(400)));
        QVERIFY2(log.contains(QString::number(pid)), qPrintable(log.right(400)));
        QVERIFY2(log.contains(QString::number(port)), qPrintable(log.right(400)));
        QVERIFY(!log.contains(trustPassword) && !log.contains(keyPassword));
        QCOMPARE(unexpectedFiles(folder_), QStringList());
    }

    // The manager, not the installer, keeps the agent running: killed, it comes back.
    void agentKilledIsRestarted() {
        const quint16 port = testing::freePort();
        const Earlier earlier = installEarlier(folder_, port, QStringLiteral("Killed"));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(earlier.pid > 1);
        QVERIFY(::kill(pid_t(earlier.pid), SIGKILL) == 0);
        QVERIFY(answersNoMore(port));
        QVERIFY2(eventually(
                     [&] {
                         const qint64 pid = mainPid();
                         return pid > 0 && pid != earlier.pid && !ask(port).isEmpty();
                     },
                     30s),
                 qPrintable(unitState()));
        QCOMPARE(ask(port), earlier.answer);
        QCOMPARE(agentProcesses(folder_), QList<qint64>{mainPid()});
    }

    // The scripts the installation folder holds stop, start and restart the manager's agent.
    void shippedScripts() {
        const quint16 port = testing::freePort();
        const Earlier earlier = installEarlier(folder_, port, QStringLiteral("Scripts"));
        if (QTest::currentTestFailed())
            return;
        const auto script = [this](const QString& name) {
            return runProgram(folder_ + QLatin1Char('/') + name, {});
        };

        Result result = script(QStringLiteral("StopAgent.sh"));
        QVERIFY2(result.status == 0, qPrintable(result.text()));
        QVERIFY2(result.out.contains(
                     QStringLiteral("The agent stopped under systemd (%1).").arg(unitName)),
                 qPrintable(result.text()));
        QCOMPARE(unitState(), QStringLiteral("inactive"));
        QVERIFY(answersNoMore(port));
        QVERIFY(eventually([this] { return agentProcesses(folder_).isEmpty(); }));

        result = script(QStringLiteral("StartAgent.sh"));
        QVERIFY2(result.status == 0, qPrintable(result.text()));
        QVERIFY2(result.out.contains(
                     QStringLiteral("The agent started under systemd (%1).").arg(unitName)),
                 qPrintable(result.text()));
        QCOMPARE(unitState(), QStringLiteral("active"));
        QCOMPARE(waitForAnswer(port), earlier.answer);
        const qint64 started = mainPid();
        QCOMPARE(agentProcesses(folder_), QList<qint64>{started});

        result = script(QStringLiteral("RestartAgent.sh"));
        QVERIFY2(result.status == 0, qPrintable(result.text()));
        QVERIFY2(result.out.contains(
                     QStringLiteral("The agent restarted under systemd (%1).").arg(unitName)),
                 qPrintable(result.text()));
        QCOMPARE(waitForAnswer(port), earlier.answer);
        const qint64 restarted = mainPid();
        QVERIFY(restarted > 0 && restarted != started);
        QCOMPARE(agentProcesses(folder_), QList<qint64>{restarted});
    }

    // A reinstallation over a running agent: one agent afterwards, the new one, and one
    // archive copy of the earlier settings.
    void reinstall() {
        const quint16 port = testing::freePort();
        const Earlier earlier = installEarlier(folder_, port, QStringLiteral("First"));
        if (QTest::currentTestFailed())
            return;
        const Result result = install(writeSettings(folder_, port, QStringLiteral("Second")));
        QVERIFY2(result.status == exitCompleted, qPrintable(result.text()));

        QCOMPARE(unitState(), QStringLiteral("active"));
        QVERIFY2(waitForAnswer(port).contains("name=Second "), ask(port));
        const qint64 pid = mainPid();
        QVERIFY(pid > 0 && pid != earlier.pid);
        QVERIFY(::kill(pid_t(earlier.pid), 0) != 0);
        QCOMPARE(agentProcesses(folder_), QList<qint64>{pid});
        QCOMPARE(testing::listeningProcesses(QStringLiteral("/usr/bin/lsof"), port),
                 QStringList{QString::number(pid)});
        const QStringList archived = archiveCopies(folder_);
        QCOMPARE(archived.size(), 1);
        QCOMPARE(readFile(folder_ + QStringLiteral("/Archive/") + archived.first()),
                 earlier.files.at(QStringLiteral("extractor-agent.properties")));
        QCOMPARE(unexpectedFiles(folder_), QStringList());
    }

    // --keep-old-settings: the installed settings file stays byte for byte; the agent runs on
    // its port again, with the name given.
    void reinstallKeepingOldSettings() {
        const quint16 port = testing::freePort();
        const Earlier earlier = installEarlier(folder_, port, QStringLiteral("Kept"));
        if (QTest::currentTestFailed())
            return;
        const QString settings = files_ + QStringLiteral("/keep.conf");
        writeFile(settings, QStringLiteral("installation.folder=%1\nagent.name=Kept again\n")
                                .arg(folder_)
                                .toUtf8());
        const Result result = install(settings, {QStringLiteral("--keep-old-settings")});
        QVERIFY2(result.status == exitCompleted, qPrintable(result.text()));

        QCOMPARE(readFile(folder_ + QStringLiteral("/extractor-agent.properties")),
                 earlier.files.at(QStringLiteral("extractor-agent.properties")));
        QCOMPARE(unitState(), QStringLiteral("active"));
        QVERIFY2(waitForAnswer(port).contains("name=Kept again "), ask(port));
        QVERIFY(mainPid() != earlier.pid);
        QCOMPARE(agentProcesses(folder_), QList<qint64>{mainPid()});
        QCOMPARE(archiveCopies(folder_).size(), 1);
    }

    // No manager can be reached (no runtime folder, no bus): the files are installed, nothing
    // is registered, and the outcome says so with a status of its own and the start script.
    void notRegisteredWithoutManager() {
        const quint16 port = testing::freePort();
        const std::map<QString, QString> noSession = {
            {QStringLiteral("XDG_RUNTIME_DIR"), QString()},
            {QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString()}};
        const Result result =
            install(writeSettings(folder_, port, QStringLiteral("Unregistered")), {}, noSession);
        QVERIFY2(result.status == exitNotRegistered, qPrintable(result.text()));
        QVERIFY2(result.out.contains(folder_ + QStringLiteral("/StartAgent.sh")),
                 qPrintable(result.text()));
        // Nothing that would start the agent at a later login either.
        QVERIFY(
            !QFileInfo(registrationFolder() + QStringLiteral("/default.target.wants/") + unitName)
                 .isSymLink());
        QVERIFY(agentProcesses(folder_).isEmpty());
        QVERIFY(ask(port).isEmpty());

        // The script it names starts the agent from the folder, and the stop script ends it.
        const QProcessEnvironment plain = environment(noSession);
        Result started = runProgram(folder_ + QStringLiteral("/StartAgent.sh"), {}, {}, plain);
        QVERIFY2(started.status == 0, qPrintable(started.text()));
        QVERIFY2(waitForAnswer(port).contains("name=Unregistered "), ask(port));
        QCOMPARE(agentProcesses(folder_).size(), 1);
        Result stopped = runProgram(folder_ + QStringLiteral("/StopAgent.sh"), {}, {}, plain);
        QVERIFY2(stopped.status == 0, qPrintable(stopped.text()));
        QVERIFY(answersNoMore(port));
    }

    // Each way a reinstallation over a running agent can fail: afterwards the earlier agent
    // answers again on its port, and its files and registration are as they were.
    void failedReinstallRestoresEarlier_data() {
        QTest::addColumn<QString>("fault");
        // Whether refusing before any change is as good as restoring: where a check made in
        // advance can find the fault.
        QTest::addColumn<bool>("mayRefuse");
        QTest::newRow("folder under a regular file") << QStringLiteral("folder") << true;
        QTest::newRow("the import's JVM can't start") << QStringLiteral("jvm") << false;
        QTest::newRow("the import fails") << QStringLiteral("import") << false;
        QTest::newRow("the new agent never answers") << QStringLiteral("silent") << false;
        QTest::newRow("disk full") << QStringLiteral("disk") << true;
        QTest::newRow("a sub-folder among the bundle's agent files")
            << QStringLiteral("subfolder") << true;
        QTest::newRow("new port held by another program") << QStringLiteral("port") << true;
        QTest::newRow("new port held by another user's program that lsof does not show")
            << QStringLiteral("other user") << true;
        QTest::newRow("the new agent ends 2 s after its first answer")
            << QStringLiteral("dies") << false;
        QTest::newRow("the new agent falls silent 1 s after its first answer")
            << QStringLiteral("falls silent") << false;
    }

    void failedReinstallRestoresEarlier() {
        QFETCH(QString, fault);
        QFETCH(bool, mayRefuse);
        HostPrograms host;
        if (fault == u"import" || fault == u"silent") {
            const QString problem = host.wrapJava();
            if (!problem.isEmpty())
                QFAIL(qPrintable(problem));
        }
        QTemporaryDir small(QDir::homePath() + QStringLiteral("/small-XXXXXX"));
        QString folder = folder_;
        if (fault == u"disk") {
            const Result mounted =
                runProgram(QStringLiteral("/bin/mount"),
                           {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                            QStringLiteral("size=1m"), QStringLiteral("tmpfs"), small.path()});
            QVERIFY2(mounted.status == 0, qPrintable(mounted.text()));
            folder = small.path() + QStringLiteral("/Agent");
        }
        const auto unmount = qScopeGuard([&] {
            if (fault == u"disk") {
                QDir(folder).removeRecursively();
                runProgram(QStringLiteral("/bin/umount"), {QStringLiteral("-l"), small.path()});
            }
        });

        const quint16 port = testing::freePort();
        const Earlier earlier = installEarlier(folder, port, QStringLiteral("Earlier"));
        if (QTest::currentTestFailed())
            return;

        QString newFolder = folder;
        quint16 newPort = port;
        QStringList extra;
        std::map<QString, QString> settingsChanges;
        std::map<QString, QString> environmentChanges;
        std::unique_ptr<PortHolder> holder;
        QString bundle = builtBundle();
        if (fault == u"folder") {
            const QString plain = scratch() + QStringLiteral("/a plain file");
            writeFile(plain, "not a folder");
            newFolder = plain + QStringLiteral("/Agent");
            extra = {QStringLiteral("--replace-registration")};
        } else if (fault == u"jvm") {
            environmentChanges[QStringLiteral("JDK_JAVA_OPTIONS")] =
                QStringLiteral("-XX:+NoSuchOption");
        } else if (fault == u"import") {
            host.setMode(QStringLiteral("java"), QStringLiteral("import fail"));
        } else if (fault == u"silent") {
            // Only the new settings' agent fails to start; the earlier one starts as before.
            settingsChanges[QStringLiteral("vendor")] = QStringLiteral("Vertica");
            host.setMode(QStringLiteral("java"), QStringLiteral("run fail 0 vendor=Vertica"));
            extra = {QStringLiteral("--wait"), QStringLiteral("5")};
        } else if (fault == u"disk") {
            // Full but for two pages: enough for a small note, not for the agent's files.
            QFile filler(small.path() + QStringLiteral("/filler"));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray page(4096, 'x');
            while (filler.write(page) == page.size() && filler.flush()) {
            }
            filler.close();
            QVERIFY(filler.resize(qMax<qint64>(0, filler.size() - 2 * 4096)));
        } else if (fault == u"subfolder") {
            bundle = bundleCopy(QStringLiteral("With sub-folder"), 0, true);
        } else if (fault == u"port") {
            newPort = testing::freePort();
            holder = std::make_unique<PortHolder>(newPort);
            QVERIFY(holder->running());
            QCOMPARE(ask(newPort), QByteArray("holder\n"));
        } else if (fault == u"other user") {
            newPort = testing::freePort();
            holder = std::make_unique<PortHolder>(newPort, nobody);
            QVERIFY(holder->running());
            QCOMPARE(ask(newPort), QByteArray("holder\n"));
            const QString problem = host.wrapLsofSeeingNothing();
            if (!problem.isEmpty())
                QFAIL(qPrintable(problem));
        } else if (fault == u"dies" || fault == u"falls silent") {
            // The bundle's settings file is the new installation's; the earlier one keeps its own.
            bundle = misbehavingBundle(QStringLiteral("Misbehaving agent"),
                                       fault == u"dies" ? "die-after-answer 2"
                                                        : "fall-silent-after-answer 1");
            QVERIFY(!bundle.isEmpty());
        }

        const Result result =
            install(writeSettings(newFolder, newPort, QStringLiteral("Later"), settingsChanges),
                    extra, environmentChanges, bundle);
        host.clearModes();

        if (fault == u"other user") {
            // Refused before anything changed: the bind finds what lsof does not show.
            QCOMPARE(result.status, exitRefused);
            QVERIFY2(result.out.contains(
                         QStringLiteral("Installation failed: port %1 is in use by a program of "
                                        "the user nobody (uid %2). Nothing was changed.")
                             .arg(newPort)
                             .arg(nobody)),
                     qPrintable(result.text()));
            QCOMPARE(ask(newPort), QByteArray("holder\n"));
        } else if (fault == u"port") {
            // Refused before anything changed, naming the program that holds the port.
            QVERIFY2(result.status != exitCompleted && result.status > 0,
                     qPrintable(result.text()));
            QVERIFY2(result.both().contains(QString::number(holder->pid())),
                     qPrintable(result.text()));
            QVERIFY2(result.both().contains(holder->name()), qPrintable(result.text()));
            QCOMPARE(ask(newPort), QByteArray("holder\n"));
        } else {
            const bool restored =
                result.status == exitFailed && result.out.contains(restoredLine(port));
            const bool refused = mayRefuse && result.status == exitRefused &&
                                 result.both().contains(QLatin1String("Nothing was changed"));
            QVERIFY2(restored || refused, qPrintable(result.text()));
            QVERIFY2(!result.out.contains(QLatin1String("Installation completed")),
                     qPrintable(result.text()));
        }
        if (fault == u"dies") {
            // Noticed at its end, not by a look later, and said as it happened.
            QVERIFY2(result.out.contains(QRegularExpression(
                         QStringLiteral("the agent \\(process \\d+\\) answered on port %1, "
                                        "then ended 2(\\.\\d)? s later")
                             .arg(newPort))),
                     qPrintable(result.text()));
        }
        if (fault == u"falls silent")
            QVERIFY2(result.out.contains(QRegularExpression(
                         QStringLiteral("the agent \\(process \\d+\\) answered on port %1, "
                                        "then stopped answering 1(\\.\\d)? s later")
                             .arg(newPort))),
                     qPrintable(result.text()));
        if (fault == u"silent") {
            // The manager's own status lines say why.
            QVERIFY2(result.out.contains(QLatin1String("Active: ")), qPrintable(result.text()));
            QVERIFY2(result.out.contains(unitName), qPrintable(result.text()));
        }
        if (fault == u"folder") {
            // The log goes where the user can find it, and its path is printed.
            const QString state =
                QDir::homePath() + QStringLiteral("/.local/state/") + bundleIdentifier;
            const QStringList logs = QDir(state).entryList({QStringLiteral("*.log")}, QDir::Files);
            QVERIFY2(logs.size() == 1, qPrintable(state + QLatin1Char('\n') + result.text()));
            QVERIFY2(result.out.contains(state + QLatin1Char('/') + logs.first()),
                     qPrintable(result.text()));
        }
        verifyRestored(earlier);
    }

    // An earlier agent that no manager ran (installed without one, then started by its
    // StartAgent.sh): a reinstallation under the manager that fails, or is interrupted, starts
    // it again from its folder as the script does, and says which process serves which port.
    void undoRestartsAnUnmanagedAgent_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("the new agent ends after its first answer") << QStringLiteral("dies");
        QTest::newRow("SIGTERM during the import") << QStringLiteral("SIGTERM");
    }
    void undoRestartsAnUnmanagedAgent() {
        QFETCH(QString, fault);
        const quint16 port = testing::freePort();
        const std::map<QString, QString> noSession = {
            {QStringLiteral("XDG_RUNTIME_DIR"), QString()},
            {QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString()}};
        const Result first =
            install(writeSettings(folder_, port, QStringLiteral("Unmanaged")), {}, noSession);
        QVERIFY2(first.status == exitNotRegistered, qPrintable(first.text()));
        const Result started =
            runProgram(folder_ + QStringLiteral("/StartAgent.sh"), {}, {}, environment(noSession));
        QVERIFY2(started.status == 0, qPrintable(started.text()));
        const QByteArray answer = waitForAnswer(port);
        QVERIFY2(answer.contains("name=Unmanaged "), answer);
        const QList<qint64> before = agentProcesses(folder_);
        QCOMPARE(before.size(), 1);
        const Snapshot files = snapshot(folder_);
        const Snapshot registration = snapshot(registrationFolder());

        HostPrograms host;
        QString bundle = builtBundle();
        if (fault == u"dies") {
            bundle = misbehavingBundle(QStringLiteral("Dying agent"), "die-after-answer 1");
            QVERIFY(!bundle.isEmpty());
        } else if (const QString problem = host.wrapJava(); !problem.isEmpty()) {
            QFAIL(qPrintable(problem));
        }
        const QString settings = writeSettings(folder_, port, QStringLiteral("Later"));
        Result result;
        if (fault == u"dies") {
            result = install(settings, {}, {}, bundle);
        } else {
            host.setMode(QStringLiteral("java"), QStringLiteral("import pause-after 60"));
            const std::unique_ptr<QProcess> installer = start(settings);
            const QList<qint64> paused = host.waitForPause(QStringLiteral("java"), installer.get());
            if (paused.isEmpty())
                QFAIL(qPrintable(QStringLiteral("never paused: ") + finish(*installer).text()));
            host.clearModes();
            QVERIFY(::kill(pid_t(installer->processId()), SIGTERM) == 0);
            HostPrograms::kill(paused);
            result = finish(*installer);
        }

        QCOMPARE(result.status, fault == u"dies" ? exitFailed : 7);
        const QRegularExpression told(
            QStringLiteral(
                "(?i)the earlier installation was restored; its agent, which ran without "
                "a service manager, was started again from its folder and runs as "
                "process (\\d+) on port %1\\.")
                .arg(port));
        const QRegularExpressionMatch match = told.match(result.out);
        QVERIFY2(match.hasMatch(), qPrintable(result.text()));
        const qint64 pid = match.captured(1).toLongLong();
        QCOMPARE(waitForAnswer(port), answer);
        QCOMPARE(agentProcesses(folder_), QList<qint64>{pid});
        QVERIFY(pid != before.first());
        QCOMPARE(readFile(folder_ + QStringLiteral("/agent.pid")).trimmed(),
                 QByteArray::number(pid));
        // It runs as it ran before, beside the manager, not under it; the registration is as
        // it was.
        QVERIFY(unitState() != QStringLiteral("active"));
        const QString registrationChanges =
            changesBeyondLogAndArchive(registration, snapshot(registrationFolder()));
        QVERIFY2(registrationChanges.isEmpty(), qPrintable(registrationChanges));
        Snapshot after = snapshot(folder_);
        Snapshot earlier = files;
        for (Snapshot* kept : {&earlier, &after})
            for (const QString& name : {QStringLiteral("agent.pid"), QStringLiteral("agent.log")})
                kept->erase(name);
        const QString changes = changesBeyondLogAndArchive(earlier, after);
        QVERIFY2(changes.isEmpty(), qPrintable(changes));
    }

    // A first installation that fails removes the registration it made and the files it
    // copied; only its saved log stays.
    void failedFirstInstallationLeavesNothing_data() {
        QTest::addColumn<QString>("javaMode");
        QTest::addColumn<QStringList>("extra");
        QTest::newRow("the import fails") << QStringLiteral("import fail") << QStringList();
        QTest::newRow("the agent never answers")
            << QStringLiteral("run fail")
            << QStringList{QStringLiteral("--wait"), QStringLiteral("3")};
    }

    void failedFirstInstallationLeavesNothing() {
        QFETCH(QString, javaMode);
        QFETCH(QStringList, extra);
        HostPrograms host;
        const QString problem = host.wrapJava();
        if (!problem.isEmpty())
            QFAIL(qPrintable(problem));
        host.setMode(QStringLiteral("java"), javaMode);
        const quint16 port = testing::freePort();
        const Result result = install(writeSettings(folder_, port, QStringLiteral("Never")), extra);
        host.clearModes();

        QVERIFY2(result.status == exitFailed, qPrintable(result.text()));
        QVERIFY2(result.out.contains(QLatin1String("Installation failed: ")),
                 qPrintable(result.text()));
        QVERIFY(!QFile::exists(unitFile()));
        QVERIFY(
            !QFileInfo(registrationFolder() + QStringLiteral("/default.target.wants/") + unitName)
                 .isSymLink());
        QVERIFY(eventually([this] { return agentProcesses(folder_).isEmpty(); }));
        QVERIFY(ask(port).isEmpty());
        QStringList left;
        // The saved log stays, and the manifest that names it for --purge.
        for (const auto& [path, bytes] : snapshot(folder_))
            if (!path.startsWith(QLatin1String("Installation log ")) &&
                path != installation_manifest::fileName())
                left.append(path);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1String(", "))));
        QCOMPARE(QDir(folder_).entryList({QStringLiteral("Installation log *.log")}).size(), 1);
    }

    // "--wait 0": registered and started, nothing waited for; the outcome says so with a status
    // of its own, and the manager runs the agent all the same.
    void noWaitIsNotVerified() {
        const quint16 port = testing::freePort();
        QElapsedTimer clock;
        clock.start();
        const Result result = install(writeSettings(folder_, port, QStringLiteral("Unverified")),
                                      {QStringLiteral("--wait"), QStringLiteral("0")});
        const qint64 took = clock.elapsed();
        QVERIFY2(result.status == exitNotVerified, qPrintable(result.text()));
        QVERIFY2(result.out.contains(QLatin1String("Installation completed, not verified: ")),
                 qPrintable(result.text()));
        QVERIFY(!result.out.contains(QLatin1String("Waiting for the agent")));
        // No settle time either.
        QVERIFY2(took < 5000, qPrintable(QString::number(took)));
        QVERIFY2(waitForAnswer(port).contains("name=Unverified "), ask(port));
        QCOMPARE(agentProcesses(folder_), QList<qint64>{mainPid()});
    }

    // An agent that answers only seconds after its start completes within the wait; the settle
    // time follows its first answer.
    void lateAgentCompletes() {
        const QString bundle = misbehavingBundle(QStringLiteral("Late agent"), "answer-late 3");
        QVERIFY(!bundle.isEmpty());
        const quint16 port = testing::freePort();
        QElapsedTimer clock;
        clock.start();
        const Result result = install(writeSettings(folder_, port, QStringLiteral("Late")),
                                      {QStringLiteral("--wait"), QStringLiteral("20"),
                                       QStringLiteral("--settle"), QStringLiteral("2")},
                                      {}, bundle);
        const qint64 took = clock.elapsed();
        QVERIFY2(result.status == exitCompleted, qPrintable(result.text()));
        QVERIFY2(took >= 5000, qPrintable(QString::number(took)));
        QVERIFY2(ask(port).contains("name=Late "), ask(port));
        QCOMPARE(agentProcesses(folder_), QList<qint64>{mainPid()});
    }

    // Port 0 would have the agent listen wherever the system puts it: refused before anything.
    void portZeroRefused() {
        const Result result = install(writeSettings(folder_, 0, QStringLiteral("Zero")));
        QCOMPARE(result.status, exitRefused);
        QVERIFY2(result.err.contains(QLatin1String("port: must not be 0")),
                 qPrintable(result.text()));
        QVERIFY(!QFileInfo::exists(folder_ + QStringLiteral("/extractor-agent.jar")));
        QVERIFY(!QFile::exists(unitFile()));
        QVERIFY(agentProcesses(folder_).isEmpty());
    }

    // A fresh installation on a port another program serves: refused, naming that program,
    // and nothing is registered or started.
    void portHeldOnFreshInstall() {
        const quint16 port = testing::freePort();
        PortHolder holder(port);
        QVERIFY(holder.running());
        const Result result = install(writeSettings(folder_, port, QStringLiteral("Blocked")));
        QVERIFY2(result.status != exitCompleted && result.status > 0, qPrintable(result.text()));
        QVERIFY2(result.both().contains(QString::number(holder.pid())), qPrintable(result.text()));
        QVERIFY2(result.both().contains(holder.name()), qPrintable(result.text()));
        QVERIFY(!result.out.contains(QLatin1String("Installation completed")));
        QVERIFY(!QFile::exists(unitFile()));
        QVERIFY(agentProcesses(folder_).isEmpty());
        QCOMPARE(ask(port), QByteArray("holder\n"));
        // Nothing changed: no agent files were copied (a saved log may stay).
        QVERIFY(!QFileInfo::exists(folder_ + QStringLiteral("/extractor-agent.jar")));
    }

    // The installed agent's port is held by another program of the user (the agent itself was
    // stopped): the stop step names that program and signals nothing; the installation is
    // undone and the program keeps running.
    void earlierPortHeldByAnotherProgram() {
        const quint16 port = testing::freePort();
        const Earlier earlier = installEarlier(folder_, port, QStringLiteral("Earlier"));
        if (QTest::currentTestFailed())
            return;
        systemctl({QStringLiteral("stop"), unitName});
        QVERIFY(answersNoMore(port));
        PortHolder holder(port);
        QVERIFY(holder.running());
        const Result result = install(writeSettings(folder_, port, QStringLiteral("Later")));
        QVERIFY2(result.status == 1, qPrintable(result.text()));
        QVERIFY2(
            result.both().contains(QStringLiteral("port %1 is held by ").arg(port)) &&
                result.both().contains(QStringLiteral("(process %1, user ").arg(holder.pid())) &&
                result.both().contains(QStringLiteral("which is not the agent of this folder; "
                                                      "it was not signalled")),
            qPrintable(result.text()));
        QCOMPARE(ask(port), QByteArray("holder\n"));
        QVERIFY(::kill(pid_t(holder.pid()), 0) == 0);
        const QString files = changesBeyondLogAndArchive(earlier.files, snapshot(folder_));
        QVERIFY2(files.isEmpty(), qPrintable(files));
    }

    // The check's one program, the manager's answer about the unit, is started by the
    // executable before it loads Qt and runs while Qt loads: it is started once, before QtCore
    // is opened, and where the check then refuses, it is ended before the installer exits.
    void checkAsksTheManagerOnceWhileQtLoads_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says");
        QTest::newRow("up to date") << QString() << exitCompleted << QStringLiteral("Up to date");
        QTest::newRow("settings refused")
            << QStringLiteral("0") << exitRefused << QStringLiteral("Nothing was checked.");
    }
    void checkAsksTheManagerOnceWhileQtLoads() {
        QFETCH(QString, port);
        QFETCH(int, status);
        QFETCH(QString, says);
        const QString strace = QStringLiteral("/usr/bin/strace");
        if (!QFileInfo(strace).isExecutable())
            QFAIL("strace is missing (scripts/setup installs it)");
        const quint16 installed = testing::freePort();
        installEarlier(folder_, installed, QStringLiteral("Checked"));
        if (QTest::currentTestFailed())
            return;
        std::map<QString, QString> changes;
        if (!port.isEmpty())
            changes[QStringLiteral("port")] = port;
        const QString settings =
            writeSettings(folder_, installed, QStringLiteral("Checked"), changes);
        // LeakSanitizer cannot run under ptrace.
        const QString sanitizerOptions =
            QProcessEnvironment::systemEnvironment().value(QStringLiteral("ASAN_OPTIONS"));
        const QString trace = scratch() + QStringLiteral("/check.trace");
        const Result result = runProgram(
            strace,
            {QStringLiteral("-f"), QStringLiteral("-o"), trace, QStringLiteral("-e"),
             QStringLiteral("trace=execve,openat"), executable(), QStringLiteral("--unattended"),
             QStringLiteral("--check"), QStringLiteral("--settings"), settings},
            {},
            environment({{QStringLiteral("ASAN_OPTIONS"),
                          sanitizerOptions +
                              (sanitizerOptions.isEmpty() ? QString() : QStringLiteral(":")) +
                              QStringLiteral("detect_leaks=0")}}));
        QVERIFY2(result.status == status && result.both().contains(says),
                 qPrintable(result.text()));
        QVERIFY2(programsOfThisHome().isEmpty(), qPrintable(programsOfThisHome().join(u' ')));

        const QStringList lines = QString::fromUtf8(readFile(trace)).split(u'\n');
        QList<qsizetype> managerStarts;
        qsizetype qtOpened = -1;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i].contains(QLatin1String("execve(\"/usr/bin/systemctl\"")))
                managerStarts.append(i);
            if (qtOpened < 0 && lines[i].contains(QLatin1String("libQt6Core.so")))
                qtOpened = i;
        }
        QVERIFY2(managerStarts.size() == 1 && qtOpened > managerStarts.first(),
                 qPrintable(lines.join(u'\n').right(3000)));
    }

    // kill -9 of a reinstallation after its registration, then --uninstall: the uninstall first
    // deals with the interrupted run, then removes the agent; no journal or pointer is left for
    // an installation elsewhere to bring the agent back with.
    void uninstallAfterAKilledInstallation() {
        HostPrograms host;
        const QString problem = host.wrapSystemctl();
        if (!problem.isEmpty())
            QFAIL(qPrintable(problem));
        const quint16 port = testing::freePort();
        const Earlier earlier = installEarlier(folder_, port, QStringLiteral("Before"));
        if (QTest::currentTestFailed())
            return;
        host.setMode(QStringLiteral("systemctl"),
                     QStringLiteral("enable,start,restart pause-after 60"));
        const std::unique_ptr<QProcess> installer =
            start(writeSettings(folder_, port, QStringLiteral("After")));
        const QList<qint64> paused =
            host.waitForPause(QStringLiteral("systemctl"), installer.get());
        if (paused.isEmpty())
            QFAIL(qPrintable(QStringLiteral("never paused: ") + finish(*installer).text()));
        QVERIFY(::kill(pid_t(installer->processId()), SIGKILL) == 0);
        finish(*installer, 10s);
        HostPrograms::kill(paused);
        host.clearModes();
        QVERIFY(QFileInfo::exists(folder_ + QStringLiteral("/.installer-transaction")));

        const Result removed = runProgram(
            executable(),
            {QStringLiteral("--uninstall"), QStringLiteral("--installation-folder"), folder_}, {},
            environment());
        QVERIFY2(removed.status == 0, qPrintable(removed.text()));
        QVERIFY2(removed.out.contains(QStringLiteral("was interrupted")),
                 qPrintable(removed.text()));
        QVERIFY(!QFileInfo::exists(folder_ + QStringLiteral("/.installer-transaction")));
        QVERIFY(!QFileInfo::exists(folder_ + QStringLiteral("/extractor-agent.jar")));
        QVERIFY(eventually([this] { return agentProcesses(folder_).isEmpty(); }));
        QVERIFY(!QFile::exists(unitFile()));

        // An installation into another folder finds nothing of the removed one to bring back.
        const QString other = scratch() + QStringLiteral("/Other");
        const quint16 otherPort = testing::freePort();
        const Result next = install(writeSettings(other, otherPort, QStringLiteral("Other")));
        QVERIFY2(next.status == exitCompleted, qPrintable(next.text()));
        QVERIFY2(!next.out.contains(QStringLiteral("was interrupted")), qPrintable(next.text()));
        QVERIFY(!QFileInfo::exists(folder_ + QStringLiteral("/extractor-agent.jar")));
        QVERIFY(agentProcesses(folder_).isEmpty());
        QVERIFY(ask(port).isEmpty() || port == otherPort);
        Q_UNUSED(earlier);
    }

    // kill -9 of the installer in the middle of a reinstallation: no file is cut off under its
    // final name, and the next run deals with what was left, says so, and completes.
    void killedInstallerRecovers_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("mode");
        QTest::newRow("after the earlier agent stopped")
            << QStringLiteral("systemctl") << QStringLiteral("stop,disable pause-after 60");
        QTest::newRow("while the large jar is copied") << QStringLiteral("copy") << QString();
        QTest::newRow("after the import")
            << QStringLiteral("java") << QStringLiteral("import pause-after 60");
        QTest::newRow("after the registration")
            << QStringLiteral("systemctl") << QStringLiteral("enable,start,restart pause-after 60");
        QTest::newRow("while waiting for the agent")
            << QStringLiteral("java") << QStringLiteral("run pause-before 60");
    }

    void killedInstallerRecovers() {
        QFETCH(QString, program);
        QFETCH(QString, mode);
        HostPrograms host;
        if (program == u"java" || program == u"systemctl") {
            const QString problem = program == u"java" ? host.wrapJava() : host.wrapSystemctl();
            if (!problem.isEmpty())
                QFAIL(qPrintable(problem));
        }
        const QString bundle =
            program == u"copy" ? bundleCopy(QStringLiteral("Large"), 192) : builtBundle();
        const QString bundleFiles = bundle + QStringLiteral("/Contents/Resources/Extractor");
        const qint64 largeJarSize =
            QFileInfo(bundleFiles + QStringLiteral("/extractor-agent.jar")).size();

        const quint16 port = testing::freePort();
        const Earlier earlier = installEarlier(folder_, port, QStringLiteral("Before"));
        if (QTest::currentTestFailed())
            return;

        const QString settings = writeSettings(folder_, port, QStringLiteral("After"));
        if (!mode.isEmpty())
            host.setMode(program, mode);
        const std::unique_ptr<QProcess> installer = start(settings, {}, bundle);
        QList<qint64> paused;
        if (program == u"copy") {
            // The moment a file in the folder holds part of the large jar.
            bool seen = false;
            const auto end = std::chrono::steady_clock::now() + 60s;
            while (!seen && installer->state() == QProcess::Running &&
                   std::chrono::steady_clock::now() < end) {
                QDirIterator it(folder_, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
                while (it.hasNext() && !seen) {
                    const qint64 size = QFileInfo(it.next()).size();
                    seen = size > (1 << 20) && size < largeJarSize;
                }
                if (!seen)
                    QThread::usleep(200);
            }
            QVERIFY2(seen, "the jar was never seen half-copied");
        } else {
            paused = host.waitForPause(program, installer.get());
            if (paused.isEmpty())
                QFAIL(qPrintable(QStringLiteral("never paused: ") + finish(*installer).text()));
        }
        const qint64 installerPid = installer->processId();
        if (installerPid <= 1)
            QFAIL(
                qPrintable(QStringLiteral("ended before the kill: ") + finish(*installer).text()));
        QVERIFY(::kill(pid_t(installerPid), SIGKILL) == 0);
        const Result killed = finish(*installer, 10s);
        HostPrograms::kill(paused);
        host.clearModes();
        QCOMPARE(killed.status, -1);

        // No file under its final name is cut off: each is the earlier one or the new one.
        for (const QFileInfo& entry : QDir(bundleFiles).entryInfoList(QDir::Files)) {
            const QString name = entry.fileName();
            const QString path = folder_ + QLatin1Char('/') + name;
            if (!QFile::exists(path) || name == u"extractor-agent.properties")
                continue;
            const QByteArray bytes = readFile(path);
            QVERIFY2(
                bytes == earlier.files.at(name) || bytes == readFile(entry.filePath()),
                qPrintable(QStringLiteral("%1 is cut off: %2 bytes").arg(name).arg(bytes.size())));
        }

        const Result next = install(settings, {}, {}, bundle);
        QVERIFY2(next.status == exitCompleted, qPrintable(next.text()));
        QVERIFY2(next.out.contains(recoveryLine), qPrintable(next.text()));
        for (const QString& line : next.out.split(QLatin1Char('\n')))
            if (line.contains(recoveryLine))
                qInfo("recovery: %s", qPrintable(line));
        QCOMPARE(unitState(), QStringLiteral("active"));
        QVERIFY2(waitForAnswer(port).contains("name=After "), ask(port));
        QCOMPARE(agentProcesses(folder_), QList<qint64>{mainPid()});
        for (const QFileInfo& entry : QDir(bundleFiles).entryInfoList(QDir::Files))
            if (entry.fileName() != u"extractor-agent.properties")
                QVERIFY2(readFile(folder_ + QLatin1Char('/') + entry.fileName()) ==
                             readFile(entry.filePath()),
                         qPrintable(entry.fileName()));
        QCOMPARE(unexpectedFiles(folder_), QStringList());
        for (const QString& copy : archiveCopies(folder_))
            QCOMPARE(readFile(folder_ + QStringLiteral("/Archive/") + copy),
                     earlier.files.at(QStringLiteral("extractor-agent.properties")));
    }

    // A signal during a reinstallation undoes it: the earlier agent runs again, the run says so
    // and ends with its own status; a second signal while it undoes changes nothing.
    void signalledReinstallIsUndone_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("twice");
        // The java mode that holds the run where the signal comes.
        QTest::addColumn<QString>("mode");
        const QString import = QStringLiteral("import pause-after 60");
        QTest::newRow("SIGTERM") << int(SIGTERM) << false << import;
        QTest::newRow("SIGINT") << int(SIGINT) << false << import;
        QTest::newRow("SIGHUP") << int(SIGHUP) << false << import;
        QTest::newRow("SIGTERM twice") << int(SIGTERM) << true << import;
        QTest::newRow("SIGTERM while waiting for the agent")
            << int(SIGTERM) << false << QStringLiteral("run pause-before 60");
    }
    void signalledReinstallIsUndone() {
        QFETCH(int, signal);
        QFETCH(bool, twice);
        QFETCH(QString, mode);
        HostPrograms host;
        if (const QString problem = host.wrapJava(); !problem.isEmpty())
            QFAIL(qPrintable(problem));
        const quint16 port = testing::freePort();
        const Earlier earlier = installEarlier(folder_, port, QStringLiteral("Before"));
        if (QTest::currentTestFailed())
            return;
        const QString settings =
            writeSettings(folder_, testing::freePort(), QStringLiteral("After"));
        host.setMode(QStringLiteral("java"), mode);
        const std::unique_ptr<QProcess> installer = start(settings);
        const QList<qint64> paused = host.waitForPause(QStringLiteral("java"), installer.get());
        if (paused.isEmpty())
            QFAIL(qPrintable(QStringLiteral("never paused: ") + finish(*installer).text()));
        host.clearModes();
        if (mode.startsWith(QLatin1String("run")))
            QVERIFY(installer->state() == QProcess::Running);
        QVERIFY(::kill(pid_t(installer->processId()), signal) == 0);
        // The import it waits for ends; the undo runs from there.
        HostPrograms::kill(paused);
        if (twice) {
            QThread::msleep(50);
            ::kill(pid_t(installer->processId()), signal);
        }
        const Result result = finish(*installer);
        QVERIFY2(result.status == 7, qPrintable(result.text()));
        QVERIFY2(
            result.out.contains(QStringLiteral("Installation interrupted: the earlier installation "
                                               "was restored and its agent runs again on port %1.")
                                    .arg(port)),
            qPrintable(result.text()));
        verifyRestored(earlier);
        QVERIFY(!QFileInfo::exists(folder_ + QStringLiteral("/.installer-transaction")));
    }

    // A registration that cannot be written (its folder or its file immutable, its file system
    // full) fails the reinstallation, and the undo does not write what it never changed: the
    // earlier agent runs again.
    void readOnlyUnitFolderRestoresTheRunningAgent_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("unit folder immutable") << QStringLiteral("folder");
        QTest::newRow("unit file immutable") << QStringLiteral("file");
        QTest::newRow("unit folder on a full file system") << QStringLiteral("full");
    }
    void readOnlyUnitFolderRestoresTheRunningAgent() {
        QFETCH(QString, fault);
        const quint16 port = testing::freePort();
        const Earlier earlier = installEarlier(folder_, port, QStringLiteral("Before"));
        if (QTest::currentTestFailed())
            return;
        const QString config = QDir::homePath() + QStringLiteral("/.config");
        QTemporaryDir saved(scratch() + QStringLiteral("/config-XXXXXX"));
        bool mounted = false;
        const auto unmount = qScopeGuard([&] {
            if (mounted)
                runProgram(QStringLiteral("/bin/umount"), {QStringLiteral("-l"), config});
        });
        std::unique_ptr<testing::Immutable> immutable;
        if (fault == u"full") {
            // The same files on a file system of their own, which is then filled.
            QVERIFY(runProgram(QStringLiteral("/bin/cp"),
                               {QStringLiteral("-a"), config + QStringLiteral("/."), saved.path()})
                        .status == 0);
            const Result mount =
                runProgram(QStringLiteral("/bin/mount"),
                           {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                            QStringLiteral("size=1m"), QStringLiteral("tmpfs"), config});
            QVERIFY2(mount.status == 0, qPrintable(mount.text()));
            mounted = true;
            QVERIFY(runProgram(QStringLiteral("/bin/cp"),
                               {QStringLiteral("-a"), saved.path() + QStringLiteral("/."), config})
                        .status == 0);
            QFile filler(config + QStringLiteral("/filler"));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray page(4096, 'x');
            while (filler.write(page) == page.size() && filler.flush()) {
            }
            QCOMPARE(snapshot(registrationFolder()), earlier.registration);
        } else {
            immutable = std::make_unique<testing::Immutable>(
                fault == u"folder" ? registrationFolder() : unitFile());
            if (!immutable->active())
                QSKIP("chattr +i is not available here");
        }
        const Result result =
            install(writeSettings(folder_, testing::freePort(), QStringLiteral("After")));
        immutable.reset();
        QVERIFY2(result.status == exitFailed, qPrintable(result.text()));
        QVERIFY2(result.out.contains(restoredLine(port)), qPrintable(result.text()));
        QVERIFY2(!result.both().contains(QLatin1String("undoing it failed")),
                 qPrintable(result.text()));
        verifyRestored(earlier);
    }

    // kill -9 of --uninstall at each point where it changes something (a folder made, a file
    // moved aside or removed, the unit file removed, a program started or running), then a run
    // of another mode: that run finishes the uninstallation or undoes it, and never leaves the
    // installation half removed. The points are the uninstaller's own calls, counted in a run
    // that goes through, and each is cut off by strace before the call takes effect.
    void killedUninstallRecovers_data() {
        QTest::addColumn<QString>("next");
        QTest::newRow("next run uninstalls") << QStringLiteral("uninstall");
        QTest::newRow("next run installs") << QStringLiteral("install");
        QTest::newRow("next run checks") << QStringLiteral("check");
    }
    void killedUninstallRecovers() {
        QFETCH(QString, next);
        // LeakSanitizer cannot run under ptrace: a traced run of a sanitized build keeps its
        // other checks and leaves out the leak check.
        const QString sanitizerOptions =
            QProcessEnvironment::systemEnvironment().value(QStringLiteral("ASAN_OPTIONS"));
        const QProcessEnvironment traced = environment(
            {{QStringLiteral("ASAN_OPTIONS"),
              sanitizerOptions + (sanitizerOptions.isEmpty() ? QString() : QStringLiteral(":")) +
                  QStringLiteral("detect_leaks=0")}});
        const QString strace = QStringLiteral("/usr/bin/strace");
        if (!QFileInfo(strace).isExecutable())
            QFAIL("strace is missing (scripts/setup installs it)");
        const quint16 port = testing::freePort();
        const QStringList uninstall{QStringLiteral("--uninstall"),
                                    QStringLiteral("--installation-folder"), folder_};
        const QStringList calls{QStringLiteral("clone3"),   QStringLiteral("mkdir"),
                                QStringLiteral("rename"),   QStringLiteral("unlink"),
                                QStringLiteral("unlinkat"), QStringLiteral("rmdir")};

        // The points, from a run that goes through.
        Earlier earlier = installEarlier(folder_, port, QStringLiteral("Before"), quickSettle);
        if (QTest::currentTestFailed())
            return;
        const QString trace = scratch() + QStringLiteral("/uninstall.trace");
        const Result tracedRun =
            runProgram(strace,
                       QStringList{QStringLiteral("-o"), trace, QStringLiteral("-e"),
                                   QStringLiteral("trace=") + calls.join(u','), executable()} +
                           uninstall,
                       {}, traced);
        QVERIFY2(tracedRun.status == exitCompleted, qPrintable(tracedRun.text()));
        const QList<KillPoint> points = killPoints(QString::fromUtf8(readFile(trace)));
        QVERIFY2(points.size() >= 10, qPrintable(QString::fromUtf8(readFile(trace))));

        bool installed = false;
        for (const KillPoint& point : points) {
            const QString at =
                QStringLiteral("%1 #%2 (%3)").arg(point.call).arg(point.count).arg(point.line);
            if (!installed) {
                earlier = installEarlier(folder_, port, QStringLiteral("Before"), quickSettle);
                if (QTest::currentTestFailed())
                    return;
            }
            const Result killed = runProgram(
                strace,
                QStringList{QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-e"),
                            QStringLiteral("trace=") + point.call, QStringLiteral("-e"),
                            QStringLiteral("inject=%1:signal=KILL:when=%2")
                                .arg(point.call)
                                .arg(point.count),
                            executable()} +
                    uninstall,
                {}, traced);
            QVERIFY2(killed.status == -1,
                     qPrintable(QStringLiteral("not cut off at ") + at + u'\n' + killed.text()));
            // A program it started runs on to its end, as after a real kill.
            QVERIFY2(eventually([] { return programsOfThisHome().isEmpty(); }),
                     qPrintable(programsOfThisHome().join(u' ')));

            Result result;
            if (next == u"uninstall") {
                // Cut off after its commit, it had removed the installation: nothing is left to
                // uninstall.
                const bool committed = !QFileInfo::exists(
                    folder_ + QStringLiteral("/.installer-transaction/journal.json"));
                result = runProgram(executable(), uninstall, {}, environment());
                QVERIFY2(result.status == exitCompleted ||
                             (committed && result.status == exitRefused &&
                              result.err.contains(QLatin1String("holds no installation"))),
                         qPrintable(at + u'\n' + result.text()));
                QCOMPARE(leftBehind(earlier), QStringLiteral("removed"));
                installed = false;
            } else if (next == u"install") {
                result =
                    install(writeSettings(folder_, port, QStringLiteral("Before")), quickSettle);
                QVERIFY2(result.status == exitCompleted, qPrintable(at + u'\n' + result.text()));
                QCOMPARE(unitState(), QStringLiteral("active"));
                QVERIFY2(waitForAnswer(port) == earlier.answer, qPrintable(at));
                QCOMPARE(agentProcesses(folder_), QList<qint64>{mainPid()});
                installed = true;
            } else {
                // A check changes nothing: it names a run that was cut off, and the next
                // uninstallation finishes that.
                const bool cutOff = QFileInfo::exists(
                    folder_ + QStringLiteral("/.installer-transaction/journal.json"));
                const Snapshot before = snapshot(folder_);
                result = runProgram(executable(),
                                    {QStringLiteral("--unattended"), QStringLiteral("--check"),
                                     QStringLiteral("--settings"),
                                     writeSettings(folder_, port, QStringLiteral("Before"))},
                                    {}, environment());
                if (cutOff) {
                    QVERIFY2(result.status == exitCheckChanges &&
                                 result.out.contains(QStringLiteral(
                                     "was interrupted and has to be finished or undone")),
                             qPrintable(at + u'\n' + result.text()));
                    QVERIFY2(changesBeyondLogAndArchive(before, snapshot(folder_)).isEmpty(),
                             qPrintable(at));
                    result = runProgram(executable(), uninstall, {}, environment());
                    QVERIFY2(result.status == exitCompleted,
                             qPrintable(at + u'\n' + result.text()));
                    QVERIFY2(result.out.contains(recoveryLine),
                             qPrintable(at + u'\n' + result.text()));
                    QCOMPARE(leftBehind(earlier), QStringLiteral("removed"));
                    installed = false;
                } else {
                    const QString left = leftBehind(earlier);
                    QVERIFY2(left == u"as it was" || left == u"removed",
                             qPrintable(at + QStringLiteral(": ") + left + u'\n' + result.text()));
                    // Nothing to change once it was undone; the agent to install once it was
                    // not.
                    QVERIFY2(result.status ==
                                 (left == u"as it was" ? exitCompleted : exitCheckChanges),
                             qPrintable(at + QStringLiteral(": ") + left + u'\n' + result.text()));
                    installed = left == u"as it was";
                }
            }
            // Nothing is left to finish or undo, and no copy of the agent's files (the store
            // holds its passwords): at most the temporary file of a write that was cut off. A
            // run that changes nothing leaves that, and the pointer to its folder.
            const QString state = folder_ + QStringLiteral("/.installer-transaction");
            QDirIterator left(state, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (left.hasNext()) {
                const QString path = left.next();
                QVERIFY2(QFileInfo(path).fileName().startsWith(QLatin1String(".installer-")) &&
                             path.endsWith(QLatin1String(".tmp")),
                         qPrintable(at + QStringLiteral(": left ") + path + u'\n' + result.text()));
            }
            if (next == u"uninstall" && result.status == exitCompleted)
                QVERIFY2(!QFileInfo::exists(pendingPointer()),
                         qPrintable(at + u'\n' + result.text()));
            qInfo("cut off at %s: %s", qPrintable(at),
                  next == u"install" ? "installed" : qPrintable(leftBehind(earlier)));
        }
    }

    // The manager stops answering while the failed run is undone: the new agent is stopped, the
    // earlier one is started from its folder as StartAgent.sh does, and the message says which
    // process serves which port. The next run, with the manager back, installs.
    void lostManagerDuringTheUndo() {
        HostPrograms host;
        if (const QString problem = host.wrapSystemctl(); !problem.isEmpty())
            QFAIL(qPrintable(problem));
        const quint16 port = testing::freePort();
        const Earlier earlier = installEarlier(folder_, port, QStringLiteral("Before"));
        if (QTest::currentTestFailed())
            return;
        const quint16 newPort = testing::freePort();
        // From the new agent's start on, every command finds no manager; the wait fails.
        writeFile(host.folder() + QStringLiteral("/systemctl-lost-after"), "enable\n");
        const Result result =
            install(writeSettings(folder_, newPort, QStringLiteral("After")), {"--wait", "3"});
        QFile::remove(host.folder() + QStringLiteral("/systemctl-lost-after"));
        QFile::remove(host.folder() + QStringLiteral("/systemctl-lost"));
        QVERIFY2(result.status == exitFailed, qPrintable(result.text()));
        const QRegularExpression told(
            QStringLiteral("The earlier installation was restored; no service manager answers, "
                           "so its agent was started from its folder and runs as process (\\d+) "
                           "on port %1\\.")
                .arg(port));
        const QRegularExpressionMatch match = told.match(result.out);
        QVERIFY2(match.hasMatch(), qPrintable(result.text()));
        QVERIFY2(waitForAnswer(port) == earlier.answer, ask(port));
        QVERIFY2(ask(newPort).isEmpty(), ask(newPort));
        QCOMPARE(readFile(folder_ + QStringLiteral("/agent.pid")).trimmed(),
                 match.captured(1).toUtf8());

        // With the manager back, the agent started from the folder does not refuse the next
        // run: that run stops it, and installs.
        const Result next = install(writeSettings(folder_, newPort, QStringLiteral("Again")));
        QVERIFY2(next.status == exitCompleted, qPrintable(next.text()));
        QVERIFY2(waitForAnswer(newPort).contains("name=Again "), ask(newPort));
        QVERIFY(answersNoMore(port));
        QCOMPARE(agentProcesses(folder_), QList<qint64>{mainPid()});
    }

    // A manager that answers, but whose systemctl cannot run: refused before anything
    // changes; the earlier agent runs on, never stopped.
    void unusableSystemctlRefuses_data() {
        QTest::addColumn<bool>("executable");
        QTest::newRow("not executable") << false;
        QTest::newRow("its loader fails") << true;
    }
    void unusableSystemctlRefuses() {
        QFETCH(bool, executable);
        HostPrograms host;
        if (const QString problem = host.wrapSystemctl(); !problem.isEmpty())
            QFAIL(qPrintable(problem));
        const quint16 port = testing::freePort();
        const Earlier earlier = installEarlier(folder_, port, QStringLiteral("Before"));
        if (QTest::currentTestFailed())
            return;
        const QString wrapper = host.folder() + QStringLiteral("/systemctl");
        const QString broken = host.folder() + QStringLiteral("/systemctl-broken");
        const QFileDevice::Permissions permissions = QFile::permissions(wrapper);
        if (executable)
            writeFile(broken, {});
        else
            QVERIFY(QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner));
        const Result result =
            install(writeSettings(folder_, testing::freePort(), QStringLiteral("After")));
        QFile::remove(broken);
        QFile::setPermissions(wrapper, permissions);

        QVERIFY2(result.status == exitRefused, qPrintable(result.text()));
        QVERIFY2(result.out.contains(QStringLiteral("Installation failed: a systemd user manager "
                                                    "runs in this session, but /usr/bin/systemctl "
                                                    "can't be run")) &&
                     result.out.contains(QLatin1String("Nothing was changed.")),
                 qPrintable(result.text()));
        if (executable)
            QVERIFY2(result.out.contains(QLatin1String("error while loading shared libraries")),
                     qPrintable(result.text()));
        QCOMPARE(mainPid(), earlier.pid);
        verifyRestored(earlier);
    }

    // kill -9 while the installer waits for a registered agent that runs but never answers: the
    // next run does not keep it (it runs, but does not work), undoes it, and installs as asked.
    void killedWhileASilentAgentRunsIsUndone() {
        const quint16 port = testing::freePort();
        const Earlier earlier = installEarlier(folder_, port, QStringLiteral("Before"));
        if (QTest::currentTestFailed())
            return;
        const QString silent = misbehavingBundle(QStringLiteral("Silent agent"), "never-answer");
        QVERIFY(!silent.isEmpty());

        const QString settings = writeSettings(folder_, port, QStringLiteral("After"));
        const std::unique_ptr<QProcess> installer = start(settings, {}, silent);
        // In the wait: registered, and the silent agent runs (the wait is 30 s; the journal
        // records the registration as soon as it returned).
        QVERIFY(eventually([&] {
            const qint64 pid = mainPid();
            return (pid > 0 && pid != earlier.pid) || installer->state() == QProcess::NotRunning;
        }));
        QThread::msleep(1500);
        QVERIFY(installer->state() == QProcess::Running);
        const qint64 installerPid = installer->processId();
        QVERIFY(installerPid > 1);
        QVERIFY(::kill(pid_t(installerPid), SIGKILL) == 0);
        finish(*installer, 10s);
        QVERIFY(mainPid() > 0);
        QVERIFY(ask(port).isEmpty());

        const Result next = install(settings, {QStringLiteral("--wait"), QStringLiteral("5")});
        QVERIFY2(next.status == exitCompleted, qPrintable(next.text()));
        QVERIFY2(next.out.contains(QStringLiteral("An earlier installation into %1 was "
                                                  "interrupted; the installation before it was "
                                                  "restored")
                                       .arg(folder_)),
                 qPrintable(next.text()));
        QVERIFY2(!next.out.contains(QLatin1String("it is kept")), qPrintable(next.text()));
        QVERIFY2(waitForAnswer(port).contains("name=After "), ask(port));
        QCOMPARE(agentProcesses(folder_), QList<qint64>{mainPid()});
    }

    // kill -9 in the rollback of a reinstallation whose new agent runs but never answers, then
    // kill -9 of the run that recovers it at the same place: the run after that still restores
    // the earlier installation (the silent agent is not kept), and installs.
    void killedTwiceInTheUndoRecovers() {
        HostPrograms host;
        if (const QString problem = host.wrapSystemctl(); !problem.isEmpty())
            QFAIL(qPrintable(problem));
        const quint16 port = testing::freePort();
        const Earlier earlier = installEarlier(folder_, port, QStringLiteral("Before"));
        if (QTest::currentTestFailed())
            return;
        const QString silent = misbehavingBundle(QStringLiteral("Silent agent"), "never-answer");
        QVERIFY(!silent.isEmpty());
        const QString settings = writeSettings(folder_, port, QStringLiteral("After"));
        const QStringList shortWait{QStringLiteral("--wait"), QStringLiteral("3")};
        const QString journal = folder_ + QStringLiteral("/.installer-transaction");

        const std::unique_ptr<QProcess> first = start(settings, shortWait, silent);
        // Registered, its silent agent runs: the rollback's first command holds the run.
        QVERIFY(eventually([&] {
            const qint64 pid = mainPid();
            return (pid > 0 && pid != earlier.pid) || first->state() == QProcess::NotRunning;
        }));
        host.setMode(QStringLiteral("systemctl"), QStringLiteral("stop pause-after 60"));
        QList<qint64> paused = host.waitForPause(QStringLiteral("systemctl"), first.get());
        if (paused.isEmpty())
            QFAIL(qPrintable(QStringLiteral("never paused: ") + finish(*first).text()));
        QVERIFY(::kill(pid_t(first->processId()), SIGKILL) == 0);
        finish(*first, 10s);
        HostPrograms::kill(paused);
        QVERIFY(QFileInfo::exists(journal));

        // The next run, recovering, is killed in the same command.
        host.setMode(QStringLiteral("systemctl"), QStringLiteral("stop pause-after 60"));
        const std::unique_ptr<QProcess> second = start(settings, shortWait, silent);
        paused = host.waitForPause(QStringLiteral("systemctl"), second.get());
        if (paused.isEmpty())
            QFAIL(qPrintable(QStringLiteral("never paused: ") + finish(*second).text()));
        QVERIFY(::kill(pid_t(second->processId()), SIGKILL) == 0);
        finish(*second, 10s);
        HostPrograms::kill(paused);
        host.clearModes();
        QVERIFY(QFileInfo::exists(journal));

        const Result third = install(writeSettings(folder_, port, QStringLiteral("Third")));
        QVERIFY2(third.status == exitCompleted, qPrintable(third.text()));
        QVERIFY2(third.out.contains(QStringLiteral("An earlier installation into %1 was "
                                                   "interrupted; the installation before it was "
                                                   "restored")
                                        .arg(folder_)),
                 qPrintable(third.text()));
        QVERIFY2(!third.out.contains(QLatin1String("it is kept")), qPrintable(third.text()));
        QVERIFY2(waitForAnswer(port).contains("name=Third "), ask(port));
        QCOMPARE(agentProcesses(folder_), QList<qint64>{mainPid()});
        QVERIFY(!QFileInfo::exists(journal));
    }

    // A second run while one is under way changes nothing and names the first; the first
    // completes as if alone.
    void concurrentRuns() {
        HostPrograms host;
        const QString problem = host.wrapJava();
        if (!problem.isEmpty())
            QFAIL(qPrintable(problem));
        const quint16 port = testing::freePort();
        const Earlier earlier = installEarlier(folder_, port, QStringLiteral("Zero"));
        if (QTest::currentTestFailed())
            return;

        host.setMode(QStringLiteral("java"), QStringLiteral("import pause-before 60"));
        const std::unique_ptr<QProcess> first =
            start(writeSettings(folder_, port, QStringLiteral("One")));
        const qint64 firstPid = first->processId();
        const QList<qint64> paused = host.waitForPause(QStringLiteral("java"), first.get());
        if (paused.isEmpty())
            QFAIL(qPrintable(QStringLiteral("never paused: ") + finish(*first).text()));

        const Result second = install(writeSettings(folder_, port, QStringLiteral("Two")));
        // The first goes on: its paused import ends its pause.
        if (paused.size() > 1)
            HostPrograms::kill({paused.last()});
        host.clearModes();
        const Result firstResult = finish(*first);

        QVERIFY2(second.status != exitCompleted && second.status > 0, qPrintable(second.text()));
        QVERIFY2(second.both().contains(QStringLiteral("Another installation is running (process "
                                                       "%1)")
                                            .arg(firstPid)),
                 qPrintable(second.text()));
        QVERIFY2(firstResult.status == exitCompleted, qPrintable(firstResult.text()));
        QVERIFY2(waitForAnswer(port).contains("name=One "), ask(port));
        QCOMPARE(agentProcesses(folder_), QList<qint64>{mainPid()});
        const QStringList copies = archiveCopies(folder_);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(readFile(folder_ + QStringLiteral("/Archive/") + copies.first()),
                 earlier.files.at(QStringLiteral("extractor-agent.properties")));
        QCOMPARE(unexpectedFiles(folder_), QStringList());
    }

    // Four runs into one folder at the same moment: each completes or says which run holds
    // the installation; one agent runs afterwards, and every archive copy is whole.
    void manyRunsAtOnce() {
        const quint16 port = testing::freePort();
        const Earlier earlier = installEarlier(folder_, port, QStringLiteral("Base"));
        if (QTest::currentTestFailed())
            return;
        static const QRegularExpression another(
            QStringLiteral("Another installation is running \\(process (\\d+)\\)"));
        qsizetype completedRuns = 0;
        for (int round = 0; round < 3; ++round) {
            std::vector<std::unique_ptr<QProcess>> runs;
            QList<qint64> pids;
            QStringList settings;
            for (int i = 0; i < 4; ++i)
                settings.append(
                    writeSettings(folder_, port, QStringLiteral("Run %1.%2").arg(round).arg(i)));
            for (const QString& file : settings) {
                runs.push_back(start(file));
                pids.append(runs.back()->processId());
            }
            QStringList completed;
            for (size_t i = 0; i < runs.size(); ++i) {
                const Result result = finish(*runs[i]);
                if (result.status == exitCompleted) {
                    completed.append(QStringLiteral("Run %1.%2").arg(round).arg(i));
                    continue;
                }
                const QRegularExpressionMatch match = another.match(result.both());
                QVERIFY2(match.hasMatch(), qPrintable(result.text()));
                QVERIFY2(pids.contains(match.captured(1).toLongLong()), qPrintable(result.text()));
            }
            QVERIFY(!completed.isEmpty());
            completedRuns += completed.size();
            const QByteArray answer = waitForAnswer(port);
            bool fromACompletedRun = false;
            for (const QString& name : completed)
                fromACompletedRun =
                    fromACompletedRun || answer.contains(("name=" + name + ' ').toUtf8());
            QVERIFY2(fromACompletedRun, answer);
            QCOMPARE(agentProcesses(folder_), QList<qint64>{mainPid()});
        }
        // Runs within one second may share an archive copy's name; none is ever half-written.
        const QStringList copies = archiveCopies(folder_);
        QVERIFY(!copies.isEmpty() && copies.size() <= completedRuns);
        for (const QString& copy : copies)
            QCOMPARE(readFile(folder_ + QStringLiteral("/Archive/") + copy),
                     earlier.files.at(QStringLiteral("extractor-agent.properties")));
        QCOMPARE(unexpectedFiles(folder_), QStringList());
    }

    // An installation into a second folder while the first folder's agent is registered.
    void secondFolder_data() {
        QTest::addColumn<bool>("replace");
        QTest::newRow("refused") << false;
        QTest::newRow("--replace-registration") << true;
    }

    void secondFolder() {
        QFETCH(bool, replace);
        const quint16 port = testing::freePort();
        const Earlier earlier = installEarlier(folder_, port, QStringLiteral("Elsewhere"));
        if (QTest::currentTestFailed())
            return;
        const QString other = QDir::homePath() + QStringLiteral("/Second agent");
        const quint16 otherPort = testing::freePort();
        const auto removeOther = qScopeGuard([&] { QDir(other).removeRecursively(); });
        const Result result = install(
            writeSettings(other, otherPort, QStringLiteral("Second")),
            replace ? QStringList{QStringLiteral("--replace-registration")} : QStringList());

        if (!replace) {
            QCOMPARE(result.status, exitRefused);
            QVERIFY2(result.both().contains(folder_), qPrintable(result.text()));
            QVERIFY(ask(otherPort).isEmpty());
            QVERIFY(!QFileInfo::exists(other + QStringLiteral("/extractor-agent.jar")));
            verifyRestored(earlier);
            return;
        }
        QVERIFY2(result.status == exitCompleted, qPrintable(result.text()));
        // The log names the registration it replaced.
        QVERIFY2(result.out.contains(folder_), qPrintable(result.text()));
        QVERIFY2(waitForAnswer(otherPort).contains("name=Second "), ask(otherPort));
        QCOMPARE(agentProcesses(other), QList<qint64>{mainPid()});
        QVERIFY(answersNoMore(port));
        QVERIFY(agentProcesses(folder_).isEmpty());
    }
};

namespace {

// "--hold-port PORT": listens on the port and answers "holder" until it is killed.
int holdPort(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0) {
        std::perror("hold-port");
        return 1;
    }
    std::puts("listening");
    std::fflush(stdout);
    for (;;) {
        const int client = ::accept(fd, nullptr, nullptr);
        if (client < 0)
            continue;
        const char answer[] = "holder\n";
        [[maybe_unused]] const ssize_t written = ::write(client, answer, sizeof answer - 1);
        ::close(client);
    }
}

// Runs this same program again beside a user manager of its own, with a scratch home; exit
// status 77 (a skip) where none can be started.
int underUserManager(char** argv) {
    const QString tool = QStringLiteral(LIVE_USER_MANAGER_TOOL);
    if (!QFileInfo(tool).isExecutable()) {
        std::fprintf(stderr, "No %s: skipped.\n", qPrintable(tool));
        return 77;
    }
    QTemporaryDir scratchFolder(QDir::tempPath() + QStringLiteral("/live-test-XXXXXX"));
    if (!scratchFolder.isValid() || !QDir().mkpath(scratchFolder.filePath(QStringLiteral("home"))))
        return 1;
    qputenv("HOME", QFile::encodeName(scratchFolder.filePath(QStringLiteral("home"))));
    qputenv("LIVE_TEST_INSIDE", "1");
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS"})
        qunsetenv(name);

    const QByteArray self =
        QFile::encodeName(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
    const QByteArray toolPath = QFile::encodeName(tool);
    std::vector<char*> arguments{const_cast<char*>(toolPath.constData()),
                                 const_cast<char*>(self.constData())};
    for (char** argument = argv + 1; *argument; ++argument)
        arguments.push_back(*argument);
    arguments.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        // A group of its own: whatever the case signals stays away from the test runner.
        ::setsid();
        ::execv(arguments[0], arguments.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Whatever the run left, though it ended abnormally.
    endProcessesUnder(scratchFolder.path());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && qstrcmp(argv[1], "--hold-port") == 0)
        return holdPort(quint16(QByteArray(argv[2]).toUInt()));
    if (!qEnvironmentVariableIsSet("LIVE_TEST_INSIDE"))
        return underUserManager(argv);
    QCoreApplication application(argc, argv);
    LiveInstallTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "LiveInstallTest.moc"
