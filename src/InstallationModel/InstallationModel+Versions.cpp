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

namespace {

struct JavacAnswer {
    Text version;
    bool missing = false;
};

JavacAnswer askJavac() {
    JavacAnswer answer;
    answer.version = QStringLiteral("0");
    auto task = Task::create(HostPrograms::current().javac, {QStringLiteral("-version")});
    // Java 9 and later answer on standard output, older compilers on the error output.
    task->setCaptureStandardError(true);
    task->setCaptureStandardOutput(true);
    task->launch();
    task->waitUntilExit();

    if (!task->launched()) {
        answer.missing = true;
        return answer;
    }
    const QByteArray error = task->standardError();
    const QByteArray output = task->standardOutput();
    // The stub macOS keeps in /usr/bin when no JDK is installed.
    const QByteArray stub("Unable to locate a Java Runtime");
    answer.missing = error.contains(stub) || output.contains(stub);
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
        answer.version = found;
    } else {
        answer.version = errorText;
        if (answer.version && !answer.version->isEmpty()) {
            answer.version->chop(1);
            answer.version->remove(QStringLiteral("javac "));
            answer.version->remove(QLatin1Char('\n'));
        }
    }
    return answer;
}

bool isSupported(const Text& version) {
    const Text minimum =
        Bundle::mainBundle().objectForInfoDictionaryKey(QStringLiteral("MinJavacVersion"));
    return isVersionAtLeast(version, minimum);
}

} // namespace

void InstallationModel::getJavacVersionWithFinishBlock(
    const std::function<void(const Text&)>& finishBlock) {
    const Text version = askJavac().version;
    if (finishBlock)
        finishBlock(version);
}

void InstallationModel::isJavacVersionValidWithFinishBlock(
    const std::function<void(bool)>& finishBlock) {
    const bool valid = isSupported(askJavac().version);
    if (finishBlock)
        finishBlock(valid);
}

InstallationModel::JavacCheck InstallationModel::checkJavac() {
    const JavacAnswer answer = askJavac();
    if (answer.missing)
        return JavacCheck::Missing;
    return isSupported(answer.version) ? JavacCheck::Supported : JavacCheck::Unsupported;
}
