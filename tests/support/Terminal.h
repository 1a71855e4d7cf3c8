#pragma once

#include <sys/types.h>

namespace testing {

// forkpty() as POSIX has it (posix_openpt), the same on Linux and macOS: the child runs in a
// session of its own with a new terminal as its controlling terminal and standard streams; the
// parent gets that terminal's other end in terminal. -1 when no terminal can be had.
pid_t forkWithTerminal(int* terminal);

} // namespace testing
