#pragma once

#include "BaseViewController.h"
#include "InstallationModel/SettingsValidation.h"
#include "ui_SetupSSLViewController.h"

#include <memory>
#include <set>
#include <vector>

class FieldHint;
namespace page_installation {
struct Run;
}

// The SSL settings page: the two stores, their passwords and the certificate name. Install here
// starts the whole installation with the record the settings page handed over.
class SetupSSLViewController : public BaseViewController, private Ui_SetupSSLViewController {
    Q_OBJECT

public:
    using BaseViewController::BaseViewController;

    const std::shared_ptr<InstallationModel>& installationModel() const {
        return installationModel_;
    }
    void setInstallationModel(std::shared_ptr<InstallationModel> model) {
        installationModel_ = std::move(model);
    }

    bool canGoBack() const override;
    bool canGoNext() const override;
    QString nextButtonTitle() const override { return tr("Install"); }
    QString nextButtonDescription() const override { return tr("Starts the installation"); }
    bool canFinish() const override;
    void goNext() override;
    QWidget* initialFirstResponder() const override { return trustStorePathControl; }
    void navigationControlsDidRefresh() override;
    void setEditable(bool editable) override;
    QVariantMap formState() const override;
    void restoreFormState(const QVariantMap& state) override;
    void installationCanBeMended(const InstallationOutcome& outcome) override;

    // The page's values over the record's settings.
    InstallationSettings settingsValue() const;
    // Why the page's values keep Install disabled, field by field.
    std::vector<settings_validation::Refusal> refusals() const;
    static QString hintText(const settings_validation::Refusal& refusal);

    void setupModel();
    void install();

public Q_SLOTS:
    void selectStorePathAction(PathControl* sender);
    void controlTextDidChange();

protected:
    void loadView() override { setupUi(this); }
    void viewDidLoad() override;

private:
    FieldHint* hintFor(settings_validation::Field field) const;
    QWidget* fieldFor(settings_validation::Field field) const;

    std::shared_ptr<InstallationModel> installationModel_;
    std::shared_ptr<page_installation::Run> run_;
    // The fields the user has changed or chosen for: only these show their hints.
    std::set<settings_validation::Field> touched_;
};
