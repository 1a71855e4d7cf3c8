#include "SetupSSLViewController.h"

#include "Common/FieldHint.h"
#include "FormColumns.h"
#include "InstallationViewController.h"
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
    for (const Field field : {Field::TrustStore, Field::TrustStorePassword, Field::KeyStore,
                              Field::KeyStorePassword, Field::CertificateName})
        hintFor(field)->setField(fieldFor(field));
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
    // Once the run has ended, unless another run can mend it.
    return run_ && run_->ended && !run_->mendable;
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

QWidget* SetupSSLViewController::fieldFor(Field field) const {
    switch (field) {
    case Field::TrustStore:
        return trustStorePathControl;
    case Field::TrustStorePassword:
        return trustStorePasswordTextField;
    case Field::KeyStore:
        return keyStorePathControl;
    case Field::KeyStorePassword:
        return keyStorePasswordTextField;
    case Field::CertificateName:
        return certificateNameTextField;
    default:
        return nullptr;
    }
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
        touched_, [this](Field field) { return hintFor(field); }, &hintText,
        editing ? settings_validation::privacyFolderWarnings(settingsValue())
                : std::vector<settings_validation::Warning>());
}

void SetupSSLViewController::setEditable(bool editable) {
    for (QWidget* control : std::initializer_list<QWidget*>{
             trustStorePathControl, chooseTrustStoreButton, trustStorePasswordTextField,
             keyStorePathControl, chooseKeyStoreButton, keyStorePasswordTextField,
             certificateNameTextField})
        control->setEnabled(editable);
    if (!editable)
        navigationControlsDidRefresh();
}

QVariantMap SetupSSLViewController::formState() const {
    QVariantMap state;
    state.insert(QStringLiteral("trustStorePath"), trustStorePathControl->URL());
    state.insert(QStringLiteral("keyStorePath"), keyStorePathControl->URL());
    // Kept in memory only, as the fields themselves keep them.
    state.insert(QStringLiteral("trustStorePassword"), trustStorePasswordTextField->text());
    state.insert(QStringLiteral("keyStorePassword"), keyStorePasswordTextField->text());
    state.insert(QStringLiteral("certificateName"), certificateNameTextField->text());
    QVariantList touched;
    for (const Field field : touched_)
        touched.append(static_cast<int>(field));
    state.insert(QStringLiteral("touched"), touched);
    return state;
}

void SetupSSLViewController::restoreFormState(const QVariantMap& state) {
    for (const auto& [key, control] : {std::pair{"trustStorePath", trustStorePathControl},
                                       std::pair{"keyStorePath", keyStorePathControl}})
        if (const QUrl url = state.value(QLatin1String(key)).toUrl(); !url.isEmpty())
            control->setURL(url);
    trustStorePasswordTextField->setText(
        state.value(QStringLiteral("trustStorePassword")).toString());
    keyStorePasswordTextField->setText(state.value(QStringLiteral("keyStorePassword")).toString());
    certificateNameTextField->setText(state.value(QStringLiteral("certificateName")).toString());
    for (const QVariant& field : state.value(QStringLiteral("touched")).toList())
        touched_.insert(static_cast<Field>(field.toInt()));
}

void SetupSSLViewController::installationCanBeMended(const InstallationOutcome& outcome) {
    // The settings page below goes on with the same new record.
    installationModel_ = page_installation::renewedRecord(installationModel_);
    InstallatorNavigationController* frame = navigationController();
    if (frame)
        for (BaseViewController* page : frame->viewControllers())
            if (auto* settings = qobject_cast<InstallationViewController*>(page))
                settings->setInstallationModel(installationModel_);
    setEditable(true);
    // The port is on the page before this one.
    if (frame && page_installation::namesThePort(outcome))
        frame->backButton()->setFocus(Qt::OtherFocusReason);
    else
        trustStorePathControl->setFocus(Qt::OtherFocusReason);
    controlTextDidChange();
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
    if (!page_installation::confirmReplacingRegistration(installationModel_)) {
        if (InstallatorNavigationController* frame = navigationController())
            frame->nextButton()->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (InstallatorNavigationController* frame = navigationController())
        frame->setProgressTextViewVisible(true);
    install();
}

void SetupSSLViewController::install() {
    run_ = page_installation::start(this, installationModel_, true);
}
