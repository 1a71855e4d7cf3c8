#include "Port.h"

#include <algorithm>

std::optional<Port> Port::parse(QStringView text) {
    if (text.endsWith(u'\r'))
        text.chop(1);
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    if (text.isEmpty())
        return std::nullopt;
    quint32 value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // Past 65535 the digits only tell that it is too large.
        value = std::min<quint32>(value * 10 + quint32(c.unicode() - u'0'), 1000000);
    }
    return ofNumber(value);
}

std::optional<Port> Port::ofNumber(qint64 number) {
    if (number < 1 || number > 65535)
        return std::nullopt;
    return Port(quint16(number));
}
