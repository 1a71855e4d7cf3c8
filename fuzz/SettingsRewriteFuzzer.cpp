// The settings-file rewrite against the rules of its format, checked on the bytes it writes.
//
// Input: one flag byte (bit 0: useSSL; bits 1-3: how the body is stored), two bytes saying which
// record values are present, then pieces separated by 0xFF (never a UTF-8 byte): the old file's
// body, then the values in the order of `Value`. A present value without a piece is empty.
#include "InstallationModel/InstallationModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Bytes = std::string;

[[noreturn]] void fail(const char* property) {
    std::fprintf(stderr, "SettingsRewriteFuzzer: %s\n", property);
    std::abort();
}

void require(bool holds, const char* property) {
    if (!holds)
        fail(property);
}

// --- Text, by hand ---------------------------------------------------------------------------

bool isContinuation(unsigned char b, unsigned char low = 0x80, unsigned char high = 0xBF) {
    return b >= low && b <= high;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, nothing cut off.
bool decodeUtf8(const Bytes& bytes, std::u32string* out) {
    out->clear();
    size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const auto at = [&](size_t k) {
            return i + k < bytes.size() ? static_cast<unsigned char>(bytes[i + k]) : 0;
        };
        if (b < 0x80) {
            out->push_back(b);
            i += 1;
        } else if (b >= 0xC2 && b <= 0xDF && isContinuation(at(1))) {
            out->push_back((char32_t(b & 0x1F) << 6) | (at(1) & 0x3F));
            i += 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            const unsigned char low = b == 0xE0 ? 0xA0 : 0x80;
            const unsigned char high = b == 0xED ? 0x9F : 0xBF;
            if (!isContinuation(at(1), low, high) || !isContinuation(at(2)))
                return false;
            out->push_back((char32_t(b & 0x0F) << 12) | (char32_t(at(1) & 0x3F) << 6) |
                           (at(2) & 0x3F));
            i += 3;
        } else if (b >= 0xF0 && b <= 0xF4) {
            const unsigned char low = b == 0xF0 ? 0x90 : 0x80;
            const unsigned char high = b == 0xF4 ? 0x8F : 0xBF;
            if (!isContinuation(at(1), low, high) || !isContinuation(at(2)) ||
                !isContinuation(at(3)))
                return false;
            out->push_back((char32_t(b & 0x07) << 18) | (char32_t(at(1) & 0x3F) << 12) |
                           (char32_t(at(2) & 0x3F) << 6) | (at(3) & 0x3F));
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

void put16(Bytes* out, char32_t unit, bool bigEndian) {
    const char high = static_cast<char>((unit >> 8) & 0xFF);
    const char low = static_cast<char>(unit & 0xFF);
    out->push_back(bigEndian ? high : low);
    out->push_back(bigEndian ? low : high);
}

Bytes encodeUtf16(const std::u32string& text, bool bigEndian) {
    Bytes out;
    put16(&out, 0xFEFF, bigEndian);
    for (char32_t c : text) {
        if (c < 0x10000) {
            put16(&out, c, bigEndian);
        } else {
            put16(&out, 0xD800 + ((c - 0x10000) >> 10), bigEndian);
            put16(&out, 0xDC00 + ((c - 0x10000) & 0x3FF), bigEndian);
        }
    }
    return out;
}

Bytes encodeUtf32(const std::u32string& text, bool bigEndian) {
    Bytes out;
    std::u32string marked = text;
    marked.insert(marked.begin(), char32_t(0xFEFF));
    for (char32_t c : marked)
        for (int k = 0; k < 4; ++k) {
            const int shift = bigEndian ? 8 * (3 - k) : 8 * k;
            out.push_back(static_cast<char>((c >> shift) & 0xFF));
        }
    return out;
}

std::vector<Bytes> splitLines(const Bytes& text) {
    std::vector<Bytes> lines;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == Bytes::npos)
            return lines;
        start = end + 1;
    }
}

void append(QString* text, char32_t c) {
    if (c > 0xFFFF) {
        text->append(QChar(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10))));
        text->append(QChar(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))));
    } else {
        text->append(QChar(static_cast<char16_t>(c)));
    }
}

