#include "InstallationModel.h"

#include "AgentLaunch.h"
#include "InstallationManifest.h"
#include "InstallationSteps.h"
#include "InstallationTransaction.h"
#include "Platform/Bundle.h"
#include "Platform/FileManager.h"
#include "Platform/Path.h"
#include "Platform/SafeFolder.h"
#include "Platform/UserLock.h"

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
// any case). The failure is the one a copy in order would have met first.
OptionalError copyAll(const std::vector<std::pair<QString, QString>>& copies) {
    const size_t workers = std::min<size_t>(
        {4, std::max(1u, std::thread::hardware_concurrency()), copies.size() / 32 + 1});
    std::atomic<size_t> next = 0;
    std::atomic<bool> stop = false;
    std::mutex mutex;
    size_t failedAt = copies.size();
    OptionalError failure;
    const auto work = [&] {
        for (size_t i = 0; !stop && (i = next++) < copies.size();) {
            OptionalError error;
            if (copyItemIntoPlace(copies[i].first, copies[i].second, &error))
                continue;
            stop = true;
            std::lock_guard lock(mutex);
            if (i < failedAt) {
                failedAt = i;
                failure = error ? error
                                : Error{QStringLiteral("InstallationModel"), 5,
                                        QStringLiteral("Can't copy %1").arg(copies[i].first)};
            }
        }
    };
    std::vector<std::thread> helpers;
    for (size_t i = 1; i < workers; ++i)
        helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers)
        helper.join();
    return failure;
}

QString agentResourceFolder() {
    return appendingPathComponent(Bundle::mainBundle().resourcePath(), QStringLiteral("Extractor"));
}

} // namespace

namespace {
std::atomic<bool> verifiesByDefault = true;
} // namespace

InstallationModel::InstallationModel()
    : errorBlock_([](const OptionalError&) {}), progressBlock_([](const QString&) {}),
      finishBlock_([](const QString&) {}), verifiesInstallation_(verifiesByDefault.load()) {}

void InstallationModel::setVerifiesInstallationByDefault(bool value) {
    verifiesByDefault = value;
}

InstallationModel::~InstallationModel() = default;

std::shared_ptr<InstallationModel> InstallationModel::create() {
    std::shared_ptr<InstallationModel> model(new InstallationModel());
    // The stored check must not keep the record alive.
    model->checkErrorBlock_ =
        [weak = std::weak_ptr<InstallationModel>(model)](const OptionalError& error) {
            if (!error)
                return true;
            if (auto self = weak.lock(); self && self->errorBlock_)
                self->errorBlock_(error);
            return false;
        };
    return model;
}

void InstallationModel::reportProgress(const QString& text) const {
    if (progressBlock_)
        progressBlock_(text);
}

bool InstallationModel::checkError(const OptionalError& error) const {
    // The first error of a step is its failure.
    if (error) {
        std::lock_guard lock(stepMutex_);
        if (stepFailure_.isEmpty())
            stepFailure_ =
                error->localizedDescription.isEmpty() ? error->domain : error->localizedDescription;
    }
    return checkErrorBlock_ ? checkErrorBlock_(error) : !error;
}

void InstallationModel::startInstallation(bool includeReplacingArguments, ErrorBlock finishBlock) {
    isInstallationStarted_ = true;
    if (!finishBlock)
        finishBlock = [](const OptionalError&) {};
    if (!errorBlock_)
        errorBlock_ = [](const OptionalError&) {};
    if (!progressBlock_)
        progressBlock_ = [](const QString&) {};
    if (!finishBlock_)
        finishBlock_ = [](const QString&) {};
    // On the caller's thread, to its end: the wizard calls it on its worker, the command line
    // on its own thread. The record is held until the run has ended, undone included.
    const std::shared_ptr<InstallationModel> self = shared_from_this();
    self->runFirstHalf(includeReplacingArguments, finishBlock);
}

namespace {} // namespace

void InstallationModel::searchForExecuteFilesInFolder(const Text& folder, Text* service,
                                                      Text* arguments) const {
    if (!folder)
        return;
    const AgentFilesInFolder files = agentFilesIn(*folder);
    if (!files.jar)
        return;
    if (service)
        *service = files.jar;
    if (arguments)
        *arguments = files.settings;
}

