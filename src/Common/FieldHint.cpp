/*
 * Shows the hint as small text beside a warning icon and merges it into the accessible description
 * of its field. The hint and the field's own description are kept as two properties on the field
 * itself, so setHint and describe can each change one half and rebuild the whole from both. The
 * field has to be set before setHint for the hint to reach it. placeIcon reserves the margin that
 * paintEvent draws the icon into, so both must use the same size and side.
 */
#include "FieldHint.h"

#include "Platform/Ui/Application.h"

#include <QAccessible>
#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QVariant>

namespace {

constexpr int iconGap = 4;
const char* const hintProperty = "fieldHint";
const char* const ownDescriptionProperty = "ownDescription";

} // namespace

FieldHint::FieldHint(QWidget* parent) : QLabel(parent) {
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    setFont(small);
    setWordWrap(true);
    // The margin follows the font height, so it is set after the smaller font.
    placeIcon();
    // Hidden explicitly, so that showing the parent does not show an empty hint.
    setHidden(true);
}

void FieldHint::placeIcon() {
    // The icon stands before the text, on the right where the text runs from right to left.
    const int icon = fontMetrics().height() + iconGap;
    if (layoutDirection() == Qt::RightToLeft)
        setContentsMargins(0, 0, icon, 0);
    else
        setContentsMargins(icon, 0, 0, 0);
}

void FieldHint::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::FontChange)
        placeIcon();
}

void FieldHint::setHint(const QString& text) {
    // Worked out before the text and the visibility change below; a hint already shown with the
    // same text is not announced again.
    const bool appears = !text.isEmpty() && (isHidden() || this->text() != text);
    setText(text);
    setAccessibleName(text);
    setHidden(text.isEmpty());
    if (field_) {
        field_->setProperty(hintProperty, text);
        // Hands back the field's own description as last stored, so that only the hint half
        // changes.
        describe(field_, field_->property(ownDescriptionProperty).toString());
    }
    if (appears) {
        // Said when it appears, also while the focus is elsewhere.
        platform::announce(this, text);
    }
}

void FieldHint::describe(QWidget* field, const QString& ownDescription) {
    field->setProperty(ownDescriptionProperty, ownDescription);
    const QString hint = field->property(hintProperty).toString();
    QString description = ownDescription;
    // With hint "Not writable" and own description "/opt" this gives "Not writable. /opt"; with
    // either one empty, the other stands alone.
    if (!hint.isEmpty())
        description = ownDescription.isEmpty() ? hint : tr("%1. %2").arg(hint, ownDescription);
    if (field->accessibleDescription() == description)
        return;
    field->setAccessibleDescription(description);
    QAccessibleEvent event(field, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

void FieldHint::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    const int size = fontMetrics().height();
    QPainter painter(this);
    const int x = layoutDirection() == Qt::RightToLeft ? width() - size : 0;
    style()
        ->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this)
        .paint(&painter, QRect(x, 0, size, size));
}
