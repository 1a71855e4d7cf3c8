#include "InstallationModel.h"
#include "Platform/TextFile.h"
#include "SettingsValidation.h"

#include <algorithm>

using namespace platform;

namespace {

const QString lineFeed = QStringLiteral("\n");

char16_t asciiLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// One pass for all prefixes: a large file is walked once, not once a prefix. A line whose first
// letter is ASCII cannot begin with a prefix whose first letter is another ASCII letter, so only
// the others are compared.
void removeLinesBeginningWithAny(QStringList& lines, const QStringList& prefixes) {
    const auto matches = [&prefixes](const QString& line) {
        const char16_t first = line.isEmpty() ? 0 : line.front().unicode();
        for (const QString& prefix : prefixes) {
            const char16_t p = prefix.isEmpty() ? 0 : prefix.front().unicode();
            if (first != 0 && first < 0x80 && p != 0 && p < 0x80 &&
                asciiLower(first) != asciiLower(p))
                continue;
            if (beginsWithIgnoringCaseAndDiacritics(line, prefix))
                return true;
        }
        return false;
    };
    lines.erase(std::remove_if(lines.begin(), lines.end(), matches), lines.end());
}

struct SettingLine {
    QString key;        // the key written
    QString removedKey; // the key whose lines, commented or not, make way for it
    std::optional<QString> value;
};

} // namespace

void InstallationModel::prepareArguments(const Text& path) {
    // Without a settings file there is nothing to read or to write.
    if (!path || path->isEmpty())
        return;

    QStringList lines;
    OptionalError readError;
    const std::optional<QString> text = readTextFile(*path, &readError);
    if (checkError(readError) && text && !text->isEmpty())
        lines = text->split(lineFeed);

    const auto present = [](const Text& value) { return value.has_value(); };
    const auto onOff = [this] {
        return settings_.useSSL ? QStringLiteral("ON") : QStringLiteral("OFF");
    };

    std::optional<QString> driverList;
    if (present(settings_.path1Value) || present(settings_.path2Value)) {
        driverList = QString();
        if (settings_.path1Value)
            driverList->append(QStringLiteral("%1;").arg(*settings_.path1Value));
        if (settings_.path2Value)
            driverList->append(*settings_.path2Value);
    }
    const bool withCertificate = settings_.useSSL && settings_.certificateNameValue &&
                                 !settings_.certificateNameValue->isEmpty();

    // In processing order; each new line goes to the top, so the file shows them reversed.
    const SettingLine rows[] = {
        {QStringLiteral("driver.jars"), QStringLiteral("driver.jars"), driverList},
        {QStringLiteral("port"), QStringLiteral("port"), settings_.portValue},
        {QStringLiteral("vendor"), QStringLiteral("vendor"), settings_.vendorValue},
        {QStringLiteral("kestrune.driver.jars"), QStringLiteral("kestrune.driver.jars"),
         settings_.kestruneDriverPathValue},
        {QStringLiteral("working.folder"), QStringLiteral("extractor.private.folder"),
         settings_.workingDirectoryValue},
        {QStringLiteral("ssl.option"), QStringLiteral("ssl.option"), onOff()},
        {QStringLiteral("ssl.require.client.authentication"),
         QStringLiteral("ssl.require.client.authentication"), onOff()},
        {QStringLiteral("ssl.truststore.path"), QStringLiteral("ssl.truststore.path"),
         settings_.useSSL ? settings_.trustStorePathValue : std::nullopt},
        {QStringLiteral("ssl.keystore.path"), QStringLiteral("ssl.keystore.path"),
         settings_.useSSL ? settings_.keyStoreValue : std::nullopt},
        {QStringLiteral("certificate.name"), QStringLiteral("certificate.name"),
         withCertificate ? settings_.certificateNameValue : std::nullopt},
    };

    // Row by row, each row's key removes its lines, commented or not, and its new line goes to
    // the top, where a later row's key could still remove it. The file's own lines go when any
    // row's key matches, whatever the order, so they are walked once.
    QStringList removedByAny;
    QStringList top;
    for (const SettingLine& row : rows) {
        if (!row.value)
            continue;
        // A line break inside a value would add setting lines of its own to the file.
        if (settings_validation::containsLineBreak(*row.value)) {
            // The key's old lines stay as they are.
            checkError(Error{QStringLiteral("InstallationModel"), 1,
                             QStringLiteral("The value of %1 holds a line break and is not written")
                                 .arg(row.key)});
            continue;
        }
        const QStringList prefixes{QLatin1Char('#') + row.removedKey, row.removedKey};
        removedByAny.append(prefixes);
        removeLinesBeginningWithAny(top, prefixes);
        top.prepend(QStringLiteral("%1=%2").arg(row.key, *row.value));
    }
    removeLinesBeginningWithAny(lines, removedByAny);
    top.append(std::move(lines));
    lines = std::move(top);

    if (lines.isEmpty())
        return;
    OptionalError writeError;
    writeTextFileAtomically(*path, lines.join(lineFeed), &writeError);
    checkError(writeError);
}
