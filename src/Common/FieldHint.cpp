#include "FieldHint.h"

#include <QPainter>
#include <QStyle>

namespace {
constexpr int iconGap = 4;
}

FieldHint::FieldHint(QWidget* parent) : QLabel(parent) {
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    setFont(small);
    setWordWrap(true);
    const int icon = fontMetrics().height();
    setContentsMargins(icon + iconGap, 0, 0, 0);
    setHidden(true);
}

void FieldHint::setHint(const QString& text) {
    setText(text);
    setAccessibleName(text);
    setHidden(text.isEmpty());
}

void FieldHint::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    const int size = fontMetrics().height();
    QPainter painter(this);
    style()
        ->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this)
        .paint(&painter, QRect(0, 0, size, size));
}
