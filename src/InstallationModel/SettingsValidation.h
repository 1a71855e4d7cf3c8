#pragma once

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

struct Refusal {
    Field field;
    QString reason;

    friend bool operator==(const Refusal&, const Refusal&) = default;
};

// A line break in a value would write extra lines into the agent settings file.
bool containsLineBreak(const QString& text);

// A port text's number: blanks (spaces, tabs) around it and a final carriage return are
// dropped, and what is left must be ASCII digits for a number from 0 to 65535. Absent for
// anything else: a sign, another kind of space, a list or a range is no port.
std::optional<quint16> portNumber(QStringView text);
// The number as it is written wherever a port goes: plain decimal digits.
inline QString portText(quint16 port) {
    return QString::number(port);
}

// The port field's reading, by the rule of portNumber.
enum class PortText {
    Empty, // the field may be cleared while typing
    Valid,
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

// The one rule for an agent's name, in both modes: not empty, no line break, no blank at its
// start or end (the unattended mode drops those, so the wizard must not keep them either).
// Absent when the name can be used; otherwise the reason, as "must not be empty".
std::optional<QString> agentNameProblem(const QString& name);

// What the installation settings page holds. Absent means not given (a control that is off or
// disabled); every given value is checked.
struct InstallationSettings {
    std::optional<QString> installationFolder;
    std::optional<QString> port;
    std::optional<QString> vendor; // display name or settings key
    std::optional<QString> kestruneDriver;
    std::optional<QString> workingFolder;
    std::optional<QString> driver1;
    std::optional<QString> driver2;
    bool useAgentName = false;
    std::optional<QString> agentName;
    // The driver files a new installation needs must be given: the Kestrune driver, the first
    // driver and, for Teradata, the second.
    bool requireDrivers = true;
};
std::vector<Refusal> validateInstallationSettings(const InstallationSettings& settings);

// What the SSL settings page holds; every field is required.
struct SslSettings {
    std::optional<QString> trustStore;
    std::optional<QString> trustStorePassword;
    std::optional<QString> keyStore;
    std::optional<QString> keyStorePassword;
    std::optional<QString> certificateName;
    // Off when the passwords are asked for later than the rest.
    bool checkPasswords = true;
};
std::vector<Refusal> validateSslSettings(const SslSettings& settings);

} // namespace settings_validation
