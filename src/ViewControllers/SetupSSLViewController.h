#pragma once

#include "BaseViewController.h"
#include "ui_SetupSSLViewController.h"

#include <memory>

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
    QString nextButtonTitle() const override { return QStringLiteral("Install"); }
    bool canFinish() const override;
    void goNext() override;

    void setupModel();
    void install();

public Q_SLOTS:
    void selectStorePathAction(PathControl* sender);
    void controlTextDidChange();

protected:
    void loadView() override { setupUi(this); }
    void viewDidLoad() override;

private:
    std::shared_ptr<InstallationModel> installationModel_;
};
