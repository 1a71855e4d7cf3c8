#pragma once

#include "Port.h"

namespace platform {

// Whether something accepts a TCP connection on 127.0.0.1 at the port within the time: the
// check that an agent answers, made the same way by the installation, the check and the tests.
bool answersOnLoopback(Port port, int timeoutMs = 2000);

} // namespace platform
