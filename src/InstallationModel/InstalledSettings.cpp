#include "InstalledSettings.h"

#include "Platform/TextFile.h"
#include "SettingsValidation.h"

#include <QFile>
#include <QStringList>

namespace installed_settings {
namespace {

struct Setting {
    QString key;
    QString value;
    int line = 0;
    QString text; // the whole line, for reports
};

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

QString trimmedBlanks(QStringView text) {
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && (isBlank(text.back()) || text.back() == u'\r'))
        text.chop(1);
    return text.toString();
}

// The file's setting lines, as the agent reads them: blanks before the key, "=" after it;
// lines that begin with "#" or "!" are comments.
std::optional<QList<Setting>> settingsOf(const QString& path, QString* problem) {
    platform::OptionalError error;
    std::optional<QString> text = platform::readTextFile(path, &error);
    if (!text) {
        // Port lines are ASCII: a file that does not decode elsewhere still tells them.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            if (problem)
                *problem = error ? error->localizedDescription : file.errorString();
            return std::nullopt;
        }
        QByteArray bytes = file.readAll();
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3);
        text = QString::fromLatin1(bytes);
    }
    QList<Setting> settings;
    if (text->isEmpty())
        return settings;
    const QStringList lines = text->split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        QStringView rest(line);
        while (!rest.isEmpty() && isBlank(rest.front()))
            rest = rest.mid(1);
        if (rest.isEmpty() || rest.front() == u'#' || rest.front() == u'!')
            continue;
        const qsizetype equals = rest.indexOf(u'=');
        if (equals < 0)
            continue;
        settings.append(
            {trimmedBlanks(rest.left(equals)), rest.mid(equals + 1).toString(), int(i + 1), line});
    }
    return settings;
}

// The line as it stands, but any line break in it spelled out: the problem is one line.
QString shownLine(QString text) {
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

QString portProblem(const QString& path, const Setting& setting) {
    const QString text = shownLine(setting.text);
    return QStringLiteral("%1:%2: the port line \"%3\" holds no port number, so the agent that "
                          "may run on it cannot be stopped; nothing was changed")
        .arg(path, QString::number(setting.line), text);
}

} // namespace

std::optional<QList<quint16>> portsOfFile(const QString& path, QString* problem) {
    const std::optional<QList<Setting>> settings = settingsOf(path, problem);
    if (!settings)
        return std::nullopt;
    QList<quint16> ports;
    for (const Setting& setting : *settings) {
        if (setting.key != u"port")
            continue;
        const std::optional<quint16> port = settings_validation::portNumber(setting.value);
        if (!port) {
            if (problem)
                *problem = portProblem(path, setting);
            return std::nullopt;
        }
        if (!ports.contains(*port))
            ports.append(*port);
    }
    return ports;
}

std::optional<InstallationSettings> readFile(const QString& path, QString* problem, bool* setsSSL) {
    if (setsSSL)
        *setsSSL = false;
    const std::optional<QList<Setting>> settings = settingsOf(path, problem);
    if (!settings)
        return std::nullopt;
    InstallationSettings read;
    for (const Setting& setting : *settings) {
        const QString value = trimmedBlanks(setting.value);
        if (setting.key == u"port") {
            const std::optional<quint16> port = settings_validation::portNumber(setting.value);
            if (!port) {
                if (problem)
                    *problem = portProblem(path, setting);
                return std::nullopt;
            }
            read.portValue = settings_validation::portText(*port);
        } else if (setting.key == u"vendor") {
            read.vendorValue = value;
        } else if (setting.key == u"kestrune.driver.jars") {
            read.kestruneDriverPathValue = value;
        } else if (setting.key == u"working.folder") {
            read.workingDirectoryValue = value;
        } else if (setting.key == u"driver.jars") {
            // "first;second", "first;" or one path.
            const QStringList paths = value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
            read.path1Value = paths.isEmpty() ? Text() : Text(paths.at(0));
            read.path2Value = paths.size() > 1 ? Text(paths.at(1)) : Text();
        } else if (setting.key == u"ssl.option") {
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

} // namespace installed_settings
