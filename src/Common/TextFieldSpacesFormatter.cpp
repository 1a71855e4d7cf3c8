#include "TextFieldSpacesFormatter.h"

bool TextFieldSpacesFormatter::isPartialStringValid(const QString& partialString) const {
    // Space separators and the tab; line breaks may stay.
    for (const QChar c : partialString)
        if (c.category() == QChar::Separator_Space || c == QLatin1Char('\t'))
            return false;
    return true;
}

QValidator::State TextFieldSpacesFormatter::validate(QString& input, int&) const {
    return isPartialStringValid(input) ? Acceptable : Invalid;
}
