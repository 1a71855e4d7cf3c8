#pragma once

#include "BaseViewController.h"
#include "ui_InstallationViewController.h"

#include <memory>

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

    bool canGoBack() const override;
    bool canGoNext() const override;
    QString nextButtonTitle() const override;
    bool canFinish() const override;
    void goNext() override;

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
    std::shared_ptr<InstallationModel> installationModel_;
};
