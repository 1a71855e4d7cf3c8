#pragma once

#include <QLabel>

// A short line under a field that says why its value keeps Next disabled. Hidden while there
// is nothing to say; drawn with the style's warning icon in the palette's own colours.
class FieldHint : public QLabel {
    Q_OBJECT

public:
    explicit FieldHint(QWidget* parent = nullptr);

    // An empty text hides the hint.
    void setHint(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
};
