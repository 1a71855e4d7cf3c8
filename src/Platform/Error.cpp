#include "Error.h"

#include <cstring>

namespace platform {

Error posixError(int errorNumber, const QString& what) {
    return Error{
        QStringLiteral("POSIX"), errorNumber,
        QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errorNumber)))};
}

} // namespace platform
