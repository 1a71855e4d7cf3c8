/*
 * Reads a key=value settings file and makes an installation plan of it, or a list of refusals. The
 * bytes from readSettingsFile go through parse, which keeps the good lines as entries and the bad
 * ones as refusals; makePlan carries those refusals on, fills gaps from the agent settings already
 * installed and validates the whole. Problems are collected rather than ending the work at the
 * first one, and a plan is returned only when there are none. The store passwords are not taken
 * from the file: checkPasswords looks at them later, once they have been read.
 */
#include "SettingsFile.h"

#include "InstallationModel/AgentLaunch.h"
#include "InstallationModel/InstallationModel.h"
#include "InstallationModel/InstalledSettings.h"
#include "InstallationModel/SettingsValidation.h"
#include "Platform/HomeFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace unattended {

namespace sv = settings_validation;

// Serves parse as the list of accepted keys and as the text of its unknown-key message, and
// makePlan for finding ignored keys. A key left out here is refused before makePlan sees it.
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
    // The three texts are put in by one arg() call, so a "%2" inside a file name or key is not
    // taken for a placeholder.
    return QStringLiteral("%1%2: %3").arg(where, key, reason);
}

namespace {

// Only space and tab count. QString::trimmed() would also take other white space, such as a
// no-break space, off the ends of a value.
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
    // An empty text lets callers append the result without a test of their own.
    if (sv::containsLineBreak(value))
        return QString();
    return QCoreApplication::translate("SettingsFile", " (given \"%1\")").arg(value);
}

} // namespace

// A bad line is recorded and skipped, so one pass reports the others too. Only invalid UTF-8 ends
// it early, with a refusal that belongs to no line. Apart from the NUL test, values are not judged
// here.
SettingsFile SettingsFile::parse(const QByteArray& contents) {
    SettingsFile file;
    QByteArray bytes = contents;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        file.refusals.push_back(
            {QStringLiteral("settings file"), 0,
             QCoreApplication::translate("SettingsFile", "is not valid UTF-8")});
        return file;
    }
    const QStringList known = allKeys();
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Counted from 1 over all lines, blank ones and comments included, as an editor shows
        // them; 0 is left free for "no line".
        const int number = int(i + 1);
        QString line = lines.at(i);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = trimmedBlanks(line);
        // A "#" opens a comment only as the first character after blanks. Further on it belongs to
        // the value: "key=/a#b" gives "/a#b".
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        // The first "=" divides the line, so a value may hold more of them: "key=a=b" gives the
        // value "a=b".
        const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
        if (equals < 0) {
            // There is no key to name, so the start of the line stands in for it, cut to 60
            // characters to keep the report short.
            file.refusals.push_back(
                {trimmed.left(60), number,
                 QCoreApplication::translate("SettingsFile", "is not a key=value line")});
            continue;
        }
        const QString key = trimmedBlanks(trimmed.left(equals));
        const QString value = trimmedBlanks(trimmed.mid(equals + 1));
        if (key.isEmpty()) {
            file.refusals.push_back(
                {QStringLiteral("(no key)"), number,
                 QCoreApplication::translate("SettingsFile", "the line has no key before \"=\"")});
            continue;
        }
        // The comparison is case-sensitive: a known key in other capitals is refused.
        if (!known.contains(key)) {
            file.refusals.push_back(
                {key, number,
                 QCoreApplication::translate("SettingsFile", "is not a known key (known keys: %1)")
                     .arg(known.join(QStringLiteral(", ")))});
            continue;
        }
        // A C string would end at it: what reaches the agent would not be what was given.
        if (value.contains(QChar(0))) {
            file.refusals.push_back(
                {key, number, QCoreApplication::translate("SettingsFile", "holds a NUL byte")});
            continue;
        }
        // The first value stays and the repeat is refused, even when both are equal. A line
        // refused above never became an entry, so it does not count as the first.
        if (const auto found = file.entries.find(key); found != file.entries.end()) {
            file.refusals.push_back(
                {key, number,
                 QCoreApplication::translate("SettingsFile", "is given twice (first on line %1)")
                     .arg(found->second.line)});
            continue;
        }
        // An empty value is an entry too: "key=" means given and empty, which makePlan treats
        // differently from a key that is missing.
        file.entries.emplace(key, Entry{value, number});
    }
    return file;
}

// Absent only when the key is not in the file; a key given without a value returns an empty
// string.
std::optional<QString> SettingsFile::value(const QString& key) const {
    const auto found = entries.find(key);
    if (found == entries.end())
        return std::nullopt;
    return found->second.value;
}

// The 0 for a key that is not in the file makes its refusal sort first and print without a line
// number.
int SettingsFile::lineOf(const QString& key) const {
    const auto found = entries.find(key);
    return found == entries.end() ? 0 : found->second.line;
}

