#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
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

// Runs a program to its end; returns its exit status.
int run(const QString& program, const QStringList& arguments);

} // namespace bench
