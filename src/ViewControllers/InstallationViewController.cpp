#include "InstallationViewController.h"

#include "Common/FieldHint.h"
#include "FormColumns.h"
#include "InstallatorNavigationController.h"
#include "PageInstallation.h"
#include "Platform/Bundle.h"
#include "Platform/HomeFolder.h"
#include "Platform/MainQueue.h"
#include "Platform/Ui/Alert.h"
#include "SetupSSLViewController.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <map>

using page_installation::enabledPath;
using settings_validation::Field;
using settings_validation::Refusal;

namespace {

// The delay after which deferred work runs, so that it comes after the page is on screen.
constexpr int deferralMilliseconds = 100;

bool isOn(const QObject* sender) {
    const auto* box = qobject_cast<const QCheckBox*>(sender);
    return box && box->checkState() == Qt::Checked;
}

QString bundleName() {
    return platform::Bundle::mainBundle()
        .objectForInfoDictionaryKey(QStringLiteral("CFBundleName"))
        .value_or(QString());
}

const QStringList& driverFilters() {
    static const QStringList filters = {
        QCoreApplication::translate("InstallationViewController", "Drivers (*.jar)")};
    return filters;
}

} // namespace

void InstallationViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    for (PathControl* control :
         {installationPathControl, kestruneDriverPathControl, workingDirectoryPathControl,
          driver1PathControl, driver2PathControl})
        control->setHomeFolder();
    form_columns::alignLabelColumn(settingsLayout, this);

    installationModel_ = InstallationModel::create();
    installationModel_->setUseSSL(true);

    const QString defaultFolder =
        QStringLiteral("%1/Brellix Data Extractor Agent").arg(platform::homeFolder());
    installationPathControl->setURL(QUrl::fromLocalFile(defaultFolder));

    if (const Text path = enabledPath(installationPathControl)) {
        installationModel_->setInstallationPath(path);
        // A page that is gone by then asks nothing.
        platform::mainQueueAfter(deferralMilliseconds,
                                 [page = QPointer<InstallationViewController>(this)] {
                                     if (page)
                                         page->checkForUpdatingVersion();
                                 });
    }

    vendorComboBox->clear();
    for (qint64 type = 0; type <= 5; ++type)
        vendorComboBox->addItem(InstallationModel::vendorNameForType(type));
    vendorComboBox->setCurrentIndex(0);
    selectVendorAction();

    setupAgentNameTextField();

    connect(agentNameTestField, &QLineEdit::textChanged, this, [this] { refreshButtons(); });
    connect(agentNameTestField, &QLineEdit::textEdited, this, [this] { touch(Field::AgentName); });
    connect(portTextField, &QLineEdit::textChanged, this, [this] { refreshButtons(); });
    connect(portTextField, &QLineEdit::textEdited, this, [this] { touch(Field::Port); });
}

void InstallationViewController::refreshButtons() {
    if (InstallatorNavigationController* frame = navigationController())
        frame->updateNavigationControls();
}

void InstallationViewController::touch(Field field) {
    touched_.insert(field);
    refreshButtons();
}

void InstallationViewController::selectInstallationPathAction(PathControl* sender) {
    // The record stays as it is while an installation runs on it.
    if (installationModel_->isInstallationStarted())
        return;
    const bool selectsFile = sender == driver1PathControl || sender == driver2PathControl ||
                             sender == kestruneDriverPathControl;
    const std::map<PathControl*, Field> fields = {
        {installationPathControl, Field::InstallationFolder},
        {kestruneDriverPathControl, Field::KestruneDriver},
        {workingDirectoryPathControl, Field::WorkingFolder},
        {driver1PathControl, Field::Driver1},
        {driver2PathControl, Field::Driver2}};
    if (const auto found = fields.find(sender); found != fields.end())
        touched_.insert(found->second);
    pathControlStartSelection(sender, !selectsFile, selectsFile ? driverFilters() : QStringList());
    if (sender == installationPathControl) {
        installationModel_->setInstallationPath(sender->URL().isEmpty() ? Text()
                                                                        : Text(sender->path()));
        checkForUpdatingVersion();
    }
}

