#include "TextFieldNumberFormatter.h"

#include "Platform/Ui/Application.h"

#include <limits>

namespace {

bool isSpaceOrLineBreak(QChar c) {
    return c.isSpace();
}

// One decimal integer with optional white space around it and an optional sign; the value is
// held at the largest 64-bit value when the digits exceed it.
bool scanInteger(const QString& text, qint64* value) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && isSpaceOrLineBreak(text[i]))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    const qsizetype digitsStart = i;
    constexpr quint64 largest = std::numeric_limits<qint64>::max();
    quint64 magnitude = 0;
    bool overflow = false;
    while (i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9')) {
        const quint64 digit = static_cast<quint64>(text[i].unicode() - u'0');
        if (!overflow && magnitude > (largest - digit) / 10)
            overflow = true;
        else if (!overflow)
            magnitude = magnitude * 10 + digit;
        ++i;
    }
    if (i == digitsStart)
        return false;
    while (i < n && isSpaceOrLineBreak(text[i]))
        ++i;
    if (i != n)
        return false;
    if (overflow)
        *value = std::numeric_limits<qint64>::max();
    else
        *value = negative ? -static_cast<qint64>(magnitude) : static_cast<qint64>(magnitude);
    return true;
}

} // namespace

bool TextFieldNumberFormatter::isPartialStringValid(const QString& partialString) const {
    if (partialString.isEmpty())
        return true;
    qint64 value = 0;
    if (!scanInteger(partialString, &value)) {
        platform::beep();
        return false;
    }
    // Read as unsigned, every negative number is out of range too.
    if (value == std::numeric_limits<qint64>::max() || static_cast<quint64>(value) > 65535)
        return false;
    return true;
}

QValidator::State TextFieldNumberFormatter::validate(QString& input, int&) const {
    return isPartialStringValid(input) ? Acceptable : Invalid;
}
