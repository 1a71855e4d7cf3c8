#include "SettingsRewrite.h"

#include "Platform/Port.h"
#include "Platform/TextFile.h"
#include "SettingsValidation.h"

#include <QStringDecoder>
#include <algorithm>
#include <optional>

namespace {

char16_t asciiLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// Whether a line of the old file (UTF-8) begins with one of the prefixes (plain lower-case
// ASCII), ignoring letter case and diacritical marks. Most lines differ within their first
// ASCII letters and are told apart on the bytes; the others take the whole fold.
bool beginsWithAny(const QByteArray& line, const QStringList& prefixes) {
    for (const QString& prefix : prefixes) {
        bool decided = false;
        for (qsizetype i = 0; i < prefix.size(); ++i) {
            if (i == line.size())
                return decided = true, false; // ASCII so far and too short: no match here
            const auto byte = static_cast<unsigned char>(line.at(i));
            if (byte >= 0x80)
                break;
            if (asciiLower(byte) != prefix.at(i).unicode()) {
                decided = true;
                break;
            }
            if (i + 1 == prefix.size())
                return true;
        }
        if (decided)
            continue;
        // A zero-width no-break space at the start is a character of the line, not a mark.
        QStringDecoder decoder(QStringConverter::Utf8,
                               QStringConverter::Flag::Stateless |
                                   QStringConverter::Flag::ConvertInitialBom);
        if (platform::beginsWithIgnoringCaseAndDiacritics(decoder.decode(line), prefix))
            return true;
    }
    return false;
}

void removeLinesBeginningWithAny(QStringList& lines, const QStringList& prefixes) {
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [&prefixes](const QString& line) {
                                   return beginsWithAny(line.toUtf8(), prefixes);
                               }),
                lines.end());
}

struct SettingLine {
    QString key;        // the key written
    QString removedKey; // the key whose lines, commented or not, make way for it
    std::optional<QString> value;
};

} // namespace

SettingsRewrite::SettingsRewrite(const InstallationSettings& settings) {
    const auto present = [](const Text& value) { return value.has_value(); };
    const QString onOff = settings.useSSL ? QStringLiteral("ON") : QStringLiteral("OFF");

    std::optional<QString> driverList;
    if (present(settings.path1Value) || present(settings.path2Value)) {
        driverList = QString();
        if (settings.path1Value)
            driverList->append(*settings.path1Value + QLatin1Char(';'));
        if (settings.path2Value)
            driverList->append(*settings.path2Value);
    }
    const bool withCertificate = settings.useSSL && settings.certificateNameValue &&
                                 !settings.certificateNameValue->isEmpty();
    // Only a port, written plainly, goes into the file.
    std::optional<QString> port;
    if (settings.portValue) {
        if (const std::optional<Port> parsed = Port::parse(*settings.portValue))
            port = parsed->text();
        else
            problems_.append(
                QStringLiteral("The port is not a number from 1 to 65535 and is not written"));
    }

    // In processing order; each new line goes to the top, so the file shows them reversed.
    const SettingLine rows[] = {
        {QStringLiteral("driver.jars"), QStringLiteral("driver.jars"), driverList},
        {QStringLiteral("port"), QStringLiteral("port"), port},
        {QStringLiteral("vendor"), QStringLiteral("vendor"), settings.vendorValue},
        {QStringLiteral("kestrune.driver.jars"), QStringLiteral("kestrune.driver.jars"),
         settings.kestruneDriverPathValue},
        {QStringLiteral("working.folder"), QStringLiteral("extractor.private.folder"),
         settings.workingDirectoryValue},
        {QStringLiteral("ssl.option"), QStringLiteral("ssl.option"), onOff},
        {QStringLiteral("ssl.require.client.authentication"),
         QStringLiteral("ssl.require.client.authentication"), onOff},
        {QStringLiteral("ssl.truststore.path"), QStringLiteral("ssl.truststore.path"),
         settings.useSSL ? settings.trustStorePathValue : std::nullopt},
        {QStringLiteral("ssl.keystore.path"), QStringLiteral("ssl.keystore.path"),
         settings.useSSL ? settings.keyStoreValue : std::nullopt},
        {QStringLiteral("certificate.name"), QStringLiteral("certificate.name"),
         withCertificate ? settings.certificateNameValue : std::nullopt},
    };

    // Row by row, each row's key removes its lines, commented or not, and its new line goes to
    // the top, where a later row's key could still remove it. The file's own lines go when any
    // row's key matches, whatever the order, so they are streamed once.
    QStringList top;
    for (const SettingLine& row : rows) {
        if (!row.value)
            continue;
        // A line break inside a value would add setting lines of its own to the file.
        if (settings_validation::containsLineBreak(*row.value)) {
            problems_.append(QStringLiteral("The value of %1 holds a line break and is not written")
                                 .arg(row.key));
            continue;
        }
        const QStringList prefixes{QLatin1Char('#') + row.removedKey, row.removedKey};
        removedPrefixes_.append(prefixes);
        removeLinesBeginningWithAny(top, prefixes);
        top.prepend(row.key + QLatin1Char('=') + *row.value);
    }
    newLines_ = top.join(QLatin1Char('\n')).toUtf8();
}

bool SettingsRewrite::keeps(const QByteArray& line) const {
    return !beginsWithAny(line, removedPrefixes_);
}

void SettingsRewrite::write(const std::function<bool(QByteArray*)>& nextOldLine,
                            const std::function<void(QByteArrayView)>& out) const {
    out(newLines_);
    QByteArray line;
    while (nextOldLine(&line)) {
        if (!keeps(line))
            continue;
        out("\n");
        out(line);
    }
}
