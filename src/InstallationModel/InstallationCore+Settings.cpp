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
    const SettingsRewrite rewrite(settings());
    for (const QString& text : rewrite.problems())
        problem(text);

    // The old file, line by line, straight into the new one: memory does not grow with it.
    TextLineReader reader(*path);
    QString readProblem;
    const bool readable = reader.open(&readProblem);
    if (!readable)
        problem(readProblem);
    WriteOptions settingsFile;
    settingsFile.throughLink = true;
    AtomicFileWriter writer(*path, settingsFile);
    QString writeProblem;
    if (!writer.open(&writeProblem)) {
        problem(writeProblem);
        return false;
    }
    const auto out = [&writer](QByteArrayView bytes) { writer.write(bytes.data(), bytes.size()); };
    if (!readable) {
        out(rewrite.newLines());
    } else {
        rewrite.write([&reader](QByteArray* line) { return reader.next(line); }, out);
        if (!reader.problem().isEmpty()) {
            // As for a file that cannot be read at all: the new lines alone.
            problem(reader.problem());
            writer.restart();
            out(rewrite.newLines());
        }
    }
    if (!writer.commit(&writeProblem))
        problem(writeProblem);
    return rewritten;
}
