#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <vector>

namespace bench {

// Wall time of one call, in milliseconds.
inline double timeMs(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

inline double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Runs two contenders alternately, so that both see the same machine state, and returns the
// medians of each.
inline std::pair<double, double> sideBySide(int rounds, const std::function<void()>& ours,
                                            const std::function<void()>& floor,
                                            const std::function<void()>& between = {}) {
    std::vector<double> a, b;
    for (int i = 0; i < rounds; ++i) {
        if (between)
            between();
        a.push_back(timeMs(ours));
        if (between)
            between();
        b.push_back(timeMs(floor));
    }
    return {median(a), median(b)};
}

// Writes the file whole; a benchmark's set-up, so a failure shows in its results.
void writeFile(const QString& path, const QByteArray& contents);

// The unattended settings file every benchmark installs with: SSL on, the stand-in files of
// files/, the agent named name.
QByteArray unattendedSettings(const QString& folder, quint16 port, const QString& files,
                              const QString& name);

// A port that nothing listens on just now, on any address.
quint16 freePort();

// Runs a program to its end; returns its exit status.
int run(const QString& program, const QStringList& arguments);

// One process from spawn to exit, as wait4 reports it.
struct ProcessRun {
    int status = -1;     // exit status, -1 when it did not start or was killed
    double wallMs = 0;   // spawn to reaped
    double startMs = 0;  // the spawn, on the monotonic clock (as ChildClock logs its programs)
    double maxRssMB = 0; // peak resident set, in 10^6 bytes
    QByteArray output;   // standard output and error together
};

// Spawns the program with the environment changed by `changes` (an empty value removes the
// variable), writes `input` to its standard input and waits for it.
ProcessRun spawn(const QString& program, const QStringList& arguments,
                 const std::map<QString, QString>& changes = {}, const QByteArray& input = {});

// The peak that InstallerProbe left in the file (VmHWM, KiB), in MB; 0 without one.
double probePeakMB(const QString& path);

// "yes" or "no" for the goal column.
inline QString met(bool met) {
    return met ? QStringLiteral("yes") : QStringLiteral("**no**");
}

inline QString ms(double value) {
    return QStringLiteral("%1 ms").arg(value, 0, 'f', 1);
}

inline QString mb(double value) {
    return QStringLiteral("%1 MB").arg(value, 0, 'f', 1);
}

// The first argument as the number of rounds, 5 without one.
int roundsFrom(int argc, char* argv[], int position = 1);

// One row of the results table.
void row(const QString& name, const QString& ours, const QString& floor = {},
         const QString& goal = {}, const QString& met = {});

// A run beside a live systemd user manager (tests/support/with-user-manager), with HOME in a
// scratch folder. Returns measure(rounds) inside it; outside, starts this same program again
// there and returns its status. Where no manager can be started, one row of `benchmark` says so.
int besideUserManager(int argc, char* argv[], const QString& benchmark,
                      const std::function<int(int rounds)>& measure);
// The row of a benchmark that could not be measured; 1.
int failed(const QString& benchmark, const QString& why);
// "systemctl --user" with the arguments, to its end: its exit status, -1 when it did not end.
int userSystemctl(const QStringList& arguments);
// Whether the port accepts a connection on the loopback within the time, looked at every 2 ms.
bool answersWithin(quint16 port, std::chrono::milliseconds timeout);

// A probe's bundle and host programs: BENCH_BUNDLE (a copy of the built bundle that a benchmark
// changed, a larger agent settings file) or the built one; BENCH_HOST_PROGRAMS a folder of
// stand-ins, whose service manager runs no agent (so the run does not wait for one).
void useProbeHost();

// The status, after the process's own peak resident set (VmHWM, children not counted) was
// written into $BENCH_PEAK_FILE, in KiB, where that is set.
int reportingPeak(int status);

} // namespace bench
