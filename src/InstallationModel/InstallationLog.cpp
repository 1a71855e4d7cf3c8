/*
 * Keeps the progress texts of one installation in order of arrival and writes them out as one
 * dated file. append fills the list, text renders it, and saveInFolder checks the folder before it
 * puts the result on disk. saveInFolderOrUserState tries the chosen folder first and the user's
 * state folder second. One mutex guards the list; it is not recursive, so saveInFolder calls text
 * without holding it.
 */
#include "InstallationLog.h"

#include "InstallationManifest.h"
#include "Platform/Bundle.h"
#include "Platform/FileManager.h"
#include "Platform/SafeFolder.h"
#include "Platform/UserLock.h"
#include "ReportTexts.h"

#include <QDir>
#include <cerrno>

InstallationLog::InstallationLog(QDateTime started) : started_(std::move(started)) {}

// An empty text adds no entry but is still returned. Entries keep the order of the calls, even
// when a given time is earlier than the one before.
QString InstallationLog::append(const QString& text, const QDateTime& at) {
    if (!text.isEmpty()) {
        std::lock_guard lock(mutex_);
        entries_.push_back({at.toUTC(), text});
    }
    return text;
}

QStringList InstallationLog::entries() const {
    std::lock_guard lock(mutex_);
    QStringList texts;
    for (const Entry& entry : entries_)
        texts.append(entry.text);
    return texts;
}

QString InstallationLog::text() const {
    std::lock_guard lock(mutex_);
    QString contents;
    for (const Entry& entry : entries_) {
        const QString time = entry.at.toString(Qt::ISODateWithMs) + QLatin1Char(' ');
        // One closing line break is dropped before the split: "a\nb\n" becomes two stamped lines,
        // without a third that holds only a time.
        const QString body =
            entry.text.endsWith(QLatin1Char('\n')) ? entry.text.chopped(1) : entry.text;
        // Every line of a text of several lines gets its time, so that grep finds it.
        for (const QString& line : body.split(QLatin1Char('\n')))
            contents += time + line + QLatin1Char('\n');
    }
    return contents;
}

QString InstallationLog::fileNameForDate(const QDateTime& date) {
    return QStringLiteral("Installation log %1.log")
        .arg(date.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss")));
}

// The whole text has to match: a report that merely contains one of these texts is not final.
bool InstallationLog::isFinalReport(const QString& finishText) {
    return finishText.isEmpty() || finishText == report_texts::relaunchRefused() ||
           finishText == report_texts::noJar();
}

std::optional<QString> InstallationLog::saveInFolder(const QString& folder,
                                                     QString* problem) const {
    auto fail = [problem](const QString& failure) -> std::optional<QString> {
        platform::setProblem(problem, failure);
        return std::nullopt;
    };
    // A file in the agent resource folder would be deployed with the agent's files next time.
    const QString bundlePath = platform::Bundle::mainBundle().bundlePath();
    if (!bundlePath.isEmpty() && platform::isInsideFolder(folder, bundlePath))
        return fail(
            QStringLiteral("The installation log is not saved inside the installer's bundle %1")
                .arg(bundlePath));
    bool isDirectory = false;
    if (!platform::fileExists(folder, &isDirectory) || !isDirectory)
        return fail(platform::posixProblem(ENOENT, folder));
    // A folder someone else may write is no place for the log either (the run refused it).
    if (const QString owner = platform::folderOwnershipProblem(folder); !owner.isEmpty())
        return fail(owner);

    // The name shows started_ as it stands, local time by default, while the lines inside are in
    // UTC. When the name is taken, chopped(4) removes ".log" to make room for the counter:
    // "Installation log 2026-12-31 04-20-06 (2).log".
    const QString base = QDir(folder).filePath(fileNameForDate(started_));
    QString path = base;
    for (int counter = 2; platform::fileExists(path) && counter < 10000; ++counter)
        path = QStringLiteral("%1 (%2).log").arg(base.chopped(4), QString::number(counter));

    const QString contents = text();
    QString writeProblem;
    platform::WriteOptions privateFile;
    privateFile.mode = 0600;
    if (!platform::writeFileAtomically(path, contents.toUtf8(), &writeProblem, privateFile))
        return fail(QStringLiteral("The installation log could not be written to %1: %2")
                        .arg(path, writeProblem));
    // Saved into an installation folder: made by the installer, so --purge may take it.
    if (!platform::isSameFolder(folder, platform::userStateFolder()))
        installation_manifest::record(folder, {path.mid(path.lastIndexOf(QLatin1Char('/')) + 1)});
    return path;
}

std::optional<QString> InstallationLog::saveInFolderOrUserState(const QString& folder,
                                                                QString* problem) const {
    QString folderProblem;
    if (std::optional<QString> saved = saveInFolder(folder, &folderProblem))
        return saved;
    // saveInFolder refuses a folder that does not exist, so the state folder is made first; if
    // that fails, the save below fails too.
    platform::createDirectory(platform::userStateFolder());
    if (std::optional<QString> saved = saveInFolder(platform::userStateFolder()))
        return saved;
    platform::setProblem(problem, folderProblem);
    return std::nullopt;
}
