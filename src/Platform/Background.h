#pragma once

#include <chrono>
#include <functional>

namespace platform {

// Runs work on a thread of its own, as a global queue would, and counts it while it runs: the
// callbacks such work makes may outlive the caller that started it, and whoever they report to
// can wait for them to end before it goes away.
void runInBackground(std::function<void()> work);

// Counts a piece of work on a thread that is not started by runInBackground (a callback from a
// program's monitor thread) for as long as the scope lasts.
class BackgroundScope {
public:
    BackgroundScope();
    ~BackgroundScope();
    BackgroundScope(const BackgroundScope&) = delete;
    BackgroundScope& operator=(const BackgroundScope&) = delete;
};

// Waits until no counted work runs; false when the time is up first.
bool waitForBackgroundWork(std::chrono::milliseconds timeout);

} // namespace platform
