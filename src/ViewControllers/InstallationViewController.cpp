/*
 * Collects the agent's settings, checks them as they change, and either starts the installation or
 * passes the record on to the SSL page. viewDidLoad creates the record that most of the other
 * methods work on, so it must run first. A change leads through refreshButtons to the frame, whose
 * questions are answered by validating settingsValue(), a copy of the record overlaid with the
 * form; goNext writes that copy back before going on. A folder that already holds an agent opens a
 * second way, installWithKeptSettings, which goes straight to the installation. Once a run has
 * started the record is left alone until installationCanBeMended replaces it.
 */
#include "InstallationViewController.h"

#include "Common/FieldHint.h"
#include "FormColumns.h"
#include "InstallationModel/InstalledSettings.h"
#include "InstallatorNavigationController.h"
#include "PageInstallation.h"
#include "Platform/HomeFolder.h"
#include "Platform/MainQueue.h"
#include "Platform/Ui/Alert.h"
#include "Platform/Ui/Application.h"
#include "SetupSSLViewController.h"

#include <QPointer>
#include <map>

using page_installation::enabledPath;
using settings_validation::Field;
using settings_validation::Refusal;

namespace {

// The delay after which deferred work runs, so that it comes after the page is on screen.
constexpr int deferralMilliseconds = 100;

// A null sender, one that is no check box, and a partly checked box all count as off.
bool isOn(const QObject* sender) {
    const auto* box = qobject_cast<const QCheckBox*>(sender);
    return box && box->checkState() == Qt::Checked;
}

const QStringList& driverFilters() {
    // Built on the first call rather than at program start, when there would be no application
    // object to translate for.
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
    // Each hint describes its field while it is shown.
    for (const Field field :
         {Field::InstallationFolder, Field::Port, Field::KestruneDriver, Field::WorkingFolder,
          Field::Driver1, Field::Driver2, Field::AgentName})
        hintFor(field)->setField(fieldFor(field));

    // Created before selectVendorAction and setupAgentNameTextField run below, as the latter reads
    // the record without testing it for null.
    installationModel_ = InstallationModel::create();
    installationModel_->setUseSSL(true);

    const QString defaultFolder =
        QStringLiteral("%1/Brellix Data Extractor Agent").arg(platform::homeFolder());
    installationPathControl->setURL(QUrl::fromLocalFile(defaultFolder));

    // The folder goes into the record at once, because checkForUpdatingVersion searches the
    // record's folder and not the one shown in the control.
    if (const Text path = enabledPath(installationPathControl)) {
        installationModel_->setInstallationPath(path);
        // A page that is gone by then asks nothing.
        platform::mainQueueAfter(deferralMilliseconds,
                                 [page = QPointer<InstallationViewController>(this)] {
                                     if (page)
                                         page->checkForUpdatingVersion();
                                 });
    }

    // The position in the list is the vendor type, 0 to 5. showKeptSettings sets the index from
    // the type, and formState saves it, so the order must not change on its own.
    vendorComboBox->clear();
    for (qint64 type = 0; type <= 5; ++type)
        vendorComboBox->addItem(InstallationModel::vendorNameForType(type));
    vendorComboBox->setCurrentIndex(0);
    selectVendorAction();

    setupAgentNameTextField();

    // textChanged also fires for text set by code, textEdited only for the user's typing.
    // Restoring or filling in a field therefore refreshes the buttons without marking it as
    // touched.
    connect(agentNameTestField, &QLineEdit::textChanged, this, [this] { refreshButtons(); });
    connect(agentNameTestField, &QLineEdit::textEdited, this, [this] { touch(Field::AgentName); });
    connect(portTextField, &QLineEdit::textChanged, this, [this] { refreshButtons(); });
    connect(portTextField, &QLineEdit::textEdited, this, [this] {
        // An accepted edit takes back the note about a refused key.
        portRefused_ = false;
        touch(Field::Port);
    });
    // The field keeps its text; the hint says why the key did nothing.
    connect(portTextField, &QLineEdit::inputRejected, this, [this] {
        // A refused key changes no text, so neither of the other two signals reports it; the flag
        // stays until the next accepted edit.
        portRefused_ = true;
        touch(Field::Port);
    });
}

void InstallationViewController::refreshButtons() {
    // Without a frame there are no buttons to set, as while the page is still being built.
    if (InstallatorNavigationController* frame = navigationController())
        frame->updateNavigationControls();
}

void InstallationViewController::touch(Field field) {
    // Marked before the refresh, which passes touched_ on to showHints.
    touched_.insert(field);
    refreshButtons();
}

void InstallationViewController::selectInstallationPathAction(PathControl* sender) {
    // The record stays as it is while an installation runs on it.
    if (installationModel_->isInstallationStarted())
        return;
    // The driver controls take a file, the two others a folder.
    const bool selectsFile = sender == driver1PathControl || sender == driver2PathControl ||
                             sender == kestruneDriverPathControl;
    const std::map<PathControl*, Field> fields = {
        {installationPathControl, Field::InstallationFolder},
        {kestruneDriverPathControl, Field::KestruneDriver},
        {workingDirectoryPathControl, Field::WorkingFolder},
        {driver1PathControl, Field::Driver1},
        {driver2PathControl, Field::Driver2}};
    // Marked before the chooser opens, because pathControlStartSelection refreshes the page on its
    // way out. A field whose chooser was cancelled thus counts as touched as well.
    if (const auto found = fields.find(sender); found != fields.end())
        touched_.insert(found->second);
    pathControlStartSelection(sender, !selectsFile, selectsFile ? driverFilters() : QStringList());
    // The record needs the new folder before the check, which searches there. An empty control
    // clears it. Since this also runs after a cancelled choice, opening the chooser on an occupied
    // folder brings the question up again.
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
    // Either file alone is enough for the question; a path that is absent or empty counts as not
    // found.
    if ((!service || service->isEmpty()) && (!settings || settings->isEmpty()))
        return;

    platform::Alert alert;
    alert.setAlertStyle(platform::AlertStyle::Warning);
    alert.setWindowTitle(platform::installerName());
    alert.setMessageText(QString());
    alert.setInformativeText(tr("Brellix Data Extractor Agent already exist in this location. How "
                                "do you want to replace it?"));
    alert.addButtonWithTitle(tr("Continue Installation"));
    alert.addButtonWithTitle(tr("Replace (Keep Old Settings)"));
    // Escape and closing the question change nothing.
    alert.setEscapeButtonIndex(0);
    // The first button, Escape and closing all end here and leave the user on the form.
    if (alert.runModal() != platform::AlertSecondButtonReturn)
        return;

    // Deferred so that this method has returned and the question is closed before the next dialog
    // or the installation begins.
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
    // No frame means the page is no longer the one shown, as the delay leaves time to move on.
    InstallatorNavigationController* frame = navigationController();
    if (!frame)
        return;
    // Taken from the record, not from settingsValue(): of the form, just the folder and the agent
    // name are used, and a port or driver typed there is left out.
    InstallationSettings value = installationModel_->settings();
    if (const Text path = enabledPath(installationPathControl))
        value.installationPath = path;
    // No name given: the agent keeps the one it has.
    const QString name = agentNameTestField->text();
    // A name that fails the check is dropped rather than refused, as is one whose check box is
    // off.
    value.agentNameValue =
        value.useAgentName && !settings_validation::agentNameProblem(name) ? Text(name) : Text();
    // Copied out first, because value is moved from in the next step and the search below still
    // needs the folder.
    const Text folder = value.installationPath;
    installationModel_->setSettings(std::move(value));
    // Declining leaves the installation unstarted and puts the focus on Next, so the keyboard user
    // can go on from there.
    if (!page_installation::confirmReplacingRegistration(installationModel_)) {
        frame->nextButton()->setFocus(Qt::OtherFocusReason);
        return;
    }
    Text service;
    Text installedFile;
    // Searched and read before the run starts, while the earlier installation's file is still in
    // place.
    installationModel_->searchForExecuteFilesInFolder(folder, &service, &installedFile);
    if (installedFile && !installedFile->isEmpty()) {
        QString problem;
        // A settings file that cannot be read leaves the form as it is, and the installation goes
        // on all the same.
        if (const std::optional<InstallationSettings> installed =
                installed_settings::readFile(*installedFile, &problem))
            showKeptSettings(*installed);
    }
    frame->setProgressTextViewVisible(true);
    // False leaves out the replacing arguments, which is what sets this way apart from goNext,
    // where the flag is true.
    installWithNewSettings(false);
}

void InstallationViewController::showKeptSettings(const InstallationSettings& installed) {
    // The form shows what the run keeps, not what was typed before the question.
    if (installed.portValue)
        portTextField->setText(*installed.portValue);
    // The file stores a vendor key while the list shows names, so each name is turned into its key
    // and compared without regard to case. A key that matches none of the six leaves the selection
    // alone. selectVendorAction must follow to bring the driver fields in line.
    if (installed.vendorValue)
        for (qint64 type = 0; type <= 5; ++type)
            if (InstallationModel::vendorKeyForName(InstallationModel::vendorNameForType(type))
                    ->compare(*installed.vendorValue, Qt::CaseInsensitive) == 0) {
                vendorComboBox->setCurrentIndex(static_cast<int>(type));
                selectVendorAction();
            }
    const std::pair<PathControl*, Text> paths[] = {
        {kestruneDriverPathControl, installed.kestruneDriverPathValue},
        {workingDirectoryPathControl, installed.workingDirectoryValue},
        {driver1PathControl, installed.path1Value},
        {driver2PathControl, installed.path2Value}};
    // An empty path is skipped as well, so it does not wipe out the address shown.
    for (const auto& [control, path] : paths)
        if (path && !path->isEmpty())
            control->setURL(QUrl::fromLocalFile(*path));
    useSSLCheckbox->setChecked(installed.useSSL);
}

void InstallationViewController::selectVendorAction() {
    const int index = vendorComboBox->currentIndex();
    const QString name = vendorComboBox->itemText(index);
    // A name without a key is treated as an empty key.
    const bool twoDrivers = settings_validation::vendorTakesTwoDrivers(
        InstallationModel::vendorKeyForName(name).value_or(QString()));
    // setEditable later reads this hidden state to decide whether the second driver may be
    // enabled, so hiding and disabling have to change together.
    driver2PathControl->setHidden(!twoDrivers);
    driver2PathControl->setEnabled(twoDrivers);
    driverPath2TestField->setHidden(!twoDrivers);
    chooseDriver2Button->setHidden(!twoDrivers);
    // These captions carry no ampersand because they become accessible names, and
    // pathControlStartSelection puts that name into the chooser's title: a vendor "X" with one
    // driver gives "Choose X Driver".
    const QString caption1 = twoDrivers ? tr("%1 Driver 1").arg(name) : tr("%1 Driver").arg(name);
    const QString caption2 = tr("%1 Driver 2").arg(name);
    // The same captions with their access keys.
    driverPath1TestField->setText(twoDrivers ? tr("%1 &Driver 1").arg(name)
                                             : tr("%1 &Driver").arg(name));
    driverPath2TestField->setText(tr("%1 D&river 2").arg(name));
    // Named as the captions beside them read.
    driver1PathControl->setAccessibleName(caption1);
    chooseDriver1Button->setAccessibleDescription(caption1);
    driver2PathControl->setAccessibleName(caption2);
    chooseDriver2Button->setAccessibleDescription(caption2);
    // A hint left from the previous vendor would otherwise stay beside a field that is gone.
    if (!twoDrivers)
        driver2Hint->setHint(QString());
    refreshButtons();
}

void InstallationViewController::onUseSLLStateChanged() {
    // sender() is null when the method is called directly instead of through a signal; the page's
    // own box is used then.
    QCheckBox* box = qobject_cast<QCheckBox*>(sender());
    if (!box)
        box = useSSLCheckbox;
    // Undoes the click by putting back the record's value. Should setChecked lead here a second
    // time, the box already agrees with the record and no further change follows.
    if (installationModel_->isInstallationStarted()) {
        box->setChecked(installationModel_->useSSL());
        return;
    }
    installationModel_->setUseSSL(isOn(box));
    // The title and description of Next depend on this choice, so the frame has to ask again.
    refreshButtons();
}

void InstallationViewController::onUseAgentNameStateChanged() {
    if (installationModel_->isInstallationStarted()) {
        agentNameCheckbox->setChecked(installationModel_->useAgentName());
        return;
    }
    installationModel_->setUseAgentName(isOn(agentNameCheckbox));
    // Ticking the box counts as touching the name, so a problem with the name can show before
    // anything is typed.
    if (installationModel_->useAgentName())
        touched_.insert(Field::AgentName);
    setupAgentNameTextField();
    refreshButtons();
}

// Needs both conditions, so it is called again whenever the check box or editable_ changes.
void InstallationViewController::setupAgentNameTextField() {
    // Off, the field is locked as every locked field is: disabled, dimmed, no Tab stop.
    agentNameTestField->setEnabled(installationModel_->useAgentName() && editable_);
}

InstallationSettings InstallationViewController::settingsValue() const {
    // Starts from the record, so what the form does not supply, such as a value whose field is
    // disabled, stays as it was. The method changes nothing itself; setupModel stores the result.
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
    // With the box off the name is absent from the settings, while the text stays in the field for
    // when the box is ticked again.
    value.agentNameValue = value.useAgentName ? Text(agentNameTestField->text()) : Text();
    return value;
}

std::vector<Refusal> InstallationViewController::refusals() const {
    // Computed afresh from the form, so canGoNext and the hints judge the same values.
    return settings_validation::validateInstallationSettings(settingsValue());
}

QString InstallationViewController::hintText(const Refusal& refusal) {
    // Tested ahead of the other faults for folders and drivers: a driver path with a line break
    // gets that message, and one with another fault gets "Choose the driver file".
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
        // The reason completes the sentence, so it has to read as its predicate and not as a
        // sentence of its own.
        return tr("The agent name %1").arg(refusal.reason);
    default:
        break;
    }
    // Fields without a case show the reason as the validation worded it.
    return refusal.reason;
}

