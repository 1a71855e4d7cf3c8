#include "TextFile.h"

#include "FileManager.h"

#include <QFile>
#include <QStringDecoder>

namespace platform {
namespace {

struct Mark {
    QByteArray bytes;
    QStringConverter::Encoding encoding;
};

// UTF-32 first: its little-endian mark begins with the UTF-16 one.
const Mark byteOrderMarks[] = {
    {QByteArray("\xFF\xFE\x00\x00", 4), QStringConverter::Utf32LE},
    {QByteArray("\x00\x00\xFE\xFF", 4), QStringConverter::Utf32BE},
    {QByteArray("\xEF\xBB\xBF", 3), QStringConverter::Utf8},
    {QByteArray("\xFF\xFE", 2), QStringConverter::Utf16LE},
    {QByteArray("\xFE\xFF", 2), QStringConverter::Utf16BE},
};

// Decompose, then drop the combining marks and fold case.
QString folded(const QString& text) {
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString result;
    result.reserve(decomposed.size());
    for (const char32_t c : decomposed.toUcs4()) {
        if (QChar::isMark(c))
            continue;
        // Not QString::fromUcs4: it takes a leading U+FEFF for a byte-order mark and drops it.
        if (QChar::requiresSurrogates(c)) {
            result.append(QChar(QChar::highSurrogate(c)));
            result.append(QChar(QChar::lowSurrogate(c)));
        } else {
            result.append(QChar(static_cast<char16_t>(c)));
        }
    }
    return result.toCaseFolded();
}

char16_t asciiLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

} // namespace

std::optional<QString> readTextFile(const QString& path, OptionalError* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = Error{QStringLiteral("TextFile"), file.error(),
                           QStringLiteral("Can't read %1: %2").arg(path, file.errorString())};
        return std::nullopt;
    }
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = Error{QStringLiteral("TextFile"), file.error(),
                           QStringLiteral("Can't read %1: %2").arg(path, file.errorString())};
        return std::nullopt;
    }
    QStringConverter::Encoding encoding = QStringConverter::Utf8;
    for (const Mark& mark : byteOrderMarks) {
        if (data.startsWith(mark.bytes)) {
            encoding = mark.encoding;
            data.remove(0, mark.bytes.size());
            break;
        }
    }
    // Stateless: a sequence cut off at the end is an error, not a pending state. A second mark
    // after the first is text.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless |
                                         QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(data);
    if (decoder.hasError()) {
        if (error)
            *error = Error{QStringLiteral("TextFile"), QFileDevice::ReadError,
                           QStringLiteral("Can't read %1: the text does not decode").arg(path)};
        return std::nullopt;
    }
    return text;
}

bool writeTextFileAtomically(const QString& path, const QString& text, OptionalError* error) {
    return writeFileAtomically(path, text.toUtf8(), error);
}

bool beginsWithIgnoringCaseAndDiacritics(const QString& text, const QString& prefix) {
    // ASCII folds letter by letter to ASCII of the same length, and a mark after it only drops
    // out: as long as both are ASCII, comparing letter by letter gives what the whole fold gives,
    // and most lines of a large file differ at the first letter. Anything else (such as the
    // Kelvin sign, which folds to "k") takes the whole fold.
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        const char16_t p = prefix.at(i).unicode();
        if (p >= 0x80)
            break;
        if (i == text.size())
            return false; // all ASCII, and too short
        const char16_t t = text.at(i).unicode();
        if (t >= 0x80)
            break;
        if (asciiLower(t) != asciiLower(p))
            return false;
        if (i + 1 == prefix.size())
            return true;
    }
    return folded(text).startsWith(folded(prefix));
}

} // namespace platform
