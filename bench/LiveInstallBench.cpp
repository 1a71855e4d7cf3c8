// The installer's own share of an unattended installation beside a live systemd user manager:
// a fresh installation and a reinstallation over the running agent, each against the sum of
// the lifetimes of the programs it starts (real java, javac, lsof, kill and systemctl, timed by
// ChildClock). The wait for the agent is left out here (the probe turns it off, as "--wait 0"
// would): VerifiedReinstallBench measures what it adds over the agent's own start. With
// "--check": the check of the installed agent against the lifetimes of its programs. What the
// stand-ins themselves add to each program is measured in the same run and shown apart, and so
// is the time outside every program's lifetime (programs that run side by side overlap).
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <unistd.h>

namespace {

using bench::answersWithin;
using bench::freePort;
using bench::row;
using bench::writeFile;

const double shareGoal = 0.03;
const double checkGoal = 1.5;
const QString unit = QStringLiteral("com.brellix.DataExtractorAgent.service");

const QString benchmark = QStringLiteral("installation beside a live user manager");

int failed(const QString& why) {
    return bench::failed(benchmark, why);
}

struct Figures {
    std::vector<double> wall, children, shares;
    // The run's own time outside every program's lifetime, the stand-ins' cost in it: where
    // programs overlap, the sum of their lifetimes can exceed what they held up the run.
    std::vector<double> outside;
    int childCount = 0;
};

// The time of [start, end) that no interval covers.
double uncovered(double start, double end, std::vector<std::pair<double, double>> intervals) {
    std::sort(intervals.begin(), intervals.end());
    double free = 0;
    double reached = start;
    for (const auto& [from, to] : intervals) {
        if (from > reached)
            free += std::min(from, end) - reached;
        reached = std::max(reached, std::min(to, end));
        if (reached >= end)
            break;
    }
    return free + std::max(0.0, end - reached);
}

int measure(int rounds) {
    const QString benchDir = QCoreApplication::applicationDirPath();
    const QString home = QDir::homePath();
    const QString work = home + QStringLiteral("/..");
    const QString files = work + QStringLiteral("/files");
    const QString host = work + QStringLiteral("/host");
    for (const QString& path : {files, host})
        QDir().mkpath(path);
    for (const char* name : {"java", "javac", "lsof", "kill", "launchctl", "systemctl"})
        QFile::link(benchDir + QStringLiteral("/ChildClock"),
                    host + QLatin1Char('/') + QLatin1String(name));
    for (const char* name : {"kestrune.jar", "driver1.jar", "driver2.jar", "trust.jks", "key.jks"})
        writeFile(files + QLatin1Char('/') + QLatin1String(name), "binary");
    const QString folder = home + QStringLiteral("/Agent");
    const QString settings = files + QStringLiteral("/agent.conf");
    const quint16 port = freePort();
    const auto writeSettings = [&](const QString& name) {
        writeFile(settings, bench::unattendedSettings(folder, port, files, name));
    };
    const QString childLog = work + QStringLiteral("/children.log");
    const std::map<QString, QString> environment{
        {QStringLiteral("DISPLAY"), QString()},
        {QStringLiteral("WAYLAND_DISPLAY"), QString()},
        {QStringLiteral("BENCH_HOST_PROGRAMS"), host},
        {QStringLiteral("BENCH_REAL_SYSTEMCTL"), QStringLiteral("1")},
        {QStringLiteral("BENCH_CHILD_LOG"), childLog}};

    QString problem;
    // One run of the probe; its wall time and the sum of its programs' lifetimes.
    const auto timed = [&](const QStringList& arguments, const QByteArray& input, Figures& figures,
                           int expected) {
        QFile::remove(childLog);
        // For a profile: BENCH_PROBE_WRAPPER="strace -f -o /tmp/probe%n" runs each probe under
        // the command, %n its run's number. The figures are then the wrapper's too.
        static int runNumber = 0;
        QStringList command = qEnvironmentVariable("BENCH_PROBE_WRAPPER")
                                  .replace(QStringLiteral("%n"), QString::number(runNumber++))
                                  .split(QLatin1Char(' '), Qt::SkipEmptyParts);
        command << benchDir + QStringLiteral("/UnattendedProbe") << arguments;
        const bench::ProcessRun run =
            bench::spawn(command.first(), command.mid(1), environment, input);
        if (run.status != expected) {
            problem = QStringLiteral("exit status %1: %2")
                          .arg(run.status)
                          .arg(QString::fromUtf8(run.output.right(400)));
            return;
        }
        QFile log(childLog);
        log.open(QIODevice::ReadOnly);
        double sum = 0;
        std::vector<std::pair<double, double>> lifetimes;
        figures.childCount = 0;
        for (const QByteArray& line : log.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            const QList<QByteArray> fields = line.split(' ');
            const double lifetime = fields.value(1).toDouble() / 1e6;
            const double start = fields.value(2).toDouble() / 1e6;
            sum += lifetime;
            lifetimes.emplace_back(start, start + lifetime);
            ++figures.childCount;
        }
        figures.wall.push_back(run.wallMs);
        figures.children.push_back(sum);
        figures.shares.push_back((run.wallMs - sum) / run.wallMs);
        figures.outside.push_back(
            uncovered(run.startMs, run.startMs + run.wallMs, std::move(lifetimes)));
    };
    const QStringList install{QStringLiteral("--unattended"), QStringLiteral("--accept-license"),
                              QStringLiteral("--settings"), settings};
    const QStringList check{QStringLiteral("--unattended"), QStringLiteral("--check"),
                            QStringLiteral("--settings"), settings};

    // What a stand-in adds to each program (its own start, its spawn of the real one, its log
    // line), which is the benchmark's and not the installer's: "kill -0" through it against
    // the real one, alternately, a few times a round.
    std::vector<double> standIn;
    const auto calibrate = [&] {
        const QStringList arguments{QStringLiteral("-0"), QString::number(::getpid())};
        auto calibration = environment;
        calibration[QStringLiteral("BENCH_CHILD_LOG")] = work + QStringLiteral("/calibration.log");
        for (int k = 0; k < 5; ++k) {
            const double through =
                bench::spawn(host + QStringLiteral("/kill"), arguments, calibration).wallMs;
            standIn.push_back(
                through - bench::spawn(QStringLiteral("/bin/kill"), arguments, calibration).wallMs);
        }
    };

    Figures fresh, again, checks;
    for (int i = 0; i < rounds && problem.isEmpty(); ++i) {
        calibrate();
        // From nothing: no unit, no folder.
        bench::userSystemctl({QStringLiteral("disable"), QStringLiteral("--now"), unit});
        QFile::remove(home + QStringLiteral("/.config/systemd/user/") + unit);
        bench::userSystemctl({QStringLiteral("daemon-reload")});
        QDir(folder).removeRecursively();
        QDir(home + QStringLiteral("/.local/state")).removeRecursively();
        writeSettings(QStringLiteral("Bench agent %1").arg(i));
        timed(install, "trust-pw\nkey-pw\n", fresh, 0);
        if (problem.isEmpty() && !answersWithin(port, std::chrono::seconds(30)))
            problem = QStringLiteral("the fresh installation's agent did not answer");
        // Another name: something to change, so that the installation runs after its check.
        writeSettings(QStringLiteral("Bench agent %1 again").arg(i));
        if (problem.isEmpty())
            timed(install, "trust-pw\nkey-pw\n", again, 0);
        if (problem.isEmpty() && !answersWithin(port, std::chrono::seconds(30)))
            problem = QStringLiteral("the reinstallation's agent did not answer");
        if (problem.isEmpty())
            timed(check, {}, checks, 0);
    }
    if (!problem.isEmpty())
        return failed(problem);

    const double perProgram = std::max(0.0, bench::median(standIn));
    const auto shareRow = [perProgram](const QString& name, const Figures& figures) {
        std::vector<double> net;
        for (size_t i = 0; i < figures.wall.size(); ++i)
            net.push_back(
                (figures.wall[i] - figures.children[i] - figures.childCount * perProgram) /
                figures.wall[i]);
        const double share = bench::median(net);
        std::vector<double> outsideShares;
        for (size_t i = 0; i < figures.wall.size(); ++i)
            outsideShares.push_back(figures.outside[i] / figures.wall[i]);
        row(QStringLiteral("%1 (%2 host programs)").arg(name).arg(figures.childCount),
            bench::ms(bench::median(figures.wall)),
            QStringLiteral("sum of their lifetimes: %1")
                .arg(bench::ms(bench::median(figures.children))),
            QStringLiteral("own share %1 % (%2 % with the stand-ins' %3 ms a program) / goal < "
                           "%4 %; outside every program's lifetime %5 ms (%6 %, the stand-ins "
                           "in it)")
                .arg(share * 100, 0, 'f', 1)
                .arg(bench::median(figures.shares) * 100, 0, 'f', 1)
                .arg(perProgram, 0, 'f', 2)
                .arg(shareGoal * 100, 0, 'f', 0)
                .arg(bench::median(figures.outside), 0, 'f', 1)
                .arg(bench::median(outsideShares) * 100, 0, 'f', 1),
            bench::met(share < shareGoal));
    };
    shareRow(QStringLiteral("fresh installation, live user manager"), fresh);
    shareRow(QStringLiteral("reinstallation over the running agent, live user manager"), again);
    std::vector<double> ratios, rawRatios;
    for (size_t i = 0; i < checks.wall.size(); ++i) {
        ratios.push_back((checks.wall[i] - checks.childCount * perProgram) / checks.children[i]);
        rawRatios.push_back(checks.wall[i] / checks.children[i]);
    }
    const double ratio = bench::median(ratios);
    row(QStringLiteral("--check of the installed agent (%1 host programs)").arg(checks.childCount),
        bench::ms(bench::median(checks.wall)),
        QStringLiteral("sum of their lifetimes: %1").arg(bench::ms(bench::median(checks.children))),
        QStringLiteral("%1 × (%2 × with the stand-in) / goal ≤ %3 ×; outside its program's "
                       "lifetime %4 ms")
            .arg(ratio, 0, 'f', 2)
            .arg(bench::median(rawRatios), 0, 'f', 2)
            .arg(checkGoal, 0, 'f', 1)
            .arg(bench::median(checks.outside), 0, 'f', 1),
        bench::met(ratio <= checkGoal));
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    return bench::besideUserManager(argc, argv, benchmark, measure);
}
