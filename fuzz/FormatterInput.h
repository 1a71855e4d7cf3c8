#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

// An even first byte reads the rest as UTF-8, an odd one as UTF-16 code units (lone surrogates
// included), so that a field's text can be anything.
inline QString formatterInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return QString();
    const char* rest = reinterpret_cast<const char*>(data + 1);
    const auto length = static_cast<qsizetype>(size - 1);
    if ((data[0] & 1) == 0)
        return QString::fromUtf8(rest, length);
    QString text;
    for (qsizetype i = 0; i + 1 < length; i += 2)
        text.append(QChar(static_cast<char16_t>(static_cast<uint8_t>(rest[i]) |
                                                (static_cast<uint8_t>(rest[i + 1]) << 8))));
    return text;
}
