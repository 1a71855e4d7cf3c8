#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class InstallationModel;

namespace unattended {

// The keys of the settings file, one per value of the wizard.
namespace keys {
inline const QString installationFolder = QStringLiteral("installation.folder");
inline const QString port = QStringLiteral("port");
inline const QString vendor = QStringLiteral("vendor");
inline const QString kestruneDriver = QStringLiteral("kestrune.driver");
inline const QString workingFolder = QStringLiteral("working.folder");
inline const QString driver1 = QStringLiteral("driver.1");
inline const QString driver2 = QStringLiteral("driver.2");
inline const QString ssl = QStringLiteral("ssl");
inline const QString trustStore = QStringLiteral("truststore");
inline const QString keyStore = QStringLiteral("keystore");
inline const QString certificateName = QStringLiteral("certificate.name");
inline const QString agentName = QStringLiteral("agent.name");
} // namespace keys
QStringList allKeys();

// One reason the settings cannot be used. Printed as one line that names the key.
struct Refusal {
    QString key;  // a settings key, or a name such as "standard input"
    int line = 0; // of the settings file; 0 when the refusal is not about one line
    QString reason;

    QString text(const QString& fileName) const;
};

struct Entry {
    QString value;
    int line = 0;
};

// key=value lines in UTF-8, "#" comments, blank lines ignored; blanks around keys and values
// are dropped. Unknown keys, a key given twice and lines without "=" are refused.
struct SettingsFile {
    std::map<QString, Entry> entries;
    std::vector<Refusal> refusals;

    static SettingsFile parse(const QByteArray& contents);
    std::optional<QString> value(const QString& key) const;
    int lineOf(const QString& key) const;
};

// What an unattended run will put into the record, once the settings have passed the wizard's
// rules.
struct InstallationPlan {
    bool keepOldSettings = false;
    QString installationFolder;
    std::optional<QString> port;
    std::optional<QString> vendorKey;
    std::optional<QString> kestruneDriver;
    std::optional<QString> workingFolder;
    std::optional<QString> driver1;
    std::optional<QString> driver2;
    bool useSSL = true;
    std::optional<QString> trustStore;
    std::optional<QString> keyStore;
    std::optional<QString> certificateName;
    bool useAgentName = false;
    std::optional<QString> agentName;
    // Keys that the run does not use (those of the settings file kept by --keep-old-settings).
    QStringList ignoredKeys;

    // Whether the run imports the store passwords, which then have to be read.
    bool needsPasswords() const { return useSSL && !keepOldSettings; }
    // Copies the plan into the record; absent values stay absent there.
    void applyTo(InstallationModel& model) const;
};

// The wizard's default installation folder in the home folder.
QString defaultInstallationFolder();

// Checks the settings with the rules of the wizard's pages; refusals when they do not pass.
std::optional<InstallationPlan> makePlan(const SettingsFile& file, bool keepOldSettings,
                                         std::vector<Refusal>* refusals);

// The SSL page's password rules, for the passwords read from standard input or the terminal.
std::vector<Refusal> checkPasswords(const std::optional<QString>& trustStorePassword,
                                    const std::optional<QString>& keyStorePassword);

} // namespace unattended
