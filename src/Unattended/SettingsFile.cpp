#include "SettingsFile.h"

#include "InstallationModel/InstallationModel.h"
#include "InstallationModel/SettingsValidation.h"
#include "Platform/HomeFolder.h"

#include <QDir>
#include <QStringDecoder>

namespace unattended {

namespace sv = settings_validation;

QStringList allKeys() {
    return {keys::installationFolder, keys::port,     keys::vendor,          keys::kestruneDriver,
            keys::workingFolder,      keys::driver1,  keys::driver2,         keys::ssl,
            keys::trustStore,         keys::keyStore, keys::certificateName, keys::agentName};
}

QString Refusal::text(const QString& fileName) const {
    QString where = fileName;
    if (line > 0)
        where += QStringLiteral(":%1").arg(line);
    if (!where.isEmpty())
        where += QStringLiteral(": ");
    return QStringLiteral("%1%2: %3").arg(where, key, reason);
}

namespace {

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

QString trimmedBlanks(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text.at(start)))
        ++start;
    while (end > start && isBlank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// Shown after a reason so the administrator sees what was read; a value that would break the
// one-line report is not shown.
QString shown(const QString& value) {
    if (sv::containsLineBreak(value))
        return QString();
    return QStringLiteral(" (given \"%1\")").arg(value);
}

} // namespace

SettingsFile SettingsFile::parse(const QByteArray& contents) {
    SettingsFile file;
    QByteArray bytes = contents;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        file.refusals.push_back(
            {QStringLiteral("settings file"), 0, QStringLiteral("is not valid UTF-8")});
        return file;
    }
    const QStringList known = allKeys();
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int number = int(i + 1);
        QString line = lines.at(i);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = trimmedBlanks(line);
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
        if (equals < 0) {
            file.refusals.push_back(
                {trimmed.left(60), number, QStringLiteral("is not a key=value line")});
            continue;
        }
        const QString key = trimmedBlanks(trimmed.left(equals));
        const QString value = trimmedBlanks(trimmed.mid(equals + 1));
        if (key.isEmpty()) {
            file.refusals.push_back({QStringLiteral("(no key)"), number,
                                     QStringLiteral("the line has no key before \"=\"")});
            continue;
        }
        if (!known.contains(key)) {
            file.refusals.push_back({key, number,
                                     QStringLiteral("is not a known key (known keys: %1)")
                                         .arg(known.join(QStringLiteral(", ")))});
            continue;
        }
        if (const auto found = file.entries.find(key); found != file.entries.end()) {
            file.refusals.push_back(
                {key, number,
                 QStringLiteral("is given twice (first on line %1)").arg(found->second.line)});
            continue;
        }
        file.entries.emplace(key, Entry{value, number});
    }
    return file;
}

std::optional<QString> SettingsFile::value(const QString& key) const {
    const auto found = entries.find(key);
    if (found == entries.end())
        return std::nullopt;
    return found->second.value;
}

int SettingsFile::lineOf(const QString& key) const {
    const auto found = entries.find(key);
    return found == entries.end() ? 0 : found->second.line;
}

QString defaultInstallationFolder() {
    return QStringLiteral("%1/Brellix Data Extractor Agent").arg(platform::homeFolder());
}

void InstallationPlan::applyTo(InstallationModel& model) const {
    model.setInstallationPath(installationFolder);
    model.setUseSSL(useSSL);
    model.setUseAgentName(useAgentName);
    if (useAgentName)
        model.setAgentNameValue(agentName);
    if (keepOldSettings)
        return;
    if (port)
        model.setPortValue(port);
    if (vendorKey)
        model.setVendorValue(vendorKey);
    if (kestruneDriver)
        model.setKestruneDriverPathValue(kestruneDriver);
    if (workingFolder)
        model.setWorkingDirectoryValue(workingFolder);
    if (driver1)
        model.setPath1Value(driver1);
    if (driver2)
        model.setPath2Value(driver2);
    if (useSSL) {
        if (trustStore)
            model.setTrustStorePathValue(trustStore);
        if (keyStore)
            model.setKeyStoreValue(keyStore);
        if (certificateName)
            model.setCertificateNameValue(certificateName);
    }
}

namespace {

QString keyOf(sv::Field field) {
    switch (field) {
    case sv::Field::InstallationFolder:
        return keys::installationFolder;
    case sv::Field::Port:
        return keys::port;
    case sv::Field::Vendor:
        return keys::vendor;
    case sv::Field::KestruneDriver:
        return keys::kestruneDriver;
    case sv::Field::WorkingFolder:
        return keys::workingFolder;
    case sv::Field::Driver1:
        return keys::driver1;
    case sv::Field::Driver2:
        return keys::driver2;
    case sv::Field::AgentName:
        return keys::agentName;
    case sv::Field::TrustStore:
        return keys::trustStore;
    case sv::Field::TrustStorePassword:
        return QStringLiteral("trust store password");
    case sv::Field::KeyStore:
        return keys::keyStore;
    case sv::Field::KeyStorePassword:
        return QStringLiteral("key store password");
    case sv::Field::CertificateName:
        return keys::certificateName;
    }
    return QString();
}

void addRefusals(std::vector<Refusal>& out, const std::vector<sv::Refusal>& found,
                 const SettingsFile& file) {
    for (const sv::Refusal& refusal : found) {
        const QString key = keyOf(refusal.field);
        QString reason = refusal.reason;
        if (const auto value = file.value(key); value && !value->isEmpty())
            reason += shown(*value);
        out.push_back({key, file.lineOf(key), reason});
    }
}

std::optional<bool> readSwitch(const QString& text) {
    const QString lowered = text.toLower();
    if (lowered == u"on" || lowered == u"true" || lowered == u"yes" || lowered == u"1")
        return true;
    if (lowered == u"off" || lowered == u"false" || lowered == u"no" || lowered == u"0")
        return false;
    return std::nullopt;
}

} // namespace

