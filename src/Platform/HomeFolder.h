#pragma once

#include <QString>

namespace platform {

// The current user's home folder, from HOME, so tests can point it at a temporary folder.
QString homeFolder();
// Why the home folder is not the running user's own, or empty when it is. sudo keeps HOME on
// macOS (sudo(8), env_keep): a root run would write root's files into the user's launch agents
// and lock, and load the agent into the system domain.
QString homeOwnershipProblem();

} // namespace platform