void InstallationModel::prepareWorkFolder(const QString& folder, bool includeReplacingArguments) {
    reportProgress(QStringLiteral("Preparing folder %1").arg(folder));
    OptionalError creationError;
    if (!createDirectory(folder, &creationError)) {
        checkError(creationError);
        return;
    }

    Text service;
    Text settings;
    searchForExecuteFilesInFolder(settings_.installationPath, &service, &settings);
    QString problem;
    if (settings && !settings->isEmpty()) {
        beginStep(InstallationStep::Archiving);
        const QString earlierSettings = *settings;
        const auto archive = [this, folder, earlierSettings](QString*) {
            const QString archiveFolder = appendingPathComponent(folder, QStringLiteral("Archive"));
            OptionalError error;
            // The installer's own folder: a link at its name is not followed elsewhere.
            if (isSymbolicLink(archiveFolder))
                error = Error{QStringLiteral("InstallationModel"), 1,
                              QStringLiteral("%1 is a link; the installer keeps its archive copies "
                                             "only in a folder of its own")
                                  .arg(archiveFolder)};
            else
                createDirectory(archiveFolder, &error);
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
            if (!error && !copyItemIntoPlace(earlierSettings, target, &error) && !error)
                error = Error{QStringLiteral("InstallationModel"), 1,
                              QStringLiteral("Can't archive %1").arg(earlierSettings)};
            // Made by the installer: --purge may take it.
            if (!error)
                installation_manifest::record(
                    folder, {QStringLiteral("Archive/") + lastPathComponent(target)});
            return checkError(error);
        };
        if (!runStep(std::make_unique<ArchiveStep>(archive), &problem)) {
            if (!problem.isEmpty())
                checkError(Error{QStringLiteral("InstallationModel"), 1, problem});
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
        const bool keptLink = settings && target == *settings && isSymbolicLink(target);
        if ((includeReplacingArguments || !settings || target != *settings) && !keptLink)
            names.append(name);
    }
    const auto copy = [this, folder, includeReplacingArguments](QString*) {
        copyFilesTo(folder, includeReplacingArguments);
        return stepSucceeded();
    };
    if (!runStep(std::make_unique<FilesStep>(QStringLiteral("deploy"), names, copy), &problem) &&
        !problem.isEmpty())
        checkError(Error{QStringLiteral("InstallationModel"), 5, problem});
}

void InstallationModel::copyFilesTo(const QString& folder, bool includeReplacingArguments) {
    Text service;
    Text settings;
    searchForExecuteFilesInFolder(settings_.installationPath, &service, &settings);

    const QString source = agentResourceFolder();
    OptionalError listingError;
    const QStringList names = contentsOfDirectory(source, &listingError).value_or(QStringList());
    if (!checkError(listingError))
        return;

    // Every source is looked at before the first copy, so a bad bundle copies nothing.
    const QString bundle = Bundle::mainBundle().bundlePath();
    for (const QString& name : names) {
        const QString src = appendingPathComponent(source, name);
        // Only the bundle's own files are deployed, never what a link in it leads to elsewhere.
        if (isSymbolicLink(src) && !isInsideFolder(src, bundle)) {
            checkError(Error{QStringLiteral("InstallationModel"), 3,
                             QStringLiteral("%1 is a link out of the installer's bundle (to %2)")
                                 .arg(src, resolvedPath(src))});
            return;
        }
        bool isDirectory = false;
        if (!fileExists(src, &isDirectory)) {
            checkError(Error{QStringLiteral("InstallationModel"), 3,
                             QStringLiteral("Wrong file path %1").arg(src)});
            return;
        }
        if (isDirectory) {
            checkError(Error{QStringLiteral("InstallationModel"), 4,
                             QStringLiteral("Unsupported directories in resources - %1").arg(src)});
            return;
        }
    }
    std::vector<std::pair<QString, QString>> copies;
    for (const QString& name : names) {
        const QString dst = appendingPathComponent(folder, name);
        if (!includeReplacingArguments && settings && dst == *settings)
            continue;
        if (settings && dst == *settings && isSymbolicLink(dst))
            continue;
        copies.emplace_back(appendingPathComponent(source, name), dst);
    }
    checkError(copyAll(copies));
}