// By hand where the bytes decode: QString::fromUtf8 and fromUcs4 drop a leading U+FEFF.
QString fromUtf8(const Bytes& bytes) {
    std::u32string characters;
    if (!decodeUtf8(bytes, &characters))
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QString text;
    for (const char32_t c : characters)
        append(&text, c);
    return text;
}

Bytes toUtf8(const QString& text) {
    return text.toUtf8().toStdString();
}

// A line feed, a carriage return, a vertical tab, a form feed, NEL, or a line or paragraph
// separator: every character that some reader takes for the end of a line.
bool holdsLineBreak(const QString& text) {
    for (const QChar c : text) {
        if (c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x85) ||
            c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph)
            return true;
    }
    return false;
}

// Case and diacritics do not count: decompose, drop the combining marks, fold case.
QString folded(const QString& text) {
    QString kept;
    for (const char32_t c : text.normalized(QString::NormalizationForm_D).toUcs4()) {
        switch (QChar::category(c)) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
            break;
        default:
            append(&kept, c);
        }
    }
    return kept.toCaseFolded();
}

// Every prefix is a key (or "#" and a key) in plain lower-case ASCII: its folded form is itself.
bool begins(const QString& foldedLine, const QString& prefix) {
    return foldedLine.startsWith(prefix);
}

// --- The record ------------------------------------------------------------------------------

enum Value { Path1, Path2, Port, Vendor, Kestrune, Working, TrustStore, KeyStore, Certificate };
constexpr int valueCount = 9;

struct Row {
    const char* key;     // the key written
    const char* removed; // the key whose lines, commented or not, go first
};

// Top to bottom, as the rewritten file shows them.
const Row fileOrder[] = {
    {"certificate.name", "certificate.name"},
    {"ssl.keystore.path", "ssl.keystore.path"},
    {"ssl.truststore.path", "ssl.truststore.path"},
    {"ssl.require.client.authentication", "ssl.require.client.authentication"},
    {"ssl.option", "ssl.option"},
    {"working.folder", "extractor.private.folder"},
    {"kestrune.driver.jars", "kestrune.driver.jars"},
    {"vendor", "vendor"},
    {"port", "port"},
    {"driver.jars", "driver.jars"},
};

struct Expected {
    std::vector<Bytes> written;           // the new lines, top first
    std::vector<QString> removedPrefixes; // of the rows written
    std::vector<QString> writtenKeys;
    bool writesWorkingFolder = false;
    int skippedForLineBreak = 0; // and for a port that is no number
};

// A port text as the rule reads it, by hand: blanks (space, tab) around and one final carriage
// return dropped, then ASCII digits for 1 to 65535, written back without leading zeros.
Text plainPort(const QString& text) {
    QString t = text;
    if (t.endsWith(u'\r'))
        t.chop(1);
    while (!t.isEmpty() && (t.front() == u' ' || t.front() == u'\t'))
        t.remove(0, 1);
    while (!t.isEmpty() && (t.back() == u' ' || t.back() == u'\t'))
        t.chop(1);
    if (t.isEmpty())
        return Text();
    for (const QChar c : t)
        if (c < u'0' || c > u'9')
            return Text();
    while (t.size() > 1 && t.front() == u'0')
        t.remove(0, 1);
    if (t.size() > 5 || t.toInt() > 65535 || t == u"0")
        return Text();
    return t;
}

