#include "Task.h"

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

extern char** environ;

namespace platform {
namespace {

struct Pipe {
    int read = -1;
    int write = -1;
};

// Close-on-exec from the start, so that no other child started meanwhile inherits an end and
// keeps the pipe open after our child has ended.
bool openPipe(Pipe& p) {
    int fds[2];
    if (!host::openPipe(fds))
        return false;
    p.read = fds[0];
    p.write = fds[1];
    return true;
}

void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

bool namesUtf8(const QByteArray& locale) {
    const QByteArray lowered = locale.toLower();
    return lowered.contains("utf-8") || lowered.contains("utf8");
}

} // namespace

QStringList Task::utf8Environment() {
    const QByteArray utf8Locale = host::utf8LocaleName();
    QStringList environment;
    QByteArray all;
    QByteArray ctype;
    QByteArray lang;
    for (char** entry = environ; entry && *entry; ++entry) {
        const QByteArray pair(*entry);
        if (pair.startsWith("LC_ALL="))
            all = pair.mid(7);
        else if (pair.startsWith("LC_CTYPE="))
            ctype = pair.mid(9);
        else if (pair.startsWith("LANG="))
            lang = pair.mid(5);
    }
    // The character type comes from the first of these that is set.
    const QByteArray effective = !all.isEmpty() ? all : !ctype.isEmpty() ? ctype : lang;
    const bool replace = !namesUtf8(effective);
    for (char** entry = environ; entry && *entry; ++entry) {
        const QByteArray pair(*entry);
        if (replace && (pair.startsWith("LC_ALL=") || pair.startsWith("LC_CTYPE=")))
            continue;
        environment.append(QString::fromUtf8(pair));
    }
    if (replace) {
        // LC_ALL only where it was set (it would override the language of messages too).
        environment.append(
            QString::fromUtf8((all.isEmpty() ? "LC_CTYPE=" : "LC_ALL=") + utf8Locale));
    }
    return environment;
}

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

QByteArray Task::standardOutput() const {
    std::lock_guard lock(mutex_);
    return output_;
}

QByteArray Task::standardError() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void Task::launch() {
    if (launchCalled_)
        return;
    launchCalled_ = true;

    Pipe output;
    Pipe error;
    bool pipesOpen = true;
    if (captureOutput_)
        pipesOpen = openPipe(output);
    if (pipesOpen && (captureError_ || errorHandler_))
        pipesOpen = openPipe(error);

    const QByteArray path = QFile::encodeName(program_);
    std::vector<QByteArray> encoded;
    encoded.reserve(static_cast<size_t>(arguments_.size()) + 1);
    encoded.push_back(path);
    for (const QString& argument : arguments_)
        encoded.push_back(argument.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& argument : encoded)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    std::vector<QByteArray> environmentEncoded;
    for (const QString& pair : environment_ ? *environment_ : utf8Environment())
        environmentEncoded.push_back(pair.toUtf8());
    std::vector<char*> envp;
    for (QByteArray& pair : environmentEncoded)
        envp.push_back(pair.data());
    envp.push_back(nullptr);

    int spawnError = pipesOpen ? 0 : errno;
    if (pipesOpen) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        host::keepOnlyGivenDescriptors(attributes, actions);
        if (output.write >= 0)
            posix_spawn_file_actions_adddup2(&actions, output.write, STDOUT_FILENO);
        if (error.write >= 0)
            posix_spawn_file_actions_adddup2(&actions, error.write, STDERR_FILENO);
        // A group of its own: a Ctrl-C at the terminal reaches the installer, which undoes its
        // run, and not the commands the undo needs.
        short flags = 0;
        posix_spawnattr_getflags(&attributes, &flags);
        posix_spawnattr_setflags(&attributes, short(flags | POSIX_SPAWN_SETPGROUP));
        posix_spawnattr_setpgroup(&attributes, 0);
        pid_t pid = -1;
        spawnError =
            posix_spawn(&pid, path.constData(), &actions, &attributes, argv.data(), envp.data());
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (spawnError == 0)
            pid_ = pid;
    }
    closeFd(output.write);
    closeFd(error.write);

    if (spawnError != 0) {
        launchError_ = QCoreApplication::translate("Task", "Can't start %1: %2")
                           .arg(program_, QString::fromLocal8Bit(std::strerror(spawnError)));
        closeFd(output.read);
        closeFd(error.read);
        // Still the task's own thread, as for every other ending.
        monitor_ = std::thread([this] { finish(); });
        return;
    }
    launched_ = true;
    monitor_ = std::thread([this, out = output.read, err = error.read] { monitor(out, err); });
}

std::optional<qint64> Task::startDetached(const QString& program, const QStringList& arguments,
                                          const QString& folder, const QString& logPath,
                                          QString* problem) {
    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> encoded{path};
    for (const QString& argument : arguments)
        encoded.push_back(argument.toUtf8());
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
    posix_spawn_file_actions_addchdir_np(&actions, directory.constData());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    host::keepOnlyGivenDescriptors(attributes, actions);
    // A session of its own: it outlives the installer and its terminal.
    short flags = 0;
    posix_spawnattr_getflags(&attributes, &flags);
    posix_spawnattr_setflags(&attributes, short(flags | POSIX_SPAWN_SETSID));
    pid_t pid = -1;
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
            const bool isOutput = fds[i].fd == outputFd;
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
    if (result == pid_)
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    finish();
}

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
        std::lock_guard lock(mutex_);
        hasEnded_ = true;
    }
    ended_.notify_all();
}

void Task::waitUntilExit() {
    std::unique_lock lock(mutex_);
    if (!launchCalled_)
        return;
    ended_.wait(lock, [this] { return hasEnded_; });
}

} // namespace platform
