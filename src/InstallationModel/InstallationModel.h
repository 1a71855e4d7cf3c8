#pragma once

#include "InstallationOutcome.h"
#include "InstallationRun.h"
#include "InstallationSettings.h"
#include "Platform/Port.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace PList {
class Dictionary;
}
namespace platform {
class Task;
} // namespace platform
class InstallationCore;

// What the record's error callbacks are given: the failure of an operation, for the pages that
// show it. The engine beneath reports its failures as a QString problem.
struct Error {
    QString domain;
    qint64 code = 0;
    QString localizedDescription;

    friend bool operator==(const Error&, const Error&) = default;
};

// Absent means success.
using OptionalError = std::optional<Error>;

using ErrorBlock = std::function<void(const OptionalError&)>;
using TextBlock = std::function<void(const QString&)>;
// Returns whether the caller goes on.
using CheckErrorBlock = std::function<bool(const OptionalError&)>;
using TerminationHandler = std::function<void(const platform::Task&)>;
using OutcomeBlock = std::function<void(const InstallationOutcome&)>;
using StepBlock = std::function<void(InstallationStep)>;

// The installation record: what the user chose, the callbacks through which the installation
// reports, and the state flags the pages read. Its operations run the installation's core
// (InstallationCore) with these settings and turn what the core reports into the callbacks.
//
// Shared-owned: the settings page holds it; everything else holds it weakly and does nothing
// once it is gone. The flags are written on background threads and read on the main thread.
class InstallationModel : public std::enable_shared_from_this<InstallationModel> {
public:
    // `init`: no settings, do-nothing report callbacks, the default error check, flags false.
    static std::shared_ptr<InstallationModel> create();
    ~InstallationModel();
    InstallationModel(const InstallationModel&) = delete;
    InstallationModel& operator=(const InstallationModel&) = delete;

    // Settings: one value; the accessors read and write it.
    const InstallationSettings& settings() const { return settings_; }
    void setSettings(InstallationSettings value) { settings_ = std::move(value); }
    const Text& installationPath() const { return settings_.installationPath; }
    void setInstallationPath(Text value) { settings_.installationPath = std::move(value); }
    const Text& portValue() const { return settings_.portValue; }
    void setPortValue(Text value) { settings_.portValue = std::move(value); }
    const Text& vendorValue() const { return settings_.vendorValue; }
    void setVendorValue(Text value) { settings_.vendorValue = std::move(value); }
    const Text& kestruneDriverPathValue() const { return settings_.kestruneDriverPathValue; }
    void setKestruneDriverPathValue(Text value) {
        settings_.kestruneDriverPathValue = std::move(value);
    }
    const Text& workingDirectoryValue() const { return settings_.workingDirectoryValue; }
    void setWorkingDirectoryValue(Text value) {
        settings_.workingDirectoryValue = std::move(value);
    }
    const Text& path1Value() const { return settings_.path1Value; }
    void setPath1Value(Text value) { settings_.path1Value = std::move(value); }
    const Text& path2Value() const { return settings_.path2Value; }
    void setPath2Value(Text value) { settings_.path2Value = std::move(value); }
    bool useSSL() const { return settings_.useSSL; }
    void setUseSSL(bool value) { settings_.useSSL = value; }
    const Text& trustStorePathValue() const { return settings_.trustStorePathValue; }
    void setTrustStorePathValue(Text value) { settings_.trustStorePathValue = std::move(value); }
    const Text& trustStorePasswordValue() const { return settings_.trustStorePasswordValue; }
    void setTrustStorePasswordValue(Text value) {
        settings_.trustStorePasswordValue = std::move(value);
    }
    const Text& keyStoreValue() const { return settings_.keyStoreValue; }
    void setKeyStoreValue(Text value) { settings_.keyStoreValue = std::move(value); }
    const Text& keyStorePasswordValue() const { return settings_.keyStorePasswordValue; }
    void setKeyStorePasswordValue(Text value) {
        settings_.keyStorePasswordValue = std::move(value);
    }
    const Text& certificateNameValue() const { return settings_.certificateNameValue; }
    void setCertificateNameValue(Text value) { settings_.certificateNameValue = std::move(value); }
    bool useAgentName() const { return settings_.useAgentName; }
    void setUseAgentName(bool value) { settings_.useAgentName = value; }
    const Text& agentNameValue() const { return settings_.agentNameValue; }
    void setAgentNameValue(Text value) { settings_.agentNameValue = std::move(value); }

