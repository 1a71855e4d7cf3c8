#include "SetupSSLViewController.h"

#include "Common/FieldHint.h"
#include "FormColumns.h"
#include "InstallatorNavigationController.h"
#include "PageInstallation.h"

using page_installation::enabledPath;
using settings_validation::Field;
using settings_validation::Refusal;

namespace {

const QStringList& storeFilters() {
    static const QStringList filters = {QCoreApplication::translate(
        "SetupSSLViewController", "Key stores (*.jks *.p12 *.pfx *.keystore)")};
    return filters;
}

} // namespace

void SetupSSLViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    trustStorePathControl->setHomeFolder();
    keyStorePathControl->setHomeFolder();
    form_columns::alignLabelColumn(sslLayout, this);
    const std::pair<QLineEdit*, Field> fields[] = {
        {trustStorePasswordTextField, Field::TrustStorePassword},
        {keyStorePasswordTextField, Field::KeyStorePassword},
        {certificateNameTextField, Field::CertificateName}};
    for (const auto& [field, name] : fields)
        connect(field, &QLineEdit::textEdited, this, [this, name = name] {
            touched_.insert(name);
            controlTextDidChange();
        });
}

void SetupSSLViewController::selectStorePathAction(PathControl* sender) {
    if (installationModel_ && installationModel_->isInstallationStarted())
        return;
    touched_.insert(sender == trustStorePathControl ? Field::TrustStore : Field::KeyStore);
    pathControlStartSelection(sender, false, storeFilters());
}

void SetupSSLViewController::controlTextDidChange() {
    if (InstallatorNavigationController* frame = navigationController())
        frame->updateNavigationControls();
}

bool SetupSSLViewController::canGoBack() const {
    return !installationModel_ || !installationModel_->isInstallationStarted();
}

std::vector<Refusal> SetupSSLViewController::refusals() const {
    return settings_validation::validateSslSettings(settingsValue());
}

bool SetupSSLViewController::canGoNext() const {
    if (!installationModel_ || installationModel_->isInstallationStarted())
        return false;
    return refusals().empty();
}

bool SetupSSLViewController::canFinish() const {
    // Once the run has ended, whatever its outcome.
    return run_ && run_->ended;
}

QString SetupSSLViewController::hintText(const Refusal& refusal) {
    const bool lineBreak = refusal.fault == settings_validation::Fault::LineBreak;
    switch (refusal.field) {
    case Field::TrustStore:
    case Field::KeyStore:
        return lineBreak ? tr("The path must not hold a line break") : tr("Choose the store file");
    case Field::TrustStorePassword:
    case Field::KeyStorePassword:
        return tr("Enter the password");
    case Field::CertificateName:
        return lineBreak ? tr("The name must not hold a line break")
                         : tr("Enter the certificate name");
    default:
        break;
    }
    return refusal.reason;
}

FieldHint* SetupSSLViewController::hintFor(Field field) const {
    switch (field) {
    case Field::TrustStore:
        return trustStoreHint;
    case Field::TrustStorePassword:
        return trustStorePasswordHint;
    case Field::KeyStore:
        return keyStoreHint;
    case Field::KeyStorePassword:
        return keyStorePasswordHint;
    case Field::CertificateName:
        return certificateNameHint;
    default:
        return nullptr;
    }
}

void SetupSSLViewController::navigationControlsDidRefresh() {
    const bool editing = trustStorePathControl->isEnabled() &&
                         (!installationModel_ || !installationModel_->isInstallationStarted());
    const std::vector<Refusal> found = editing ? refusals() : std::vector<Refusal>();
    page_installation::showHints(
        found,
        {Field::TrustStore, Field::TrustStorePassword, Field::KeyStore, Field::KeyStorePassword,
         Field::CertificateName},
        touched_, [this](Field field) { return hintFor(field); }, &hintText);
}

void SetupSSLViewController::setEditable(bool editable) {
    for (QWidget* control :
         std::initializer_list<QWidget*>{trustStorePathControl, chooseTrustStoreButton,
                                         keyStorePathControl, chooseKeyStoreButton})
        control->setEnabled(editable);
    for (QLineEdit* field :
         {trustStorePasswordTextField, keyStorePasswordTextField, certificateNameTextField})
        field->setReadOnly(!editable);
    if (!editable)
        navigationControlsDidRefresh();
}

InstallationSettings SetupSSLViewController::settingsValue() const {
    InstallationSettings value = installationModel_->settings();
    if (const Text path = enabledPath(trustStorePathControl))
        value.trustStorePathValue = path;
    if (trustStorePasswordTextField->isEnabled())
        value.trustStorePasswordValue = trustStorePasswordTextField->text();
    if (const Text path = enabledPath(keyStorePathControl))
        value.keyStoreValue = path;
    if (keyStorePasswordTextField->isEnabled())
        value.keyStorePasswordValue = keyStorePasswordTextField->text();
    if (certificateNameTextField->isEnabled())
        value.certificateNameValue = certificateNameTextField->text();
    return value;
}

void SetupSSLViewController::setupModel() {
    page_installation::endEditing(this);
    installationModel_->setSettings(settingsValue());
}

void SetupSSLViewController::goNext() {
    if (!installationModel_)
        return;
    setupModel();
    if (!page_installation::confirmReplacingRegistration(installationModel_))
        return;
    if (InstallatorNavigationController* frame = navigationController())
        frame->setProgressTextViewVisible(true);
    install();
}

void SetupSSLViewController::install() {
    run_ = page_installation::start(this, installationModel_, true);
}
