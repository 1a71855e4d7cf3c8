#pragma once

// What the live tests share: the built installer run as a separate process beside a real
// systemd user manager, host programs that can be slowed down or made to fail, and what really
// runs afterwards (the unit's state, the agent's processes, its answer, its files).

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <chrono>
#include <csignal>
#include <map>
#include <memory>
#include <optional>

namespace live {

using namespace std::chrono_literals;

inline const QString unitName = QStringLiteral("com.brellix.DataExtractorAgent.service");
inline const QString bundleIdentifier = QStringLiteral("com.brellix.DataExtractorAgentInstaller");

inline QString builtBundle() {
    return QStringLiteral(BUILT_BUNDLE_DIR);
}

// The scratch folder the test runs in; HOME is its sub-folder "home".
inline QString scratch() {
    return QDir::cleanPath(QDir::homePath() + QStringLiteral("/.."));
}

struct Result {
    int status = -1;
    QString out;
    QString err;
    QString both() const { return out + err; }
    // For failure messages: the status and the end of what was printed, where the outcome
    // stands (a test's message holds about 1000 characters).
    QString text() const {
        QString printed = QStringLiteral("--- out:\n%1--- err:\n%2").arg(out, err);
        if (printed.size() > 850)
            printed = QStringLiteral("...") + printed.right(850);
        return QStringLiteral("exit status %1\n%2").arg(status).arg(printed);
    }
};

// Runs a program to its end, bounded; a program still running then is killed.
inline Result
runProgram(const QString& program, const QStringList& arguments, const QByteArray& input = {},
           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
           std::chrono::milliseconds timeout = 120s) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Result result;
    if (!process.waitForStarted()) {
        result.err = process.errorString();
        return result;
    }
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(int(timeout.count()))) {
        process.kill();
        process.waitForFinished();
        result.err = QStringLiteral("(killed after %1 ms)\n").arg(timeout.count());
    } else if (process.exitStatus() == QProcess::NormalExit) {
        result.status = process.exitCode();
    }
    result.out += QString::fromUtf8(process.readAllStandardOutput());
    result.err += QString::fromUtf8(process.readAllStandardError());
    return result;
}

// Waits, bounded, for a program started on its own to end, and collects what it printed.
inline Result finish(QProcess& process, std::chrono::milliseconds timeout = 120s) {
    Result result;
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(int(timeout.count()))) {
        process.kill();
        process.waitForFinished();
        result.err = QStringLiteral("(killed after %1 ms)\n").arg(timeout.count());
    } else if (process.exitStatus() == QProcess::NormalExit) {
        result.status = process.exitCode();
    }
    result.out += QString::fromUtf8(process.readAllStandardOutput());
    result.err += QString::fromUtf8(process.readAllStandardError());
    return result;
}

inline QString systemctl(const QStringList& arguments) {
    const Result result = runProgram(QStringLiteral("/usr/bin/systemctl"),
                                     QStringList{QStringLiteral("--user")} + arguments, {},
                                     QProcessEnvironment::systemEnvironment(), 30s);
    return result.out.trimmed();
}

inline QString unitState() {
    return systemctl({QStringLiteral("is-active"), unitName});
}

// The unit's main process, 0 when it has none.
inline qint64 mainPid() {
    return systemctl({QStringLiteral("show"), QStringLiteral("-p"), QStringLiteral("MainPID"),
                      QStringLiteral("--value"), unitName})
        .toLongLong();
}

inline QString unitFile() {
    return QDir::homePath() + QStringLiteral("/.config/systemd/user/") + unitName;
}

// The ids of the agent processes (not imports) that run the jar of this folder.
inline QList<qint64> agentProcesses(const QString& folder) {
    const QByteArray jar = (folder + QStringLiteral("/extractor-agent.jar")).toUtf8();
    QList<qint64> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        const QList<QByteArray> arguments =
            testing::readFile(QStringLiteral("/proc/%1/cmdline").arg(entry)).split('\0');
        // StartAgent.sh names the jar relative to the folder it runs in.
        const bool ours =
            arguments.contains(jar) ||
            (arguments.contains("extractor-agent.jar") &&
             QFileInfo(QStringLiteral("/proc/%1/cwd").arg(entry)).symLinkTarget() == folder);
        if (ours && !arguments.contains("-import"))
            found.append(pid);
    }
    return found;
}

