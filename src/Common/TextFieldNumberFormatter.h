#pragma once

#include <QValidator>

// Lets a text field hold only a whole number from 0 to 65535 while the user types. A wrong
// character beeps and is refused; a number out of range is refused silently.
class TextFieldNumberFormatter : public QValidator {
    Q_OBJECT

public:
    explicit TextFieldNumberFormatter(QObject* parent = nullptr) : QValidator(parent) {}

    bool isPartialStringValid(const QString& partialString) const;
    State validate(QString& input, int& pos) const override;
};
