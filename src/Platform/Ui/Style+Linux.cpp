#include "Style.h"

#include <QApplication>
#include <QStyleFactory>

namespace platform {

// One look that is the same on every desktop.
void applyPlatformStyle() {
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(style);
}

} // namespace platform
