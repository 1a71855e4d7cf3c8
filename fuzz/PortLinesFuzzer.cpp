// The port lines of an installed agent settings file, as the stop reads them, against a plain
// reference written from the rules: whatever the file holds, only plain numbers from 1 to 65535
// come out (the only thing lsof is ever given), or a one-line problem that names the file, the
// line and its text.
//
// Input: the file's bytes, as they are.
#include "InstallationModel/InstalledSettings.h"
#include "InstallationModel/SettingsValidation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void fail(const char* property) {
    std::fprintf(stderr, "PortLinesFuzzer: %s\n", property);
    std::abort();
}

void require(bool holds, const char* property) {
    if (!holds)
        fail(property);
}

const QString& settingsPath() {
    const QString memory = QStringLiteral("/dev/shm");
    const QString base = QFileInfo(memory).isWritable() ? memory : QDir::tempPath();
    static QTemporaryDir folder(base + QStringLiteral("/PortLinesFuzzer-XXXXXX"));
    if (!folder.isValid())
        fail("the fuzzer could not make its folder");
    static const QString path = folder.filePath(QStringLiteral("extractor-agent.properties"));
    return path;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// By hand, on the bytes: a port line is one whose key, after blanks, is exactly "port" before
// "="; "#" and "!" begin comments. Its value, without blanks around it and one final carriage
// return, must be ASCII digits for 1 to 65535. Port lines are ASCII, so how the rest of the file
// decodes does not matter, except for a UTF-16 or UTF-32 file, which is left to the reader.
struct Reference {
    bool refused = false;
    int refusedLine = 0;
    std::vector<int> ports;
};

Reference reference(const std::string& bytes) {
    Reference result;
    std::string text = bytes;
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        text.erase(0, 3);
    size_t start = 0;
    int number = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        ++number;
        start = end + 1;
        size_t i = 0;
        while (i < line.size() && isBlank(line[i]))
            ++i;
        if (i == line.size() || line[i] == '#' || line[i] == '!')
            continue;
        const size_t equals = line.find('=', i);
        if (equals == std::string::npos)
            continue;
        std::string key = line.substr(i, equals - i);
        while (!key.empty() && (isBlank(key.back()) || key.back() == '\r'))
            key.pop_back();
        if (key != "port")
            continue;
        std::string value = line.substr(equals + 1);
        if (!value.empty() && value.back() == '\r')
            value.pop_back();
        size_t a = 0;
        while (a < value.size() && isBlank(value[a]))
            ++a;
        size_t b = value.size();
        while (b > a && isBlank(value[b - 1]))
            --b;
        value = value.substr(a, b - a);
        bool digits = !value.empty();
        for (const char c : value)
            digits = digits && c >= '0' && c <= '9';
        while (digits && value.size() > 1 && value[0] == '0')
            value.erase(0, 1);
        if (!digits || value.size() > 5 || std::stoi(value) > 65535 || value == "0") {
            result.refused = true;
            result.refusedLine = number;
            return result;
        }
        const int port = std::stoi(value);
        if (std::find(result.ports.begin(), result.ports.end(), port) == result.ports.end())
            result.ports.push_back(port);
        if (end == text.size())
            break;
    }
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // A byte-order mark of UTF-16 or UTF-32 re-encodes the whole file: left to the unit tests.
    if (bytes.rfind("\xFF\xFE", 0) == 0 || bytes.rfind("\xFE\xFF", 0) == 0 ||
        bytes.rfind(std::string("\x00\x00\xFE\xFF", 4), 0) == 0)
        return 0;
    {
        QFile file(settingsPath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(bytes.data(), qint64(size)) != qint64(size))
            fail("the fuzzer could not write its input file");
    }
    QString problem;
    const std::optional<QList<Port>> ports =
        installed_settings::portsOfFile(settingsPath(), &problem);
    const Reference expected = reference(bytes);
    require(ports.has_value() != expected.refused, "a file is refused exactly when a port line "
                                                   "holds no port number");
    if (!ports) {
        require(!settings_validation::containsLineBreak(problem), "the problem is one line");
        require(problem.startsWith(settingsPath() + QLatin1Char(':') +
                                   QString::number(expected.refusedLine) + QLatin1Char(':')),
                "the problem names the file and the first bad line");
        return 0;
    }
    require(ports->size() == qsizetype(expected.ports.size()), "every port once, none more");
    for (qsizetype i = 0; i < ports->size(); ++i) {
        require(int(ports->at(i).number()) == expected.ports[size_t(i)], "the ports in file order");
        // What lsof is given: the number written plainly.
        const QString text = ports->at(i).text();
        require(Port::parse(text) == ports->at(i), "plain text reads back");
        bool plain = !text.isEmpty() && text.front() != u'0';
        for (const QChar c : text)
            plain = plain && c >= u'0' && c <= u'9';
        require(plain, "a port is written as plain digits");
    }
    return 0;
}
