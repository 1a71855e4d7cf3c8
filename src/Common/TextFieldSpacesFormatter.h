#pragma once

#include <QValidator>

// Keeps white space out of a text field, silently.
class TextFieldSpacesFormatter : public QValidator {
    Q_OBJECT

public:
    explicit TextFieldSpacesFormatter(QObject* parent = nullptr) : QValidator(parent) {}

    bool isPartialStringValid(const QString& partialString) const;
    State validate(QString& input, int& pos) const override;
};
