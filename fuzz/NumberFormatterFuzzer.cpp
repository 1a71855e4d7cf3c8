// The number formatter against a plain reading of its rule: empty, or one decimal integer with
// optional sign and white space around it, from 0 to 65535. A text that does not read as one
// integer beeps; an integer out of range is refused silently.
#include "Common/TextFieldNumberFormatter.h"
#include "FormatterInput.h"
#include "RecordingUiHost.h"

#include <cstdint>
#include <cstdlib>

namespace {

// White space and line breaks: the Unicode separators (Zs, Zl, Zp), tab to carriage return,
// and NEL.
bool isWhiteSpace(char16_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

enum class Verdict { Accept, RefuseSilently, RefuseWithBeep };

Verdict reference(const QString& text) {
    if (text.isEmpty())
        return Verdict::Accept;
    const std::u16string t = text.toStdU16String();
    size_t i = 0;
    while (i < t.size() && isWhiteSpace(t[i]))
        ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
        negative = t[i++] == u'-';
    std::u16string digits;
    while (i < t.size() && t[i] >= u'0' && t[i] <= u'9')
        digits += t[i++];
    while (i < t.size() && isWhiteSpace(t[i]))
        ++i;
    if (digits.empty() || i != t.size())
        return Verdict::RefuseWithBeep;
    const size_t significant = digits.find_first_not_of(u'0');
    if (significant == std::u16string::npos)
        return Verdict::Accept; // zero, also written -0
    digits.erase(0, significant);
    if (negative || digits.size() > 5)
        return Verdict::RefuseSilently;
    long value = 0;
    for (char16_t d : digits)
        value = value * 10 + (d - u'0');
    return value <= 65535 ? Verdict::Accept : Verdict::RefuseSilently;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static RecordingUiHost host;
    static TextFieldNumberFormatter formatter;
    const QString text = formatterInput(data, size);
    const Verdict expected = reference(text);

    host.beeps = 0;
    const bool accepted = formatter.isPartialStringValid(text);
    if (accepted != (expected == Verdict::Accept))
        std::abort();
    if (host.beeps != (expected == Verdict::RefuseWithBeep ? 1 : 0))
        std::abort();

    // The field's validation gives the same answer and leaves text and cursor alone.
    QString input = text;
    int position = static_cast<int>(text.size() / 2);
    const int before = position;
    const QValidator::State state = formatter.validate(input, position);
    if (state != (accepted ? QValidator::Acceptable : QValidator::Invalid))
        std::abort();
    if (input != text || position != before)
        std::abort();
    return 0;
}
