#pragma once

#include "BaseViewController.h"
#include "ui_InstallationViewController.h"

// The installation settings page. Its settings logic is still to come; for now it only shows
// its controls, and Back returns to the licence page.
class InstallationViewController : public BaseViewController,
                                   private Ui_InstallationViewController {
    Q_OBJECT

public:
    using BaseViewController::BaseViewController;

    bool canGoBack() const override { return BaseViewController::canGoBack(); }
    bool canGoNext() const override { return BaseViewController::canGoNext(); }
    QString nextButtonTitle() const override { return BaseViewController::nextButtonTitle(); }
    bool canFinish() const override { return BaseViewController::canFinish(); }
    void goNext() override {}

public Q_SLOTS:
    void selectInstallationPathAction(PathControl*) {}
    void selectVendorAction() {}
    void onUseSLLStateChanged() {}
    void onUseAgentNameStateChanged() {}

protected:
    void loadView() override { setupUi(this); }
    void viewDidLoad() override {}
};
