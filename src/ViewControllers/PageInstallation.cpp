#include "PageInstallation.h"

#include "BaseViewController.h"
#include "Common/PathControl.h"
#include "InstallatorNavigationController.h"
#include "Platform/FileManager.h"
#include "Platform/MainQueue.h"

#include <QPointer>

namespace page_installation {

Text enabledPath(const PathControl* control) {
    if (!control || !control->isEnabled() || control->URL().isEmpty())
        return std::nullopt;
    return control->path();
}

bool enabledPathIsFolder(const PathControl* control) {
    const Text path = enabledPath(control);
    bool isDirectory = false;
    return path && platform::fileExists(*path, &isDirectory) && isDirectory;
}

void endEditing(QWidget* page) {
    if (QWidget* focused = page->window()->focusWidget())
        focused->clearFocus();
}

void start(BaseViewController* page, const std::shared_ptr<InstallationModel>& installationModel,
           bool includeReplacingArguments) {
    if (!installationModel)
        return;
    // The record calls these on background threads: they only queue work for the main thread,
    // where the page is looked at.
    const QPointer<BaseViewController> weakPage = page;
    page->setupModelCallbacks(
        installationModel,
        [weakPage](const QString& text) {
            platform::mainQueueAsync([weakPage, text] {
                if (!weakPage)
                    return;
                if (InstallatorNavigationController* frame = weakPage->navigationController()) {
                    frame->logPregressText(text);
                    frame->logInstructionsIfNeedIt();
                }
            });
        },
        [weakPage](const OptionalError&) {
            platform::mainQueueAsync([weakPage] {
                if (!weakPage)
                    return;
                if (InstallatorNavigationController* frame = weakPage->navigationController())
                    frame->updateNavigationControls();
            });
        });

    // Queued: it runs after the start below has set the started flag.
    if (InstallatorNavigationController* frame = page->navigationController())
        frame->updateNavigationControls();

    // The page owns the record; the continuation runs on a background thread and must not keep
    // it, nor touch the page.
    const std::weak_ptr<InstallationModel> weakModel = installationModel;
    installationModel->startInstallation(
        includeReplacingArguments, [weakModel, includeReplacingArguments](const OptionalError&) {
            if (const std::shared_ptr<InstallationModel> model = weakModel.lock())
                model->runInstalledService(includeReplacingArguments);
        });
}

} // namespace page_installation