void InstallationViewController::checkForUpdatingVersion() {
    if (installationModel_->isInstallationStarted())
        return;
    Text service;
    Text settings;
    installationModel_->searchForExecuteFilesInFolder(installationModel_->installationPath(),
                                                      &service, &settings);
    if ((!service || service->isEmpty()) && (!settings || settings->isEmpty()))
        return;

    platform::Alert alert;
    alert.setAlertStyle(platform::AlertStyle::Warning);
    alert.setWindowTitle(bundleName());
    alert.setMessageText(QString());
    alert.setInformativeText(tr("Brellix Data Extractor Agent already exist in this location. How "
                                "do you want to replace it?"));
    alert.addButtonWithTitle(tr("Continue Installation"));
    alert.addButtonWithTitle(tr("Replace (Keep Old Settings)"));
    // Escape and closing the question change nothing.
    alert.setEscapeButtonIndex(0);
    if (alert.runModal() != platform::AlertSecondButtonReturn)
        return;

    platform::mainQueueAfter(deferralMilliseconds,
                             [page = QPointer<InstallationViewController>(this)] {
                                 if (page)
                                     page->installWithKeptSettings();
                             });
}

void InstallationViewController::installWithKeptSettings() {
    // Only from the page on screen, and only once.
    if (installationModel_->isInstallationStarted())
        return;
    InstallatorNavigationController* frame = navigationController();
    if (!frame)
        return;
    InstallationSettings value = installationModel_->settings();
    if (const Text path = enabledPath(installationPathControl))
        value.installationPath = path;
    // No name given: the agent keeps the one it has.
    const QString name = agentNameTestField->text();
    value.agentNameValue =
        value.useAgentName && !settings_validation::agentNameProblem(name) ? Text(name) : Text();
    installationModel_->setSettings(std::move(value));
    if (!page_installation::confirmReplacingRegistration(installationModel_))
        return;
    frame->setProgressTextViewVisible(true);
    installWithNewSettings(false);
}

void InstallationViewController::selectVendorAction() {
    const int index = vendorComboBox->currentIndex();
    const QString name = vendorComboBox->itemText(index);
    const bool twoDrivers = settings_validation::vendorTakesTwoDrivers(
        InstallationModel::vendorKeyForName(name).value_or(QString()));
    driver2PathControl->setHidden(!twoDrivers);
    driver2PathControl->setEnabled(twoDrivers);
    driverPath2TestField->setHidden(!twoDrivers);
    chooseDriver2Button->setHidden(!twoDrivers);
    driverPath1TestField->setText(twoDrivers ? tr("%1 Driver 1").arg(name)
                                             : tr("%1 Driver").arg(name));
    driverPath2TestField->setText(tr("%1 Driver 2").arg(name));
    // Named as the captions beside them read.
    driver1PathControl->setAccessibleName(driverPath1TestField->text());
    chooseDriver1Button->setAccessibleDescription(driverPath1TestField->text());
    driver2PathControl->setAccessibleName(driverPath2TestField->text());
    chooseDriver2Button->setAccessibleDescription(driverPath2TestField->text());
    if (!twoDrivers)
        driver2Hint->setHint(QString());
    refreshButtons();
}

void InstallationViewController::onUseSLLStateChanged() {
    QCheckBox* box = qobject_cast<QCheckBox*>(sender());
    if (!box)
        box = useSSLCheckbox;
    if (installationModel_->isInstallationStarted()) {
        box->setChecked(installationModel_->useSSL());
        return;
    }
    installationModel_->setUseSSL(isOn(box));
    refreshButtons();
}

void InstallationViewController::onUseAgentNameStateChanged() {
    if (installationModel_->isInstallationStarted()) {
        agentNameCheckbox->setChecked(installationModel_->useAgentName());
        return;
    }
    installationModel_->setUseAgentName(isOn(agentNameCheckbox));
    if (installationModel_->useAgentName())
        touched_.insert(Field::AgentName);
    setupAgentNameTextField();
    refreshButtons();
}

void InstallationViewController::setupAgentNameTextField() {
    const bool on = installationModel_->useAgentName() && editable_;
    agentNameTestField->setReadOnly(!on);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(agentNameTestField->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(agentNameTestField);
        agentNameTestField->setGraphicsEffect(effect);
    }
    effect->setOpacity(installationModel_->useAgentName() ? 1.0 : 0.6);
}

InstallationSettings InstallationViewController::settingsValue() const {
    InstallationSettings value = installationModel_->settings();
    if (const Text path = enabledPath(installationPathControl))
        value.installationPath = path;
    if (portTextField->isEnabled())
        value.portValue = portTextField->text();
    if (vendorComboBox->isEnabled())
        value.vendorValue = InstallationModel::vendorKeyForName(vendorComboBox->currentText());
    if (const Text path = enabledPath(kestruneDriverPathControl))
        value.kestruneDriverPathValue = path;
    if (const Text path = enabledPath(workingDirectoryPathControl))
        value.workingDirectoryValue = path;
    if (const Text path = enabledPath(driver1PathControl))
        value.path1Value = path;
    // A second driver chosen for Teradata does not stay behind for another vendor.
    if (!settings_validation::vendorTakesTwoDrivers(value.vendorValue.value_or(QString())))
        value.path2Value.reset();
    else if (const Text path = enabledPath(driver2PathControl))
        value.path2Value = path;
    value.useAgentName = installationModel_->useAgentName();
    value.agentNameValue = value.useAgentName ? Text(agentNameTestField->text()) : Text();
    return value;
}

