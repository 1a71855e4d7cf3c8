#include "InstallationModel.h"

#include "AgentLaunch.h"
#include "InstallationCore.h"

using namespace platform;

// What the core reports, as the record's callbacks and flags.
class InstallationModel::Reporter : public InstallationReporter {
public:
    explicit Reporter(InstallationModel& model) : model_(model) {}

    void progress(const QString& text) override {
        if (model_.progressBlock_)
            model_.progressBlock_(text);
    }
    void failure(const QString& text) override { model_.reportFailure(text); }
    void finishReport(const QString& text, bool unsupportedJava) override {
        // Set before the report: its receiver looks at the flag.
        if (unsupportedJava)
            model_.hasUnsupportedJavaVersion_ = true;
        if (model_.finishBlock_)
            model_.finishBlock_(text);
    }
    void step(InstallationStep step) override {
        if (model_.stepBlock_)
            model_.stepBlock_(step);
    }
    void ended(const InstallationOutcome& outcome) override {
        {
            std::lock_guard lock(model_.outcomeMutex_);
            model_.outcome_ = outcome;
        }
        if (outcome.succeeded())
            model_.isInstalled_ = true;
        progress(outcome.summary());
        if (model_.outcomeBlock_)
            model_.outcomeBlock_(outcome);
        // The empty finish report of a completed registration.
        if (outcome.succeeded() && model_.finishBlock_)
            model_.finishBlock_(QString(QLatin1String("")));
    }
    bool interrupted() const override {
        return model_.interruptionRequested_ ||
               (model_.interruptionCheck_ && model_.interruptionCheck_());
    }

private:
    InstallationModel& model_;
};

InstallationModel::InstallationModel()
    : errorBlock_([](const OptionalError&) {}), progressBlock_([](const QString&) {}),
      finishBlock_([](const QString&) {}), verifiesInstallation_(installationsVerifiedByDefault()),
      reporter_(std::make_unique<Reporter>(*this)),
      core_(std::make_unique<InstallationCore>(request(), *reporter_)) {}

void InstallationModel::setVerifiesInstallationByDefault(bool value) {
    setInstallationsVerifiedByDefault(value);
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

InstallationRequest InstallationModel::request(bool includeReplacingArguments) const {
    InstallationRequest request;
    request.settings = settings_;
    request.applySettings = includeReplacingArguments;
    request.waitSeconds = waitSeconds_;
    request.settleSeconds = settleSeconds_;
    request.allowsReplacingRegistration = allowsReplacingRegistration_;
    request.verifiesInstallation = verifiesInstallation_;
    return request;
}

InstallationCore& InstallationModel::core(bool includeReplacingArguments) {
    core_->setRequest(request(includeReplacingArguments));
    if (hasUnsupportedJavaVersion_)
        core_->noteUnsupportedJava();
    return *core_;
}

void InstallationModel::reportFailure(const QString& problem) const {
    // The record's own failures carry no code of their own: the text says what failed.
    const Error error{QStringLiteral("InstallationModel"), 0, problem};
    if (checkErrorBlock_)
        checkErrorBlock_(error);
}

InstallationOutcome InstallationModel::outcome() const {
    std::lock_guard lock(outcomeMutex_);
    return outcome_.value_or(InstallationOutcome{});
}

std::optional<QList<Port>> InstallationModel::installedPorts(QString* problem) const {
    QString ignored;
    return InstallationCore(request(), *reporter_).installedPorts(problem ? problem : &ignored);
}

std::optional<QString> InstallationModel::otherRegisteredFolder() const {
    // Asked on the page's thread before the run: a core of its own.
    return InstallationCore(request(), *reporter_).otherRegisteredFolder();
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
    {
        std::lock_guard lock(outcomeMutex_);
        outcome_.reset();
    }
    // On the caller's thread, to its end: the wizard calls it on its worker, the command line
    // on its own thread. The record is held until the run has ended, undone included.
    const std::shared_ptr<InstallationModel> self = shared_from_this();
    self->core(includeReplacingArguments).runFirstHalf();
    finishBlock(std::nullopt);
}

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
    core(includeReplacingArguments).deploy(folder, includeReplacingArguments);
}

void InstallationModel::copyFilesTo(const QString& folder, bool includeReplacingArguments) {
    QString problem;
    if (!core(includeReplacingArguments)
             .copyAgentFiles(folder, includeReplacingArguments, &problem))
        reportFailure(problem);
}

void InstallationModel::prepareArguments(const Text& path) {
    core().rewriteSettingsFile(path);
}

void InstallationModel::runInstalledService(bool includeReplacingArguments) {
    core(includeReplacingArguments).runSecondHalf();
}

void InstallationModel::executeImportForKey(const QString& key, const QString& value,
                                            const QString& service, const QString& arguments,
                                            TerminationHandler terminationHandler) {
    executeCommandWithArguments(
        InstallationCore::keyImportArguments(key, value, service, arguments),
        std::move(terminationHandler));
}

void InstallationModel::executeAgentNameImport(const QString& agentName, const QString& service,
                                               const QString& arguments,
                                               TerminationHandler terminationHandler) {
    executeCommandWithArguments(
        InstallationCore::nameImportArguments(agentName, service, arguments),
        std::move(terminationHandler));
}

void InstallationModel::executeCommandWithArguments(const QStringList& arguments,
                                                    TerminationHandler terminationHandler) {
    int status = 0;
    QString problem;
    core().runAgentCommand(arguments, &status, &problem, terminationHandler);
}

void InstallationModel::receivedData(const QByteArray& data) {
    core().agentOutput(data);
}

void InstallationModel::handleProgressLog(const QString& text) {
    core().finishReport(text);
}

bool InstallationModel::recoverInterruptedRunIn(const QString& folder) {
    return core().recoverInterruptedInstallation(folder);
}
