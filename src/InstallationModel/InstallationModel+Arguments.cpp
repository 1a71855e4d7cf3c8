#include "InstallationModel.h"
#include "Platform/TextFile.h"
#include "SettingsValidation.h"

#include <algorithm>

using namespace platform;

namespace {

const QString lineFeed = QStringLiteral("\n");

void removeLinesBeginningWith(QStringList& lines, const QString& prefix) {
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [&prefix](const QString& line) {
                                   return beginsWithIgnoringCaseAndDiacritics(line, prefix);
                               }),
                lines.end());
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
    const auto onOff = [this] { return useSSL_ ? QStringLiteral("ON") : QStringLiteral("OFF"); };

    std::optional<QString> driverList;
    if (present(path1Value_) || present(path2Value_)) {
        driverList = QString();
        if (path1Value_)
            driverList->append(QStringLiteral("%1;").arg(*path1Value_));
        if (path2Value_)
            driverList->append(*path2Value_);
    }
    const bool withCertificate =
        useSSL_ && certificateNameValue_ && !certificateNameValue_->isEmpty();

    // In processing order; each new line goes to the top, so the file shows them reversed.
    const SettingLine rows[] = {
        {QStringLiteral("driver.jars"), QStringLiteral("driver.jars"), driverList},
        {QStringLiteral("port"), QStringLiteral("port"), portValue_},
        {QStringLiteral("vendor"), QStringLiteral("vendor"), vendorValue_},
        {QStringLiteral("kestrune.driver.jars"), QStringLiteral("kestrune.driver.jars"),
         kestruneDriverPathValue_},
        {QStringLiteral("working.folder"), QStringLiteral("extractor.private.folder"),
         workingDirectoryValue_},
        {QStringLiteral("ssl.option"), QStringLiteral("ssl.option"), onOff()},
        {QStringLiteral("ssl.require.client.authentication"),
         QStringLiteral("ssl.require.client.authentication"), onOff()},
        {QStringLiteral("ssl.truststore.path"), QStringLiteral("ssl.truststore.path"),
         useSSL_ ? trustStorePathValue_ : std::nullopt},
        {QStringLiteral("ssl.keystore.path"), QStringLiteral("ssl.keystore.path"),
         useSSL_ ? keyStoreValue_ : std::nullopt},
        {QStringLiteral("certificate.name"), QStringLiteral("certificate.name"),
         withCertificate ? certificateNameValue_ : std::nullopt},
    };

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
        removeLinesBeginningWith(lines, QLatin1Char('#') + row.removedKey);
        removeLinesBeginningWith(lines, row.removedKey);
        lines.prepend(QStringLiteral("%1=%2").arg(row.key, *row.value));
    }

    if (lines.isEmpty())
        return;
    OptionalError writeError;
    writeTextFileAtomically(*path, lines.join(lineFeed), &writeError);
    checkError(writeError);
}
