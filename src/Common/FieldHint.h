#pragma once

#include <QLabel>
#include <QPointer>

// A short line under a field that says why its value keeps Next disabled. Hidden while there
// is nothing to say; drawn with the style's warning icon in the palette's own colours. While
// shown it is also the field's accessible description, and it is announced when it appears.
class FieldHint : public QLabel {
    Q_OBJECT

public:
    explicit FieldHint(QWidget* parent = nullptr);

    // The field the hint is about.
    void setField(QWidget* field) { field_ = field; }
    QWidget* field() const { return field_; }

    // An empty text hides the hint.
    void setHint(const QString& text);

    // What assistive technology reads as a field's description: its hint while one is shown,
    // then what the field tells of itself (a path control its path).
    static void describe(QWidget* field, const QString& ownDescription);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void placeIcon();

    QPointer<QWidget> field_;
};
