/*
 * Shows a path as a button that paints its own icon and shortened text, and emits action when
 * clicked. setURL is the one place where the address changes; it brings tooltip, accessible
 * description and icon into line and asks for a repaint, and paintEvent then reads the path
 * afresh. Both button classes send key presses through pressesOnReturn first and leave the rest to
 * QPushButton.
 */
#include "PathControl.h"

#include "FieldHint.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

PathControl::PathControl(QWidget* parent) : QPushButton(parent) {
    connect(this, &QPushButton::clicked, this, [this] { Q_EMIT action(this); });
    setURL(QUrl());
}

void PathControl::setURL(const QUrl& url) {
    // Stored first, because path() below reads it.
    url_ = url;
    const QString shown = QDir::toNativeSeparators(path());
    setToolTip(shown);
    // Goes through describe so that a hint shown for this control stays in its description.
    FieldHint::describe(this, shown);
    const bool isFolder = !shown.isEmpty() && QFileInfo(path()).isDir();
    setIcon(style()->standardIcon(isFolder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon));
    update();
}

QSize PathControl::sizeHint() const {
    // As high as a button, as wide as the layout gives it: long paths are elided.
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = QStringLiteral("X");
    const QSize content(200, qMax(fontMetrics().height(), iconSize().height()));
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, content, this);
}

QSize PathControl::minimumSizeHint() const {
    return QSize(80, sizeHint().height());
}

void PathControl::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The style draws just the bevel; its own label would not shorten the path in the middle.
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButtonBevel, option);

    const QRect content = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    QRect textRect = content.adjusted(4, 0, -4, 0);
    // The icon stands where the layout starts: on the right from right to left.
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    if (!icon().isNull()) {
        const QSize size = iconSize();
        // QRect::right() is the last pixel inside, hence the 1: with a right edge of 103 and a 16
        // pixel icon, x is 88 and the icon covers 88 to 103.
        const int x = rightToLeft ? textRect.right() - size.width() + 1 : textRect.left();
        const QRect iconRect(x, textRect.center().y() - size.height() / 2, size.width(),
                             size.height());
        icon().paint(&painter, iconRect, Qt::AlignCenter,
                     isEnabled() ? QIcon::Normal : QIcon::Disabled);
        // The text gives up the icon's side, leaving five free pixels between them, so the width
        // used for shortening below is what really remains.
        if (rightToLeft)
            textRect.setRight(iconRect.left() - 6);
        else
            textRect.setLeft(iconRect.right() + 6);
    }
    const QString text = fontMetrics().elidedText(QDir::toNativeSeparators(path()), Qt::ElideMiddle,
                                                  textRect.width());
    // A path reads from left to right in every layout: its first slash stays first.
    painter.setLayoutDirection(Qt::LeftToRight);
    painter.drawItemText(textRect,
                         Qt::AlignAbsolute | Qt::AlignVCenter |
                             (rightToLeft ? Qt::AlignRight : Qt::AlignLeft),
                         option.palette, isEnabled(), text, QPalette::ButtonText);
}

bool pressesOnReturn(QPushButton* button, QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    // Enter on the keypad carries the keypad modifier and still counts; Shift or Ctrl with Return
    // goes to the base class.
    if (event->modifiers() & ~Qt::KeypadModifier)
        return false;
    button->click();
    event->accept();
    return true;
}

void PathControl::keyPressEvent(QKeyEvent* event) {
    if (!pressesOnReturn(this, event))
        QPushButton::keyPressEvent(event);
}

ChooseButton::ChooseButton(QWidget* parent) : QPushButton(parent) {
    setText(tr("Choose…"));
    // Buttons in a dialog are auto-default unless told otherwise, and could then answer a Return
    // pressed in another field.
    setAutoDefault(false);
}

void ChooseButton::keyPressEvent(QKeyEvent* event) {
    if (!pressesOnReturn(this, event))
        QPushButton::keyPressEvent(event);
}
