#pragma once

namespace platform {

// The wizard's look where the command line names no style: one file per platform.
void applyPlatformStyle();

} // namespace platform
