#pragma once

#include <QString>

namespace platform {

// The current user's home folder, from HOME, so tests can point it at a temporary folder.
QString homeFolder();

} // namespace platform