// Ends every process whose command line names a path under the folder (but this one). The
// user manager moves the processes it did not start into a scope of its own, where the tool
// that started it no longer ends them: an agent that StartAgent.sh started, say.
inline void endProcessesUnder(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder) + '/';
    const qint64 self = QCoreApplication::applicationPid();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || pid == self || pid <= 1)
            continue;
        if (testing::readFile(QStringLiteral("/proc/%1/cmdline").arg(entry)).contains(path))
            ::kill(pid_t(pid), SIGKILL);
    }
}

// Waits, bounded, until the condition holds.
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

inline bool answersNoMore(quint16 port, std::chrono::milliseconds timeout = 15s) {
    return eventually([port] { return testing::ask(port).isEmpty(); }, timeout);
}

// Every file under a folder, by relative path: the bytes, or "-> target" for a link.
using Snapshot = std::map<QString, QByteArray>;

inline Snapshot snapshot(const QString& root) {
    Snapshot files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString relative = QDir(root).relativeFilePath(path);
        files[relative] =
            info.isSymLink() ? "-> " + info.symLinkTarget().toUtf8() : testing::readFile(path);
    }
    return files;
}

// What changed between two snapshots of an installation folder, beyond what a run may add: its
// saved log and its archive copy of the settings. Empty when nothing else changed.
inline QString changesBeyondLogAndArchive(const Snapshot& before, const Snapshot& after) {
    static const QRegularExpression addedByRun(
        QStringLiteral("^(Installation log [^/]*\\.log|Archive/[^/]+)$"));
    // The installer's record of what it made names the new log and archive copy too.
    static const QString manifest = QStringLiteral(".installer-manifest.json");
    QStringList changes;
    for (const auto& [path, bytes] : before) {
        if (path == manifest)
            continue;
        const auto found = after.find(path);
        if (found == after.end())
            changes.append(QStringLiteral("missing: ") + path);
        else if (found->second != bytes)
            changes.append(QStringLiteral("changed: %1 (%2 bytes, was %3)")
                               .arg(path)
                               .arg(found->second.size())
                               .arg(bytes.size()));
    }
    for (const auto& [path, bytes] : after)
        if (!before.contains(path) && !addedByRun.match(path).hasMatch() && path != manifest)
            changes.append(QStringLiteral("added: ") + path);
    return changes.join(QLatin1Char('\n'));
}

// Host programs that can be told to pause or fail. The wrapper is bind-mounted over the real
// program inside the private mount namespace of the test's user manager, so the installer and
// the manager's units start it under the real program's path.
//
// A mode line in the file "<program>-mode" tells what to do:
//   java:      KIND ACTION [SECONDS [TEXT]]   KIND: import or run; ACTION: fail, pause-before,
//              pause-after; with TEXT only when the settings file (the last argument) holds it
//   systemctl: VERBS pause-after SECONDS      VERBS: comma-separated, e.g. stop,disable
// and for systemctl, a file "systemctl-lost-after" that names a verb: once that verb has run,
// every later command fails as without a manager ("systemctl-lost"); while a file
// "systemctl-broken" exists, it fails as a systemctl that cannot run.
// A pause happens once: the wrapper takes the mode away; it then writes "reached-<program>"
// with its own id and the id of its sleep, and sleeps.
class HostPrograms {
public:
    HostPrograms() : folder_(scratch() + QStringLiteral("/host")) { QDir().mkpath(folder_); }
    ~HostPrograms() {
        for (auto it = mounts_.crbegin(); it != mounts_.crend(); ++it)
            runProgram(QStringLiteral("/bin/umount"), {QStringLiteral("-l"), *it});
    }
    HostPrograms(const HostPrograms&) = delete;
    HostPrograms& operator=(const HostPrograms&) = delete;
    QString folder() const { return folder_; }

