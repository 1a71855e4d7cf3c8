#include "PageInstallation.h"

#include "BaseViewController.h"
#include "Common/PathControl.h"
#include "InstallationModel/InstallationLog.h"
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
    // What the log pane shows is also saved into the installation folder at the end; the
    // engine masks the passwords where it shows its import arguments.
    auto log = std::make_shared<InstallationLog>();

    // The record calls these on background threads: they only queue work for the main thread,
    // where the page is looked at.
    const QPointer<BaseViewController> weakPage = page;
    const std::weak_ptr<InstallationModel> reporter = installationModel;
    page->setupModelCallbacks(
        installationModel,
        [weakPage, log, reporter](const QString& text) {
            platform::mainQueueAsync([weakPage, log, reporter, text] {
                if (!weakPage)
                    return;
                InstallatorNavigationController* frame = weakPage->navigationController();
                if (!frame)
                    return;
                log->append(text);
                frame->logPregressText(text);
                const std::shared_ptr<InstallationModel> model = reporter.lock();
                // Finish reports reach the page as progress texts too; the last one ends it.
                if (model && InstallationLog::isFinalReport(text) && model->installationPath()) {
                    platform::OptionalError error;
                    const auto saved = log->saveInFolder(*model->installationPath(), &error);
                    frame->logPregressText(
                        saved ? QStringLiteral("The installation log is saved in %1").arg(*saved)
                              : QStringLiteral("The installation log is not saved: %1")
                                    .arg(error ? error->localizedDescription : QString()));
                }
                frame->logInstructionsIfNeedIt();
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
