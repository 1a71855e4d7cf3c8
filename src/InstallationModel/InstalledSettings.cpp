/*
 * Reads the installer's own keys back out of a key=value settings file. settingsOf checks, opens
 * and decodes the file and yields one record per line of a known key, in file order. portsOfFile
 * and readFile each run over that list, and agentPortOfFile builds on portsOfFile. Nothing is
 * cached, so each call reads the file anew. A failure travels up as an absent result, and a single
 * bad port line discards the whole result, not just that line.
 */
#include "InstalledSettings.h"

#include "Platform/TextFile.h"
#include "SettingsValidation.h"

#include <QByteArrayView>
#include <QCoreApplication>
#include <QFile>
#include <QSet>
#include <QStringDecoder>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace installed_settings {
namespace {

// One accepted line. The value is everything after the first "=", with its blanks and any carriage
// return still on it; line counts from 1.
struct Setting {
    QString key;
    QString value;
    int line = 0;
    QString text; // the whole line, for reports
};

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

// Carriage returns are stripped only at the end, where a CRLF file leaves them: " a b \r" becomes
// "a b", with the inner blank kept.
QString trimmedBlanks(QStringView text) {
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && (isBlank(text.back()) || text.back() == u'\r'))
        text.chop(1);
    return text.toString();
}

// The keys the installer writes: the only ones read back.
bool isInstallerKey(QByteArrayView key) {
    for (const char* known :
         {"port", "vendor", "kestrune.driver.jars", "working.folder", "driver.jars", "ssl.option",
          "ssl.truststore.path", "ssl.keystore.path", "certificate.name"})
        if (key == QByteArrayView(known))
            return true;
    return false;
}

// UTF-8 where it decodes; keys and port numbers are ASCII, so a byte elsewhere that does not
// decode still lets them be read.
QString decoded(QByteArrayView bytes) {
    // Latin-1 gives every byte a character, so this fallback cannot fail, though non-ASCII letters
    // may come out wrong.
    if (!bytes.isValidUtf8())
        return QString::fromLatin1(bytes);
    // ConvertInitialBom keeps a leading U+FEFF as a character instead of dropping it; the mark of
    // the file itself is removed by settingsOf.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

// Appends at most one record and passes over anything else without an error. For "  port = 8080\r"
// the key is "port" and the value " 8080\r".
void addSetting(QList<Setting>& settings, QByteArrayView line, int number) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    qsizetype i = 0;
    while (i < line.size() && blank(line[i]))
        ++i;
    if (i == line.size() || line[i] == '#' || line[i] == '!')
        return;
    // The first "=" ends the key, so a value may contain further ones.
    const qsizetype equals = line.indexOf('=', i);
    if (equals < 0)
        return;
    QByteArrayView key = line.sliced(i, equals - i);
    while (!key.isEmpty() && (blank(key.back()) || key.back() == '\r'))
        key.chop(1);
    if (!isInstallerKey(key))
        return;
    settings.append(
        {QString::fromLatin1(key), decoded(line.sliced(equals + 1)), number, decoded(line)});
}

// The setting lines of the installer's keys, as the agent reads them: blanks before the key,
// "=" after it; lines that begin with "#" or "!" are comments. Read line by line: memory does
// not grow with the file.
std::optional<QList<Setting>> settingsOf(const QString& path, QString* problem) {
    const auto refuse = [&](const QString& why) -> std::optional<QList<Setting>> {
        if (problem)
            *problem = QCoreApplication::translate("InstalledSettings", "Can't read %1: %2")
                           .arg(path, why);
        return std::nullopt;
    };
    // Not blocking and regular only: a FIFO or a device named there never makes the run wait
    // or read without end.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return refuse(QString::fromLocal8Bit(std::strerror(errno)));
    // The check is made on the open descriptor, not on the path, so it concerns the very file that
    // is read below, even if the path is replaced meanwhile.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return refuse(QCoreApplication::translate("InstalledSettings", "it is no regular file"));
    }
    if (info.st_size > sizeLimit) {
        ::close(fd);
        return refuse(QCoreApplication::translate("InstalledSettings", "it is larger than %1 bytes")
                          .arg(sizeLimit));
    }
    QFile file;
    // From a successful open on, QFile owns the descriptor and closes it on every return; until
    // then each failing branch has to close it.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return refuse(file.errorString());
    }
    QList<Setting> settings;
    // peek leaves the position at the start, so the line loop still gets these bytes. FF FE also
    // begins the little-endian UTF-32 mark; the big-endian one starts with NUL bytes and therefore
    // needs its length given.
    const QByteArray head = file.peek(4);
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF") ||
        head.startsWith(QByteArrayView("\x00\x00\xFE\xFF", 4))) {
        // UTF-16 or UTF-32, rare: decoded whole.
        const std::optional<QString> text = platform::readTextFile(path, problem);
        if (!text)
            return std::nullopt;
        int number = 0;
        if (!text->isEmpty())
            for (const QString& line : text->split(QLatin1Char('\n')))
                addSetting(settings, line.toUtf8(), ++number);
        return settings;
    }
    int number = 0;
    qint64 read = 0;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        // A file that grows while it is read stops at the limit all the same.
        read += line.size();
        if (read > sizeLimit)
            return refuse(
                QCoreApplication::translate("InstalledSettings", "it is larger than %1 bytes")
                    .arg(sizeLimit));
        // A line cut short by a read error is not parsed; the error is reported after the loop.
        if (file.error() != QFileDevice::NoError)
            break;
        if (line.endsWith('\n'))
            line.chop(1);
        // Left in place, the UTF-8 byte order mark would become part of the first key, which would
        // then match no known key.
        if (number == 0 && line.startsWith("\xEF\xBB\xBF"))
            line.remove(0, 3);
        addSetting(settings, line, ++number);
    }
    // The lines gathered before the error are dropped: a partial list could hide a port line
    // further down.
    if (file.error() != QFileDevice::NoError) {
        if (problem)
            *problem = QCoreApplication::translate("InstalledSettings", "Can't read %1: %2")
                           .arg(path, file.errorString());
        return std::nullopt;
    }
    return settings;
}

