#include "LicenseAgreementViewController.h"

#include "InstallatorNavigationController.h"

bool LicenseAgreementViewController::canGoNext() const {
    // The mixed state is no acceptance.
    return acceptCheckboxButton && acceptCheckboxButton->checkState() == Qt::Checked;
}

void LicenseAgreementViewController::goNext() {
    if (InstallatorNavigationController* frame = navigationController())
        frame->pushViewController(
            createInstanceWithName(QStringLiteral("InstallationViewController")));
}

void LicenseAgreementViewController::acceptButtonClick() {
    if (InstallatorNavigationController* frame = navigationController())
        frame->updateNavigationControls();
}
