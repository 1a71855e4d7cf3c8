#pragma once

#include <condition_variable>
#include <mutex>

namespace platform {

// Counts work under way; wait() blocks until every enter() has had its leave().
class DispatchGroup {
public:
    void enter();
    void leave();
    void wait();

private:
    std::mutex mutex_;
    std::condition_variable idle_;
    int pending_ = 0;
};

} // namespace platform
