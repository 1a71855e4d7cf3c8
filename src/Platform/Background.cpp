#include "Background.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform {

namespace {

std::mutex mutex;
std::condition_variable idle;
int running = 0;

} // namespace

BackgroundScope::BackgroundScope() {
    std::lock_guard lock(mutex);
    ++running;
}

BackgroundScope::~BackgroundScope() {
    std::lock_guard lock(mutex);
    if (--running == 0)
        idle.notify_all();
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
    std::unique_lock lock(mutex);
    return idle.wait_for(lock, timeout, [] { return running == 0; });
}

} // namespace platform
