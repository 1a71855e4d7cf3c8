#include "Display.h"

namespace platform {

// A Mac user session always has its window server.
bool displayOpens() {
    return true;
}

} // namespace platform
