#pragma once

#include "BaseViewController.h"
#include "InstallationModel/SettingsValidation.h"
#include "ui_InstallationViewController.h"

#include <memory>
#include <set>
#include <vector>

class FieldHint;
namespace page_installation {
struct Run;
}

// The installation settings page: folder, port, vendor and its drivers, Kestrune driver,
// working folder, SSL and the agent name. It creates and owns the installation record of this
// pass through the wizard; the SSL settings page gets the same record.
class InstallationViewController : public BaseViewController,
                                   private Ui_InstallationViewController {
    Q_OBJECT

public:
    using BaseViewController::BaseViewController;

    const std::shared_ptr<InstallationModel>& installationModel() const {
        return installationModel_;
    }
    // A mended run goes on with a new record of the same settings.
    void setInstallationModel(std::shared_ptr<InstallationModel> model) {
        installationModel_ = std::move(model);
    }

    bool canGoBack() const override;
    bool canGoNext() const override;
    QString nextButtonTitle() const override;
    bool canFinish() const override;
    void goNext() override;
    QString nextButtonDescription() const override;
    QWidget* initialFirstResponder() const override { return installationPathControl; }
    void navigationControlsDidRefresh() override;
    void setEditable(bool editable) override;
    QVariantMap formState() const override;
    void restoreFormState(const QVariantMap& state) override;
    void installationCanBeMended(const InstallationOutcome& outcome) override;

    // The page's values over the record's settings: only the chosen vendor's drivers, and the
    // agent's name only when one is given.
    InstallationSettings settingsValue() const;
    // Why the page's values keep Next disabled, field by field; empty when nothing does.
    std::vector<settings_validation::Refusal> refusals() const;
    // The line under the field for a refusal, as the user reads it.
    static QString hintText(const settings_validation::Refusal& refusal);

    // Asks, when the installation folder already holds the agent, how to replace it.
    void checkForUpdatingVersion();
    void setupAgentNameTextField();
    void setupModel();
    // Flag on: the record's settings are applied; off: the installed settings file stays.
    void installWithNewSettings(bool includeReplacingArguments);

public Q_SLOTS:
    void selectInstallationPathAction(PathControl* sender);
    void selectVendorAction();
    void onUseSLLStateChanged();
    void onUseAgentNameStateChanged();

protected:
    void loadView() override { setupUi(this); }
    void viewDidLoad() override;

private:
    // "Replace (Keep Old Settings)": the installed settings file stays; of the page's values
    // only the folder, the switches and a new agent name count.
    void installWithKeptSettings();
    // Shows, read-only, the installed settings that the run keeps.
    void showKeptSettings(const InstallationSettings& installed);
    void touch(settings_validation::Field field);
    void refreshButtons();
    FieldHint* hintFor(settings_validation::Field field) const;
    QWidget* fieldFor(settings_validation::Field field) const;

    std::shared_ptr<InstallationModel> installationModel_;
    std::shared_ptr<page_installation::Run> run_;
    // The fields the user has changed or chosen for: only these show their hints.
    std::set<settings_validation::Field> touched_;
    bool editable_ = true;
    // The last typed port was refused: it lay above 65535 or held something but digits.
    bool portRefused_ = false;
};
