#include "EarlyProcess.h"

#include "PlistParse.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {
namespace {

// A bundle's property lists are small; anything larger is not one of ours.
constexpr off_t plistLimit = 1024 * 1024;

std::optional<std::string> fileBytes(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::optional<std::string> bytes;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= plistLimit) {
        std::string data(size_t(info.st_size), '\0');
        size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += size_t(n);
        }
        if (done == data.size())
            bytes = std::move(data);
    }
    ::close(fd);
    return bytes;
}

} // namespace

std::optional<std::string> plistFileString(const std::string& path, const char* key) {
    const std::optional<std::string> data = fileBytes(path);
    if (!data || data->empty())
        return std::nullopt;
    plist_t root = nullptr;
    parseWith(&plist_from_memory, data->data(), uint32_t(data->size()), &root);
    if (!root)
        return std::nullopt;
    std::optional<std::string> value;
    if (plist_get_node_type(root) == PLIST_DICT)
        if (const plist_t node = plist_dict_get_item(root, key);
            node && plist_get_node_type(node) == PLIST_STRING) {
            char* text = nullptr;
            plist_get_string_val(node, &text);
            if (text)
                value = text;
            std::free(text);
        }
    plist_free(root);
    return value;
}

std::optional<EarlyProcess> startRegistrationQuery(const std::string& contents,
                                                   const std::string& programsFolder) {
    // The template is named after the bundle; the agent's label is in it.
    const std::optional<std::string> identifier =
        plistFileString(contents + "/Info.plist", "CFBundleIdentifier");
    if (!identifier || identifier->empty() || identifier->find('/') != std::string::npos)
        return std::nullopt;
    const std::optional<std::string> label =
        plistFileString(contents + "/Resources/" + *identifier + ".plist", "Label");
    if (!label)
        return std::nullopt;
    EarlyProcess early;
    early.command = host::registrationQuery(*label);
    if (early.command.empty())
        return std::nullopt;
    if (!programsFolder.empty())
        early.command.front() =
            programsFolder + early.command.front().substr(early.command.front().rfind('/'));
    early.environment = utf8Environment();
    if (startProcess(early.command, early.environment, true, true, &early.process) != 0)
        return std::nullopt;
    return early;
}

EarlyHandover::EarlyHandover(const EarlyProcess& early) {
    for (const std::string& argument : early.command)
        command_.push_back(argument.c_str());
    command_.push_back(nullptr);
    for (const std::string& pair : early.environment)
        environment_.push_back(pair.c_str());
    environment_.push_back(nullptr);
    handover_ = {early.process.pid, early.process.output, early.process.error, command_.data(),
                 environment_.data()};
}

EarlyProcess earlyProcessOf(const EarlyProcessHandover& handover) {
    EarlyProcess early;
    for (const char* const* argument = handover.command; argument && *argument; ++argument)
        early.command.emplace_back(*argument);
    for (const char* const* pair = handover.environment; pair && *pair; ++pair)
        early.environment.emplace_back(*pair);
    early.process = {handover.pid, handover.output, handover.error};
    return early;
}

void endEarlyProcess(EarlyProcess& early) {
    if (early.process.pid > 0) {
        ::kill(early.process.pid, SIGKILL);
        int status = 0;
        while (::waitpid(early.process.pid, &status, 0) < 0 && errno == EINTR) {
        }
        early.process.pid = -1;
    }
    for (int* fd : {&early.process.output, &early.process.error})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
}

} // namespace platform
