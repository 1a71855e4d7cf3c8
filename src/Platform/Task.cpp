/*
 * Runs external programs and collects their output. launch() starts the program, or takes over a
 * matching process that was offered earlier, then hands the pipes to a thread running monitor().
 * That thread drains the pipes, reaps the child and calls finish(), which runs the termination
 * handler and then wakes waitUntilExit(). A failed start goes to finish() on a thread as well, so
 * callers see one kind of ending. The setters take no lock, so they must be called before
 * launch(); mutex_ guards the collected output and the ended flag. startDetached() stands apart:
 * it creates no Task and captures nothing.
 */
#include "Task.h"

#include "EarlyProcess.h"
#include "Host.h"

#include <QCoreApplication>
#include <QFile>
#include <QtGlobal>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// Takes the descriptor by reference and sets it to -1, so closing twice is harmless and
// monitor()'s loop can tell which pipes are still open.
void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// What the executable started before the engine was loaded, until a task takes it over.
std::mutex earlyMutex;
// Callers hold earlyMutex for as long as they use the returned reference.
std::optional<EarlyProcess>& offeredEarly() {
    static std::optional<EarlyProcess> early;
    return early;
}

// The program is encoded as a file name, the arguments as UTF-8. launch() compares this result
// with the offered command, so a different encoding on either side would prevent the takeover.
std::vector<std::string> commandOf(const QString& program, const QStringList& arguments) {
    std::vector<std::string> command{QFile::encodeName(program).toStdString()};
    for (const QString& argument : arguments)
        command.push_back(argument.toStdString());
    return command;
}

} // namespace

QStringList Task::utf8Environment() {
    QStringList environment;
    for (const std::string& pair : platform::utf8Environment())
        environment.append(QString::fromStdString(pair));
    return environment;
}

// The slot holds one process: a second offer ends the first before replacing it.
void Task::offerEarlyProcess(EarlyProcess early) {
    std::lock_guard lock(earlyMutex);
    if (offeredEarly())
        endEarlyProcess(*offeredEarly());
    offeredEarly() = std::move(early);
}

void Task::endUnclaimedEarlyProcess() {
    std::lock_guard lock(earlyMutex);
    if (offeredEarly())
        endEarlyProcess(*offeredEarly());
    offeredEarly().reset();
}

// The constructor is private, which rules out std::make_shared here.
std::shared_ptr<Task> Task::create(QString program, QStringList arguments) {
    return std::shared_ptr<Task>(new Task(std::move(program), std::move(arguments)));
}

Task::Task(QString program, QStringList arguments)
    : program_(std::move(program)), arguments_(std::move(arguments)) {}

Task::~Task() {
    // The monitor only ever runs while the task exists: it is joined, never left to itself.
    // Its handlers never own the task, so the last owner is never the monitor itself.
    if (monitor_.joinable()) {
        if (monitor_.get_id() == std::this_thread::get_id())
            qFatal("A task's own handler released the last reference to it");
        monitor_.join();
    }
}

QString Task::description() const {
    return pid_ > 0 ? QStringLiteral("%1[%2]").arg(program_, QString::number(pid_)) : program_;
}

// Returns a copy under the lock, because the monitor thread may still be appending.
QByteArray Task::standardOutput() const {
    std::lock_guard lock(mutex_);
    return output_;
}

QByteArray Task::standardError() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void Task::launch() {
    // A second launch must stop here: assigning to monitor_ while it is joinable would terminate
    // the program.
    if (launchCalled_)
        return;
    launchCalled_ = true;

    const bool pipeOutput = captureOutput_;
    const bool pipeError = captureError_ || bool(errorHandler_);
    const std::vector<std::string> command = commandOf(program_, arguments_);
    std::vector<std::string> environment;
    if (environment_)
        for (const QString& pair : *environment_)
            environment.push_back(pair.toStdString());
    else
        environment = platform::utf8Environment();

    StartedProcess started;
    int spawnError = 0;
    {
        // Taken over only when it is exactly what would be started here.
        std::lock_guard lock(earlyMutex);
        // Both outputs must be wanted here, as the header promises for a takeover. Emptying the
        // slot without ending the process passes it to this task, so endUnclaimedEarlyProcess() no
        // longer touches it.
        if (std::optional<EarlyProcess>& early = offeredEarly();
            early && pipeOutput && pipeError && early->command == command &&
            early->environment == environment) {
            started = early->process;
            early.reset();
        }
    }
    if (started.pid <= 0)
        spawnError = startProcess(command, environment, pipeOutput, pipeError, &started);
    // Set before the thread starts, since monitor() reads pid_ without a lock.
    if (spawnError == 0)
        pid_ = started.pid;
    int outputRead = started.output;
    int errorRead = started.error;

    if (spawnError != 0) {
        launchError_ = QCoreApplication::translate("Task", "Can't start %1: %2")
                           .arg(program_, QString::fromLocal8Bit(std::strerror(spawnError)));
        // Still the task's own thread, as for every other ending.
        monitor_ = std::thread([this] { finish(); });
        return;
    }
    launched_ = true;
    monitor_ = std::thread([this, outputRead, errorRead] { monitor(outputRead, errorRead); });
}

