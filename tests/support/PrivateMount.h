#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace testing {

// Runs the body in a child of its own mount namespace, with a small file system mounted at the
// folder (read-only with options "ro", or full once a few bytes are written), and returns what
// it printed; absent where no mount namespace can be made (not root, or not Linux).
std::optional<QByteArray> inPrivateMount(const QString& folder, const char* options,
                                         const std::function<QString()>& body);

} // namespace testing
