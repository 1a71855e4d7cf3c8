#include "PrivateMount.h"

namespace testing {

// macOS has no mount namespaces: the cases that need one are skipped.
std::optional<QByteArray> inPrivateMount(const QString&, const char*,
                                         const std::function<QString()>&) {
    return std::nullopt;
}

} // namespace testing
