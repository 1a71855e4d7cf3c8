#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

namespace platform {

// libplist 2.3 gave plist_from_memory a fourth argument, the format it found (may be null);
// Debian's 2.2 has three. Either is called with what it takes.
template <typename Parse, typename Node>
void parseWith(Parse parse, const char* data, uint32_t length, Node* root) {
    if constexpr (std::is_invocable_v<Parse, const char*, uint32_t, Node*, std::nullptr_t>)
        parse(data, length, root, nullptr);
    else
        parse(data, length, root);
}

// A text value of the property list file's root dictionary, read without Qt; absent when the
// file, the key or a text under it is missing.
std::optional<std::string> plistFileString(const std::string& path, const char* key);

} // namespace platform
