#include "InstallationViewController.h"

#include "InstallationModel/SettingsValidation.h"
#include "InstallatorNavigationController.h"
#include "PageInstallation.h"
#include "Platform/Bundle.h"
#include "Platform/HomeFolder.h"
#include "Platform/MainQueue.h"
#include "Platform/Ui/Alert.h"
#include "SetupSSLViewController.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>

using page_installation::enabledPath;
using page_installation::enabledPathIsFolder;
using settings_validation::containsLineBreak;

namespace {

// The delay after which deferred work runs, so that it comes after the page is on screen.
constexpr int deferralMilliseconds = 100;

bool isOn(const QObject* sender) {
    const auto* box = qobject_cast<const QCheckBox*>(sender);
    return box && box->checkState() == Qt::Checked;
}

} // namespace

void InstallationViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    for (PathControl* control :
         {installationPathControl, kestruneDriverPathControl, workingDirectoryPathControl,
          driver1PathControl, driver2PathControl})
        control->setHomeFolder();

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

    connect(agentNameTestField, &QLineEdit::textChanged, this, [this] {
        if (InstallatorNavigationController* frame = navigationController())
            frame->updateNavigationControls();
    });
}

void InstallationViewController::selectInstallationPathAction(PathControl* sender) {
    // The record stays as it is while an installation runs on it.
    if (installationModel_->isInstallationStarted())
        return;
    const bool selectsFile = sender == driver1PathControl || sender == driver2PathControl ||
                             sender == kestruneDriverPathControl;
    pathControlStartSelection(sender, !selectsFile);
    if (sender == installationPathControl) {
        installationModel_->setInstallationPath(sender->URL().isEmpty() ? Text()
                                                                        : Text(sender->path()));
        checkForUpdatingVersion();
    }
}

void InstallationViewController::checkForUpdatingVersion() {
    Text service;
    Text settings;
    installationModel_->searchForExecuteFilesInFolder(installationModel_->installationPath(),
                                                      &service, &settings);
    if ((!service || service->isEmpty()) && (!settings || settings->isEmpty()))
        return;

    platform::Alert alert;
    alert.setAlertStyle(platform::AlertStyle::Warning);
    alert.setWindowTitle(platform::Bundle::mainBundle()
                             .objectForInfoDictionaryKey(QStringLiteral("CFBundleName"))
                             .value_or(QString()));
    alert.setMessageText(QString());
    alert.setInformativeText(QStringLiteral("Brellix Data Extractor Agent already exist in this "
                                            "location. How do you want to replace it?"));
    alert.addButtonWithTitle(QStringLiteral("Continue Installation"));
    alert.addButtonWithTitle(QStringLiteral("Replace (Keep Old Settings)"));
    if (alert.runModal() != platform::AlertSecondButtonReturn)
        return;

    platform::mainQueueAfter(
        deferralMilliseconds, [page = QPointer<InstallationViewController>(this)] {
            // Only from the page on screen, and only once.
            if (!page || page->installationModel_->isInstallationStarted())
                return;
            InstallatorNavigationController* frame = page->navigationController();
            if (!frame)
                return;
            frame->setProgressTextViewVisible(true);
            page->installWithNewSettings(false);
        });
}

void InstallationViewController::selectVendorAction() {
    const int index = vendorComboBox->currentIndex();
    const QString name = vendorComboBox->itemText(index);
    const bool twoDrivers = settings_validation::vendorTakesTwoDrivers(
        InstallationModel::vendorKeyForName(name).value_or(QString()));
    driver2PathControl->setHidden(!twoDrivers);
    driver2PathControl->setEnabled(twoDrivers);
    driverPath2TestField->setHidden(!twoDrivers);
    driverPath1TestField->setText(
        QStringLiteral("%1 Driver%2").arg(name, twoDrivers ? QStringLiteral(" 1") : QString()));
    driverPath2TestField->setText(QStringLiteral("%1 Driver 2").arg(name));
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
    if (InstallatorNavigationController* frame = navigationController())
        frame->updateNavigationControls();
}

void InstallationViewController::onUseAgentNameStateChanged() {
    if (installationModel_->isInstallationStarted()) {
        agentNameCheckbox->setChecked(installationModel_->useAgentName());
        return;
    }
    installationModel_->setUseAgentName(isOn(agentNameCheckbox));
    setupAgentNameTextField();
    if (InstallatorNavigationController* frame = navigationController())
        frame->updateNavigationControls();
}

void InstallationViewController::setupAgentNameTextField() {
    const bool on = installationModel_->useAgentName();
    agentNameTestField->setReadOnly(!on);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(agentNameTestField->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(agentNameTestField);
        agentNameTestField->setGraphicsEffect(effect);
    }
    effect->setOpacity(on ? 1.0 : 0.6);
}

void InstallationViewController::setupModel() {
    page_installation::endEditing(this);
    InstallationModel& model = *installationModel_;
    if (const Text path = enabledPath(installationPathControl))
        model.setInstallationPath(path);
    if (portTextField->isEnabled())
        model.setPortValue(portTextField->text());
    if (vendorComboBox->isEnabled())
        model.setVendorValue(InstallationModel::vendorKeyForName(vendorComboBox->currentText()));
    if (const Text path = enabledPath(kestruneDriverPathControl))
        model.setKestruneDriverPathValue(path);
    if (const Text path = enabledPath(workingDirectoryPathControl))
        model.setWorkingDirectoryValue(path);
    if (const Text path = enabledPath(driver1PathControl))
        model.setPath1Value(path);
    if (const Text path = enabledPath(driver2PathControl))
        model.setPath2Value(path);
    if (model.useAgentName())
        model.setAgentNameValue(agentNameTestField->text());
}

bool InstallationViewController::canGoBack() const {
    return !installationModel_ || !installationModel_->isInstallationStarted();
}

bool InstallationViewController::canGoNext() const {
    if (!installationModel_)
        return false;
    for (const PathControl* driver :
         {kestruneDriverPathControl, driver1PathControl, driver2PathControl})
        if (enabledPathIsFolder(driver))
            return false;
    const bool useAgentName = installationModel_->useAgentName();
    if (useAgentName && agentNameTestField->text().isEmpty())
        return false;

    // Nothing that setupModel would copy may hold a line break.
    for (const PathControl* control :
         {installationPathControl, kestruneDriverPathControl, workingDirectoryPathControl,
          driver1PathControl, driver2PathControl})
        if (const Text path = enabledPath(control); path && containsLineBreak(*path))
            return false;
    if (portTextField->isEnabled() && containsLineBreak(portTextField->text()))
        return false;
    if (vendorComboBox->isEnabled() && containsLineBreak(vendorComboBox->currentText()))
        return false;
    if (useAgentName && containsLineBreak(agentNameTestField->text()))
        return false;

    return !installationModel_->isInstallationStarted();
}

QString InstallationViewController::nextButtonTitle() const {
    return installationModel_ && installationModel_->useSSL() ? QStringLiteral("Next")
                                                              : QStringLiteral("Install");
}

bool InstallationViewController::canFinish() const {
    return installationModel_ && installationModel_->isInstalled();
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
        frame->setProgressTextViewVisible(true);
        installWithNewSettings(true);
    }
}

void InstallationViewController::installWithNewSettings(bool includeReplacingArguments) {
    page_installation::start(this, installationModel_, includeReplacingArguments);
}