QWidget* InstallationViewController::fieldFor(Field field) const {
    switch (field) {
    case Field::InstallationFolder:
        return installationPathControl;
    case Field::Port:
        return portTextField;
    case Field::KestruneDriver:
        return kestruneDriverPathControl;
    case Field::WorkingFolder:
        return workingDirectoryPathControl;
    case Field::Driver1:
        return driver1PathControl;
    case Field::Driver2:
        return driver2PathControl;
    case Field::AgentName:
        return agentNameTestField;
    default:
        return nullptr;
    }
}

// Gives null for a field without a hint. viewDidLoad uses the result untested, so a field added to
// its list needs a case here and, for its control, in fieldFor.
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
    // When the form is locked or a run has started, showHints is still called, with empty lists,
    // so that it has no refusals or warnings to show.
    const bool editing = editable_ && !installationModel_->isInstallationStarted();
    const std::vector<Refusal> found = editing ? refusals() : std::vector<Refusal>();
    page_installation::showHints(
        found,
        {Field::InstallationFolder, Field::Port, Field::KestruneDriver, Field::WorkingFolder,
         Field::Driver1, Field::Driver2, Field::AgentName},
        touched_, [this](Field field) { return hintFor(field); }, &hintText,
        editing ? settings_validation::privacyFolderWarnings(settingsValue())
                : std::vector<settings_validation::Warning>());
    // A key the port field refused says why, though the field kept its text.
    if (editing && portRefused_ && portHint->text().isEmpty())
        portHint->setHint(tr("A port from 1 to 65535"));
}

