#pragma once

#include "InstallationSettings.h"
#include "Platform/Port.h"

#include <QString>
#include <QStringView>
#include <optional>
#include <vector>

// The rules that decide whether the settings of an installation are valid, shared by the
// wizard's settings pages and the unattended installation. QtCore only.
namespace settings_validation {

// The fields of the two settings pages, in the order the pages check them.
enum class Field {
    InstallationFolder,
    Port,
    Vendor,
    KestruneDriver,
    WorkingFolder,
    Driver1,
    Driver2,
    AgentName,
    TrustStore,
    TrustStorePassword,
    KeyStore,
    KeyStorePassword,
    CertificateName,
};

// The kind of a refusal, for texts that name it in other words than its reason.
enum class Fault {
    Other,
    LineBreak,
    InsideBundle,
};

struct Refusal {
    Field field;
    QString reason;
    Fault fault = Fault::Other;

    friend bool operator==(const Refusal&, const Refusal&) = default;
};

// A line break in a value would write extra lines into the agent settings file.
bool containsLineBreak(const QString& text);

// The port field's reading, by the rule of Port::parse.
enum class PortText {
    Empty, // the field may be cleared while typing
    Valid,
    Zero,       // digits for 0: the system would pick the port, so no agent can be reached on it
    NotANumber, // the field beeps and refuses the edit
    OutOfRange, // refused silently
};
PortText checkPortText(const QString& text);

// The settings key of a vendor given by its display name or by its key, letter case ignored;
// absent for a text that names no vendor.
std::optional<QString> vendorKeyForNameOrKey(const QString& text);
// Teradata is the vendor that takes two driver files.
bool vendorTakesTwoDrivers(const QString& vendorKey);

// Why a path cannot be used as a file to read (a driver or a store); absent when it can.
std::optional<QString> filePathProblem(const QString& path);
// Why a path cannot be used as a folder the installer creates or uses; absent when it can.
std::optional<QString> folderPathProblem(const QString& path);
// Whether the path is the installer's bundle or lies below it, on resolved paths, component by
// component (a folder whose text merely begins with the bundle's path is outside).
bool isInsideBundle(const QString& path);
// Why the installation folder cannot be used: a folder problem, or a place inside the bundle.
std::optional<QString> installationFolderProblem(const QString& path);

// Whether the path lies in the home folder's Documents, Desktop or Downloads folder or in iCloud
// Drive (Library/Mobile Documents), on the texts as given, letter case ignored as macOS's usual
// file system does.
bool isInPrivacyFolder(const QString& path, const QString& home);
// The sentence that warns of such a path.
QString privacyFolderWarning(const QString& path);
struct Warning {
    Field field;
    QString text;

    friend bool operator==(const Warning&, const Warning&) = default;
};
// Where the host guards those folders, a warning for each given path in one (links resolved):
// the agent's java is refused without a prompt, so it would keep failing. Never a refusal.
std::vector<Warning> privacyFolderWarnings(const InstallationSettings& settings);
// Tests decide for the host; absent gives the host's own answer back.
void setGuardsPrivacyFoldersForTesting(std::optional<bool> guards);

// The one rule for an agent's name, in both modes: not empty, no line break, no blank at its
// start or end (the unattended mode drops those, so the wizard must not keep them either).
// Absent when the name can be used; otherwise the reason, as "must not be empty".
std::optional<QString> agentNameProblem(const QString& name);

// Whether the driver files must be given: a new installation needs the Kestrune driver, the
// first driver and, for Teradata, the second; "Replace (Keep Old Settings)" keeps the installed
// ones.
enum class Drivers { Required, Optional };
// The installation settings page's part of the settings. Absent means not given (a control that
// is off or disabled); every given value is checked. The vendor may be a display name or a key.
std::vector<Refusal> validateInstallationSettings(const InstallationSettings& settings,
                                                  Drivers drivers = Drivers::Required);

// Whether the passwords are checked with the rest: the unattended mode reads them later.
enum class Passwords { Checked, Later };
// The SSL settings page's part; every field is required.
std::vector<Refusal> validateSslSettings(const InstallationSettings& settings,
                                         Passwords passwords = Passwords::Checked);

} // namespace settings_validation
