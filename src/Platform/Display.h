#pragma once

namespace platform {

// Whether a window can be shown: on Linux, whether the display that QT_QPA_PLATFORM,
// WAYLAND_DISPLAY or DISPLAY names answers (a display that is set but cannot be reached is
// none); on macOS, whether the session is the one at the Mac's screen (launchd's "Aqua").
bool displayOpens();

} // namespace platform
