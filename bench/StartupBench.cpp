// Start-up to the wizard's first shown frame against a bare `javac -version`, the check the
// start-up waits for; and the wizard's peak memory on screen. On the offscreen platform, and
// under Xvfb when it is installed.
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Spawns the wizard's probe and javac in turn, round after round, and prints one row for the
// start-up cost and one for peak memory per platform. main builds an environment for each platform
// and hands it to measure, which does all the running and printing. Times come from the spawn
// itself, while the probe's peak comes back through a file named in its environment. The X server
// belongs to an object in main, so it outlives the measurement that draws on it.
extern char** environ;

namespace {

const double startupGoalMs = 150;
const double memoryGoalMB = 60;

// An X server of its own; its display number, or -1.
class Xvfb {
public:
    // Each early return leaves both members at -1, so display() reports no server and the
    // destructor has nothing to stop.
    Xvfb() {
        const char* program = "/usr/bin/Xvfb";
        if (!QFileInfo::exists(QString::fromLatin1(program)))
            return;
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The write end becomes descriptor 3 in the child, matching the "3" after -displayfd. With
        // that option the server picks a free display number itself and writes it there, followed
        // by a newline.
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        char* argv[] = {const_cast<char*>(program),
                        const_cast<char*>("-displayfd"),
                        const_cast<char*>("3"),
                        const_cast<char*>("-nolisten"),
                        const_cast<char*>("tcp"),
                        const_cast<char*>("-screen"),
                        const_cast<char*>("0"),
                        const_cast<char*>("1280x1024x24"),
                        nullptr};
        if (posix_spawn(&pid_, program, &actions, nullptr, argv, environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // The parent's own write end has to be closed by now: a server that dies without answering
        // then gives end of file, where an open write end would leave read() waiting forever.
        QByteArray number;
        char c = 0;
        while (pid_ > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number.append(c);
        ::close(fds[0]);
        // "99" and a newline give display 99; no answer leaves the text empty, the conversion
        // fails and the display stays -1.
        bool ok = false;
        display_ = number.toInt(&ok);
        if (!ok)
            display_ = -1;
    }
    ~Xvfb() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    int display() const { return display_; }

private:
    pid_t pid_ = -1;
    int display_ = -1;
};

void measure(QTextStream& out, int rounds, const QString& platformName,
             std::map<QString, QString> environment) {
    const QString probe =
        QCoreApplication::applicationDirPath() + QStringLiteral("/InstallerProbe");
    QTemporaryDir scratch;
    const QString peakFile = scratch.filePath(QStringLiteral("peak"));
    environment[QStringLiteral("BENCH_PEAK_FILE")] = peakFile;
    std::vector<double> startup, javac, over, memory;
    int failures = 0;
    for (int i = 0; i < rounds; ++i) {
        const bench::ProcessRun wizard = bench::spawn(probe, {}, environment);
        const bench::ProcessRun check = bench::spawn(QStringLiteral("/usr/bin/javac"),
                                                     {QStringLiteral("-version")}, environment);
        // A round counts only when both programs succeed, so the four vectors keep the same length
        // and an index means the same round in each.
        if (wizard.status != 0 || check.status != 0) {
            ++failures;
            QTextStream(stderr) << wizard.output << check.output;
            continue;
        }
        startup.push_back(wizard.wallMs);
        javac.push_back(check.wallMs);
        // Each round's own difference: the two runs of a round see the same load.
        over.push_back(wizard.wallMs - check.wallMs);
        memory.push_back(bench::probePeakMB(peakFile));
    }
    // With no successful round there are no values to take a median of.
    if (failures == rounds) {
        out << QStringLiteral("| start-up to the first frame (%1) | failed | | | **no** |\n")
                   .arg(platformName);
        return;
    }
    const double ours = bench::median(startup);
    const double floor = bench::median(javac);
    const double peak = bench::median(memory);
    // The median of the differences, not the difference of the medians. Wizard times 300, 500, 420
    // against javac 200, 450, 300 differ by 100, 50, 120: this gives 100, though the medians shown
    // beside it, 420 and 300, lie 120 apart.
    const double difference = bench::median(over);
    out << QStringLiteral("| start-up to the first frame (%1) | %2 | javac -version: %3 | +%4 ms "
                          "/ goal ≤ +%5 ms | %6 |\n")
               .arg(platformName, bench::ms(ours), bench::ms(floor))
               .arg(difference, 0, 'f', 1)
               .arg(startupGoalMs)
               .arg(bench::met(difference <= startupGoalMs));
    out << QStringLiteral("| peak memory, wizard on screen (%1) | %2 | | goal < %3 MB | %4 |\n")
               .arg(platformName, bench::mb(peak))
               .arg(memoryGoalMB)
               .arg(bench::met(peak < memoryGoalMB));
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int rounds = bench::roundsFrom(argc, argv);
    QTemporaryDir home;
    QTextStream out(stdout);
    const std::map<QString, QString> base{{QStringLiteral("HOME"), home.path()},
                                          {QStringLiteral("XDG_RUNTIME_DIR"), home.path()},
                                          {QStringLiteral("XDG_CONFIG_HOME"), QString()},
                                          {QStringLiteral("XDG_CACHE_HOME"), QString()}};
    auto offscreen = base;
    offscreen[QStringLiteral("QT_QPA_PLATFORM")] = QStringLiteral("offscreen");
    offscreen[QStringLiteral("DISPLAY")] = QString();
    offscreen[QStringLiteral("WAYLAND_DISPLAY")] = QString();
    measure(out, rounds, QStringLiteral("offscreen"), offscreen);
    out.flush();

    Xvfb server;
    // Zero is a valid display number, hence >= 0. Without a server the rows are left out and the
    // exit status is still 0.
    if (server.display() >= 0) {
        auto xcb = base;
        xcb[QStringLiteral("QT_QPA_PLATFORM")] = QStringLiteral("xcb");
        xcb[QStringLiteral("DISPLAY")] = QStringLiteral(":%1").arg(server.display());
        xcb[QStringLiteral("WAYLAND_DISPLAY")] = QString();
        measure(out, rounds, QStringLiteral("Xvfb"), xcb);
    }
    return 0;
}
