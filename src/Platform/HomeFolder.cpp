#include "HomeFolder.h"

#include <QDir>

namespace platform {

QString homeFolder() {
    return QDir::homePath();
}

} // namespace platform