void InstallationViewController::setEditable(bool editable) {
    // Stored first, because setupAgentNameTextField and navigationControlsDidRefresh below read
    // it.
    editable_ = editable;
    for (QWidget* control : std::initializer_list<QWidget*>{
             installationPathControl, chooseInstallationPathButton, portTextField, vendorComboBox,
             kestruneDriverPathControl, chooseKestruneDriverButton, workingDirectoryPathControl,
             chooseWorkingDirectoryButton, driver1PathControl, chooseDriver1Button,
             chooseDriver2Button, useSSLCheckbox, agentNameCheckbox})
        control->setEnabled(editable);
    // isHidden() tells whether the control itself was hidden by selectVendorAction. isVisible()
    // would also be false while the whole page is off screen.
    driver2PathControl->setEnabled(editable && !driver2PathControl->isHidden());
    setupAgentNameTextField();
    // Locking refreshes the hints here; after unlocking the caller does it, as
    // installationCanBeMended does through refreshButtons.
    if (!editable)
        navigationControlsDidRefresh();
}

QVariantMap InstallationViewController::formState() const {
    QVariantMap state;
    const std::pair<const char*, PathControl*> paths[] = {
        {"installationPath", installationPathControl},
        {"kestruneDriverPath", kestruneDriverPathControl},
        {"workingDirectory", workingDirectoryPathControl},
        {"driver1Path", driver1PathControl},
        {"driver2Path", driver2PathControl}};
    // The second driver is saved even while hidden, so it is there again if its vendor is chosen
    // later.
    for (const auto& [key, control] : paths)
        state.insert(QLatin1String(key), control->URL());
    state.insert(QStringLiteral("port"), portTextField->text());
    state.insert(QStringLiteral("vendor"), vendorComboBox->currentIndex());
    state.insert(QStringLiteral("useSSL"), useSSLCheckbox->isChecked());
    state.insert(QStringLiteral("useAgentName"), agentNameCheckbox->isChecked());
    state.insert(QStringLiteral("agentName"), agentNameTestField->text());
    // Stored as plain integers, which restoreFormState casts back to Field.
    QVariantList touched;
    for (const Field field : touched_)
        touched.append(static_cast<int>(field));
    state.insert(QStringLiteral("touched"), touched);
    return state;
}

