#pragma once

#include "Platform/HostPrograms.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {
class Task;
}

namespace testing {

// Points HOME at a fresh temporary folder for the life of the object.
class TemporaryHome {
public:
    TemporaryHome();
    ~TemporaryHome();
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QByteArray previous_;
    bool hadPrevious_ = false;
};

// A bundle laid out like the built one, in a temporary folder, installed as the main bundle.
class FixtureBundle {
public:
    // With the built agent's files and launch-agent template unless told otherwise.
    explicit FixtureBundle(bool withBuiltResources = true);
    ~FixtureBundle();
    QString bundlePath() const;
    QString extractorPath() const;
    QString resourcePath() const;
    void setInfo(const std::map<QString, QString>& info);
    void writeResource(const QString& relativePath, const QByteArray& contents,
                       bool executable = false) const;

private:
    QTemporaryDir dir_;
};

// One recorded start of a fake host program.
struct Invocation {
    QString program;
    QStringList arguments;
};

// Shell scripts that stand in for the host programs: each records its argument vector and then
// runs a scripted body (default: exit 0 quietly; launchctl: launchdScript()). Installed as the
// current host programs.
class FakeHost {
public:
    FakeHost();
    ~FakeHost();
    // Replaces one program's body: plain sh; "$@" are its arguments.
    void setScript(const QString& program, const QString& body);
    // A launchctl body that keeps a launchd domain in the fake's folder, as tests/macos/launchctl
    // does, but runs nothing: "load" loads the list's label ("Load failed: 5: Input/output
    // error", status 0, for one already loaded or a list without one), a job with RunAtLoad or
    // KeepAlive then runs as process 4242; "list LABEL" prints its dump ("PID" while it runs),
    // and fails with 113 for an unknown label; "remove" ends the job at once; "print gui/UID"
    // answers. before runs first and may exit itself.
    QString launchdScript(const QString& before = QString()) const;
    // A job loaded into that domain, running as pid (0: loaded, not running).
    void loadLaunchdJob(const QString& label, qint64 pid = 4242) const;
    bool launchdJobLoaded(const QString& label) const;
    // The folder of that domain: one file a loaded job.
    QString launchdDomain() const;
    // The path of a fake, for programs the host list does not name.
    QString pathOf(const QString& program) const;
    std::vector<Invocation> invocations() const;
    std::vector<Invocation> invocationsOf(const QString& program) const;
    QString folder() const { return dir_.path(); }
    // The platform's real programs but for launchctl, this fake's, with launchd as the service
    // manager; returns the first real program that is not installed, if any.
    std::optional<QString> useRealProgramsButLaunchctl() const;
    // The ids the fake lsof prints stand for the user's Java running this jar (the agent the
    // stop step may signal); until it is given they are looked up in the real process table.
    void setAgentJar(const QString& jar) { *agentJar_ = jar; }

private:
    QTemporaryDir dir_;
    platform::HostPrograms previous_;
    std::shared_ptr<QString> agentJar_ = std::make_shared<QString>();
};

// The launch-agent manager's look for the user's GUI domain before a load: "print gui/UID".
QStringList launchdSessionQuery();

// Collects texts from any thread, and waits for them.
class Recorder {
public:
    Recorder() = default;
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    void add(const QString& text);
    QStringList texts() const;
    // Waits until the predicate holds over the texts, or the time is up.
    bool waitFor(const std::function<bool(const QStringList&)>& predicate,
                 std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
    bool waitForCount(qsizetype count,
                      std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    QStringList texts_;
};

// A program that runs until it is ended, and tells when it has ended (its termination status as
// text). Killed at the end of the object's life if it is still running.
struct Running {
    std::shared_ptr<platform::Task> task;
    Recorder ended;

    Running(const QString& program, const QStringList& arguments);
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    bool hasEnded() const { return !ended.texts().isEmpty(); }
};

// What the server on 127.0.0.1:port answers; empty when nothing listens.
QByteArray ask(quint16 port);
// Asks until there is an answer, for up to 30 s.
QByteArray waitForAnswer(quint16 port);
// The ids of the processes that listen on the TCP port, as the given lsof lists them.
QStringList listeningProcesses(const QString& lsof, quint16 port);
// Whether the process runs: it exists and has not exited. One that has exited but that its
// parent has not reaped yet (a zombie) does not, although kill(pid, 0) still reaches it.
bool processRuns(qint64 pid);

// A file or folder that nobody may change, rename or remove (chattr +i) for the life of the
// object, where the file system and the user allow it: as a read-only or full disk would, for
// the superuser too.
class Immutable {
public:
    explicit Immutable(QString path);
    ~Immutable();
    Immutable(const Immutable&) = delete;
    Immutable& operator=(const Immutable&) = delete;
    bool active() const { return active_; }

private:
    QString path_;
    bool active_ = false;
};

// A smaller largest file for the life of the object, for the whole process and the programs it
// starts: writes beyond it fail (EFBIG), as on a full disk, for every user, the superuser too.
class FileSizeLimit {
public:
    explicit FileSizeLimit(quint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    quint64 previousLimit_ = 0;
    void (*previousHandler_)(int) = nullptr;
};

QByteArray readFile(const QString& path);
// The values the stand-in agent imported into the folder: "key.NAME" and "parameter.NAME".
std::map<QString, QString> importedValues(const QString& folder);
void writeFile(const QString& path, const QByteArray& contents);
// The host's service manager becomes systemd's user manager, reachable through a session bus in
// the runtime folder (XDG_RUNTIME_DIR points there); the caller unsets XDG_RUNTIME_DIR after.
void useSystemdUserManager(const QString& runtimeFolder);
// What is wrong with a result file (--result-json) by the shipped JSON Schema, a line each;
// empty when it is valid.
QString resultSchemaProblems(const QString& path);
// A TCP port nothing is bound to right now, below the range of outgoing connections' ports.
quint16 freePort();

// A port kept bound, not listening, while the object lives: a connection to it is refused and
// nothing else can listen on it. A port from freePort() is free only until a test beside this
// one is given it too.
class HeldPort {
public:
    HeldPort();
    ~HeldPort();
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;
    quint16 port() const { return port_; }

private:
    int socket_ = -1;
    quint16 port_ = 0;
};

} // namespace testing
