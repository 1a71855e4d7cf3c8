#include "InstallationCore.h"
#include "Platform/FileManager.h"
#include "Platform/TextFile.h"
#include "SettingsValidation.h"

#include <QStringDecoder>
#include <algorithm>

using namespace platform;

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
        if (beginsWithIgnoringCaseAndDiacritics(decoder.decode(line), prefix))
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

bool InstallationCore::rewriteSettingsFile(const Text& path) {
    // Without a settings file there is nothing to read or to write.
    if (!path || path->isEmpty())
        return true;
    const InstallationSettings& chosen = settings();
    bool rewritten = true;
    const auto problem = [this, &rewritten](const QString& text) {
        fail(text);
        rewritten = false;
    };
    const auto fileProblem = [&problem](const OptionalError& error) {
        if (error)
            problem(error->localizedDescription);
    };

    const auto present = [](const Text& value) { return value.has_value(); };
    const auto onOff = [&chosen] {
        return chosen.useSSL ? QStringLiteral("ON") : QStringLiteral("OFF");
    };

    std::optional<QString> driverList;
    if (present(chosen.path1Value) || present(chosen.path2Value)) {
        driverList = QString();
        if (chosen.path1Value)
            driverList->append(*chosen.path1Value + QLatin1Char(';'));
        if (chosen.path2Value)
            driverList->append(*chosen.path2Value);
    }
    const bool withCertificate =
        chosen.useSSL && chosen.certificateNameValue && !chosen.certificateNameValue->isEmpty();
    // Only a port number, written plainly, goes into the file.
    std::optional<QString> port;
    if (chosen.portValue) {
        if (const auto number = settings_validation::portNumber(*chosen.portValue))
            port = settings_validation::portText(*number);
        else
            problem(QStringLiteral("The port is not a number from 0 to 65535 and is not written"));
    }

    // In processing order; each new line goes to the top, so the file shows them reversed.
    const SettingLine rows[] = {
        {QStringLiteral("driver.jars"), QStringLiteral("driver.jars"), driverList},
        {QStringLiteral("port"), QStringLiteral("port"), port},
        {QStringLiteral("vendor"), QStringLiteral("vendor"), chosen.vendorValue},
        {QStringLiteral("kestrune.driver.jars"), QStringLiteral("kestrune.driver.jars"),
         chosen.kestruneDriverPathValue},
        {QStringLiteral("working.folder"), QStringLiteral("extractor.private.folder"),
         chosen.workingDirectoryValue},
        {QStringLiteral("ssl.option"), QStringLiteral("ssl.option"), onOff()},
        {QStringLiteral("ssl.require.client.authentication"),
         QStringLiteral("ssl.require.client.authentication"), onOff()},
        {QStringLiteral("ssl.truststore.path"), QStringLiteral("ssl.truststore.path"),
         chosen.useSSL ? chosen.trustStorePathValue : std::nullopt},
        {QStringLiteral("ssl.keystore.path"), QStringLiteral("ssl.keystore.path"),
         chosen.useSSL ? chosen.keyStoreValue : std::nullopt},
        {QStringLiteral("certificate.name"), QStringLiteral("certificate.name"),
         withCertificate ? chosen.certificateNameValue : std::nullopt},
    };

    // Row by row, each row's key removes its lines, commented or not, and its new line goes to
    // the top, where a later row's key could still remove it. The file's own lines go when any
    // row's key matches, whatever the order, so they are streamed once.
    QStringList removedByAny;
    QStringList top;
    for (const SettingLine& row : rows) {
        if (!row.value)
            continue;
        // A line break inside a value would add setting lines of its own to the file.
        if (settings_validation::containsLineBreak(*row.value)) {
            // The key's old lines stay as they are.
            problem(QStringLiteral("The value of %1 holds a line break and is not written")
                        .arg(row.key));
            continue;
        }
        const QStringList prefixes{QLatin1Char('#') + row.removedKey, row.removedKey};
        removedByAny.append(prefixes);
        removeLinesBeginningWithAny(top, prefixes);
        top.prepend(row.key + QLatin1Char('=') + *row.value);
    }
    // Rows 6 and 7 are always written, so there is always a line.
    if (top.isEmpty())
        return rewritten;

    // The old file, line by line, straight into the new one: memory does not grow with it.
    TextLineReader reader(*path);
    OptionalError readError;
    bool readable = reader.open(&readError);
    if (!readable)
        fileProblem(readError);
    WriteOptions settingsFile;
    settingsFile.throughLink = true;
    AtomicFileWriter writer(*path, settingsFile);
    OptionalError writeError;
    if (!writer.open(&writeError)) {
        fileProblem(writeError);
        return false;
    }
    const QByteArray newLines = top.join(QLatin1Char('\n')).toUtf8();
    writer.write(newLines);
    if (readable) {
        QByteArray line;
        while (reader.next(&line)) {
            if (beginsWithAny(line, removedByAny))
                continue;
            writer.write("\n", 1);
            writer.write(line);
        }
        if (reader.error()) {
            // As for a file that cannot be read at all: the new lines alone.
            fileProblem(reader.error());
            writer.restart();
            writer.write(newLines);
        }
    }
    writer.commit(&writeError);
    fileProblem(writeError);
    return rewritten;
}