    // State flags: only ever set to true.
    bool isInstallationStarted() const { return isInstallationStarted_.load(); }
    void setIsInstallationStarted(bool value) { isInstallationStarted_.store(value); }
    bool isInstalled() const { return isInstalled_.load(); }
    void setIsInstalled(bool value) { isInstalled_.store(value); }
    bool hasUnsupportedJavaVersion() const { return hasUnsupportedJavaVersion_.load(); }
    void setHasUnsupportedJavaVersion(bool value) { hasUnsupportedJavaVersion_.store(value); }

    // Callbacks. An empty std::function is an absent callback.
    const ErrorBlock& errorBlock() const { return errorBlock_; }
    void setErrorBlock(ErrorBlock block) { errorBlock_ = std::move(block); }
    const TextBlock& progressBlock() const { return progressBlock_; }
    void setProgressBlock(TextBlock block) { progressBlock_ = std::move(block); }
    const TextBlock& finishBlock() const { return finishBlock_; }
    void setFinishBlock(TextBlock block) { finishBlock_ = std::move(block); }
    const CheckErrorBlock& checkErrorBlock() const { return checkErrorBlock_; }
    void setCheckErrorBlock(CheckErrorBlock block) { checkErrorBlock_ = std::move(block); }

    // Called once when an installation has ended, whatever the way, after the last progress
    // text; the record's other reports stay as they are.
    const OutcomeBlock& outcomeBlock() const { return outcomeBlock_; }
    void setOutcomeBlock(OutcomeBlock block) { outcomeBlock_ = std::move(block); }
    // Called as each step begins.
    const StepBlock& stepBlock() const { return stepBlock_; }
    void setStepBlock(StepBlock block) { stepBlock_ = std::move(block); }
    // How an installation ended; Failed with no reason until then.
    InstallationOutcome outcome() const;

    // How long the installation waits for the registered agent to answer on its port; 0: it
    // does not wait, and the outcome is InstalledNotVerified.
    int waitSeconds() const { return waitSeconds_; }
    void setWaitSeconds(int seconds) { waitSeconds_ = seconds; }
    // How long after its first answer the same agent process must keep running and answering.
    int settleSeconds() const { return settleSeconds_; }
    void setSettleSeconds(int seconds) { settleSeconds_ = seconds; }
    // Whether a registration that runs the agent from another installation folder may be
    // replaced; without it such an installation is refused before it changes anything.
    bool allowsReplacingRegistration() const { return allowsReplacingRegistration_; }
    void setAllowsReplacingRegistration(bool value) { allowsReplacingRegistration_ = value; }
    // The installation folder of the agent registered now, when it is another than the chosen
    // one: the question to ask before replacing that registration. Blocks on the manager.
    std::optional<QString> otherRegisteredFolder() const;
    // Whether the installation ends by checking that the agent answers. Off where the service
    // manager is a stand-in that runs nothing, and for measuring what the check costs.
    bool verifiesInstallation() const { return verifiesInstallation_; }
    void setVerifiesInstallation(bool value) { verifiesInstallation_ = value; }
    // Undoes the run at its next step, as a signal does (the wizard's Cancel). Any thread.
    void requestInterruption() { interruptionRequested_ = true; }
    // Asked as well between the steps: whether the run is to be undone (a signal came).
    void setInterruptionCheck(std::function<bool()> check) {
        interruptionCheck_ = std::move(check);
    }
    // What new records take; tests over stand-in service managers turn it off.
    static void setVerifiesInstallationByDefault(bool value);

    // The first half of an installation: stop the old agent, then deploy. The completion (may be
    // absent) is called once the stop step has completed, on the thread it completes on.
    void startInstallation(bool includeReplacingArguments, ErrorBlock finishBlock);

    // Deployment.
    void prepareWorkFolder(const QString& folder, bool includeReplacingArguments);
    void copyFilesTo(const QString& folder, bool includeReplacingArguments);
    // Writes both out-parameters only when the folder holds exactly one ".jar" name.
    void searchForExecuteFilesInFolder(const Text& folder, Text* service, Text* arguments) const;