QString defaultInstallationFolder() {
    return QStringLiteral("%1/Brellix Data Extractor Agent").arg(platform::homeFolder());
}

// Hands over the settings only, which include the installation path; the list of kept keys and the
// list of ignored ones stay in the plan for the caller to use.
void InstallationPlan::applyTo(InstallationModel& model) const {
    model.setSettings(settings);
}

// Opens first and then examines the open descriptor, so the file that was checked is the one that
// is read, even if the path is replaced in between. Each failure returns nothing, and the reason
// is stored only where the caller gave a place for it.
std::optional<QByteArray> readSettingsFile(const QString& path, QString* problem) {
    const auto fail = [&](const QString& why) -> std::optional<QByteArray> {
        if (problem)
            *problem = QStringLiteral("%1: %2").arg(path, why);
        return std::nullopt;
    };
    // Not blocking: a FIFO is refused, not waited on.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return fail(
            QCoreApplication::translate("SettingsFile", "the settings file cannot be read: ") +
            QString::fromLocal8Bit(std::strerror(errno)));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail(QCoreApplication::translate("SettingsFile",
                                                "the settings file must be a regular file"));
    }
    const QString tooLarge =
        QCoreApplication::translate("SettingsFile", "the settings file must be at most 1 MiB");
    // Refuses by the reported size before the buffer is allocated or anything is read.
    if (info.st_size > maximumSettingsFileSize) {
        ::close(fd);
        return fail(tooLarge);
    }
    // One byte more than allowed tells a file that grew meanwhile.
    QByteArray contents(maximumSettingsFileSize + 1, Qt::Uninitialized);
    qsizetype size = 0;
    while (size < contents.size()) {
        // A read may return less than was asked for, so each one continues where the last ended,
        // until the end of the file or a full buffer.
        const ssize_t n = ::read(fd, contents.data() + size, size_t(contents.size() - size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Saved before close(), which may set errno itself and so change the reason shown.
            const int why = errno;
            ::close(fd);
            return fail(
                QCoreApplication::translate("SettingsFile", "the settings file cannot be read: ") +
                QString::fromLocal8Bit(std::strerror(why)));
        }
        if (n == 0)
            break;
        size += n;
    }
    ::close(fd);
    // The buffer is full only when the file has more than the maximum. A file of exactly the
    // maximum leaves one byte free, the next read returns 0, and the contents are accepted.
    if (size > maximumSettingsFileSize)
        return fail(tooLarge);
    contents.truncate(size);
    return contents;
}

namespace {

// The two password names are for messages only. They are not in allKeys(), so parse never stores
// an entry under them. There is no default label, so compilers that check enum switches can point
// at a field added later.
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

// The value is shown only when the file gave one that is not empty. Password fields have no entry,
// so no password is appended here, and their line is 0.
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

// The same, for values that may come from the earlier installation's settings file.
void addKeptRefusals(std::vector<Refusal>& out, const std::vector<sv::Refusal>& found,
                     const SettingsFile& file, const QStringList& keptKeys) {
    for (const sv::Refusal& refusal : found) {
        const QString key = keyOf(refusal.field);
        QString reason = refusal.reason;
        // The file's value comes first. A key is among the kept ones only when the file does not
        // hold it, so the two additions never meet for one key.
        if (const auto value = file.value(key); value && !value->isEmpty())
            reason += shown(*value);
        else if (keptKeys.contains(key))
            reason += QCoreApplication::translate("SettingsFile",
                                                  " (kept from the installed agent settings file)");
        out.push_back({key, file.lineOf(key), reason});
    }
}

// Capitals do not matter: "ON" and "on" both give true. Anything else, the empty text included, is
// absent, which makePlan turns into a refusal.
std::optional<bool> readSwitch(const QString& text) {
    const QString lowered = text.toLower();
    if (lowered == u"on" || lowered == u"true" || lowered == u"yes" || lowered == u"1")
        return true;
    if (lowered == u"off" || lowered == u"false" || lowered == u"no" || lowered == u"0")
        return false;
    return std::nullopt;
}

} // namespace

namespace {

// The agent settings file of the installation already in the folder, when there is one.
Text installedSettingsFile(const QString& folder) {
    const AgentFilesInFolder files = agentFilesIn(folder);
    // A settings file counts only where the agent's jar was found as well. Without the jar the
    // folder is treated as holding no installation to keep values from.
    const Text settingsPath = files.jar ? files.settings : Text();
    if (!settingsPath || settingsPath->isEmpty())
        return Text();
    return settingsPath;
}

// At most this many refusals are listed; a file of nothing but bad lines says so in one more.
constexpr size_t listedRefusals = 20;

} // namespace

