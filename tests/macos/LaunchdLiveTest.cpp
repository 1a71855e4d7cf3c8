// The installer's unattended mode, run as its own process, against the launchctl stand-in,
// which runs the agent as launchd would: what runs afterwards is checked through the stand-in
// and the port, not what the installer says. Each case has a scratch home of its own.

#include "InstallationModel/InstallationModel.h"
#include "Platform/LaunchdServiceManager.h"
#include "Platform/PropertyList.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <chrono>
#include <csignal>
#include <memory>
#include <plist/plist++.h>

using namespace std::chrono_literals;
using testing::readFile;
using testing::writeFile;

namespace {

const QString label = QStringLiteral("com.brellix.DataExtractorAgent");

// The exit statuses the unattended mode documents.
constexpr int exitCompleted = 0;
constexpr int exitFailed = 1;
constexpr int exitNotRegistered = 4;

struct Result {
    int status = -1;
    QString out;
    QString err;
    QString both() const { return out + err; }
    QString text() const {
        QString printed = QStringLiteral("--- out:\n%1--- err:\n%2").arg(out, err);
        if (printed.size() > 850)
            printed = QStringLiteral("...") + printed.right(850);
        return QStringLiteral("exit status %1\n%2").arg(status).arg(printed);
    }
};

Result runProgram(const QString& program, const QStringList& arguments,
                  const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Result result;
    if (!process.waitForStarted()) {
        result.err = process.errorString();
        return result;
    }
    process.closeWriteChannel();
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        result.err = QStringLiteral("(killed after 120 s)\n");
    } else if (process.exitStatus() == QProcess::NormalExit) {
        result.status = process.exitCode();
    }
    result.out += QString::fromUtf8(process.readAllStandardOutput());
    result.err += QString::fromUtf8(process.readAllStandardError());
    return result;
}

template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds timeout = 30s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QThread::msleep(50);
    }
    return true;
}

bool processRuns(qint64 pid) {
    return pid > 1 && ::kill(pid_t(pid), 0) == 0;
}

// One run as the earlier installation left it.
struct Earlier {
    quint16 port = 0;
    QByteArray answer;
    qint64 pid = 0;
    QByteArray definition;
};

} // namespace

class LaunchdLiveTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::TemporaryHome> home_;
    std::unique_ptr<testing::FixtureBundle> bundle_;
    QString files_;
    QString folder_;
    QString installer_;
    int settingsCount_ = 0;

    QProcessEnvironment environment(const std::map<QString, QString>& changes = {}) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                                 "INSTALLER_CLI_FAKE_HOST", "LAUNCHCTL_STAND_IN_SESSION"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("HOME"), home_->path());
        environment.insert(QStringLiteral("INSTALLER_CLI_LAUNCHCTL"),
                           QStringLiteral(LAUNCHCTL_STAND_IN));
        for (const auto& [name, value] : changes)
            environment.insert(name, value);
        return environment;
    }

    Result launchctl(const QStringList& arguments) const {
        return runProgram(QStringLiteral(LAUNCHCTL_STAND_IN), arguments, environment());
    }
    bool loaded() const { return launchctl({QStringLiteral("list"), label}).status == 0; }
    // The job's process as "launchctl list LABEL" names it; 0 for none.
    qint64 jobPid() const {
        const Result listed = launchctl({QStringLiteral("list"), label});
        if (listed.status != 0)
            return 0;
        return platform::LaunchdServiceManager::processIdOfListing(listed.out).value_or(0);
    }

    QString definitionPath() const {
        return home_->path() + QStringLiteral("/Library/LaunchAgents/") +
               InstallationModel::plistName();
    }

    QString writeSettings(quint16 port, const QString& name) {
        const QString text =
            QStringLiteral("installation.folder=%1\nport=%2\nvendor=Oracle\n"
                           "kestrune.driver=%3/kestrune.jar\ndriver.1=%3/driver.jar\n"
                           "working.folder=%3\nssl=off\nagent.name=%4\n")
                .arg(folder_)
                .arg(port)
                .arg(files_, name);
        const QString path = files_ + QStringLiteral("/agent-%1.conf").arg(++settingsCount_);
        writeFile(path, text.toUtf8());
        return path;
    }

    Result run(const QStringList& arguments, const std::map<QString, QString>& changes = {}) {
        return runProgram(installer_, arguments, environment(changes));
    }
    Result install(const QString& settings, const std::map<QString, QString>& changes = {}) {
        return run({QStringLiteral("--unattended"), QStringLiteral("--accept-license"),
                    QStringLiteral("--settings"), settings},
                   changes);
    }

    // A completed installation whose agent the stand-in runs and that answers.
    Earlier installEarlier(quint16 port, const QString& name) {
        Earlier earlier;
        earlier.port = port;
        const Result result = install(writeSettings(port, name));
        [&] {
            QVERIFY2(result.status == exitCompleted, qPrintable(result.text()));
            earlier.answer = testing::waitForAnswer(port);
            QVERIFY2(earlier.answer.contains(("name=" + name).toUtf8()), earlier.answer);
            earlier.pid = jobPid();
            QVERIFY(earlier.pid > 1);
        }();
        earlier.definition = readFile(definitionPath());
        return earlier;
    }

    // A launch-agent template whose list launchd refuses: its Program is missing.
    void breakTheTemplate() const {
        const QString name = InstallationModel::plistName();
        const QString path = bundle_->resourcePath() + QLatin1Char('/') + name;
        QByteArray bytes = readFile(path);
        bytes.replace("<key>RunAtLoad</key>",
                      "<key>Program</key><string>/nonexistent/java</string><key>RunAtLoad</key>");
        bundle_->writeResource(name, bytes);
    }

