#pragma once

#include "InstallationModel/InstallationSettings.h"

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
// rules: one settings value, the passwords left to be read.
struct InstallationPlan {
    bool keepOldSettings = false;
    // The folder, as settings.installationPath holds it.
    QString installationFolder;
    InstallationSettings settings;
    // Keys that the run does not use (those of the settings file kept by --keep-old-settings).
    QStringList ignoredKeys;
    // Keys the settings file leaves out that keep the earlier installation's value.
    QStringList keptKeys;

    // Whether the run imports the store passwords, which then have to be read.
    bool needsPasswords() const { return settings.useSSL && !keepOldSettings; }
    // Puts the settings into the record as one value; absent values stay absent there.
    void applyTo(InstallationModel& model) const;
};

// An unattended settings file must be a regular file of at most this size.
inline constexpr qint64 maximumSettingsFileSize = 1 << 20;
// The settings file's contents; absent, with a one-line problem that names the path, when it is
// no regular file, is larger than maximumSettingsFileSize or cannot be read.
std::optional<QByteArray> readSettingsFile(const QString& path, QString* problem);

// The wizard's default installation folder in the home folder.
QString defaultInstallationFolder();

// Checks the settings with the rules of the wizard's pages; refusals when they do not pass. A
// key left out keeps the value of the installation already in the folder, read from its agent
// settings file now, before anything is archived; a first installation must name its port.
std::optional<InstallationPlan> makePlan(const SettingsFile& file, bool keepOldSettings,
                                         std::vector<Refusal>* refusals);

// The SSL page's password rules, for the passwords read from standard input or the terminal.
std::vector<Refusal> checkPasswords(const std::optional<QString>& trustStorePassword,
                                    const std::optional<QString>& keyStorePassword);

} // namespace unattended
