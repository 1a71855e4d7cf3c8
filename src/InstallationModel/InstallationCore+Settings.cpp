#include "InstallationCore.h"
#include "Platform/FileManager.h"
#include "Platform/TextFile.h"
#include "SettingsRewrite.h"

using namespace platform;

bool InstallationCore::rewriteSettingsFile(const Text& path) {
    // Without a settings file there is nothing to read or to write.
    if (!path || path->isEmpty())
        return true;
    bool rewritten = true;
    const auto problem = [this, &rewritten](const QString& text) {
        fail(text);
        rewritten = false;
    };
    const auto fileProblem = [&problem](const OptionalError& error) {
        if (error)
            problem(error->localizedDescription);
    };
    const SettingsRewrite rewrite(settings());
    for (const QString& text : rewrite.problems())
        problem(text);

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
    const auto out = [&writer](QByteArrayView bytes) { writer.write(bytes.data(), bytes.size()); };
    if (!readable) {
        out(rewrite.newLines());
    } else {
        rewrite.write([&reader](QByteArray* line) { return reader.next(line); }, out);
        if (reader.error()) {
            // As for a file that cannot be read at all: the new lines alone.
            fileProblem(reader.error());
            writer.restart();
            out(rewrite.newLines());
        }
    }
    writer.commit(&writeError);
    fileProblem(writeError);
    return rewritten;
}
