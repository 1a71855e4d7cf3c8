// The version comparison against a plain reference written from its rules.
#include "InstallationModel/VersionCompare.h"

#include <QString>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Reads the leading whole number of one part and ignores what follows it: "8u292" gives 8, " -3x"
// gives -3, and "beta", "+" or an empty part gives 0.
float referenceValue(const std::string& part) {
    size_t i = 0;
    while (i < part.size() && (part[i] == ' ' || part[i] == '\t' || part[i] == '\n'))
        ++i;
    std::string number;
    if (i < part.size() && (part[i] == '+' || part[i] == '-'))
        number += part[i++];
    bool digits = false;
    while (i < part.size() && std::isdigit(static_cast<unsigned char>(part[i]))) {
        number += part[i++];
        digits = true;
    }
    return digits ? std::strtof(number.c_str(), nullptr) : 0.0f;
}

// Splits at dots and underscores and drops a leading 1 when more parts follow, so "1.8.0_292"
// becomes 8, 0, 292 while a bare "1" stays 1. The result is never empty: an empty text gives the
// single value 0.
std::vector<float> referenceComponents(std::string text) {
    for (char& c : text)
        if (c == '_')
            c = '.';
    std::vector<float> values;
    size_t start = 0;
    while (true) {
        const size_t dot = text.find('.', start);
        // At the last part dot is npos; the length is then far too large and substr cuts it at the
        // end of the text.
        values.push_back(referenceValue(text.substr(start, dot - start)));
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    if (values.size() > 1 && values[0] == 1.0f)
        values.erase(values.begin());
    return values;
}

// The first differing component decides. Where one list runs out first they count as equal, so
// "1.8" satisfies "8.0.1". The values are floats, so 16777217 and 16777216 compare equal.
bool reference(const std::string& version, const std::string& minimum) {
    const auto have = referenceComponents(version);
    const auto need = referenceComponents(minimum);
    for (size_t i = 0; i < have.size() && i < need.size(); ++i)
        if (have[i] != need[i])
            return have[i] > need[i];
    return true;
}

bool isAscii(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) > 127)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    // The first line break separates version from minimum; later ones stay in the minimum, where
    // referenceValue skips them as leading white space.
    const size_t split = input.find('\n');
    if (split == std::string::npos)
        return 0;
    const std::string version = input.substr(0, split);
    const std::string minimum = input.substr(split + 1);
    // The reference reads bytes; keep to texts where bytes and characters agree.
    if (!isAscii(version) || !isAscii(minimum))
        return 0;
    // The explicit sizes keep embedded zero bytes, so both sides compare texts of the same length.
    const QString v = QString::fromLatin1(version.data(), static_cast<qsizetype>(version.size()));
    const QString m = QString::fromLatin1(minimum.data(), static_cast<qsizetype>(minimum.size()));
    if (isVersionAtLeast(v, m) != reference(version, minimum))
        std::abort();
    if (!isVersionAtLeast(v, v))
        std::abort();
    // An absent version or an absent minimum must count as satisfied.
    if (!isVersionAtLeast(v, std::nullopt) || isVersionAtLeast(std::nullopt, m) != true)
        std::abort();
    return 0;
}
