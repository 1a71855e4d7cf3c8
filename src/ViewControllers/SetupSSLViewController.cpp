#include "SetupSSLViewController.h"

#include "InstallationModel/SettingsValidation.h"
#include "InstallatorNavigationController.h"
#include "PageInstallation.h"

using page_installation::enabledPath;
using page_installation::enabledPathIsFolder;
using settings_validation::containsLineBreak;

void SetupSSLViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    trustStorePathControl->setHomeFolder();
    keyStorePathControl->setHomeFolder();
}

void SetupSSLViewController::selectStorePathAction(PathControl* sender) {
    pathControlStartSelection(sender, false);
}

void SetupSSLViewController::controlTextDidChange() {
    if (InstallatorNavigationController* frame = navigationController())
        frame->updateNavigationControls();
}

bool SetupSSLViewController::canGoBack() const {
    return !installationModel_ || !installationModel_->isInstallationStarted();
}

bool SetupSSLViewController::canGoNext() const {
    if (!installationModel_)
        return false;
    if (enabledPathIsFolder(trustStorePathControl) || enabledPathIsFolder(keyStorePathControl))
        return false;
    for (const QLineEdit* field :
         {trustStorePasswordTextField, keyStorePasswordTextField, certificateNameTextField})
        if (field->isEnabled() && field->text().isEmpty())
            return false;

    // The store paths and the certificate name go into the agent settings file.
    for (const PathControl* control : {trustStorePathControl, keyStorePathControl})
        if (const Text path = enabledPath(control); path && containsLineBreak(*path))
            return false;
    if (certificateNameTextField->isEnabled() &&
        containsLineBreak(certificateNameTextField->text()))
        return false;

    return !installationModel_->isInstallationStarted();
}

bool SetupSSLViewController::canFinish() const {
    return installationModel_ && installationModel_->isInstalled();
}

void SetupSSLViewController::setupModel() {
    page_installation::endEditing(this);
    InstallationModel& model = *installationModel_;
    if (const Text path = enabledPath(trustStorePathControl))
        model.setTrustStorePathValue(path);
    if (trustStorePasswordTextField->isEnabled())
        model.setTrustStorePasswordValue(trustStorePasswordTextField->text());
    if (const Text path = enabledPath(keyStorePathControl))
        model.setKeyStoreValue(path);
    if (keyStorePasswordTextField->isEnabled())
        model.setKeyStorePasswordValue(keyStorePasswordTextField->text());
    if (certificateNameTextField->isEnabled())
        model.setCertificateNameValue(certificateNameTextField->text());
}

void SetupSSLViewController::goNext() {
    if (!installationModel_)
        return;
    if (InstallatorNavigationController* frame = navigationController())
        frame->setProgressTextViewVisible(true);
    setupModel();
    install();
}

void SetupSSLViewController::install() {
    page_installation::start(this, installationModel_, true);
}
