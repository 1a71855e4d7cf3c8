/*
 * Runs one installation by copying the request into a fresh model, tying the model's blocks to the
 * reporter, starting it and reading back its outcome.
 */
#include "InstallationRun.h"

#include "InstallationModel.h"

InstallationOutcome runInstallation(const InstallationRequest& request,
                                    InstallationReporter& reporter) {
    const std::shared_ptr<InstallationModel> model = InstallationModel::create();
    model->setSettings(request.settings);
    model->setWaitSeconds(request.waitSeconds);
    model->setSettleSeconds(request.settleSeconds);
    model->setAllowsReplacingRegistration(request.allowsReplacingRegistration);
    // The blocks hold the reporter by reference and are set before the start, so that early texts
    // reach it too.
    model->setProgressBlock([&reporter](const QString& text) { reporter.progress(text); });
    model->setErrorBlock([&reporter](const OptionalError& error) {
        if (error)
            reporter.progress(error->localizedDescription);
    });
    model->setFinishBlock([&reporter](const QString& text) { reporter.progress(text); });
    model->setStepBlock([&reporter](InstallationStep step) { reporter.step(step); });
    model->setInterruptionCheck([&reporter] { return reporter.interrupted(); });
    const bool apply = request.applySettings;
    // The model is captured by reference: a copied shared pointer, if the model kept the block,
    // would make it own itself.
    model->startInstallation(
        apply, [&model, apply](const OptionalError&) { model->runInstalledService(apply); });
    return model->outcome();
}
