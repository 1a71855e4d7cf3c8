#include "DispatchGroup.h"

namespace platform {

void DispatchGroup::enter() {
    std::lock_guard lock(mutex_);
    ++pending_;
}

void DispatchGroup::leave() {
    // Notified under the lock: the waiter may destroy the group as soon as it wakes.
    std::lock_guard lock(mutex_);
    --pending_;
    idle_.notify_all();
}

void DispatchGroup::wait() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return pending_ <= 0; });
}

} // namespace platform
