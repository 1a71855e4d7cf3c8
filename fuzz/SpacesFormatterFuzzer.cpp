// The spaces formatter against its rule: a text is accepted exactly when it holds no space
// separator (Unicode Zs) and no tab; line breaks may stay. It never beeps.
#include "Common/TextFieldSpacesFormatter.h"
#include "FormatterInput.h"
#include "RecordingUiHost.h"

#include <cstdint>
#include <cstdlib>

namespace {

bool isSpaceOrTab(char16_t c) {
    return c == u'\t' || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

bool reference(const QString& text) {
    for (const char16_t c : text.toStdU16String())
        if (isSpaceOrTab(c))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static RecordingUiHost host;
    static TextFieldSpacesFormatter formatter;
    const QString text = formatterInput(data, size);

    host.beeps = 0;
    const bool accepted = formatter.isPartialStringValid(text);
    if (accepted != reference(text) || host.beeps != 0)
        std::abort();

    QString input = text;
    int position = static_cast<int>(text.size());
    const QValidator::State state = formatter.validate(input, position);
    if (state != (accepted ? QValidator::Acceptable : QValidator::Invalid))
        std::abort();
    if (input != text || position != static_cast<int>(text.size()))
        std::abort();
    return 0;
}
