/*
 * Runs the benchmarks' programs, times them and prints the results as table rows.
 * `besideUserManager` starts the calling program again under a user manager tool, with an
 * environment variable marking the inner run, and the measuring happens there. Measuring goes
 * through `spawn`, which starts one child, feeds and drains its pipes and reaps it for time,
 * status and memory. A probe calls `useProbeHost` before its work and `reportingPeak` after it;
 * `probePeakMB` then reads the figure back in the benchmark. These settings travel between
 * processes in environment variables.
 */
#include "BenchSupport.h"

#include "InstallationModel/InstallationModel.h"
#include "Platform/Bundle.h"
#include "Platform/Host.h"
#include "Platform/HostPrograms.h"
#include "Platform/Loopback.h"
#include "Platform/Task.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bench {

void writeFile(const QString& path, const QByteArray& contents) {
    QFile file(path);
    // WriteOnly truncates, so a shorter rewrite leaves nothing of the old contents;
    // LiveInstallBench rewrites its settings file before each installation.
    if (file.open(QIODevice::WriteOnly))
        file.write(contents);
}

QByteArray unattendedSettings(const QString& folder, quint16 port, const QString& files,
                              const QString& name) {
    // The passwords are not in here: LiveInstallBench writes them to the probe's standard input.
    // The last `arg` call fills %3 and %4 in one pass, so a "%4" inside `files` is not taken for a
    // placeholder.
    return QStringLiteral("installation.folder=%1\n"
                          "port=%2\n"
                          "vendor=Teradata\n"
                          "kestrune.driver=%3/kestrune.jar\n"
                          "driver.1=%3/driver1.jar\n"
                          "driver.2=%3/driver2.jar\n"
                          "working.folder=%3\n"
                          "ssl=on\n"
                          "truststore=%3/trust.jks\n"
                          "keystore=%3/key.jks\n"
                          "certificate.name=agent-cert\n"
                          "agent.name=%4\n")
        .arg(folder)
        .arg(port)
        .arg(files, name)
        .toUtf8();
}

quint16 freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, which asks the kernel to pick a free one;
    // `getsockname` then reads back its choice. Closing the socket gives the port up again, so
    // another process could take it before the caller does. The result is 0 when binding fails.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof address;
    quint16 port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

int run(const QString& program, const QStringList& arguments) {
    auto task = platform::Task::create(program, arguments);
    task->launch();
    task->waitUntilExit();
    return task->terminationStatus();
}

double probePeakMB(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // The file holds KiB and the result is in 10^6 bytes: 250000 gives 250000 × 1024 / 10^6 = 256.
    return file.readAll().trimmed().toDouble() * 1024.0 / 1e6;
}

int roundsFrom(int argc, char* argv[], int position) {
    // Text that is no number parses as 0, so "abc", "0" and "-3" all end as 5 rounds, while "12"
    // gives 12.
    const int rounds = argc > position ? QByteArray(argv[position]).toInt() : 5;
    return rounds > 0 ? rounds : 5;
}

void row(const QString& name, const QString& ours, const QString& floor, const QString& goal,
         const QString& met) {
    // The temporary stream flushes at the end of the statement, so a row is out before any later
    // child writes to the same standard output.
    QTextStream(stdout)
        << QStringLiteral("| %1 | %2 | %3 | %4 | %5 |\n").arg(name, ours, floor, goal, met);
}

int failed(const QString& benchmark, const QString& why) {
    row(benchmark, QStringLiteral("failed: ") + why, {}, {}, QStringLiteral("**no**"));
    return 1;
}

int besideUserManager(int argc, char* argv[], const QString& benchmark,
                      const std::function<int(int rounds)>& measure) {
    if (qEnvironmentVariableIsSet("BENCH_INSIDE_USER_MANAGER"))
        return measure(roundsFrom(argc, argv));
    const QString tool = QStringLiteral(BENCH_USER_MANAGER_TOOL);
    // Lives until this function returns, so the inner run has finished before the folder is
    // removed.
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/live-bench-XXXXXX"));
    QDir().mkpath(scratch.filePath(QStringLiteral("home")));
    // Changed in this process's own environment, because the QProcess below inherits it.
    qputenv("HOME", QFile::encodeName(scratch.filePath(QStringLiteral("home"))));
    qputenv("BENCH_INSIDE_USER_MANAGER", "1");
    // Left set, these would lead the inner run past the new HOME to the caller's own
    // configuration, state and session bus.
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS"})
        qunsetenv(name);
    // Resolved to a real path, so it does not depend on how argv[0] was written or on the current
    // folder.
    QStringList arguments{QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()};
    for (char** argument = argv + 1; *argument; ++argument)
        arguments.append(QString::fromLocal8Bit(*argument));
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(tool, arguments);
    if (!process.waitForStarted() || !process.waitForFinished(-1) ||
        process.exitStatus() != QProcess::NormalExit)
        return failed(benchmark, QStringLiteral("%1 did not run").arg(tool));
    // Status 77 stands for "no manager here"; it counts as skipped, not failed, hence the 0.
    if (process.exitCode() == 77) {
        row(benchmark, QStringLiteral("not run: no systemd user manager here"));
        return 0;
    }
    return process.exitCode();
}

