#include "Interruption.h"

#include <atomic>
#include <csignal>

namespace platform {

namespace {

constexpr int signals[] = {SIGTERM, SIGINT, SIGHUP};
std::atomic<int> firstSignal{0};
struct sigaction previous[3];

extern "C" void noteSignal(int number) {
    int none = 0;
    firstSignal.compare_exchange_strong(none, number);
}

} // namespace

SignalInterruption::SignalInterruption() {
    firstSignal = 0;
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    // Blocking calls go on: the run looks at the note between its steps.
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i)
        sigaction(signals[i], &action, &previous[i]);
}

SignalInterruption::~SignalInterruption() {
    for (int i = 0; i < 3; ++i)
        sigaction(signals[i], &previous[i], nullptr);
}

bool SignalInterruption::received() {
    return firstSignal.load() != 0;
}

int SignalInterruption::signalNumber() {
    return firstSignal.load();
}

} // namespace platform