std::optional<qint64> Task::startDetached(const QString& program, const QStringList& arguments,
                                          const QString& folder, const QString& logPath,
                                          QString* problem) {
    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> encoded{path};
    for (const QString& argument : arguments)
        encoded.push_back(argument.toUtf8());
    // These pointers borrow from the byte arrays in encoded, which must stay alive and unchanged
    // until posix_spawn returns. The same holds for envp below.
    std::vector<char*> argv;
    for (QByteArray& argument : encoded)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> environmentEncoded;
    for (const QString& pair : utf8Environment())
        environmentEncoded.push_back(pair.toUtf8());
    std::vector<char*> envp;
    for (QByteArray& pair : environmentEncoded)
        envp.push_back(pair.data());
    envp.push_back(nullptr);

    const QByteArray directory = QFile::encodeName(folder);
    const QByteArray log = QFile::encodeName(logPath);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.constData(),
                                     O_WRONLY | O_APPEND | O_CREAT, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // The actions run in the order added. The log is opened before the folder changes, so a
    // relative log path is resolved against the caller's folder, but a relative program path
    // against the new one.
    posix_spawn_file_actions_addchdir_np(&actions, directory.constData());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    host::keepOnlyGivenDescriptors(attributes, actions);
    // A session of its own: it outlives the installer and its terminal.
    short flags = 0;
    // Reads the flags back first, so that those already set in the attributes survive adding the
    // new session.
    posix_spawnattr_getflags(&attributes, &flags);
    posix_spawnattr_setflags(&attributes, short(flags | POSIX_SPAWN_SETSID));
    pid_t pid = -1;
    // posix_spawn returns the error number itself instead of setting errno, and does not search
    // PATH.
    const int error =
        posix_spawn(&pid, path.constData(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        if (problem)
            *problem = QCoreApplication::translate("Task", "Can't start %1: %2")
                           .arg(program, QString::fromLocal8Bit(std::strerror(error)));
        return std::nullopt;
    }
    return qint64(pid);
}

// Waits on both pipes together: draining one to its end first could leave the child blocked on the
// other once that is full.
void Task::monitor(int outputFd, int errorFd) {
    char buffer[16384];
    while (outputFd >= 0 || errorFd >= 0) {
        pollfd fds[2];
        nfds_t count = 0;
        if (outputFd >= 0)
            fds[count++] = {outputFd, POLLIN, 0};
        if (errorFd >= 0)
            fds[count++] = {errorFd, POLLIN, 0};
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0)
                continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            // Compared by descriptor, not by index: once standard output is closed, the error pipe
            // moves to fds[0].
            const bool isOutput = fds[i].fd == outputFd;
            // Zero means that the last holder of the write end has closed it, which can be a
            // descendant outliving the program itself. A read error also ends that pipe.
            if (n <= 0) {
                closeFd(isOutput ? outputFd : errorFd);
                continue;
            }
            const QByteArray chunk(buffer, n);
            if (isOutput) {
                std::lock_guard lock(mutex_);
                output_.append(chunk);
            } else {
                if (captureError_) {
                    std::lock_guard lock(mutex_);
                    error_.append(chunk);
                }
                // Called without the lock, so the handler may call standardError(). A chunk holds
                // at most 16384 bytes and can end in the middle of a UTF-8 character.
                if (errorHandler_)
                    errorHandler_(chunk);
            }
        }
    }
    closeFd(outputFd);
    closeFd(errorFd);

    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(pid_, &status, 0);
    } while (result < 0 && errno == EINTR);
    // Exit code 3 gives 3; a process killed by signal 9 gives 128 + 9 = 137. If waitpid fails,
    // status_ stays -1.
    if (result == pid_)
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    finish();
}

// The handler must not call waitUntilExit() on this task: hasEnded_ is set only after it returns,
// so it would wait for itself.
void Task::finish() {
    // Released after the call, so that a handler that holds the task does not keep it forever.
    TerminationHandler handler = std::move(terminationHandler_);
    terminationHandler_ = nullptr;
    errorHandler_ = nullptr;
    if (handler)
        handler(*this);
    // A waiter sees the end once the handler has returned: after waitUntilExit() nothing of
    // the task runs any more.
    {
        // Set under the mutex, so a waiter that has just found it false cannot miss the
        // notification.
        std::lock_guard lock(mutex_);
        hasEnded_ = true;
    }
    ended_.notify_all();
}

void Task::waitUntilExit() {
    std::unique_lock lock(mutex_);
    if (!launchCalled_)
        return;
    // The flag is never cleared, so calls made after the end return at once.
    ended_.wait(lock, [this] { return hasEnded_; });
}

} // namespace platform
