// A reinstallation over a running agent, against a real systemd user manager: as the installer
// makes it (a transaction, then the wait for the agent's own answer, without the settle time)
// and the same without the wait, side by side; beside them the agent's own start-up (its JVM from
// spawn until its port accepts a connection). The engine runs in this process, as the
// unattended mode runs it.
#include "BenchSupport.h"
#include "InstallationModel/InstallationModel.h"
#include "Platform/Bundle.h"
#include "Unattended/SettingsFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using bench::answersWithin;
using bench::freePort;
using bench::row;
using bench::writeFile;

// The wait may add the agent's own start-up and 10 ms to it.
const double allowanceMs = 10;
const QString unit = QStringLiteral("com.brellix.DataExtractorAgent.service");

const QString benchmark = QStringLiteral("verified reinstallation");

int failed(const QString& why) {
    return bench::failed(benchmark, why);
}

// One installation through the record, as the unattended mode drives it; its outcome, absent
// when none came within the time.
std::optional<InstallationOutcome> install(const unattended::InstallationPlan& plan,
                                           bool verified) {
    const std::shared_ptr<InstallationModel> model = InstallationModel::create();
    plan.applyTo(*model);
    model->setVerifiesInstallation(verified);
    // The settle time is a wait on purpose, of its own length; the wait's cost is what comes
    // on top of the agent's start.
    model->setSettleSeconds(0);
    struct Wait {
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<InstallationOutcome> outcome;
    };
    auto wait = std::make_shared<Wait>();
    model->setOutcomeBlock([wait](const InstallationOutcome& outcome) {
        std::lock_guard lock(wait->mutex);
        wait->outcome = outcome;
        wait->changed.notify_all();
    });
    const std::weak_ptr<InstallationModel> weakModel = model;
    model->startInstallation(true, [weakModel](const OptionalError&) {
        if (auto self = weakModel.lock())
            self->runInstalledService(true);
    });
    std::unique_lock lock(wait->mutex);
    wait->changed.wait_for(lock, std::chrono::seconds(90),
                           [&] { return wait->outcome.has_value(); });
    return wait->outcome;
}

// The installed agent's JVM, started directly on a port of its own, from spawn until it
// listens; killed then. Negative when it did not listen within 10 s.
double agentStartupMs(const QString& folder, const QString& settings) {
    const quint16 port = freePort();
    writeFile(settings, QStringLiteral("port=%1\n").arg(port).toUtf8());
    const QByteArray jar = QFile::encodeName(folder + QStringLiteral("/extractor-agent.jar"));
    const QByteArray settingsPath = QFile::encodeName(settings);
    char* argv[] = {const_cast<char*>("/usr/bin/java"),
                    const_cast<char*>("-Dsun.jnu.encoding=UTF-8"),
                    const_cast<char*>("-Dfile.encoding=UTF-8"),
                    const_cast<char*>("-jar"),
                    const_cast<char*>(jar.constData()),
                    const_cast<char*>(settingsPath.constData()),
                    nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
    pid_t pid = -1;
    double elapsed = -1;
    const double ms = bench::timeMs([&] {
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) == 0 &&
            answersWithin(port, std::chrono::seconds(10)))
            elapsed = 0;
    });
    posix_spawn_file_actions_destroy(&actions);
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    return elapsed < 0 ? -1 : ms;
}

// The agent's start as the check waits for it: from "systemctl --user start" of its stopped
// unit until its port accepts a connection. Negative when it did not within 10 s.
double managerStartupMs(quint16 port) {
    if (bench::userSystemctl({QStringLiteral("stop"), unit}) != 0)
        return -1;
    bool started = false;
    const double ms = bench::timeMs([&] {
        started = bench::userSystemctl({QStringLiteral("start"), unit}) == 0 &&
                  answersWithin(port, std::chrono::seconds(10));
    });
    return started ? ms : -1;
}

int measure(int rounds) {
    platform::Bundle::setMainBundle(platform::Bundle(QStringLiteral(BUILT_BUNDLE_DIR)));
    const QString home = QDir::homePath();
    const QString files = home + QStringLiteral("/../files");
    QDir().mkpath(files);
    for (const char* name : {"kestrune.jar", "driver.jar"})
        writeFile(files + QLatin1Char('/') + QLatin1String(name), "binary");
    const QString folder = home + QStringLiteral("/Agent");
    const quint16 port = freePort();
    const QByteArray text = QStringLiteral("installation.folder=%1\n"
                                           "port=%2\n"
                                           "vendor=Oracle\n"
                                           "kestrune.driver=%3/kestrune.jar\n"
                                           "driver.1=%3/driver.jar\n"
                                           "working.folder=%3\n"
                                           "ssl=off\n"
                                           "agent.name=Bench agent\n")
                                .arg(folder)
                                .arg(port)
                                .arg(files)
                                .toUtf8();
    std::vector<unattended::Refusal> refusals;
    const auto plan = unattended::makePlan(unattended::SettingsFile::parse(text), false, &refusals);
    if (!plan)
        return failed(QStringLiteral("the settings were refused"));

    // The agent that each reinstallation replaces.
    const auto first = install(*plan, true);
    if (!first || first->status != InstallationOutcome::Status::Completed)
        return failed(first ? first->summary() : QStringLiteral("no outcome"));

    std::vector<double> verified, plain, startup, jvmStartup;
    QString problem;
    const auto runningAgent = [&] {
        if (!answersWithin(port, std::chrono::seconds(30)))
            problem = QStringLiteral("no agent answered before a round");
    };
    const auto reinstall = [&](bool verifies, std::vector<double>& times) {
        std::optional<InstallationOutcome> outcome;
        times.push_back(bench::timeMs([&] { outcome = install(*plan, verifies); }));
        if (!outcome || !outcome->succeeded())
            problem = outcome ? outcome->summary() : QStringLiteral("no outcome");
    };
    const QString startupSettings = files + QStringLiteral("/startup.properties");
    for (int i = 0; i < rounds && problem.isEmpty(); ++i) {
        runningAgent();
        reinstall(true, verified);
        runningAgent();
        reinstall(false, plain);
        runningAgent();
        const double underManager = managerStartupMs(port);
        const double jvm = agentStartupMs(folder, startupSettings);
        if (underManager < 0 || jvm < 0)
            problem = QStringLiteral("the agent did not start on its own");
        startup.push_back(underManager);
        jvmStartup.push_back(jvm);
    }
    if (!problem.isEmpty())
        return failed(problem);

    const double ours = bench::median(verified);
    const double floor = bench::median(plain);
    const double start = bench::median(startup);
    const double added = ours - floor;
    const double limit = start + allowanceMs;
    row(QStringLiteral("verified reinstallation over a running agent (systemd user manager)"),
        bench::ms(ours), QStringLiteral("setVerifiesInstallation(false): %1").arg(bench::ms(floor)),
        QStringLiteral("+%1 / goal ≤ agent start-up %2 (its JVM alone %3) + 10 ms = +%4")
            .arg(bench::ms(added), bench::ms(start), bench::ms(bench::median(jvmStartup)),
                 bench::ms(limit)),
        bench::met(added <= limit));
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    return bench::besideUserManager(argc, argv, benchmark, measure);
}