Expected expectedRows(const std::vector<Text>& v, bool useSSL) {
    const Text onOff = QString::fromLatin1(useSSL ? "ON" : "OFF");
    Text driverList;
    if (v[Path1] && v[Path2])
        driverList = *v[Path1] + u';' + *v[Path2];
    else if (v[Path1])
        driverList = *v[Path1] + u';';
    else if (v[Path2])
        driverList = *v[Path2];
    const Text none;
    // Only a port number, written plainly, reaches the file; any other text is one report.
    const Text port = v[Port] ? plainPort(*v[Port]) : none;
    const Text values[] = {
        useSSL && v[Certificate] && !v[Certificate]->isEmpty() ? v[Certificate] : none,
        useSSL ? v[KeyStore] : none,
        useSSL ? v[TrustStore] : none,
        onOff,
        onOff,
        v[Working],
        v[Kestrune],
        v[Vendor],
        port,
        driverList,
    };
    Expected expected;
    if (v[Port] && !port)
        ++expected.skippedForLineBreak;
    for (size_t i = 0; i < std::size(fileOrder); ++i) {
        if (!values[i])
            continue;
        if (holdsLineBreak(*values[i])) {
            ++expected.skippedForLineBreak;
            continue;
        }
        const QString key = QString::fromLatin1(fileOrder[i].key);
        expected.written.push_back(toUtf8(key + u'=' + *values[i]));
        expected.writtenKeys.push_back(key);
        expected.removedPrefixes.push_back(QString::fromLatin1(fileOrder[i].removed));
        if (key == QLatin1String("working.folder"))
            expected.writesWorkingFolder = true;
    }
    return expected;
}

bool removedByRewrite(const QString& line, const Expected& expected) {
    const QString foldedLine = folded(line);
    for (const QString& prefix : expected.removedPrefixes)
        if (begins(foldedLine, u'#' + prefix) || begins(foldedLine, prefix))
            return true;
    return false;
}

// --- The file --------------------------------------------------------------------------------

// The atomic write syncs to disk; a memory-backed folder, where there is one, keeps runs fast.
QString folderTemplate() {
    const QString memory = QStringLiteral("/dev/shm");
    const QString base = QFileInfo(memory).isWritable() ? memory : QDir::tempPath();
    return base + QStringLiteral("/SettingsRewriteFuzzer-XXXXXX");
}

const QString& settingsPath() {
    static QTemporaryDir folder(folderTemplate());
    if (!folder.isValid())
        fail("the fuzzer could not make its folder");
    static const QString path = folder.filePath(QStringLiteral("agent.properties"));
    return path;
}

void writeFile(const Bytes& bytes) {
    QFile file(settingsPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size()))
        fail("the fuzzer could not write its input file");
}

Bytes readFile() {
    QFile file(settingsPath());
    if (!file.open(QIODevice::ReadOnly))
        fail("the rewritten file is missing");
    return file.readAll().toStdString();
}

int rewrite(const std::vector<Text>& values, bool useSSL) {
    const auto model = InstallationModel::create();
    int errors = 0;
    model->setErrorBlock([&errors](const OptionalError&) { ++errors; });
    model->setPath1Value(values[Path1]);
    model->setPath2Value(values[Path2]);
    model->setPortValue(values[Port]);
    model->setVendorValue(values[Vendor]);
    model->setKestruneDriverPathValue(values[Kestrune]);
    model->setWorkingDirectoryValue(values[Working]);
    model->setUseSSL(useSSL);
    model->setTrustStorePathValue(values[TrustStore]);
    model->setKeyStoreValue(values[KeyStore]);
    model->setCertificateNameValue(values[Certificate]);
    model->prepareArguments(settingsPath());
    return errors;
}

