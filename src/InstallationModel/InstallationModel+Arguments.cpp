#include "InstallationModel.h"
#include "Platform/FileManager.h"
#include "Platform/TextFile.h"
#include "SettingsRewrite.h"

using namespace platform;

void InstallationModel::prepareArguments(const Text& path) {
    // Without a settings file there is nothing to read or to write.
    if (!path || path->isEmpty())
        return;
    const SettingsRewrite rewrite(settings_);
    for (const QString& problem : rewrite.problems())
        checkError(Error{QStringLiteral("InstallationModel"), 1, problem});

    // The old file, line by line, straight into the new one: memory does not grow with it.
    TextLineReader reader(*path);
    OptionalError readError;
    bool readable = reader.open(&readError);
    if (!readable)
        checkError(readError);
    WriteOptions settingsFile;
    settingsFile.throughLink = true;
    AtomicFileWriter writer(*path, settingsFile);
    OptionalError writeError;
    if (!writer.open(&writeError)) {
        checkError(writeError);
        return;
    }
    const auto out = [&writer](QByteArrayView bytes) { writer.write(bytes.data(), bytes.size()); };
    if (!readable) {
        out(rewrite.newLines());
    } else {
        rewrite.write([&reader](QByteArray* line) { return reader.next(line); }, out);
        if (reader.error()) {
            // As for a file that cannot be read at all: the new lines alone.
            checkError(reader.error());
            writer.restart();
            out(rewrite.newLines());
        }
    }
    writer.commit(&writeError);
    checkError(writeError);
}
