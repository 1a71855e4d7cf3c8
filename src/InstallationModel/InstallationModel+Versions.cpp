#include "InstallationModel.h"
#include "Platform/Bundle.h"
#include "Platform/HostPrograms.h"
#include "Platform/Task.h"
#include "VersionCompare.h"

#include <QStringDecoder>

using namespace platform;

namespace {

// Absent when the bytes are not UTF-8.
Text decodedUtf8(const QByteArray& data) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

void InstallationModel::getJavacVersionWithFinishBlock(
    const std::function<void(const Text&)>& finishBlock) {
    Text version = QStringLiteral("0");
    auto task = Task::create(HostPrograms::current().javac, {QStringLiteral("-version")});
    // Java 9 and later answer on standard output, older compilers on the error output.
    task->setCaptureStandardError(true);
    task->setCaptureStandardOutput(true);
    task->launch();
    task->waitUntilExit();

    if (task->launched()) {
        const QByteArray error = task->standardError();
        const QByteArray output = task->standardOutput();
        const Text errorText = decodedUtf8(error);
        const Text outputText = decodedUtf8(output);
        Text found;
        // A JVM may print other lines first, such as "Picked up JAVA_TOOL_OPTIONS".
        for (const Text& text : {errorText, outputText}) {
            if (!text || found)
                continue;
            for (QString line : text->split(QLatin1Char('\n'))) {
                if (line.startsWith(QLatin1String("javac "))) {
                    if (line.endsWith(QLatin1Char('\r')))
                        line.chop(1);
                    found = line.mid(6);
                    break;
                }
            }
        }
        if (found) {
            version = found;
        } else {
            version = errorText;
            if (version && !version->isEmpty()) {
                version->chop(1);
                version->remove(QStringLiteral("javac "));
                version->remove(QLatin1Char('\n'));
            }
        }
    }
    if (finishBlock)
        finishBlock(version);
}

void InstallationModel::isJavacVersionValidWithFinishBlock(
    const std::function<void(bool)>& finishBlock) {
    getJavacVersionWithFinishBlock([&finishBlock](const Text& version) {
        const Text minimum =
            Bundle::mainBundle().objectForInfoDictionaryKey(QStringLiteral("MinJavacVersion"));
        const bool valid = isVersionAtLeast(version, minimum);
        if (finishBlock)
            finishBlock(valid);
    });
}