    // The agent settings file rewrite.
    void prepareArguments(const Text& path);

    // The second half: rewrite, imports, registration.
    void runInstalledService(bool includeReplacingArguments);
    void executeImportForKey(const QString& key, const QString& value, const QString& service,
                             const QString& arguments, TerminationHandler terminationHandler);
    void executeAgentNameImport(const QString& agentName, const QString& service,
                                const QString& arguments, TerminationHandler terminationHandler);
    void executeCommandWithArguments(const QStringList& arguments,
                                     TerminationHandler terminationHandler);
    void receivedData(const QByteArray& data);
    void handleProgressLog(const QString& text);

    // Vendor table.
    static QString vendorNameForType(qint64 type);
    static Text vendorKeyForName(const Text& name);

    // Java compiler check. Both call their completion before they return.
    static void getJavacVersionWithFinishBlock(const std::function<void(const Text&)>& finishBlock);
    static void isJavacVersionValidWithFinishBlock(const std::function<void(bool)>& finishBlock);
    // Missing: javac cannot be started, or it is macOS's /usr/bin/javac without a JDK behind it.
    enum class JavacCheck { Supported, Unsupported, Missing };
    static JavacCheck checkJavac();

    // Stopping a running agent.
    // The port numbers of the installed agent settings file in the installation folder (none
    // without one); absent, with a one-line problem naming the file, the line and its text, when
    // a port line holds no port number or the file cannot be read. Call it before the first
    // change: such an installation must change nothing and fail with that problem.
    std::optional<QList<Port>> installedPorts(QString* problem = nullptr) const;
    // Completes with that problem as its error, having changed nothing; null otherwise.
    void stopOldServiceByPortWithFinishBlock(ErrorBlock finishBlock);
    void stopOldServiceByPortWithFinishBlock2(ErrorBlock finishBlock);
    void getPidOfProcessByPort(const QString& port, std::function<void(const Text&)> finishBlock);
    void getPidOfProcessByPort(Port port, std::function<void(const Text&)> finishBlock);
    void killProcessByPid(const QString& pid, std::function<void()> finishBlock);

    // Launch-agent registration.
    static QString plistName();
    QString plistResultPath() const;
    std::unique_ptr<PList::Dictionary> getPlistInfo() const;
    void resetRelaunch(ErrorBlock finishBlock);
    void setupRelaunchWithArguments(const QStringList& arguments, ErrorBlock finishBlock);
    void executeLaunchctlWithArguments(const QStringList& arguments, ErrorBlock finishBlock);

    // For an uninstallation: finishes or undoes an interrupted run of the folder first, as an
    // installation does. False when its journal may not be trusted (outcome().reason says why).
    bool recoverInterruptedRunIn(const QString& folder);

private:
    class Reporter;
    InstallationModel();
    // What the core is asked to do: these settings, this flag, these times.
    InstallationRequest request(bool includeReplacingArguments = true) const;
    // The record's one core, given the record's settings as they are now.
    InstallationCore& core(bool includeReplacingArguments = true);
    // A failure of an operation, through the error check.
    void reportFailure(const QString& problem) const;

    InstallationSettings settings_;

    std::atomic<bool> isInstallationStarted_ = false;
    std::atomic<bool> isInstalled_ = false;
    std::atomic<bool> hasUnsupportedJavaVersion_ = false;

    ErrorBlock errorBlock_;
    TextBlock progressBlock_;
    TextBlock finishBlock_;
    CheckErrorBlock checkErrorBlock_;
    OutcomeBlock outcomeBlock_;
    StepBlock stepBlock_;
    int waitSeconds_ = 30;
    int settleSeconds_ = 5;
    bool allowsReplacingRegistration_ = false;
    bool verifiesInstallation_;
    std::atomic<bool> interruptionRequested_ = false;
    std::function<bool()> interruptionCheck_;

    mutable std::mutex outcomeMutex_;
    std::optional<InstallationOutcome> outcome_;
    std::unique_ptr<Reporter> reporter_;
    std::unique_ptr<InstallationCore> core_;
};
