// The installer's unattended mode, run as its own process, against the launchctl stand-in,
// which runs the agent as launchd would: what runs afterwards is checked through the stand-in
// and the port, not what the installer says. Each case has a scratch home of its own.

#include "../Unattended/LiveFixture.h"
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
#include <unistd.h>

using namespace std::chrono_literals;
using live::eventually;
using live::finish;
using live::Result;
using testing::readFile;
using testing::writeFile;

namespace {

const QString label = QStringLiteral("com.brellix.DataExtractorAgent");

// The exit statuses the unattended mode documents.
constexpr int exitCompleted = 0;
constexpr int exitFailed = 1;
constexpr int exitNotRegistered = 4;
constexpr int exitInterrupted = 7;

// What the next run says when it finds an interrupted installation and deals with it.
const QRegularExpression
    recoveryLine(QStringLiteral("(?i)interrupted.*\\b(restored|finished|completed)\\b"));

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
        environment.insert(QStringLiteral("INSTALLER_CLI_LAUNCHCTL"), wrapper());
        for (const auto& [name, value] : changes)
            environment.insert(name, value);
        return environment;
    }

    // The stand-in as the installer runs it: told by the file "launchctl-mode" to act once on
    // a verb, "VERB pause-after SECONDS" (it then writes its own id and its sleep's to
    // "reached-launchctl") or "VERB refuse-on-output" (launchd's words on standard output).
    QString wrapper() const { return home_->path() + QStringLiteral("/launchctl"); }
    void writeWrapper() const {
        const QString script = QStringLiteral(R"(#!/bin/sh
home='%1'
real='%2'
verb=
[ -f "$home/launchctl-mode" ] && read -r verb action seconds <"$home/launchctl-mode"
if [ -n "$verb" ] && [ "$1" = "$verb" ] && mv "$home/launchctl-mode" "$home/launchctl-mode.$$" 2>/dev/null; then
    case $action in
    pause-after)
        "$real" "$@"; status=$?
        sleep "$seconds" & echo "$$ $!" >"$home/reached.$$" && mv "$home/reached.$$" "$home/reached-launchctl"
        wait $!
        exit $status ;;
    refuse-on-output)
        echo "Load failed: 5: Input/output error"
        exit 0 ;;
    esac
