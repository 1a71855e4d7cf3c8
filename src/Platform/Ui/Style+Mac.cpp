#include "Style.h"

namespace platform {

// Qt's own macOS look.
void applyPlatformStyle() {}

} // namespace platform