// The line as it stands, but any line break in it spelled out: the problem is one line.
QString shownLine(QString text) {
    // The carriage return of a CRLF ending goes first, so that it is not spelled out in the
    // message.
    if (text.endsWith(u'\r'))
        text.chop(1);
    QString shown;
    for (const QChar c : text) {
        if (settings_validation::containsLineBreak(QString(c)))
            shown += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

// Both strings and the number go into one arg call, which substitutes in a single pass: a "%1"
// inside the path or the line is shown as it is, not replaced.
QString portProblem(const QString& path, const Setting& setting) {
    const QString text = shownLine(setting.text);
    return QCoreApplication::translate(
               "InstalledSettings",
               "%1:%2: the port line \"%3\" holds no port number, so the agent that "
               "may run on it cannot be stopped; nothing was changed")
        .arg(path, QString::number(setting.line), text);
}

} // namespace

// Unlike readFile, this gathers the ports of repeated lines too. A file without port lines gives
// an empty list, which is distinct from the absent result of a failure.
std::optional<QList<Port>> portsOfFile(const QString& path, QString* problem) {
    const std::optional<QList<Setting>> settings = settingsOf(path, problem);
    if (!settings)
        return std::nullopt;
    QList<Port> ports;
    for (const Setting& setting : *settings) {
        if (setting.key != u"port")
            continue;
        const std::optional<Port> port = Port::parse(setting.value);
        if (!port) {
            if (problem)
                *problem = portProblem(path, setting);
            return std::nullopt;
        }
        // Ports are compared after parsing, so the list holds no number twice; lines for 8080,
        // 9090 and 8080 give 8080, 9090.
        if (!ports.contains(*port))
            ports.append(*port);
    }
    return ports;
}

std::optional<InstallationSettings> readFile(const QString& path, QString* problem, bool* setsSSL) {
    // Cleared before anything can fail, so the caller finds a defined value after every return.
    if (setsSSL)
        *setsSSL = false;
    const std::optional<QList<Setting>> settings = settingsOf(path, problem);
    if (!settings)
        return std::nullopt;
    InstallationSettings read;
    QSet<QString> seen;
    for (const Setting& setting : *settings) {
        // As the agent reads the file: the first line of a key wins. Every port line must still
        // be a port number.
        const bool first = !seen.contains(setting.key);
        seen.insert(setting.key);
        // Repeated port lines go on to be parsed, but only the first is stored. A valid
        // "port=8080" followed by "port=0" therefore still fails the whole read.
        if (!first && setting.key != u"port")
            continue;
        const QString value = trimmedBlanks(setting.value);
        if (setting.key == u"port") {
            const std::optional<Port> port = Port::parse(setting.value);
            if (!port) {
                if (problem)
                    *problem = portProblem(path, setting);
                return std::nullopt;
            }
            // The parsed port's text is stored, not the text of the line.
            if (first)
                read.portValue = port->text();
        } else if (setting.key == u"vendor") {
            read.vendorValue = value;
        } else if (setting.key == u"kestrune.driver.jars") {
            read.kestruneDriverPathValue = value;
        } else if (setting.key == u"working.folder") {
            read.workingDirectoryValue = value;
        } else if (setting.key == u"driver.jars") {
            // "first;second", "first;" or one path.
            const QStringList paths = value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
            // The empty part after a trailing semicolon is skipped, so "a.jar;" sets the first
            // path and leaves the second absent rather than empty. A third path would be ignored.
            read.path1Value = paths.isEmpty() ? Text() : Text(paths.at(0));
            read.path2Value = paths.size() > 1 ? Text(paths.at(1)) : Text();
        } else if (setting.key == u"ssl.option") {
            // Any value but ON, in whatever case, counts as off. The flag lets a caller tell such
            // a line from a file without one.
            read.useSSL = value.compare(QLatin1String("ON"), Qt::CaseInsensitive) == 0;
            if (setsSSL)
                *setsSSL = true;
        } else if (setting.key == u"ssl.truststore.path") {
            read.trustStorePathValue = value;
        } else if (setting.key == u"ssl.keystore.path") {
            read.keyStoreValue = value;
        } else if (setting.key == u"certificate.name") {
            read.certificateNameValue = value;
        }
    }
    return read;
}

// A file without port lines also ends as absent, but no message is written for it here; callers
// that must tell the two apart need *problem.
std::optional<Port> agentPortOfFile(const QString& path, QString* problem) {
    const std::optional<QList<Port>> ports = portsOfFile(path, problem);
    if (!ports || ports->isEmpty())
        return std::nullopt;
    return ports->last();
}

} // namespace installed_settings
