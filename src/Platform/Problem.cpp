#include "Problem.h"

#include <cstring>

namespace platform {

QString posixProblem(int errorNumber, const QString& what) {
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errorNumber)));
}

} // namespace platform