void checkFile(const std::vector<Bytes>& lines, const Expected& expected,
               const std::vector<Bytes>& kept) {
    const size_t top = expected.written.size();
    require(lines.size() == top + kept.size(), "the file holds new lines plus the kept ones only");
    for (size_t i = 0; i < top; ++i) {
        require(lines[i] == expected.written[i], "the written keys stand at the top, in order");
        require(!holdsLineBreak(fromUtf8(lines[i])), "no written line holds a line break");
        if (lines[i].rfind("port=", 0) == 0) {
            const Bytes digits = lines[i].substr(5);
            bool plain = !digits.empty() && digits.size() <= 5 && digits[0] != '0';
            for (const char c : digits)
                plain = plain && c >= '0' && c <= '9';
            require(plain && std::stoi(digits) <= 65535,
                    "the port line holds a plain number from 1 to 65535");
        }
    }
    for (size_t i = 0; i < kept.size(); ++i)
        require(lines[top + i] == kept[i], "untouched lines keep their place and bytes");
    std::vector<QString> foldedLines;
    for (const Bytes& line : lines)
        foldedLines.push_back(folded(fromUtf8(line)));
    for (const QString& key : expected.writtenKeys) {
        if (key == QLatin1String("working.folder"))
            continue; // old working.folder lines stay below the new one
        int count = 0;
        for (const QString& line : foldedLines)
            count += begins(line, key) || begins(line, u'#' + key) ? 1 : 0;
        require(count == 1, "a written key stands exactly once");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    const bool useSSL = data[0] & 1;
    const int storage = (data[0] >> 1) & 7;
    const unsigned presence = data[1] | (unsigned(data[2]) << 8);
    std::vector<Bytes> pieces(1);
    for (size_t i = 3; i < size; ++i) {
        if (data[i] == 0xFF)
            pieces.emplace_back();
        else
            pieces.back().push_back(static_cast<char>(data[i]));
    }
    const Bytes& body = pieces[0];
    std::vector<Text> values(valueCount);
    for (int i = 0; i < valueCount; ++i)
        if (presence & (1u << i))
            values[i] = size_t(i) + 1 < pieces.size() ? fromUtf8(pieces[i + 1]) : QString();

    // The file's bytes, and the UTF-8 text the reader should find in them.
    static const Bytes utf8Mark = "\xEF\xBB\xBF";
    Bytes file;
    Bytes text = body;
    std::u32string characters;
    const bool decodes = decodeUtf8(body, &characters);
    switch (storage) {
    case 1: // with a UTF-8 mark
        file = utf8Mark + body;
        break;
    case 2:
    case 3:
    case 4:
    case 5:
        if (!decodes)
            return 0;
        // FF FE 00 00 is the UTF-32 mark: a UTF-16 text cannot begin with U+0000 and be told apart.
        if (storage == 2 && !characters.empty() && characters[0] == 0)
            return 0;
        file = storage <= 3 ? encodeUtf16(characters, storage == 3)
                            : encodeUtf32(characters, storage == 5);
        break;
    default: // as it is; it may still begin with a UTF-8 mark
        file = body;
        if (body.compare(0, utf8Mark.size(), utf8Mark) == 0)
            text = body.substr(utf8Mark.size());
        break;
    }
    const bool readable = decodeUtf8(text, &characters);

    const Expected expected = expectedRows(values, useSSL);
    std::vector<Bytes> kept;
    if (readable && !text.empty())
        for (const Bytes& line : splitLines(text))
            if (!removedByRewrite(fromUtf8(line), expected))
                kept.push_back(line);

    writeFile(file);
    const int errors = rewrite(values, useSSL);
    require(errors == (readable ? 0 : 1) + expected.skippedForLineBreak,
            "one report for an unreadable file, one per value with a line break, one for a port "
            "that is "
            "no number");
    const Bytes first = readFile();
    checkFile(splitLines(first), expected, kept);
    require(QDir(QFileInfo(settingsPath()).path()).entryList(QDir::Files).size() == 1,
            "no temporary file is left beside the settings file");

    // A second rewrite with the same record changes nothing but adds a working.folder line.
    std::vector<Bytes> second = expected.written;
    if (expected.writesWorkingFolder)
        for (const Bytes& line : expected.written)
            if (line.rfind("working.folder=", 0) == 0)
                second.push_back(line);
    second.insert(second.end(), kept.begin(), kept.end());
    require(rewrite(values, useSSL) == expected.skippedForLineBreak,
            "a rewrite of a rewritten file reports no read failure");
    require(splitLines(readFile()) == second, "a second rewrite only adds a working.folder line");
    return 0;
}