private Q_SLOTS:
    void init() {
        home_ = std::make_unique<testing::TemporaryHome>();
        bundle_ = std::make_unique<testing::FixtureBundle>();
        files_ = home_->path() + QStringLiteral("/files");
        folder_ = home_->path() + QStringLiteral("/Agent");
        QDir().mkpath(files_);
        for (const QString& name : {QStringLiteral("kestrune.jar"), QStringLiteral("driver.jar")})
            writeFile(files_ + QLatin1Char('/') + name, "binary");
        // The executable sits in the bundle, as the installer sits in its own.
        installer_ = bundle_->bundlePath() + QStringLiteral("/Contents/MacOS/installer-cli");
        QVERIFY(QFile::copy(QStringLiteral(INSTALLER_CLI_PATH), installer_));
        QFile::setPermissions(installer_, QFile::permissions(installer_) | QFile::ExeOwner);
    }

    void cleanup() {
        // No job outlives its case: the stand-in's supervisor would keep its agent running.
        const QDir state(home_->path() + QStringLiteral("/.launchctl-stand-in"));
        for (const QString& file : state.entryList({QStringLiteral("*.json")}, QDir::Files)) {
            const QString job = file.chopped(5);
            launchctl({QStringLiteral("remove"), job});
            eventually([&] { return launchctl({QStringLiteral("list"), job}).status != 0; }, 30s);
        }
        bundle_.reset();
        home_.reset();
    }

    // The stand-in runs the agent from the property list the installation wrote: its error
    // output in ~/Library/Logs, restarts throttled.
    void freshInstallation() {
        const quint16 port = testing::freePort();
        const Result result = install(writeSettings(port, QStringLiteral("Fresh")));
        QVERIFY2(result.status == exitCompleted, qPrintable(result.text()));
        QVERIFY2(result.out.contains(QLatin1String("Installation completed")),
                 qPrintable(result.text()));
        const qint64 pid = jobPid();
        QVERIFY2(pid > 1, qPrintable(launchctl({QStringLiteral("list"), label}).text()));
        QVERIFY(testing::waitForAnswer(port).contains("name=Fresh"));
        QCOMPARE(testing::listeningProcesses(QStringLiteral("/usr/bin/lsof"), port),
                 QStringList{QString::number(pid)});

        const auto definition = platform::readDictionary(definitionPath());
        QVERIFY(definition);
        const QString log =
            home_->path() + QStringLiteral("/Library/Logs/") + label + QStringLiteral(".log");
        QCOMPARE(platform::stringValue(*definition, QStringLiteral("StandardErrorPath")),
                 std::optional<QString>(log));
        QVERIFY(QFileInfo(log).isFile());
        QCOMPARE(platform::integerValue(*definition, QStringLiteral("ThrottleInterval")),
                 std::optional<qint64>(30));
        // Both places hold the same list.
        QCOMPARE(readFile(folder_ + QLatin1Char('/') + InstallationModel::plistName()),
                 readFile(definitionPath()));
    }

    // Two reinstalls right after each other: "remove" returns before the job has ended, and
    // each reinstall's load finds the label gone and the port free.
    void reinstall() {
        const quint16 port = testing::freePort();
        const Earlier earlier = installEarlier(port, QStringLiteral("First"));
        if (QTest::currentTestFailed())
            return;
        qint64 before = earlier.pid;
        for (const QString& name : {QStringLiteral("Second"), QStringLiteral("Third")}) {
            const Result result = install(writeSettings(port, name));
            QVERIFY2(result.status == exitCompleted, qPrintable(result.text()));
            QVERIFY2(!result.both().contains(QLatin1String("Load failed")),
                     qPrintable(result.text()));
            QVERIFY(!processRuns(before));
            const qint64 pid = jobPid();
            QVERIFY(pid > 1 && pid != before);
            QVERIFY(testing::ask(port).contains(("name=" + name).toUtf8()));
            QCOMPARE(testing::listeningProcesses(QStringLiteral("/usr/bin/lsof"), port),
                     QStringList{QString::number(pid)});
            before = pid;
        }
    }

    // launchd refuses the new list with "Load failed" and status 0: the run fails with
    // launchctl's words, and the earlier agent runs again from its own list, as it was.
    void failedReinstallRestoresEarlier_data() {
        QTest::addColumn<bool>("earlierRuns");
        QTest::newRow("earlier agent running") << true;
        // Killed just after its start, launchd holds it back for ThrottleInterval: loaded, no
        // process. Stopping it unloaded it; the undo loads it again.
        QTest::newRow("earlier job loaded, not running") << false;
    }
    void failedReinstallRestoresEarlier() {
        QFETCH(bool, earlierRuns);
        const quint16 port = testing::freePort();
        const Earlier earlier = installEarlier(port, QStringLiteral("Earlier"));
        if (QTest::currentTestFailed())
            return;
        if (!earlierRuns) {
            QVERIFY(::kill(pid_t(earlier.pid), SIGKILL) == 0);
            QVERIFY(eventually([&] { return loaded() && jobPid() == 0; }));
        }
        breakTheTemplate();
        const Result result = install(writeSettings(port, QStringLiteral("Broken")));
        QVERIFY2(result.status == exitFailed, qPrintable(result.text()));
        QVERIFY2(result.both().contains(QLatin1String("Load failed: 5: Input/output error")),
                 qPrintable(result.text()));
        QCOMPARE(readFile(definitionPath()), earlier.definition);
        QVERIFY(loaded());
        if (earlierRuns)
            QVERIFY2(result.out.contains(QStringLiteral("The earlier installation was restored "
                                                        "and its agent runs again on port %1")
                                             .arg(port)),
                     qPrintable(result.text()));
        QCOMPARE(testing::waitForAnswer(port), earlier.answer);
        const qint64 pid = jobPid();
        QVERIFY(pid > 1 && pid != earlier.pid);
    }

    // Unloaded, the list gone, the agent ended.
    void uninstall() {
        const quint16 port = testing::freePort();
        const Earlier earlier = installEarlier(port, QStringLiteral("Removed"));
        if (QTest::currentTestFailed())
            return;
        const Result result =
            run({QStringLiteral("--uninstall"), QStringLiteral("--installation-folder"), folder_});
        QVERIFY2(result.status == exitCompleted, qPrintable(result.text()));
        QVERIFY(!loaded());
        QVERIFY(!QFileInfo::exists(definitionPath()));
        // The stop waited for the job's end.
        QVERIFY(!processRuns(earlier.pid));
        QVERIFY(testing::ask(port).isEmpty());
    }

    // --check finds the installation as these settings would make it; --status names the
    // process launchd runs and where its output goes.
    void checkAndStatus() {
        const quint16 port = testing::freePort();
        const QString settings = writeSettings(port, QStringLiteral("Checked"));
        const Result installed = install(settings);
        QVERIFY2(installed.status == exitCompleted, qPrintable(installed.text()));
        QVERIFY(!testing::waitForAnswer(port).isEmpty());
        const Result check = run({QStringLiteral("--unattended"), QStringLiteral("--check"),
                                  QStringLiteral("--settings"), settings});
        QVERIFY2(check.status == exitCompleted, qPrintable(check.text()));
        QVERIFY2(check.out.contains(QLatin1String("Up to date")), qPrintable(check.text()));
        const Result status =
            run({QStringLiteral("--status"), QStringLiteral("--installation-folder"), folder_});
        QVERIFY2(status.status == exitCompleted, qPrintable(status.text()));
        QVERIFY2(status.out.contains(QStringLiteral("Running: yes, main process %1").arg(jobPid())),
                 qPrintable(status.text()));
        QVERIFY2(status.out.contains(QStringLiteral("/Library/Logs/%1.log").arg(label)),
                 qPrintable(status.text()));

        // Killed, launchd starts it again after ThrottleInterval; until then it does not run.
        const qint64 pid = jobPid();
        QVERIFY(pid > 1);
        QVERIFY(::kill(pid_t(pid), SIGKILL) == 0);
        QVERIFY(eventually([&] { return jobPid() == 0; }));
        const Result stopped =
            run({QStringLiteral("--status"), QStringLiteral("--installation-folder"), folder_});
        QVERIFY2(stopped.out.contains(QLatin1String("Running: no")), qPrintable(stopped.text()));
    }

    // Over ssh there is no GUI domain: the files are in place, nothing is loaded, and the run
    // says why and what to do.
    void noGuiSession() {
        const quint16 port = testing::freePort();
        const Result result =
            install(writeSettings(port, QStringLiteral("Remote")),
                    {{QStringLiteral("LAUNCHCTL_STAND_IN_SESSION"), QStringLiteral("Background")}});
        QVERIFY2(result.status == exitNotRegistered, qPrintable(result.text()));
        QVERIFY2(result.both().contains(QLatin1String("Log in at the Mac")),
                 qPrintable(result.text()));
        QVERIFY(!loaded());
        QVERIFY(QFileInfo::exists(definitionPath()));
        QVERIFY(QFileInfo::exists(folder_ + QStringLiteral("/StartAgent.sh")));
    }
};

QTEST_GUILESS_MAIN(LaunchdLiveTest)
#include "LaunchdLiveTest.moc"