std::optional<InstallationPlan> makePlan(const SettingsFile& file, bool keepOldSettings,
                                         std::vector<Refusal>* refusalsOut) {
    std::vector<Refusal> refusals = file.refusals;
    InstallationPlan plan;
    plan.keepOldSettings = keepOldSettings;
    plan.installationFolder =
        file.value(keys::installationFolder).value_or(defaultInstallationFolder());

    if (const auto ssl = file.value(keys::ssl)) {
        if (const auto on = readSwitch(*ssl))
            plan.useSSL = *on;
        else
            refusals.push_back({keys::ssl, file.lineOf(keys::ssl),
                                QStringLiteral("must be on or off") + shown(*ssl)});
    }
    plan.agentName = file.value(keys::agentName);
    plan.useAgentName = plan.agentName.has_value();

    if (keepOldSettings) {
        // As the wizard's "Replace (Keep Old Settings)": only the folder and the agent name
        // reach the record; the installed settings file stays as it is.
        sv::InstallationSettings settings;
        settings.installationFolder = plan.installationFolder;
        settings.useAgentName = plan.useAgentName;
        settings.agentName = plan.agentName;
        settings.requireDrivers = false;
        std::vector<sv::Refusal> found = sv::validateInstallationSettings(settings);
        addRefusals(refusals, found, file);
        if (found.empty()) {
            auto probe = InstallationModel::create();
            Text service;
            Text settingsPath;
            probe->searchForExecuteFilesInFolder(plan.installationFolder, &service, &settingsPath);
            if (!settingsPath || settingsPath->isEmpty())
                refusals.push_back(
                    {keys::installationFolder, file.lineOf(keys::installationFolder),
                     QStringLiteral("holds no installed agent settings file to keep "
                                    "(leave out --keep-old-settings for a new installation)") +
                         shown(plan.installationFolder)});
        }
        for (const QString& key : allKeys())
            if (key != keys::installationFolder && key != keys::agentName && file.value(key))
                plan.ignoredKeys.append(key);
    } else {
        sv::InstallationSettings settings;
        settings.installationFolder = plan.installationFolder;
        settings.port = file.value(keys::port);
        settings.vendor = file.value(keys::vendor);
        settings.kestruneDriver = file.value(keys::kestruneDriver);
        settings.workingFolder = file.value(keys::workingFolder);
        settings.driver1 = file.value(keys::driver1);
        settings.driver2 = file.value(keys::driver2);
        settings.useAgentName = plan.useAgentName;
        settings.agentName = plan.agentName;
        addRefusals(refusals, sv::validateInstallationSettings(settings), file);

        plan.port = settings.port;
        if (settings.vendor)
            plan.vendorKey = sv::vendorKeyForNameOrKey(*settings.vendor);
        plan.kestruneDriver = settings.kestruneDriver;
        plan.workingFolder = settings.workingFolder;
        plan.driver1 = settings.driver1;
        plan.driver2 = settings.driver2;

        const QStringList sslKeys = {keys::trustStore, keys::keyStore, keys::certificateName};
        if (plan.useSSL) {
            sv::SslSettings ssl;
            ssl.trustStore = file.value(keys::trustStore);
            ssl.keyStore = file.value(keys::keyStore);
            ssl.certificateName = file.value(keys::certificateName);
            // The passwords are read later, from standard input or the terminal.
            ssl.checkPasswords = false;
            std::vector<sv::Refusal> found = sv::validateSslSettings(ssl);
            for (sv::Refusal& refusal : found)
                if (refusal.reason == u"is required")
                    refusal.reason = QStringLiteral("is required with ssl on");
            addRefusals(refusals, found, file);
            plan.trustStore = ssl.trustStore;
            plan.keyStore = ssl.keyStore;
            plan.certificateName = ssl.certificateName;
        } else {
            for (const QString& key : sslKeys)
                if (file.value(key))
                    refusals.push_back(
                        {key, file.lineOf(key), QStringLiteral("is only taken with ssl on")});
        }
    }

    // The refusals in the order of the file's lines, those about no line first.
    std::stable_sort(refusals.begin(), refusals.end(),
                     [](const Refusal& a, const Refusal& b) { return a.line < b.line; });
    if (refusalsOut)
        *refusalsOut = refusals;
    if (!refusals.empty())
        return std::nullopt;
    return plan;
}

std::vector<Refusal> checkPasswords(const std::optional<QString>& trustStorePassword,
                                    const std::optional<QString>& keyStorePassword) {
    sv::SslSettings ssl;
    ssl.trustStorePassword = trustStorePassword;
    ssl.keyStorePassword = keyStorePassword;
    std::vector<Refusal> refusals;
    for (const sv::Refusal& refusal : sv::validateSslSettings(ssl))
        if (refusal.field == sv::Field::TrustStorePassword ||
            refusal.field == sv::Field::KeyStorePassword)
            refusals.push_back({keyOf(refusal.field), 0, refusal.reason});
    return refusals;
}

} // namespace unattended