// Begins with the refusals from parse, so bad lines and bad values are reported together. With
// keepOldSettings the installed settings file stays in force and only has to exist; otherwise each
// value comes from the file or, failing that, from the earlier installation.
std::optional<InstallationPlan> makePlan(const SettingsFile& file, bool keepOldSettings,
                                         std::vector<Refusal>* refusalsOut) {
    std::vector<Refusal> refusals = file.refusals;
    InstallationPlan plan;
    plan.keepOldSettings = keepOldSettings;
    // The default applies only when the key is missing; a folder given as empty stays empty and
    // goes to validation like that.
    plan.installationFolder =
        file.value(keys::installationFolder).value_or(defaultInstallationFolder());
    InstallationSettings& settings = plan.settings;
    settings.installationPath = plan.installationFolder;
    settings.useSSL = true;

    // Absent means not given or not readable. An unreadable switch adds a refusal, which already
    // rules out a plan, and the remaining checks go on so that their problems are listed as well.
    std::optional<bool> sslSwitch;
    if (const auto ssl = file.value(keys::ssl)) {
        sslSwitch = readSwitch(*ssl);
        if (!sslSwitch)
            refusals.push_back(
                {keys::ssl, file.lineOf(keys::ssl),
                 QCoreApplication::translate("SettingsFile", "must be on or off") + shown(*ssl)});
    }
    const Text agentName = file.value(keys::agentName);
    settings.useAgentName = agentName.has_value();
    settings.agentNameValue = agentName;

    // A folder with a problem is not searched for an earlier installation below.
    const bool folderUsable = !sv::installationFolderProblem(plan.installationFolder);
    if (keepOldSettings) {
        if (sslSwitch)
            settings.useSSL = *sslSwitch;
        // As the wizard's "Replace (Keep Old Settings)": only the folder and the agent name
        // reach the record; the installed settings file stays as it is.
        std::vector<sv::Refusal> found =
            sv::validateInstallationSettings(settings, sv::Drivers::Optional);
        addRefusals(refusals, found, file);
        // Asked only when validation found nothing, so an unusable folder is not also reported as
        // holding no settings file.
        if (found.empty() && !installedSettingsFile(plan.installationFolder))
            refusals.push_back(
                {keys::installationFolder, file.lineOf(keys::installationFolder),
                 QCoreApplication::translate(
                     "SettingsFile", "holds no installed agent settings file to keep "
                                     "(leave out --keep-old-settings for a new installation)") +
                     shown(plan.installationFolder)});
        // Keys that have no effect in this mode are listed in the plan instead of being refused,
        // so the same file can be used with and without the option.
        for (const QString& key : allKeys())
            if (key != keys::installationFolder && key != keys::agentName && file.value(key))
                plan.ignoredKeys.append(key);
    } else {
        // The earlier installation's values, read before anything is archived or replaced.
        std::optional<InstallationSettings> earlier;
        // Tells an earlier file that sets SSL from one that says nothing about it; only the first
        // may replace the default of on.
        bool earlierSetsSSL = false;
        const Text installed =
            folderUsable ? installedSettingsFile(plan.installationFolder) : Text();
        if (installed) {
            QString problem;
            earlier = installed_settings::readFile(*installed, &problem, &earlierSetsSSL);
            // A settings file that exists but cannot be read is refused. Treating it as a first
            // installation would silently drop its values.
            if (!earlier)
                refusals.push_back(
                    {keys::installationFolder, file.lineOf(keys::installationFolder), problem});
        }
        // A key given in the file, else the earlier installation's value for it.
        const auto value = [&](const QString& key, const Text& earlierValue) -> Text {
            // A key given as empty also returns here, so "key=" clears the earlier value instead
            // of keeping it. The branch below records the key as kept, so call this once for each
            // key.
            if (const Text given = file.value(key))
                return given;
            if (earlier && earlierValue) {
                plan.keptKeys.append(key);
                return earlierValue;
            }
            return Text();
        };
        // The file's switch comes first, then an earlier setting, then the default of on set
        // above.
        if (sslSwitch) {
            settings.useSSL = *sslSwitch;
        } else if (earlier && earlierSetsSSL) {
            settings.useSSL = earlier->useSSL;
            plan.keptKeys.append(keys::ssl);
        }
        const InstallationSettings none;
        const InstallationSettings& from = earlier ? *earlier : none;

        settings.portValue = value(keys::port, from.portValue);
        settings.vendorValue = value(keys::vendor, from.vendorValue);
        settings.kestruneDriverPathValue =
            value(keys::kestruneDriver, from.kestruneDriverPathValue);
        settings.workingDirectoryValue = value(keys::workingFolder, from.workingDirectoryValue);
        settings.path1Value = value(keys::driver1, from.path1Value);
        // The earlier second driver only where the vendor still takes one.
        const std::optional<QString> vendorKey =
            settings.vendorValue ? sv::vendorKeyForNameOrKey(*settings.vendorValue) : std::nullopt;
        const bool twoDrivers = vendorKey && sv::vendorTakesTwoDrivers(*vendorKey);
        // Changing to a vendor with one driver drops the earlier second driver without listing it
        // as kept. A second driver given in the file is always taken over, so that validation can
        // judge it.
        settings.path2Value = file.value(keys::driver2) || twoDrivers
                                  ? value(keys::driver2, from.path2Value)
                                  : Text();
        // Runs once the values are filled in, because keptKeys has to be complete for its
        // messages, and before the port and vendor are rewritten below, so that it judges them as
        // they were given.
        addKeptRefusals(refusals, sv::validateInstallationSettings(settings), file, plan.keptKeys);
        // With an installed file that could not be read, the refusal above already says why, so
        // the port is not reported as missing on top of it.
        if (!settings.portValue && !earlier && !installed)
            refusals.push_back(
                {keys::port, 0,
                 QCoreApplication::translate("SettingsFile",
                                             "is required for a first installation (no agent "
                                             "settings file is installed in %1)")
                     .arg(plan.installationFolder)});

        // As the agent settings file writes them: the port in plain digits, the vendor's key.
        if (settings.portValue)
            if (const std::optional<Port> port = Port::parse(*settings.portValue))
                settings.portValue = port->text();
        // The key replaces the name only now, after validation has seen the given text; where no
        // key was found the vendor becomes absent.
        settings.vendorValue = vendorKey;

        const QStringList sslKeys = {keys::trustStore, keys::keyStore, keys::certificateName};
        if (settings.useSSL) {
            settings.trustStorePathValue = value(keys::trustStore, from.trustStorePathValue);
            settings.keyStoreValue = value(keys::keyStore, from.keyStoreValue);
            settings.certificateNameValue = value(keys::certificateName, from.certificateNameValue);
            // The passwords are read later, from standard input or the terminal.
            std::vector<sv::Refusal> found =
                sv::validateSslSettings(settings, sv::Passwords::Later);
            // The refusal is recognised by its translated text, so the wording and context here
            // must stay the same as in the validation; otherwise the plain "is required" is shown.
            for (sv::Refusal& refusal : found)
                if (refusal.reason ==
                    QCoreApplication::translate("SettingsValidation", "is required"))
                    refusal.reason =
                        QCoreApplication::translate("SettingsFile", "is required with ssl on");
            addKeptRefusals(refusals, found, file, plan.keptKeys);
        } else {
            // Refused even when given as empty, since only the presence of the key is tested.
            // Earlier store values are simply not carried over, as value() is not called for them.
            for (const QString& key : sslKeys)
                if (file.value(key))
                    refusals.push_back(
                        {key, file.lineOf(key),
                         QCoreApplication::translate("SettingsFile", "is only taken with ssl on")});
        }
    }

    // The refusals in the order of the file's lines, those about no line first.
    std::stable_sort(refusals.begin(), refusals.end(),
                     [](const Refusal& a, const Refusal& b) { return a.line < b.line; });
    if (refusals.size() > listedRefusals) {
        const size_t more = refusals.size() - listedRefusals;
        refusals.resize(listedRefusals);
        refusals.push_back(
            {QStringLiteral("settings file"), 0,
             QCoreApplication::translate("SettingsFile", "%1 more refusals are not listed")
                 .arg(more)});
    }
    // Written on success too, where it empties a list the caller had used before.
    if (refusalsOut)
        *refusalsOut = refusals;
    if (!refusals.empty())
        return std::nullopt;
    return plan;
}

// The settings made here hold nothing but the passwords, so validation may also object to the
// missing store paths and certificate name. Only refusals of the two password fields are passed
// on; makePlan has dealt with the others. An empty list means that both were accepted.
std::vector<Refusal> checkPasswords(const std::optional<QString>& trustStorePassword,
                                    const std::optional<QString>& keyStorePassword) {
    InstallationSettings ssl;
    ssl.trustStorePasswordValue = trustStorePassword;
    ssl.keyStorePasswordValue = keyStorePassword;
    std::vector<Refusal> refusals;
    for (const sv::Refusal& refusal : sv::validateSslSettings(ssl))
        if (refusal.field == sv::Field::TrustStorePassword ||
            refusal.field == sv::Field::KeyStorePassword)
            refusals.push_back({keyOf(refusal.field), 0, refusal.reason});
    return refusals;
}

} // namespace unattended
