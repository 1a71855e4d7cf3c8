#pragma once

namespace platform {

// SIGTERM, SIGINT and SIGHUP, taken over for as long as the object lives: each only notes that
// it came, so that a run can undo itself and say so; one that comes while the undo runs changes
// nothing. The earlier handlers come back with the object's end.
class SignalInterruption {
public:
    SignalInterruption();
    ~SignalInterruption();
    SignalInterruption(const SignalInterruption&) = delete;
    SignalInterruption& operator=(const SignalInterruption&) = delete;

    // Whether one of the signals came since the object was made; the first one's number.
    static bool received();
    static int signalNumber();
};

} // namespace platform
