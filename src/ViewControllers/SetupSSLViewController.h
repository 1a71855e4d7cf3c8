#pragma once

#include "BaseViewController.h"
#include "ui_SetupSSLViewController.h"

// The SSL settings page. Its settings logic is still to come; for now it only shows its
// controls.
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

    bool canGoBack() const override { return BaseViewController::canGoBack(); }
    bool canGoNext() const override { return BaseViewController::canGoNext(); }
    QString nextButtonTitle() const override { return BaseViewController::nextButtonTitle(); }
    bool canFinish() const override { return BaseViewController::canFinish(); }
    void goNext() override {}

public Q_SLOTS:
    void selectStorePathAction(PathControl*) {}
    void controlTextDidChange() {}

protected:
    void loadView() override { setupUi(this); }
    void viewDidLoad() override {}

private:
    std::shared_ptr<InstallationModel> installationModel_;
};
