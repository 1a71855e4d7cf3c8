#include "Background.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform {

namespace {

struct Counter {
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
};

// Never destroyed: detached work may still leave it while the process's statics go.
Counter& counter() {
    static Counter* const instance = new Counter;
    return *instance;
}

} // namespace

BackgroundScope::BackgroundScope() {
    Counter& c = counter();
    std::lock_guard lock(c.mutex);
    ++c.running;
}

BackgroundScope::~BackgroundScope() {
    Counter& c = counter();
    std::lock_guard lock(c.mutex);
    if (--c.running == 0)
        c.idle.notify_all();
}

void runInBackground(std::function<void()> work) {
    // Counted from here, so that a wait right after the call already sees it.
    auto scope = std::make_shared<BackgroundScope>();
    std::thread([work = std::move(work), scope = std::move(scope)]() mutable {
        work();
        // The work's captures go before the count does.
        work = nullptr;
    }).detach();
}

bool waitForBackgroundWork(std::chrono::milliseconds timeout) {
    Counter& c = counter();
    std::unique_lock lock(c.mutex);
    return c.idle.wait_for(lock, timeout, [&c] { return c.running == 0; });
}

} // namespace platform
