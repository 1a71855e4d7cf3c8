#pragma once

#include "BaseViewController.h"
#include "ui_LicenseAgreementViewController.h"

// The first page: the agreement and the check box that accepts it.
class LicenseAgreementViewController : public BaseViewController,
                                       private Ui_LicenseAgreementViewController {
    Q_OBJECT

public:
    using BaseViewController::BaseViewController;

    bool canGoBack() const override { return false; }
    bool canGoNext() const override;
    void goNext() override;
    QWidget* initialFirstResponder() const override { return licenseTextView; }

public Q_SLOTS:
    void acceptButtonClick();

protected:
    void loadView() override { setupUi(this); }
};