void InstallationViewController::restoreFormState(const QVariantMap& state) {
    const std::pair<const char*, PathControl*> paths[] = {
        {"installationPath", installationPathControl},
        {"kestruneDriverPath", kestruneDriverPathControl},
        {"workingDirectory", workingDirectoryPathControl},
        {"driver1Path", driver1PathControl},
        {"driver2Path", driver2PathControl}};
    // A missing or empty address keeps what viewDidLoad put there, such as the default folder.
    for (const auto& [key, control] : paths)
        if (const QUrl url = state.value(QLatin1String(key)).toUrl(); !url.isEmpty())
            control->setURL(url);
    portTextField->setText(state.value(QStringLiteral("port")).toString());
    // Without a saved index the first vendor is taken. selectVendorAction then sets up the driver
    // fields for it.
    vendorComboBox->setCurrentIndex(state.value(QStringLiteral("vendor"), 0).toInt());
    selectVendorAction();
    // On unless the state says otherwise, the same default as in viewDidLoad.
    useSSLCheckbox->setChecked(state.value(QStringLiteral("useSSL"), true).toBool());
    // Written to the record directly, because setChecked sends no signal when the box already has
    // that state.
    installationModel_->setUseSSL(useSSLCheckbox->isChecked());
    agentNameCheckbox->setChecked(state.value(QStringLiteral("useAgentName")).toBool());
    installationModel_->setUseAgentName(agentNameCheckbox->isChecked());
    agentNameTestField->setText(state.value(QStringLiteral("agentName")).toString());
    setupAgentNameTextField();
    // Added to the set, so a page made again shows its hints where the earlier one did.
    for (const QVariant& field : state.value(QStringLiteral("touched")).toList())
        touched_.insert(static_cast<Field>(field.toInt()));
    // No question is asked here. The check deferred by viewDidLoad reads the record when it runs,
    // so a restore that comes within the delay makes it search the restored folder.
    installationModel_->setInstallationPath(enabledPath(installationPathControl));
}

