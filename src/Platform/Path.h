#pragma once

#include <QString>

namespace platform {

// The folder joined with a name by exactly one "/".
inline QString appendingPathComponent(const QString& folder, const QString& name) {
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

} // namespace platform
