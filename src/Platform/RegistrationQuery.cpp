#include "RegistrationQuery.h"

namespace platform {

std::string systemdUnitOf(std::string_view label) {
    constexpr std::string_view suffix = ".service";
    if (label.empty() || label.size() + suffix.size() > 255)
        return {};
    for (const char c : label) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_' || c == ':';
        if (!allowed)
            return {};
    }
    return std::string(label) + std::string(suffix);
}

std::vector<std::string> systemdStateQuery(const std::string& unit) {
    return {"show", "--property=ActiveState,SubState,MainPID", unit};
}

std::vector<std::string> launchdListQuery(const std::string& label) {
    return {"list", label};
}

} // namespace platform
