#include "TextFile.h"

#include "FileManager.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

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

std::optional<QString> readTextFile(const QString& path, QString* problem) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setProblem(problem, QCoreApplication::translate("TextFile", "Can't read %1: %2")
                                .arg(path, file.errorString()));
        return std::nullopt;
    }
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        setProblem(problem, QCoreApplication::translate("TextFile", "Can't read %1: %2")
                                .arg(path, file.errorString()));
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
        setProblem(problem, QCoreApplication::translate("TextFile",
                                                        "Can't read %1: the text does not decode")
                                .arg(path));
        return std::nullopt;
    }
    return text;
}

bool writeTextFileAtomically(const QString& path, const QString& text, QString* problem) {
    WriteOptions options;
    options.throughLink = true;
    return writeFileAtomically(path, text.toUtf8(), problem, options);
}

TextLineReader::TextLineReader(QString path) : path_(std::move(path)) {}

TextLineReader::~TextLineReader() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool TextLineReader::fail(const QString& why) {
    problem_ = QCoreApplication::translate("TextFile", "Can't read %1: %2").arg(path_, why);
    done_ = true;
    return false;
}

bool TextLineReader::open(QString* problem) {
    fd_ = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        const int why = errno;
        fail(QString::fromLocal8Bit(std::strerror(why)));
        setProblem(problem, problem_);
        return false;
    }
    // Enough for the longest byte-order mark.
    while (!atEnd_ && block_.size() < 4)
        if (!fill())
            break;
    if (!problem_.isEmpty()) {
        setProblem(problem, problem_);
        return false;
    }
    if (block_.startsWith("\xEF\xBB\xBF")) {
        position_ = 3;
    } else {
        for (const Mark& mark : byteOrderMarks) {
            if (mark.encoding != QStringConverter::Utf8 && block_.startsWith(mark.bytes)) {
                // Rare: read whole, as readTextFile does.
                ::close(fd_);
                fd_ = -1;
                const std::optional<QString> text = readTextFile(path_, &problem_);
                if (!text) {
                    done_ = true;
                    setProblem(problem, problem_);
                    return false;
                }
                decoded_.emplace();
                if (!text->isEmpty())
                    for (const QString& line : text->split(QLatin1Char('\n')))
                        decoded_->append(line.toUtf8());
                break;
            }
        }
    }
    return true;
}

bool TextLineReader::fill() {
    // One block, reused: what is left of it moves to the front, and it only grows for a line
    // longer than itself.
    constexpr qsizetype blockSize = 1 << 16;
    if (position_ > 0) {
        const qsizetype left = block_.size() - position_;
        std::memmove(block_.data(), block_.constData() + position_, size_t(left));
        block_.truncate(left);
        position_ = 0;
    }
    const qsizetype kept = block_.size();
    const qsizetype room = std::max(blockSize, kept);
    block_.resize(kept + room);
    ssize_t n;
    do {
        n = ::read(fd_, block_.data() + kept, size_t(room));
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        const int why = errno;
        block_.truncate(kept);
        return fail(QString::fromLocal8Bit(std::strerror(why)));
    }
    block_.truncate(kept + n);
    if (n == 0)
        atEnd_ = true;
    return true;
}

bool TextLineReader::next(QByteArray* line) {
    if (done_)
        return false;
    if (decoded_) {
        if (decodedPosition_ >= decoded_->size())
            return done_ = true, false;
        *line = decoded_->at(decodedPosition_++);
        return true;
    }
    for (;;) {
        const qsizetype end = block_.indexOf('\n', position_);
        if (end >= 0 || atEnd_) {
            const qsizetype stop = end >= 0 ? end : block_.size();
            anyText_ = anyText_ || stop > position_ || end >= 0;
            // An empty text has no pieces at all.
            if (end < 0 && !anyText_)
                return done_ = true, false;
            const QByteArrayView piece(block_.constData() + position_, stop - position_);
            if (!piece.isValidUtf8())
                return fail(QCoreApplication::translate("TextFile", "the text does not decode"));
            *line = piece.toByteArray();
            position_ = stop + 1;
            if (end < 0)
                done_ = true;
            return true;
        }
        if (!fill())
            return false;
    }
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