    // Empty on success, else why not.
    QString wrapJava() {
        const QString real = QFileInfo(QStringLiteral("/usr/bin/java")).canonicalFilePath();
        if (real.isEmpty())
            return QStringLiteral("no /usr/bin/java");
        // The JDK under another path first: the wrapper starts the launcher from there, which
        // finds its libraries beside itself.
        const QString home = QFileInfo(real).dir().absoluteFilePath(QStringLiteral(".."));
        const QString copy = folder_ + QStringLiteral("/jdk");
        QDir().mkpath(copy);
        if (QString problem = bind(home, copy); !problem.isEmpty())
            return problem;
        const QString relative = QDir(QDir::cleanPath(home)).relativeFilePath(real);
        const QString script = QStringLiteral(R"(#!/bin/sh
host='%1'
real='%2'
kind=run
for a in "$@"; do [ "$a" = -import ] && kind=import; done
for last in "$@"; do :; done
read -r k action seconds text <"$host/java-mode" 2>/dev/null
if [ "$k" = "$kind" ] && { [ -z "$text" ] || grep -qF -- "$text" "$last" 2>/dev/null; }; then
    case $action in
    fail)
        echo "Agent error: the test refuses this $kind. The agent stopped." >&2
        exit 1 ;;
    pause-before)
        if mv "$host/java-mode" "$host/java-mode.$$" 2>/dev/null; then
            sleep "$seconds" & echo "$$ $!" >"$host/reached-java.$$" && mv "$host/reached-java.$$" "$host/reached-java"
            wait $!
        fi ;;
    pause-after)
        if mv "$host/java-mode" "$host/java-mode.$$" 2>/dev/null; then
            "$real" "$@"; status=$?
            sleep "$seconds" & echo "$$ $!" >"$host/reached-java.$$" && mv "$host/reached-java.$$" "$host/reached-java"
            wait $!
            exit $status
        fi ;;
    esac
fi
exec "$real" "$@"
)")
                                   .arg(folder_, copy + QLatin1Char('/') + relative);
        return install(QStringLiteral("java"), script, real);
    }

    QString wrapSystemctl() {
        const QString real = folder_ + QStringLiteral("/systemctl-real");
        if (!QFile::exists(real) && !QFile::copy(QStringLiteral("/usr/bin/systemctl"), real))
            return QStringLiteral("can't copy systemctl");
        QFile::setPermissions(real, QFile::permissions(real) | QFile::ExeOwner);
        const QString script = QStringLiteral(R"(#!/bin/sh
host='%1'
real='%2'
# A systemctl that cannot run, as one whose shared library is gone.
if [ -e "$host/systemctl-broken" ]; then
    echo "systemctl: error while loading shared libraries: libsystemd-shared.so: cannot open shared object file" >&2
    exit 127
fi
# A manager that has gone: every command says so.
if [ -e "$host/systemctl-lost" ]; then
    echo "Failed to connect to bus: No such file or directory" >&2
    exit 1
fi
verb=
for a in "$@"; do case $a in -*) ;; *) verb=$a; break ;; esac; done
# The manager goes once that verb has run.
lost_after=$(cat "$host/systemctl-lost-after" 2>/dev/null)
if [ -n "$verb" ] && [ "$verb" = "$lost_after" ]; then
    "$real" "$@"; status=$?
    : >"$host/systemctl-lost"
    exit $status
fi
read -r verbs action seconds <"$host/systemctl-mode" 2>/dev/null
case ",$verbs," in
*",$verb,"*)
    if [ -n "$verb" ] && mv "$host/systemctl-mode" "$host/systemctl-mode.$$" 2>/dev/null; then
        "$real" "$@"; status=$?
        sleep "$seconds" & echo "$$ $! $verb" >"$host/reached-systemctl.$$" && mv "$host/reached-systemctl.$$" "$host/reached-systemctl"
        wait $!
        exit $status
    fi ;;
