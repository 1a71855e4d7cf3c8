#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/types.h>
#include <thread>

namespace platform {

struct EarlyProcess;

// An external program started directly, without a shell: every argument reaches it verbatim.
//
// The termination handler is called exactly once, on the task's own thread, after the process
// has ended and its piped output has been read to the end; waitUntilExit() returns after it, and
// the task's destructor joins that thread, so nothing of a task outlives it (a handler must not
// own the task it is called for: its thread cannot join itself). A program that
// cannot be started counts as ended at once: its handler still runs, with launched() false and
// launchError() telling why.
class Task : public std::enable_shared_from_this<Task> {
public:
    using TerminationHandler = std::function<void(const Task&)>;
    using DataHandler = std::function<void(const QByteArray&)>;

    static std::shared_ptr<Task> create(QString program, QStringList arguments);
    ~Task();
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    // Collect standard output (or error output) into a pipe, readable once the task has ended.
    void setCaptureStandardOutput(bool capture) { captureOutput_ = capture; }
    void setCaptureStandardError(bool capture) { captureError_ = capture; }
    // Error output delivered in chunks as it arrives, on a background thread. Implies a pipe.
    void setStandardErrorHandler(DataHandler handler) { errorHandler_ = std::move(handler); }
    // The program's environment ("NAME=value" each). Without one it gets ours, with a UTF-8
    // locale wherever ours has none: every argument is handed over in UTF-8, so a program that
    // decodes it by the locale (the agent's Java) must read it as UTF-8.
    void setEnvironment(QStringList environment) { environment_ = std::move(environment); }
    static QStringList utf8Environment();
    // A process the executable started before the engine was loaded: the first task to start
    // the same command, with the same environment and both outputs captured, takes it over
    // instead of starting its own. One at a time.
    static void offerEarlyProcess(EarlyProcess early);
    // Ends a process offered and never taken, at the end of a run.
    static void endUnclaimedEarlyProcess();
    void setTerminationHandler(TerminationHandler handler) {
        terminationHandler_ = std::move(handler);
    }

    // Starts a program that outlives the installer, in a session of its own, in the folder, its
    // output appended to the log file; its process id, or absent with the problem.
    static std::optional<qint64> startDetached(const QString& program, const QStringList& arguments,
                                               const QString& folder, const QString& logPath,
                                               QString* problem);

    // Starts the program and returns at once. Call once.
    void launch();
    // Blocks until the task has ended (at once when it could not start or was never launched).
    void waitUntilExit();

    const QString& program() const { return program_; }
    const QStringList& arguments() const { return arguments_; }
    bool launched() const { return launched_; }
    const QString& launchError() const { return launchError_; }
    pid_t processIdentifier() const { return pid_; }
    // The exit status, or 128 + the signal number for a process ended by a signal; -1 when it
    // never ran.
    int terminationStatus() const { return status_; }
    // Program and process id: never the arguments, which may hold secrets.
    QString description() const;

    QByteArray standardOutput() const;
    QByteArray standardError() const;

private:
    Task(QString program, QStringList arguments);
    void monitor(int outputFd, int errorFd);
    void finish();

    QString program_;
    QStringList arguments_;
    bool captureOutput_ = false;
    bool captureError_ = false;
    DataHandler errorHandler_;
    std::optional<QStringList> environment_;
    TerminationHandler terminationHandler_;

    bool launched_ = false;
    bool launchCalled_ = false;
    QString launchError_;
    pid_t pid_ = -1;
    int status_ = -1;
    QByteArray output_;
    QByteArray error_;

    mutable std::mutex mutex_;
    std::condition_variable ended_;
    bool hasEnded_ = false;
    std::thread monitor_;
};

} // namespace platform