fi
exec "$real" "$@"
)")
                                   .arg(home_->path(), QStringLiteral(LAUNCHCTL_STAND_IN));
        writeFile(wrapper(), script.toUtf8());
        QFile::setPermissions(wrapper(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void setMode(const QString& mode) const {
        QFile::remove(home_->path() + QStringLiteral("/reached-launchctl"));
        writeFile(home_->path() + QStringLiteral("/launchctl-mode"), mode.toUtf8() + '\n');
    }
    // The ids of the paused wrapper and its sleep; empty if it did not pause in time or the
    // installer ended first.
    QList<qint64> waitForPause(const QProcess& installer) const {
        const QString marker = home_->path() + QStringLiteral("/reached-launchctl");
        eventually(
            [&] { return QFile::exists(marker) || installer.state() == QProcess::NotRunning; },
            60s);
        QList<qint64> ids;
        for (const QByteArray& word : readFile(marker).simplified().split(' '))
            if (const qint64 id = word.toLongLong(); id > 1)
                ids.append(id);
        return ids;
    }
    static void endPaused(const QList<qint64>& ids) {
        for (qint64 id : ids)
            ::kill(pid_t(id), SIGKILL);
    }

    Result launchctl(const QStringList& arguments) const {
        return live::runProgram(QStringLiteral(LAUNCHCTL_STAND_IN), arguments, {}, environment());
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
        return live::runProgram(installer_, arguments, {}, environment(changes));
    }
    static QStringList installArguments(const QString& settings, const QStringList& extra) {
        return QStringList{QStringLiteral("--unattended"), QStringLiteral("--accept-license"),
                           QStringLiteral("--settings"), settings} +
               extra;
    }
    Result install(const QString& settings, const std::map<QString, QString>& changes = {},
                   const QStringList& extra = {}) {
        return run(installArguments(settings, extra), changes);
    }
    // An installation run on its own, to be signalled while it runs.
    std::unique_ptr<QProcess> start(const QString& settings) const {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment());
        process->start(installer_, installArguments(settings, {}));
        if (!process->waitForStarted())
            qWarning("can't start the installer: %s", qPrintable(process->errorString()));
        process->closeWriteChannel();
        return process;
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
        writeWrapper();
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

    // The new registration fails: the run fails with why, and the earlier agent runs again from
    // its own list, as it was.
    void failedReinstallRestoresEarlier_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("earlierRuns");
        // launchd refuses the new list with "Load failed" and status 0: its Program is missing.
        QTest::newRow("missing program, earlier agent running")
            << QStringLiteral("missing program") << true;
        // Killed just after its start, launchd holds it back for ThrottleInterval: loaded, no
        // process. Stopping it unloaded it; the undo loads it again.
        QTest::newRow("missing program, earlier job loaded, not running")
            << QStringLiteral("missing program") << false;
        QTest::newRow("launchctl's refusal on standard output")
            << QStringLiteral("refused on output") << true;
        QTest::newRow("the new agent never answers") << QStringLiteral("never answers") << true;
    }
    void failedReinstallRestoresEarlier() {
        QFETCH(QString, fault);
        QFETCH(bool, earlierRuns);
        const quint16 port = testing::freePort();
        const Earlier earlier = installEarlier(port, QStringLiteral("Earlier"));
        if (QTest::currentTestFailed())
            return;
        if (!earlierRuns) {
            QVERIFY(earlier.pid > 1 && ::kill(pid_t(earlier.pid), SIGKILL) == 0);
            QVERIFY(eventually([&] { return loaded() && jobPid() == 0; }));
        }
        QStringList extra;
        QString why = QStringLiteral("Load failed: 5: Input/output error");
        if (fault == u"missing program") {
            breakTheTemplate();
        } else if (fault == u"refused on output") {
            setMode(QStringLiteral("load refuse-on-output"));
        } else {
            const QString name = QStringLiteral("Extractor/extractor-agent.properties");
            bundle_->writeResource(name,
                                   readFile(bundle_->resourcePath() + QLatin1Char('/') + name) +
                                       "test.mode=never-answer\n");
            extra = {QStringLiteral("--wait"), QStringLiteral("5")};
            why = QStringLiteral("but does not answer on port %1").arg(port);
        }
        const Result result = install(writeSettings(port, QStringLiteral("Broken")), {}, extra);
        QVERIFY2(result.status == exitFailed, qPrintable(result.text()));
        QVERIFY2(result.both().contains(why), qPrintable(result.text()));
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
        QCOMPARE(testing::listeningProcesses(QStringLiteral("/usr/bin/lsof"), port),
                 QStringList{QString::number(pid)});
    }

    // --keep-old-settings: the installed settings file stays byte for byte; the agent runs on
    // its port again, with the name given, from the same list.
    void reinstallKeepingOldSettings() {
        const quint16 port = testing::freePort();
        const Earlier earlier = installEarlier(port, QStringLiteral("Kept"));
        if (QTest::currentTestFailed())
            return;
        const QString properties = folder_ + QStringLiteral("/extractor-agent.properties");
        const QByteArray before = readFile(properties);
        const QString settings = files_ + QStringLiteral("/keep.conf");
        writeFile(settings, QStringLiteral("installation.folder=%1\nagent.name=Kept again\n")
                                .arg(folder_)
                                .toUtf8());
        const Result result = install(settings, {}, {QStringLiteral("--keep-old-settings")});
        QVERIFY2(result.status == exitCompleted, qPrintable(result.text()));
        QCOMPARE(readFile(properties), before);
        QCOMPARE(readFile(definitionPath()), earlier.definition);
        QVERIFY2(testing::waitForAnswer(port).contains("name=Kept again"),
                 testing::ask(port).constData());
        const qint64 pid = jobPid();
        QVERIFY(pid > 1 && pid != earlier.pid);
        QVERIFY(!processRuns(earlier.pid));
    }

    // kill -9 of the installer in the middle of a reinstallation, inside launchctl: the next
    // run deals with what was left, says so, and completes; one job runs the new agent.
    void killedInstallerRecovers_data() {
        QTest::addColumn<QString>("mode");
        QTest::newRow("after the earlier job was removed")
            << QStringLiteral("remove pause-after 60");
        QTest::newRow("after the new list was loaded") << QStringLiteral("load pause-after 60");
    }
    void killedInstallerRecovers() {
        QFETCH(QString, mode);
        const quint16 port = testing::freePort();
        const Earlier earlier = installEarlier(port, QStringLiteral("Before"));
        if (QTest::currentTestFailed())
            return;
        const QString settings = writeSettings(port, QStringLiteral("After"));
        setMode(mode);
        const std::unique_ptr<QProcess> installer = start(settings);
        const QList<qint64> paused = waitForPause(*installer);
        if (paused.isEmpty())
            QFAIL(qPrintable(QStringLiteral("never paused: ") + finish(*installer).text()));
        // Never 0 or -1: those would reach a whole group.
        QVERIFY(installer->processId() > 1);
        QVERIFY(::kill(pid_t(installer->processId()), SIGKILL) == 0);
        const Result killed = finish(*installer, 10s);
        endPaused(paused);
        QCOMPARE(killed.status, -1);

        const Result next = install(settings);
        QVERIFY2(next.status == exitCompleted, qPrintable(next.text()));
        QVERIFY2(next.out.contains(recoveryLine), qPrintable(next.text()));
        QVERIFY2(testing::waitForAnswer(port).contains("name=After"),
                 testing::ask(port).constData());
        const qint64 pid = jobPid();
        QVERIFY(pid > 1 && pid != earlier.pid);
        QVERIFY(!processRuns(earlier.pid));
        QCOMPARE(testing::listeningProcesses(QStringLiteral("/usr/bin/lsof"), port),
                 QStringList{QString::number(pid)});
    }

    // SIGTERM while the new list has just been loaded undoes the reinstallation: the earlier
    // agent runs again from its own list, and the run ends with its own status.
    void signalledReinstallIsUndone() {
        const quint16 port = testing::freePort();
        const Earlier earlier = installEarlier(port, QStringLiteral("Before"));
        if (QTest::currentTestFailed())
            return;
        setMode(QStringLiteral("load pause-after 60"));
        const std::unique_ptr<QProcess> installer =
            start(writeSettings(testing::freePort(), QStringLiteral("After")));
        const QList<qint64> paused = waitForPause(*installer);
        if (paused.isEmpty())
            QFAIL(qPrintable(QStringLiteral("never paused: ") + finish(*installer).text()));
        QVERIFY(installer->processId() > 1);
        QVERIFY(::kill(pid_t(installer->processId()), SIGTERM) == 0);
        // The launchctl it waits for ends; the undo runs from there.
        endPaused(paused);
        const Result result = finish(*installer);
        QVERIFY2(result.status == exitInterrupted, qPrintable(result.text()));
        QVERIFY2(
            result.out.contains(QStringLiteral("Installation interrupted: the earlier installation "
                                               "was restored and its agent runs again on port %1.")
                                    .arg(port)),
            qPrintable(result.text()));
        QCOMPARE(readFile(definitionPath()), earlier.definition);
        QCOMPARE(testing::waitForAnswer(port), earlier.answer);
        QVERIFY(jobPid() > 1);
        QVERIFY(!QFileInfo::exists(folder_ + QStringLiteral("/.installer-transaction")));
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

    // The agent's log in ~/Library/Logs is the installation's doing, as its property list names
    // it: the manifest records it, --uninstall keeps it and says so, --purge removes it, but only
    // a regular file of the user's own, never through a link.
    void purgeRemovesTheAgentLog_data() {
        QTest::addColumn<QStringList>("runs");
        QTest::addColumn<QString>("inItsPlace");
        QTest::addColumn<bool>("removed");
        const QString uninstall = QStringLiteral("--uninstall");
        const QString purge = QStringLiteral("--purge");
        QTest::newRow("--uninstall keeps it") << QStringList{uninstall} << QString() << false;
        QTest::newRow("--purge removes it") << QStringList{purge} << QString() << true;
        QTest::newRow("--uninstall, then --purge")
            << QStringList{uninstall, purge} << QString() << true;
        QTest::newRow("a link in its place")
            << QStringList{purge} << QStringLiteral("link") << false;
        // The test runs as root: a file can be given to nobody.
        QTest::newRow("another user's file")
            << QStringList{purge} << QStringLiteral("other owner") << false;
    }
    void purgeRemovesTheAgentLog() {
        QFETCH(QStringList, runs);
        QFETCH(QString, inItsPlace);
        QFETCH(bool, removed);
        const Earlier earlier = installEarlier(testing::freePort(), QStringLiteral("Logged"));
        if (QTest::currentTestFailed())
            return;
        const QString log =
            home_->path() + QStringLiteral("/Library/Logs/") + label + QStringLiteral(".log");
        QVERIFY(QFileInfo(log).isFile());
        QVERIFY2(
            readFile(folder_ + QStringLiteral("/.installer-manifest.json")).contains(log.toUtf8()),
            readFile(folder_ + QStringLiteral("/.installer-manifest.json")));
        const QString target = files_ + QStringLiteral("/not-the-log");
        writeFile(target, "the user's own");
        if (inItsPlace == QLatin1String("link")) {
            QVERIFY(QFile::remove(log));
            QVERIFY(QFile::link(target, log));
        } else if (inItsPlace == QLatin1String("other owner")) {
            if (::geteuid() != 0)
                QSKIP("needs root to give the log to another user");
            QVERIFY(::chown(QFile::encodeName(log).constData(), 65534, 65534) == 0);
        }
        Result result;
        for (const QString& mode : runs) {
            QStringList arguments{QStringLiteral("--uninstall"),
                                  QStringLiteral("--installation-folder"), folder_};
            if (mode == QLatin1String("--purge"))
                arguments.append(mode);
            result = run(arguments);
            QVERIFY2(result.status == exitCompleted, qPrintable(result.text()));
        }
        QCOMPARE(QFileInfo(log).exists() || QFileInfo(log).isSymLink(), !removed);
        if (!removed && runs.last() == QLatin1String("--uninstall"))
            QVERIFY2(result.out.contains(QStringLiteral("remove them with --purge): ")) &&
                         result.out.contains(log),
                     qPrintable(result.text()));
        if (!inItsPlace.isEmpty()) {
            QVERIFY2(result.out.contains(QStringLiteral("%1 is not a regular file of this user: "
                                                        "it stays")
                                             .arg(log)),
                     qPrintable(result.text()));
            QCOMPARE(readFile(target), QByteArray("the user's own"));
        }
        // Once purged, nothing of the installation is left to name it.
        if (runs.last() == QLatin1String("--purge"))
            QVERIFY(!QFileInfo::exists(folder_ + QStringLiteral("/.installer-manifest.json")));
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