int userSystemctl(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("/usr/bin/systemctl"),
                  QStringList{QStringLiteral("--user")} + arguments);
    // Also false when systemctl could not be started, so that too gives -1.
    if (!process.waitForFinished(30000))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool answersWithin(quint16 port, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    // Without a valid port number the loop never probes; it waits out the timeout and returns
    // false.
    const std::optional<Port> agent = Port::ofNumber(port);
    while (!agent || !platform::answersOnLoopback(*agent)) {
        // Looked at only after a failed probe, so a valid port gets one try even with a timeout of
        // zero.
        if (std::chrono::steady_clock::now() > end)
            return false;
        ::usleep(2000);
    }
    return true;
}

namespace {

// The same clock as ChildClock's, so that `startMs` and the start times in its log can be laid on
// one time line.
double nowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

} // namespace

ProcessRun spawn(const QString& program, const QStringList& arguments,
                 const std::map<QString, QString>& changes, const QByteArray& input) {
    // Everything the child needs is made before the clock starts.
    std::vector<QByteArray> environment;
    for (char** entry = environ; *entry; ++entry) {
        const QByteArray variable(*entry);
        const QString name = QString::fromLocal8Bit(variable.left(variable.indexOf('=')));
        // A changed variable is left out here and added below only if its value is not empty:
        // {"DISPLAY", ""} removes it, and an override never appears twice.
        if (changes.find(name) == changes.end())
            environment.push_back(variable);
    }
    for (const auto& [name, value] : changes)
        if (!value.isEmpty())
            environment.push_back((name + QLatin1Char('=') + value).toLocal8Bit());
    // In a sanitizer build the benchmarks still run; leaks are the test suites' business (and
    // the GUI's system libraries leak a little at exit).
    if (!qEnvironmentVariableIsSet("LSAN_OPTIONS") &&
        changes.find(QStringLiteral("LSAN_OPTIONS")) == changes.end())
        environment.push_back("LSAN_OPTIONS=detect_leaks=0");
    // These pointers lead into the byte arrays of `environment`, which must stay alive and
    // unchanged until the spawn. The closing null marks the end of the list.
    std::vector<char*> envp;
    for (QByteArray& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<QByteArray> encoded{QFile::encodeName(program)};
    for (const QString& argument : arguments)
        encoded.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& argument : encoded)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    ProcessRun result;
    int in[2], out[2];
    if (!platform::host::openPipe(in))
        return result;
    if (!platform::host::openPipe(out)) {
        ::close(in[0]);
        ::close(in[1]);
        // The untouched result still has status -1, which callers see as a program that did not
        // start.
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    const double start = nowMs();
    pid_t pid = -1;
    const int spawnError = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    // The parent also gives up its copies of the child's pipe ends: with out[1] still open here,
    // the read loop below would never reach end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (spawnError != 0) {
        ::close(in[1]);
        ::close(out[0]);
        return result;
    }
    // Passwords are short: they fit the pipe, so writing before reading cannot block.
    if (!input.isEmpty()) [[maybe_unused]]
        const ssize_t written = ::write(in[1], input.constData(), input.size());
    ::close(in[1]);
    char buffer[16384];
    // Drained before the wait: a child that fills the pipe blocks until someone reads, so waiting
    // first could hang both.
    for (;;) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        result.output.append(buffer, n);
    }
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    // The usage covers this child and the descendants it waited for, so the peak can be that of a
    // program the child ran.
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.wallMs = nowMs() - start;
    result.startMs = start;
    // An exit with 3 gives 3; death by a signal gives -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.maxRssMB = static_cast<double>(usage.ru_maxrss) * 1024.0 / 1e6;
    return result;
}

void useProbeHost() {
    platform::Bundle::setMainBundle(
        platform::Bundle(qEnvironmentVariable("BENCH_BUNDLE", QStringLiteral(BUILT_BUNDLE_DIR))));
    if (const QString folder = qEnvironmentVariable("BENCH_HOST_PROGRAMS"); !folder.isEmpty()) {
        platform::HostPrograms::setCurrent(
            platform::HostPrograms::current().withProgramsIn(folder));
        // VerifiedReinstallBench times that wait.
        InstallationModel::setVerifiesInstallationByDefault(false);
    }
}

// The peak only grows, so reading it once the work is done misses nothing.
int reportingPeak(int status) {
    // Failing to read or write the peak never alters the status; the missing file shows up as 0 in
    // `probePeakMB`.
    const QString path = qEnvironmentVariable("BENCH_PEAK_FILE");
    if (path.isEmpty())
        return status;
    QFile self(QStringLiteral("/proc/self/status"));
    if (!self.open(QIODevice::ReadOnly))
        return status;
    for (const QByteArray& line : self.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            // From "VmHWM: 123456 kB", dropping the six characters of the label and the unit
            // leaves "123456", which `probePeakMB` turns into about 126.4.
            QFile peak(path);
            if (peak.open(QIODevice::WriteOnly))
                peak.write(line.mid(6).trimmed().split(' ').first());
        }
    }
    return status;
}

} // namespace bench