esac
exec "$real" "$@"
)")
                                   .arg(folder_, real);
        return install(QStringLiteral("systemctl"), script, QStringLiteral("/usr/bin/systemctl"));
    }

    // An lsof that sees no listener, as a plain user's lsof sees another user's program.
    QString wrapLsofSeeingNothing() {
        const QString real = QFileInfo(QStringLiteral("/usr/bin/lsof")).canonicalFilePath();
        if (real.isEmpty())
            return QStringLiteral("no /usr/bin/lsof");
        return install(QStringLiteral("lsof"), QStringLiteral("#!/bin/sh\nexit 1\n"), real);
    }

    void setMode(const QString& program, const QString& mode) {
        QFile::remove(folder_ + QStringLiteral("/reached-") + program);
        testing::writeFile(folder_ + QLatin1Char('/') + program + QStringLiteral("-mode"),
                           mode.toUtf8() + '\n');
    }
    void clearModes() {
        for (const QString& program : {QStringLiteral("java"), QStringLiteral("systemctl")}) {
            QFile::remove(folder_ + QLatin1Char('/') + program + QStringLiteral("-mode"));
            QFile::remove(folder_ + QStringLiteral("/reached-") + program);
        }
    }
    // The ids of the paused wrapper and its sleep once it has paused; empty if it did not
    // within the time, or the process given has ended first.
    QList<qint64> waitForPause(const QString& program, const QProcess* installer = nullptr,
                               std::chrono::milliseconds timeout = 60s) const {
        const QString marker = folder_ + QStringLiteral("/reached-") + program;
        eventually(
            [&] {
                return QFile::exists(marker) ||
                       (installer && installer->state() == QProcess::NotRunning);
            },
            timeout);
        QList<qint64> ids;
        const QByteArray line = testing::readFile(marker).simplified();
        for (const QByteArray& word : line.split(' ')) {
            bool number = false;
            const qint64 id = word.toLongLong(&number);
            if (number)
                ids.append(id);
        }
        if (!line.isEmpty())
            qInfo("paused: %s %s", qPrintable(program), line.constData());
        return ids;
    }
    // Ends a paused wrapper and its sleep, as if the host program had been killed too.
    static void kill(const QList<qint64>& ids) {
        for (qint64 id : ids)
            if (id > 1) // never 0 or -1: those would reach a whole group
                ::kill(pid_t(id), SIGKILL);
    }

private:
    QString bind(const QString& source, const QString& target) {
        const Result result =
            runProgram(QStringLiteral("/bin/mount"), {QStringLiteral("--bind"), source, target});
        if (result.status != 0)
            return QStringLiteral("mount --bind %1 %2: %3").arg(source, target, result.both());
        mounts_.append(target);
        return QString();
    }
    QString install(const QString& name, const QString& script, const QString& over) {
        const QString path = folder_ + QLatin1Char('/') + name;
        testing::writeFile(path, script.toUtf8());
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                        QFile::ReadOther | QFile::ExeOther);
        return bind(path, over);
    }

    QString folder_;
    QStringList mounts_;
};

// A program of the test's own that holds a port: "LiveInstallTest --hold-port PORT", as this
// user or, through setpriv, as another (the test runs as root).
class PortHolder {
public:
    explicit PortHolder(quint16 port, std::optional<uint> asUser = std::nullopt) {
        const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        const QStringList holding{QStringLiteral("--hold-port"), QString::number(port)};
        if (asUser) {
            process_.setProgram(QStringLiteral("/usr/bin/setpriv"));
            process_.setArguments(QStringList{QStringLiteral("--reuid=%1").arg(*asUser),
                                              QStringLiteral("--regid=%1").arg(*asUser),
                                              QStringLiteral("--clear-groups"), self} +
                                  holding);
        } else {
            process_.setProgram(self);
            process_.setArguments(holding);
        }
        process_.start();
        process_.waitForStarted();
        process_.waitForReadyRead(10000);
    }
    ~PortHolder() {
        process_.kill();
        process_.waitForFinished();
    }
    qint64 pid() const { return process_.processId(); }
    // The name the kernel gives it, as a tool that looks it up shows it.
    QString name() const {
        return QString::fromUtf8(testing::readFile(QStringLiteral("/proc/%1/comm").arg(pid())))
            .trimmed();
    }
    bool running() const { return process_.state() == QProcess::Running; }

private:
    QProcess process_;
};

} // namespace live