std::vector<Refusal> InstallationViewController::refusals() const {
    return settings_validation::validateInstallationSettings(settingsValue());
}

QString InstallationViewController::hintText(const Refusal& refusal) {
    const bool lineBreak = refusal.fault == settings_validation::Fault::LineBreak;
    switch (refusal.field) {
    case Field::InstallationFolder:
    case Field::WorkingFolder:
        if (lineBreak)
            return tr("The path must not hold a line break");
        if (refusal.fault == settings_validation::Fault::InsideBundle)
            return tr("The folder lies inside the installer");
        return tr("Choose a folder, not a file");
    case Field::Port:
        return tr("A port from 1 to 65535");
    case Field::Vendor:
        return tr("Choose one of the listed vendors");
    case Field::KestruneDriver:
    case Field::Driver1:
    case Field::Driver2:
        return lineBreak ? tr("The path must not hold a line break") : tr("Choose the driver file");
    case Field::AgentName:
        return tr("The agent name %1").arg(refusal.reason);
    default:
        break;
    }
    return refusal.reason;
}

FieldHint* InstallationViewController::hintFor(Field field) const {
    switch (field) {
    case Field::InstallationFolder:
        return installationPathHint;
    case Field::Port:
        return portHint;
    case Field::KestruneDriver:
        return kestruneDriverHint;
    case Field::WorkingFolder:
        return workingDirectoryHint;
    case Field::Driver1:
        return driver1Hint;
    case Field::Driver2:
        return driver2Hint;
    case Field::AgentName:
        return agentNameHint;
    default:
        return nullptr;
    }
}

void InstallationViewController::navigationControlsDidRefresh() {
    const bool editing = editable_ && !installationModel_->isInstallationStarted();
    const std::vector<Refusal> found = editing ? refusals() : std::vector<Refusal>();
    page_installation::showHints(
        found,
        {Field::InstallationFolder, Field::Port, Field::KestruneDriver, Field::WorkingFolder,
         Field::Driver1, Field::Driver2, Field::AgentName},
        touched_, [this](Field field) { return hintFor(field); }, &hintText);
}

void InstallationViewController::setEditable(bool editable) {
    editable_ = editable;
    for (QWidget* control : std::initializer_list<QWidget*>{
             installationPathControl, chooseInstallationPathButton, vendorComboBox,
             kestruneDriverPathControl, chooseKestruneDriverButton, workingDirectoryPathControl,
             chooseWorkingDirectoryButton, driver1PathControl, chooseDriver1Button,
             chooseDriver2Button, useSSLCheckbox, agentNameCheckbox})
        control->setEnabled(editable);
    driver2PathControl->setEnabled(editable && !driver2PathControl->isHidden());
    portTextField->setReadOnly(!editable);
    setupAgentNameTextField();
    if (!editable)
        navigationControlsDidRefresh();
}

bool InstallationViewController::canGoBack() const {
    return !installationModel_ || !installationModel_->isInstallationStarted();
}

bool InstallationViewController::canGoNext() const {
    if (!installationModel_ || installationModel_->isInstallationStarted())
        return false;
    return refusals().empty();
}

QString InstallationViewController::nextButtonTitle() const {
    return installationModel_ && installationModel_->useSSL() ? tr("Next") : tr("Install");
}

bool InstallationViewController::canFinish() const {
    // Once the run has ended, whatever its outcome.
    return run_ && run_->ended;
}

void InstallationViewController::setupModel() {
    page_installation::endEditing(this);
    installationModel_->setSettings(settingsValue());
}

void InstallationViewController::goNext() {
    setupModel();
    InstallatorNavigationController* frame = navigationController();
    if (!frame)
        return;
    if (installationModel_->useSSL()) {
        std::unique_ptr<BaseViewController> page =
            createInstanceWithName(QStringLiteral("SetupSSLViewController"));
        if (auto* ssl = qobject_cast<SetupSSLViewController*>(page.get()))
            ssl->setInstallationModel(installationModel_);
        frame->pushViewController(std::move(page));
    } else {
        if (!page_installation::confirmReplacingRegistration(installationModel_))
            return;
        frame->setProgressTextViewVisible(true);
        installWithNewSettings(true);
    }
}

void InstallationViewController::installWithNewSettings(bool includeReplacingArguments) {
    run_ = page_installation::start(this, installationModel_, includeReplacingArguments);
}
