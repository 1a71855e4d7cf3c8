#include "AgentLaunch.h"
#include "InstallationCore.h"
#include "InstallationManifest.h"
#include "InstallationSteps.h"
#include "InstallationTransaction.h"
#include "Platform/Bundle.h"
#include "Platform/FileManager.h"
#include "Platform/Path.h"
#include "Platform/SafeFolder.h"
#include "Platform/UserLock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace platform;

namespace {

QString lastPathComponent(const QString& path) {
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

// Copies each pair into place, a few at once: most of a small file's cost is the file system's
// work on a new inode, which runs in parallel (the folder takes its new names one at a time in
// any case). The problem is the one a copy in order would have met first.
bool copyAll(const std::vector<std::pair<QString, QString>>& copies, QString* problem) {
    const size_t workers = std::min<size_t>(
        {4, std::max(1u, std::thread::hardware_concurrency()), copies.size() / 32 + 1});
    std::atomic<size_t> next = 0;
    std::atomic<bool> stop = false;
    std::mutex mutex;
    size_t failedAt = copies.size();
    QString failure;
    const auto work = [&] {
        for (size_t i = 0; !stop && (i = next++) < copies.size();) {
            QString copying;
            if (copyItemIntoPlace(copies[i].first, copies[i].second, &copying))
                continue;
            stop = true;
            std::lock_guard lock(mutex);
            if (i < failedAt) {
                failedAt = i;
                failure = copying;
            }
        }
    };
    std::vector<std::thread> helpers;
    for (size_t i = 1; i < workers; ++i)
        helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers)
        helper.join();
    if (failedAt == copies.size())
        return true;
    *problem = failure;
    return false;
}

QString agentResourceFolder() {
    return appendingPathComponent(Bundle::mainBundle().resourcePath(), QStringLiteral("Extractor"));
}

} // namespace

void InstallationCore::deploy(const QString& folder, bool includeReplacingArguments) {
    progress(QCoreApplication::translate("InstallationCore", "Preparing folder %1").arg(folder));
    QString creation;
    if (!createDirectory(folder, &creation)) {
        fail(creation);
        return;
    }

    const std::optional<QString> installedFile =
        agentFilesIn(settings().installationPath.value_or(QString())).settings;
    QString problem;
    if (installedFile && !installedFile->isEmpty()) {
        beginStep(InstallationStep::Archiving);
        const QString earlierSettings = *installedFile;
        const auto archive = [folder, earlierSettings](QString* failed) {
            QString failure;
            const QString archiveFolder = appendingPathComponent(folder, QStringLiteral("Archive"));
            // The installer's own folder: a link at its name is not followed elsewhere.
            if (isSymbolicLink(archiveFolder))
                failure =
                    QCoreApplication::translate(
                        "InstallationCore", "%1 is a link; the installer keeps its archive copies "
                                            "only in a folder of its own")
                        .arg(archiveFolder);
            else
                createDirectory(archiveFolder, &failure);
            const QString timestamp =
                QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
            const QString name = lastPathComponent(earlierSettings);
            // A second deployment within the same second gets a counter, so no earlier copy is
            // lost and this one is made all the same.
            const QString prefix = archiveFolder + QStringLiteral("/Archive from ") + timestamp;
            QString target = prefix + QStringLiteral(" of ") + name;
            for (int counter = 2; fileExists(target) && counter < 10000; ++counter)
                target = prefix + QStringLiteral(" (") + QString::number(counter) +
                         QStringLiteral(") of ") + name;
            // Replacing the settings without their copy would lose them for good.
            if (failure.isEmpty())
                copyItemIntoPlace(earlierSettings, target, &failure);
            if (!failure.isEmpty()) {
                setProblem(failed, failure);
                return false;
            }
            // Made by the installer: --purge may take it.
            installation_manifest::record(folder,
                                          {QStringLiteral("Archive/") + lastPathComponent(target)});
            return true;
        };
        if (!runStep(std::make_unique<ArchiveStep>(archive), &problem)) {
            if (!problem.isEmpty())
                fail(problem);
            return;
        }
    }
    beginStep(InstallationStep::Copying);
    // The names the copy may replace or create, kept before the first one is.
    QStringList names;
    for (const QString& name : contentsOfDirectory(agentResourceFolder()).value_or(QStringList())) {
        const QString target = appendingPathComponent(folder, name);
        // The agent settings file that is a link stays one: the rewrite writes through it, where
        // administrators keep the file elsewhere on purpose.
        const bool keptLink = installedFile && target == *installedFile && isSymbolicLink(target);
        if ((includeReplacingArguments || !installedFile || target != *installedFile) && !keptLink)
            names.append(name);
    }
    const auto copy = [this, folder, includeReplacingArguments](QString* failure) {
        return copyAgentFiles(folder, includeReplacingArguments, failure);
    };
    if (!runStep(std::make_unique<FilesStep>(QStringLiteral("deploy"), names, copy), &problem) &&
        !problem.isEmpty())
        fail(problem);
}

bool InstallationCore::copyAgentFiles(const QString& folder, bool includeReplacingArguments,
                                      QString* problem) {
    const std::optional<QString> installedFile =
        agentFilesIn(settings().installationPath.value_or(QString())).settings;

    const QString source = agentResourceFolder();
    const std::optional<QStringList> listed = contentsOfDirectory(source, problem);
    if (!listed)
        return false;
    const QStringList& names = *listed;

    // Every source is looked at before the first copy, so a bad bundle copies nothing.
    const QString bundle = Bundle::mainBundle().bundlePath();
    for (const QString& name : names) {
        const QString src = appendingPathComponent(source, name);
        // Only the bundle's own files are deployed, never what a link in it leads to elsewhere.
        if (isSymbolicLink(src) && !isInsideFolder(src, bundle)) {
            *problem = QCoreApplication::translate(
                           "InstallationCore", "%1 is a link out of the installer's bundle (to %2)")
                           .arg(src, resolvedPath(src));
            return false;
        }
        bool isDirectory = false;
        if (!fileExists(src, &isDirectory)) {
            *problem =
                QCoreApplication::translate("InstallationCore", "Wrong file path %1").arg(src);
            return false;
        }
        if (isDirectory) {
            *problem = QCoreApplication::translate("InstallationCore",
                                                   "Unsupported directories in resources - %1")
                           .arg(src);
            return false;
        }
    }
    std::vector<std::pair<QString, QString>> copies;
    for (const QString& name : names) {
        const QString dst = appendingPathComponent(folder, name);
        if (!includeReplacingArguments && installedFile && dst == *installedFile)
            continue;
        if (installedFile && dst == *installedFile && isSymbolicLink(dst))
            continue;
        copies.emplace_back(appendingPathComponent(source, name), dst);
    }
    return copyAll(copies, problem);
}