void InstallationViewController::installationCanBeMended(const InstallationOutcome& outcome) {
    // canGoNext and the form's actions turn away a record whose installation has started. The
    // renewed one must be in place before setEditable and refreshButtons consult it.
    installationModel_ = page_installation::renewedRecord(installationModel_);
    setEditable(true);
    // The field the reason is about, or the first one.
    QWidget* first = page_installation::namesThePort(outcome) ? static_cast<QWidget*>(portTextField)
                                                              : installationPathControl;
    // Comes after setEditable(true), since a disabled widget cannot take the focus.
    first->setFocus(Qt::OtherFocusReason);
    refreshButtons();
}

QString InstallationViewController::nextButtonDescription() const {
    // The record is tested because it does not exist until the view has loaded; the same holds for
    // the answers below.
    return installationModel_ && installationModel_->useSSL() ? tr("Goes on to the SSL settings")
                                                              : tr("Starts the installation");
}

bool InstallationViewController::canGoBack() const {
    return !installationModel_ || !installationModel_->isInstallationStarted();
}

bool InstallationViewController::canGoNext() const {
    if (!installationModel_ || installationModel_->isInstallationStarted())
        return false;
    // Validates the whole form, touched or not, so Next can be disabled before the user has
    // touched the field at fault.
    return refusals().empty();
}

