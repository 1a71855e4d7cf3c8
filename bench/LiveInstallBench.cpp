// The installer's own share of an unattended installation beside a live systemd user manager:
// a fresh installation and a reinstallation over the running agent, each against the sum of
// the lifetimes of the programs it starts (real java, javac, lsof, kill and systemctl, timed by
// ChildClock). The wait for the agent is left out here (the probe turns it off, as "--wait 0"
// would): VerifiedReinstallBench measures what it adds over the agent's own start. With
// "--check": the check of the installed agent against the lifetimes of its programs.
#include "BenchSupport.h"
#include "Platform/Loopback.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <chrono>
#include <unistd.h>

namespace {

using bench::freePort;
using bench::writeFile;

const double shareGoal = 0.03;
const double checkGoal = 1.5;
const QString unit = QStringLiteral("com.brellix.DataExtractorAgent.service");

void row(const QString& name, const QString& ours, const QString& floor, const QString& goal,
         const QString& met) {
    QTextStream(stdout)
        << QStringLiteral("| %1 | %2 | %3 | %4 | %5 |\n").arg(name, ours, floor, goal, met);
}

int failed(const QString& why) {
    row(QStringLiteral("installation beside a live user manager"), QStringLiteral("failed: ") + why,
        {}, {}, QStringLiteral("**no**"));
    return 1;
}

int systemctl(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("/usr/bin/systemctl"),
                  QStringList{QStringLiteral("--user")} + arguments);
    if (!process.waitForFinished(30000))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool answersWithin(quint16 port, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!platform::answersOnLoopback(port)) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        ::usleep(5000);
    }
    return true;
}

struct Figures {
    std::vector<double> wall, children, shares;
    int childCount = 0;
};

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
        writeFile(settings, QStringLiteral("installation.folder=%1\n"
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
                                .toUtf8());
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
        const bench::ProcessRun run = bench::spawn(benchDir + QStringLiteral("/UnattendedProbe"),
                                                   arguments, environment, input);
        if (run.status != expected) {
            problem = QStringLiteral("exit status %1: %2")
                          .arg(run.status)
                          .arg(QString::fromUtf8(run.output.right(400)));
            return;
        }
        QFile log(childLog);
        log.open(QIODevice::ReadOnly);
        double sum = 0;
        figures.childCount = 0;
        for (const QByteArray& line : log.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            sum += line.split(' ').value(1).toDouble() / 1e6;
            ++figures.childCount;
        }
        figures.wall.push_back(run.wallMs);
        figures.children.push_back(sum);
        figures.shares.push_back((run.wallMs - sum) / run.wallMs);
    };
    const QStringList install{QStringLiteral("--unattended"), QStringLiteral("--accept-license"),
                              QStringLiteral("--settings"), settings};
    const QStringList check{QStringLiteral("--unattended"), QStringLiteral("--check"),
                            QStringLiteral("--settings"), settings};

    Figures fresh, again, checks;
    for (int i = 0; i < rounds && problem.isEmpty(); ++i) {
        // From nothing: no unit, no folder.
        systemctl({QStringLiteral("disable"), QStringLiteral("--now"), unit});
        QFile::remove(home + QStringLiteral("/.config/systemd/user/") + unit);
        systemctl({QStringLiteral("daemon-reload")});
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

    const auto shareRow = [](const QString& name, const Figures& figures) {
        const double share = bench::median(figures.shares);
        row(QStringLiteral("%1 (%2 host programs)").arg(name).arg(figures.childCount),
            bench::ms(bench::median(figures.wall)),
            QStringLiteral("sum of their lifetimes: %1")
                .arg(bench::ms(bench::median(figures.children))),
            QStringLiteral("own share %1 % / goal < %2 %")
                .arg(share * 100, 0, 'f', 1)
                .arg(shareGoal * 100, 0, 'f', 0),
            bench::met(share < shareGoal));
    };
    shareRow(QStringLiteral("fresh installation, live user manager"), fresh);
    shareRow(QStringLiteral("reinstallation over the running agent, live user manager"), again);
    std::vector<double> ratios;
    for (size_t i = 0; i < checks.wall.size(); ++i)
        ratios.push_back(checks.wall[i] / checks.children[i]);
    const double ratio = bench::median(ratios);
    row(QStringLiteral("--check of the installed agent (%1 host programs)").arg(checks.childCount),
        bench::ms(bench::median(checks.wall)),
        QStringLiteral("sum of their lifetimes: %1").arg(bench::ms(bench::median(checks.children))),
        QStringLiteral("%1 × / goal ≤ %2 ×").arg(ratio, 0, 'f', 2).arg(checkGoal, 0, 'f', 1),
        bench::met(ratio <= checkGoal));
    return 0;
}

// Runs this same program again beside a user manager of its own, with a scratch home.
int underUserManager(char** argv) {
    const QString tool = QStringLiteral(BENCH_USER_MANAGER_TOOL);
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/live-install-bench-XXXXXX"));
    QDir().mkpath(scratch.filePath(QStringLiteral("home")));
    qputenv("HOME", QFile::encodeName(scratch.filePath(QStringLiteral("home"))));
    qputenv("BENCH_INSIDE_USER_MANAGER", "1");
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS"})
        qunsetenv(name);
    QStringList arguments{QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()};
    for (char** argument = argv + 1; *argument; ++argument)
        arguments.append(QString::fromLocal8Bit(*argument));
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(tool, arguments);
    if (!process.waitForStarted() || !process.waitForFinished(-1) ||
        process.exitStatus() != QProcess::NormalExit)
        return failed(QStringLiteral("%1 did not run").arg(tool));
    if (process.exitCode() == 77) {
        row(QStringLiteral("installation beside a live user manager"),
            QStringLiteral("not run: no systemd user manager here"), {}, {}, {});
        return 0;
    }
    return process.exitCode();
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (!qEnvironmentVariableIsSet("BENCH_INSIDE_USER_MANAGER"))
        return underUserManager(argv);
    return measure(bench::roundsFrom(argc, argv));
}
