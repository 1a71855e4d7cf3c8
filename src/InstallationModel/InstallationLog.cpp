#include "InstallationLog.h"

#include "Platform/Bundle.h"
#include "Platform/FileManager.h"
#include "ReportTexts.h"

#include <QDir>
#include <algorithm>
#include <cerrno>

namespace {
constexpr auto maskText = "********";
}

InstallationLog::InstallationLog(QDateTime started) : started_(std::move(started)) {}

void InstallationLog::addSecret(const QString& secret) {
    // The engine never shows a password itself; this is the second guard. A secret shorter than
    // this would mask every such letter of the log, and is left to the first.
    if (secret.size() < minimumSecretLength)
        return;
    std::lock_guard lock(mutex_);
    secrets_.append(secret);
    // Longer secrets first, so a secret that holds a shorter one is masked whole.
    std::sort(secrets_.begin(), secrets_.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
}

QString InstallationLog::mask(const QString& text) const {
    std::lock_guard lock(mutex_);
    QString masked = text;
    for (const QString& secret : secrets_)
        masked.replace(secret, QLatin1String(maskText));
    return masked;
}

QString InstallationLog::append(const QString& text) {
    const QString masked = mask(text);
    if (!masked.isEmpty()) {
        std::lock_guard lock(mutex_);
        entries_.append(masked);
    }
    return masked;
}

QStringList InstallationLog::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

QString InstallationLog::fileNameForDate(const QDateTime& date) {
    return QStringLiteral("Installation log %1.log")
        .arg(date.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss")));
}

bool InstallationLog::isFinalReport(const QString& finishText) {
    return finishText.isEmpty() || finishText == report_texts::relaunchRefused() ||
           finishText == report_texts::noJar();
}

std::optional<QString> InstallationLog::saveInFolder(const QString& folder,
                                                     platform::OptionalError* error) const {
    auto fail = [error](platform::Error failure) -> std::optional<QString> {
        if (error)
            *error = std::move(failure);
        return std::nullopt;
    };
    // A file in the agent resource folder would be deployed with the agent's files next time.
    const QString bundlePath = platform::Bundle::mainBundle().bundlePath();
    const QString cleanFolder = QDir::cleanPath(folder);
    const QString cleanBundle = QDir::cleanPath(bundlePath);
    if (!bundlePath.isEmpty() &&
        (cleanFolder == cleanBundle || cleanFolder.startsWith(cleanBundle + QLatin1Char('/'))))
        return fail(
            {QStringLiteral("InstallationLog"), 1,
             QStringLiteral("The installation log is not saved inside the installer's bundle %1")
                 .arg(bundlePath)});
    bool isDirectory = false;
    if (!platform::fileExists(folder, &isDirectory) || !isDirectory)
        return fail(platform::posixError(ENOENT, folder));

    const QString base = QDir(folder).filePath(fileNameForDate(started_));
    QString path = base;
    for (int counter = 2; platform::fileExists(path) && counter < 10000; ++counter)
        path = QStringLiteral("%1 (%2).log").arg(base.chopped(4)).arg(counter);

    QString contents;
    for (const QString& entry : entries()) {
        contents += entry;
        if (!entry.endsWith(QLatin1Char('\n')))
            contents += QLatin1Char('\n');
    }
    platform::OptionalError writeError;
    if (!platform::writeFileAtomically(path, contents.toUtf8(), &writeError))
        return fail({QStringLiteral("InstallationLog"), 2,
                     QStringLiteral("The installation log could not be written to %1: %2")
                         .arg(path, writeError ? writeError->localizedDescription : QString())});
    return path;
}
