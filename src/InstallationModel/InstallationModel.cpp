#include "InstallationModel.h"

#include "Platform/Bundle.h"
#include "Platform/FileManager.h"
#include "Platform/Path.h"

#include <QDateTime>

using namespace platform;

namespace {

QString lastPathComponent(const QString& path) {
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

QString agentResourceFolder() {
    return appendingPathComponent(Bundle::mainBundle().resourcePath(), QStringLiteral("Extractor"));
}

} // namespace

InstallationModel::InstallationModel()
    : errorBlock_([](const OptionalError&) {}), progressBlock_([](const QString&) {}),
      finishBlock_([](const QString&) {}) {}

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
    return checkErrorBlock_ ? checkErrorBlock_(error) : !error;
}

void InstallationModel::startInstallation(bool includeReplacingArguments, ErrorBlock finishBlock) {
    isInstallationStarted_ = true;
    unarchivedSettings_.clear();
    if (!finishBlock)
        finishBlock = [](const OptionalError&) {};
    if (!errorBlock_)
        errorBlock_ = [](const OptionalError&) {};
    if (!progressBlock_)
        progressBlock_ = [](const QString&) {};
    if (!finishBlock_)
        finishBlock_ = [](const QString&) {};

    const QString bundlePath = Bundle::mainBundle().bundlePath();
    const bool deploy = settings_.installationPath && !settings_.installationPath->isEmpty() &&
                        !isInsideFolder(*settings_.installationPath, bundlePath);
    if (!deploy) {
        // The agent runs from the bundle's own copy; nothing is created, archived or copied.
        settings_.installationPath =
            appendingPathComponent(bundlePath, QStringLiteral("Contents/Resources/Extractor"));
        stopOldServiceByPortWithFinishBlock(
            [finishBlock = std::move(finishBlock)](const OptionalError& error) {
                finishBlock(error);
            });
        return;
    }
    stopOldServiceByPortWithFinishBlock(
        [weak = weak_from_this(), includeReplacingArguments,
         finishBlock = std::move(finishBlock)](const OptionalError& error) {
            if (auto self = weak.lock())
                self->prepareWorkFolder(self->settings_.installationPath.value_or(QString()),
                                        includeReplacingArguments);
            finishBlock(error);
        });
}

namespace {

// The one name among the names that contains the text (any letter case); empty when there is
// none or more than one.
QString onlyNameContaining(const QStringList& names, QLatin1String text) {
    QString found;
    for (const QString& name : names) {
        if (!name.toLower().contains(text))
            continue;
        if (!found.isEmpty())
            return QString();
        found = name;
    }
    return found;
}

// The agent's file of that kind in the folder: the one named as the bundle names it, or, where
// the folder holds no such file, the only candidate there.
QString agentFileIn(const QString& folder, const QStringList& names, const QStringList& bundleNames,
                    QLatin1String text) {
    const QString bundleName = onlyNameContaining(bundleNames, text);
    if (!bundleName.isEmpty() && names.contains(bundleName)) {
        bool isDirectory = false;
        if (fileExists(appendingPathComponent(folder, bundleName), &isDirectory) && !isDirectory)
            return bundleName;
    }
    return onlyNameContaining(names, text);
}

} // namespace

void InstallationModel::searchForExecuteFilesInFolder(const Text& folder, Text* service,
                                                      Text* arguments) const {
    if (!folder)
        return;
    const QStringList names = contentsOfDirectory(*folder).value_or(QStringList());
    if (names.isEmpty())
        return;
    const QStringList bundleNames =
        contentsOfDirectory(agentResourceFolder()).value_or(QStringList());
    const QString jar = agentFileIn(*folder, names, bundleNames, QLatin1String(".jar"));
    if (jar.isEmpty())
        return;
    const QString settings = agentFileIn(*folder, names, bundleNames, QLatin1String(".properties"));
    if (service)
        *service = appendingPathComponent(*folder, jar);
    if (arguments)
        *arguments = settings.isEmpty() ? Text() : Text(appendingPathComponent(*folder, settings));
}

void InstallationModel::prepareWorkFolder(const QString& folder, bool includeReplacingArguments) {
    reportProgress(QStringLiteral("Preparing folder %1").arg(folder));
    // Not a reason to stop, but the user must learn why the files that follow are missing.
    OptionalError creationError;
    if (!createDirectory(folder, &creationError))
        reportProgress(creationError->localizedDescription);

    Text service;
    Text settings;
    searchForExecuteFilesInFolder(settings_.installationPath, &service, &settings);
    if (settings && !settings->isEmpty()) {
        const QString archive = appendingPathComponent(folder, QStringLiteral("Archive"));
        createDirectory(archive);
        const QString timestamp =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
        const QString name = lastPathComponent(*settings);
        // A second deployment within the same second gets a counter, so no earlier copy is lost
        // and this one is made all the same.
        QString target = QStringLiteral("%1/Archive from %2 of %3").arg(archive, timestamp, name);
        for (int counter = 2; fileExists(target) && counter < 10000; ++counter)
            target = QStringLiteral("%1/Archive from %2 (%3) of %4")
                         .arg(archive, timestamp)
                         .arg(counter)
                         .arg(name);
        OptionalError error;
        if (!copyItem(*settings, target, &error)) {
            // Replacing or rewriting it now would lose the earlier settings for good.
            unarchivedSettings_ = *settings;
            reportProgress(QStringLiteral("The settings file %1 could not be archived, so it is "
                                          "kept as it is and the new settings are not written")
                               .arg(*settings));
        }
        checkError(error);
    }
    copyFilesTo(folder, includeReplacingArguments && unarchivedSettings_.isEmpty());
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

    for (const QString& name : names) {
        const QString src = appendingPathComponent(source, name);
        const QString dst = appendingPathComponent(folder, name);
        if (!includeReplacingArguments && settings && dst == *settings)
            continue;
        bool isDirectory = false;
        if (!fileExists(src, &isDirectory)) {
            reportProgress(QStringLiteral("Wrong file path %1").arg(src));
            return;
        }
        if (isDirectory) {
            reportProgress(QStringLiteral("Unsupported directories in resources - %1").arg(src));
            return;
        }
        removeItem(dst);
        OptionalError copyError;
        if (!copyItem(src, dst, &copyError))
            reportProgress(copyError->localizedDescription);
    }
}

InstallationOutcome InstallationModel::outcome() const {
    return InstallationOutcome{};
}

std::optional<QString> InstallationModel::otherRegisteredFolder() const {
    return std::nullopt;
}
