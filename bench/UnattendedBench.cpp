// A whole unattended installation with the stand-in agent (real java for the imports, real lsof
// and kill, a service manager that does nothing) against the sum of the wall times of the host
// programs it runs; and its peak memory.
#include "BenchSupport.h"
#include "Platform/Host.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using bench::freePort;
using bench::writeFile;

// A fraction of the wall time, turned into a percentage only for printing.
const double shareGoal = 0.05;
const double memoryGoalMB = 30;

// Uses a stream of its own because main opens its output only after the rounds. main returns this
// value, so one failed installation ends the run and drops the figures gathered so far.
int fail() {
    QTextStream(stdout) << "| unattended installation | failed | | | **no** |\n";
    return 1;
}

bool listening(quint16 port) {
    const int fd = platform::host::openStreamSocket(AF_INET, false);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool connected =
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// The installed agent, started as its StartAgent.sh starts it, once it listens; -1 when it
// does not within 10 s.
pid_t startAgent(const QString& folder, quint16 port) {
    const QByteArray jar = QFile::encodeName(folder + QStringLiteral("/extractor-agent.jar"));
    const QByteArray settings =
        QFile::encodeName(folder + QStringLiteral("/extractor-agent.properties"));
    // The pointers lead into jar and settings, so both byte arrays have to stay alive and
    // unchanged until posix_spawn returns.
    char* argv[] = {const_cast<char*>("/usr/bin/java"), const_cast<char*>("-jar"),
                    const_cast<char*>(jar.constData()), const_cast<char*>(settings.constData()),
                    nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Keeps the agent's output out of the table on stdout, and its input away from the terminal.
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
    pid_t pid = -1;
    // posix_spawn returns the error number itself; on an error there is no child to wait for.
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return -1;
    // 1000 tries with 10 ms between them make the 10 s. On giving up, the child is killed and
    // reaped first, so -1 means that no agent is left running.
    for (int i = 0; i < 1000; ++i) {
        if (listening(port))
            return pid;
        ::usleep(10000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

// Whether the agent had been stopped; stops it otherwise.
bool reap(pid_t agent) {
    // The agent is a child of this process, so once stopped it stays a zombie, its pid not reused,
    // until waitpid collects it here. WNOHANG returns 0 while it still runs; 500 waits of 10 ms
    // allow about 5 s before it is killed.
    for (int i = 0; i < 500; ++i) {
        if (::waitpid(agent, nullptr, WNOHANG) == agent)
            return true;
        ::usleep(10000);
    }
    ::kill(agent, SIGKILL);
    ::waitpid(agent, nullptr, 0);
    return false;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int rounds = bench::roundsFrom(argc, argv);
    const QString benchDir = QCoreApplication::applicationDirPath();

    QTemporaryDir work;
    const QString home = work.filePath(QStringLiteral("home"));
    const QString files = work.filePath(QStringLiteral("files"));
    const QString host = work.filePath(QStringLiteral("host"));
    const QString runtime = work.filePath(QStringLiteral("runtime"));
    for (const QString& path : {home, files, host, runtime})
        QDir().mkpath(path);
    writeFile(runtime + QStringLiteral("/bus"), QByteArray());
    // Each name leads to the same ChildClock binary, so a call to any of them runs that program.
    for (const char* name : {"java", "javac", "lsof", "kill", "launchctl", "systemctl"})
        QFile::link(benchDir + QStringLiteral("/ChildClock"),
                    host + QLatin1Char('/') + QLatin1String(name));
    for (const char* name : {"kestrune.jar", "driver1.jar", "driver2.jar", "trust.jks", "key.jks"})
        writeFile(files + QLatin1Char('/') + QLatin1String(name), "binary");
    const QString folder = home + QStringLiteral("/Agent");
    const QString settings = files + QStringLiteral("/agent.conf");
    // Chosen once and written into the settings, so all rounds use the same port and the agent
    // started between two installations occupies the one the second is given.
    const quint16 port = freePort();
    writeFile(settings,
              bench::unattendedSettings(folder, port, files, QStringLiteral("Bench agent")));
    const QString childLog = work.filePath(QStringLiteral("children.log"));
    const QString peakFile = work.filePath(QStringLiteral("peak"));
    const std::map<QString, QString> environment{
        {QStringLiteral("HOME"), home},
        {QStringLiteral("XDG_CONFIG_HOME"), QString()},
        // A session bus as the service manager's check sees one; systemctl itself is a stand-in.
        {QStringLiteral("XDG_RUNTIME_DIR"), runtime},
        {QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString()},
        {QStringLiteral("DISPLAY"), QString()},
        {QStringLiteral("WAYLAND_DISPLAY"), QString()},
        {QStringLiteral("BENCH_HOST_PROGRAMS"), host},
        {QStringLiteral("BENCH_CHILD_LOG"), childLog},
        {QStringLiteral("BENCH_PEAK_FILE"), peakFile}};
    const QStringList arguments{QStringLiteral("--unattended"), QStringLiteral("--accept-license"),
                                QStringLiteral("--settings"), settings};

    // Each successful installation adds one value to each vector. childCount is set anew every
    // time, so the row shows the count of the last run.
    struct Figures {
        std::vector<double> wall, children, shares, memory;
        int childCount = 0;
    };
    // One installation; false when it failed.
    const auto install = [&](Figures& figures) {
        // Both files are cleared first, so that the sum and the peak cannot include anything from
        // the run before.
        QFile::remove(childLog);
        QFile::remove(peakFile);
        const bench::ProcessRun run = bench::spawn(benchDir + QStringLiteral("/UnattendedProbe"),
                                                   arguments, environment, "trust-pw\nkey-pw\n");
        if (run.status != 0) {
            QTextStream(stderr) << run.output;
            return false;
        }
        QFile log(childLog);
        log.open(QIODevice::ReadOnly);
        double sum = 0;
        figures.childCount = 0;
        for (const QByteArray& line : log.readAll().split('\n')) {
            // Splitting text that ends in a newline leaves an empty last piece, which would
            // otherwise count as one more program.
            if (line.isEmpty())
                continue;
            // The second field of the line is divided down to milliseconds, the unit of wallMs:
            // 250000000 adds 250.
            sum += line.split(' ').value(1).toDouble() / 1e6;
            ++figures.childCount;
        }
        figures.wall.push_back(run.wallMs);
        figures.children.push_back(sum);
        // A run of 1000 ms whose programs took 960 ms has a share of 0.04, below the goal of 0.05.
        figures.shares.push_back((run.wallMs - sum) / run.wallMs);
        figures.memory.push_back(bench::probePeakMB(peakFile));
        return true;
    };

    Figures first, again;
    bool agentStopped = true;
    for (int i = 0; i < rounds; ++i) {
        // Clears what the previous round's reinstallation left, so the first installation of each
        // round is a fresh one.
        QDir(folder).removeRecursively();
        QDir(home + QStringLiteral("/.config")).removeRecursively();
        if (!install(first))
            return fail();
        // The reinstallation stops the agent that serves the port: one runs, as the service
        // manager would have started it.
        const pid_t agent = startAgent(folder, port);
        if (!install(again))
            return fail();
        // The test keeps -1 away from reap, where waitpid and kill would take it to mean any child
        // and every process. reap stands before the && so that it runs even after an earlier round
        // has failed; the other order would skip it and leave that agent uncollected.
        if (agent > 0)
            agentStopped = reap(agent) && agentStopped;
    }
    QTextStream out(stdout);
    const auto rows = [&out](const QString& name, const Figures& figures) {
        // The median of the per-run shares, which need not match the two median times printed
        // beside it. The goal is tested before rounding, so 0.0499 prints as 5.0 % and still meets
        // it.
        const double share = bench::median(figures.shares);
        out << QStringLiteral("| %1 (%2 host programs) | %3 | sum of their wall times: %4 | own "
                              "share %5 % / goal < %6 % | %7 |\n")
                   .arg(name)
                   .arg(figures.childCount)
                   .arg(bench::ms(bench::median(figures.wall)),
                        bench::ms(bench::median(figures.children)))
                   .arg(share * 100, 0, 'f', 1)
                   .arg(shareGoal * 100, 0, 'f', 0)
                   .arg(bench::met(share < shareGoal));
    };
    rows(QStringLiteral("unattended installation"), first);
    rows(QStringLiteral("unattended reinstallation over a running agent"), again);
    std::vector<double> memory = first.memory;
    memory.insert(memory.end(), again.memory.begin(), again.memory.end());
    // The maximum rather than a median, so a single run above the goal is enough to miss it.
    const double peak = *std::max_element(memory.begin(), memory.end());
    out << QStringLiteral("| peak memory, unattended installation (highest of all runs) | %1 | | "
                          "goal < %2 MB | %3 |\n")
               .arg(bench::mb(peak))
               .arg(memoryGoalMB)
               .arg(bench::met(peak < memoryGoalMB));
    // This row appears only when an agent had to be killed by reap; the exit status stays 0.
    if (!agentStopped)
        out << "| the reinstallation left the running agent alive | | | | **no** |\n";
    return 0;
}