QString InstallationViewController::nextButtonTitle() const {
    return installationModel_ && installationModel_->useSSL() ? tr("Next") : tr("Install");
}

bool InstallationViewController::canFinish() const {
    // Once the run has ended, unless another run can mend it.
    return run_ && run_->ended && !run_->mendable;
}

void InstallationViewController::setupModel() {
    // The edit in progress is ended before settingsValue reads the fields, so that a value put in
    // place at that moment is still included.
    page_installation::endEditing(this);
    installationModel_->setSettings(settingsValue());
}

void InstallationViewController::goNext() {
    // Comes first because both ways below work from the record: the SSL page receives it, and the
    // installation runs on it.
    setupModel();
    InstallatorNavigationController* frame = navigationController();
    if (!frame)
        return;
    if (installationModel_->useSSL()) {
        std::unique_ptr<BaseViewController> page =
            createInstanceWithName(QStringLiteral("SetupSSLViewController"));
        // The record is shared, not copied, so the SSL page continues with the settings just
        // stored. It is set before the push, which hands the page over to the frame.
        if (auto* ssl = qobject_cast<SetupSSLViewController*>(page.get()))
            ssl->setInstallationModel(installationModel_);
        frame->pushViewController(std::move(page));
    } else {
        // Declining starts nothing; the form stays editable and Next can be pressed again.
        if (!page_installation::confirmReplacingRegistration(installationModel_)) {
            frame->nextButton()->setFocus(Qt::OtherFocusReason);
            return;
        }
        frame->setProgressTextViewVisible(true);
        installWithNewSettings(true);
    }
}

void InstallationViewController::installWithNewSettings(bool includeReplacingArguments) {
    // The handle is kept for canFinish, and a second run after a mendable one takes its place.
    run_ = page_installation::start(this, installationModel_, includeReplacingArguments);
}
