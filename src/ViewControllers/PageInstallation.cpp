#include "PageInstallation.h"

#include "BaseViewController.h"
#include "Common/FieldHint.h"
#include "Common/PathControl.h"
#include "InstallationModel/InstallationLog.h"
#include "InstallatorNavigationController.h"
#include "Platform/MainQueue.h"
#include "Platform/Ui/Alert.h"
#include "Platform/Ui/Application.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

namespace page_installation {
namespace {

// Once, on the main thread, when the record reports how the run ended: the saved log's path
// and the outcome line above the instructions, the outcome in the window, and Finish.
void endRun(InstallatorNavigationController* frame, Run& run,
            const std::shared_ptr<InstallationModel>& model, const InstallationOutcome& outcome) {
    if (run.ended)
        return;
    run.ended = true;
    run.mendable = canBeMended(outcome);
    run.outcome = outcome;
    const QString summary = outcome.summary();
    // The record may have reported the line itself; it is kept once, as the last block.
    if (!run.log->entries().contains(summary))
        run.log->append(summary);
    frame->removeLoggedText(summary);
    if (model && model->installationPath()) {
        QString saveProblem;
        // A folder the run never made keeps no log: the user's state folder does.
        run.savedLogPath =
            run.log->saveInFolderOrUserState(*model->installationPath(), &saveProblem);
        frame->logPregressText(
            run.savedLogPath ? QCoreApplication::translate("page_installation",
                                                           "The installation log is saved in %1")
                                   .arg(*run.savedLogPath)
                             : QCoreApplication::translate("page_installation",
                                                           "The installation log is not saved: %1")
                                   .arg(saveProblem));
    }
    frame->logPregressText(summary);
    frame->showInstallationOutcome(outcome);
    frame->logInstructionsIfNeedIt();
    frame->updateNavigationControls();
}

} // namespace

std::shared_ptr<InstallationModel> renewedRecord(const std::shared_ptr<InstallationModel>& ended) {
    std::shared_ptr<InstallationModel> record = InstallationModel::create();
    if (!ended)
        return record;
    record->setSettings(ended->settings());
    record->setWaitSeconds(ended->waitSeconds());
    record->setVerifiesInstallation(ended->verifiesInstallation());
    return record;
}

// The reason is in the user's language: German names it "Port" too, with a capital.
bool namesThePort(const InstallationOutcome& outcome) {
    return outcome.reason.startsWith(QLatin1String("port "), Qt::CaseInsensitive) ||
           outcome.reason.contains(QLatin1String(" port "), Qt::CaseInsensitive);
}

bool canBeMended(const InstallationOutcome& outcome) {
    return outcome.status == InstallationOutcome::Status::Refused ||
           outcome.status == InstallationOutcome::Status::FailedRestored;
}

Run::Run() = default;

Run::~Run() {
    if (!worker)
        return;
    if (worker->isRunning())
        if (const std::shared_ptr<InstallationModel> running = model.lock())
            running->requestInterruption();
    worker->wait();
}

Text enabledPath(const PathControl* control) {
    if (!control || !control->isEnabled() || control->URL().isEmpty())
        return std::nullopt;
    return control->path();
}

void endEditing(QWidget* page) {
    if (QWidget* focused = page->window()->focusWidget())
        focused->clearFocus();
}

void showHints(const std::vector<settings_validation::Refusal>& found,
               std::initializer_list<settings_validation::Field> fields,
               const std::set<settings_validation::Field>& touched,
               const std::function<FieldHint*(settings_validation::Field)>& hintFor,
               const std::function<QString(const settings_validation::Refusal&)>& hintText,
               const std::vector<settings_validation::Warning>& warnings) {
    for (settings_validation::Field field : fields) {
        QString text;
        if (touched.count(field) != 0)
            for (const settings_validation::Refusal& refusal : found)
                if (refusal.field == field) {
                    text = hintText(refusal);
                    break;
                }
        for (const settings_validation::Warning& warning : warnings)
            if (text.isEmpty() && warning.field == field)
                text = warning.text;
        hintFor(field)->setHint(text);
    }
}

bool confirmReplacingRegistration(const std::shared_ptr<InstallationModel>& installationModel) {
    if (!installationModel)
        return false;
    const std::optional<QString> other = installationModel->otherRegisteredFolder();
    if (!other)
        return true;
    platform::Alert alert;
    alert.setAlertStyle(platform::AlertStyle::Warning);
    alert.setWindowTitle(platform::installerName());
    alert.setMessageText(QCoreApplication::translate("page_installation",
                                                     "Replace the agent of another installation?"));
    alert.setInformativeText(
        QCoreApplication::translate(
            "page_installation",
            "The agent registered now runs from %1. Installing here replaces that registration, "
            "and that agent stops.")
            .arg(*other));
    // As in the exit question: Cancel first, and the default, so that Return stops nothing.
    alert.addButtonWithTitle(QCoreApplication::translate("page_installation", "Cancel"));
    alert.addButtonWithTitle(QCoreApplication::translate("page_installation", "Replace"));
    alert.setEscapeButtonIndex(0);
    alert.setDefaultButtonIndex(0);
    if (alert.runModal() != platform::AlertSecondButtonReturn)
        return false;
    installationModel->setAllowsReplacingRegistration(true);
    return true;
}

std::shared_ptr<Run> start(BaseViewController* page,
                           const std::shared_ptr<InstallationModel>& installationModel,
                           bool includeReplacingArguments) {
    if (!installationModel)
        return nullptr;
    auto run = std::make_shared<Run>();
    // What the log pane shows is also saved into the installation folder at the end; the
    // engine masks the passwords where it shows its import arguments.
    run->log = std::make_shared<InstallationLog>();

    // The record calls these on background threads: they only queue work for the main thread,
    // where the page is looked at. The run belongs to the page; the callbacks only look at it.
    const QPointer<BaseViewController> weakPage = page;
    const std::weak_ptr<Run> weakRun = run;
    const std::weak_ptr<InstallationModel> reporter = installationModel;
    const auto onMain = [weakPage, weakRun](auto work) {
        platform::mainQueueAsync([weakPage, weakRun, work] {
            const std::shared_ptr<Run> current = weakRun.lock();
            if (!weakPage || !current)
                return;
            if (InstallatorNavigationController* frame = weakPage->navigationController())
                work(frame, *current);
        });
    };

    page->setupModelCallbacks(
        installationModel,
        [onMain](const QString& text) {
            onMain([text](InstallatorNavigationController* frame, Run& current) {
                current.log->append(text);
                // An empty report logs nothing, so the instructions need not move past it (each
                // move leaves an empty line, and would push the outcome line out of sight).
                if (text.isEmpty())
                    return;
                frame->logPregressText(text);
                frame->logInstructionsIfNeedIt();
            });
        },
        [onMain](const OptionalError&) {
            onMain([](InstallatorNavigationController* frame, Run&) {
                frame->updateNavigationControls();
            });
        });
    installationModel->setStepBlock([onMain](InstallationStep step) {
        onMain([step](InstallatorNavigationController* frame, Run&) {
            frame->showInstallationStep(step);
        });
    });
    installationModel->setOutcomeBlock([onMain, reporter,
                                        weakPage](const InstallationOutcome& outcome) {
        onMain([outcome, reporter, weakPage](InstallatorNavigationController* frame, Run& current) {
            endRun(frame, current, reporter.lock(), outcome);
            if (current.mendable && weakPage)
                weakPage->installationCanBeMended(outcome);
        });
    });

    if (InstallatorNavigationController* frame = page->navigationController()) {
        frame->installationDidStart();
        frame->setInstructionsFolder(installationModel->installationPath().value_or(QString()));
    }
    page->setEditable(false);
    // Queued: it runs after the start below has set the started flag.
    if (InstallatorNavigationController* frame = page->navigationController())
        frame->updateNavigationControls();

    // Both halves on the run's worker, which the run joins; the page hears of it only through
    // the queued callbacks above.
    installationModel->setIsInstallationStarted(true);
    run->model = installationModel;
    run->worker.reset(QThread::create([installationModel, includeReplacingArguments] {
        const std::weak_ptr<InstallationModel> weakModel = installationModel;
        installationModel->startInstallation(
            includeReplacingArguments,
            [weakModel, includeReplacingArguments](const OptionalError&) {
                if (const std::shared_ptr<InstallationModel> model = weakModel.lock())
                    model->runInstalledService(includeReplacingArguments);
            });
    }));
    run->worker->start();
    // An exit while it runs asks it to undo itself, and waits for its end without blocking.
    if (InstallatorNavigationController* frame = page->navigationController())
        frame->setRunningInstallation(
            run->worker.get(), [weakModel = std::weak_ptr<InstallationModel>(installationModel)] {
                if (const auto model = weakModel.lock())
                    model->requestInterruption();
            });
    return run;
}

} // namespace page_installation
