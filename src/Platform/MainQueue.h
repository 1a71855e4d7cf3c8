#pragma once

#include <functional>

namespace platform {

// Work for the main thread's event loop, safe to post from any thread. Needs the application
// object; the work runs in posting order.
void mainQueueAsync(std::function<void()> work);
void mainQueueAfter(int milliseconds, std::function<void()> work);
bool isMainThread();

} // namespace platform
