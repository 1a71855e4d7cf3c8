/*
 * Checks an installation's settings and returns what is wrong with them as data, without changing
 * a setting. Small rules for a single text (a path, a port, a vendor, an agent name) answer with a
 * reason or a kind; validateInstallationSettings and validateSslSettings run them field by field
 * and gather the refusals instead of stopping at the first. privacyFolderWarnings runs apart from
 * both and refuses nothing. The path rules ask the file system at the time of the call, so their
 * answers can go stale. The only state kept between calls is guardsForTesting.
 */
#include "SettingsValidation.h"

#include "InstallationModel.h"
#include "Platform/Bundle.h"
#include "Platform/FileManager.h"
#include "Platform/HomeFolder.h"
#include "Platform/Host.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace settings_validation {

// Goes beyond line feed and carriage return: vertical tab, form feed, next line (U+0085) and the
// Unicode line and paragraph separators count too.
bool containsLineBreak(const QString& text) {
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\n':
        case u'\r':
        case u'\v':
        case u'\f':
        case 0x0085:
        case 0x2028:
        case 0x2029:
            return true;
        default:
            break;
        }
    }
    return false;
}

PortText checkPortText(const QString& text) {
    if (text.isEmpty())
        return PortText::Empty;
    // Port::parse alone decides what is valid; everything below only sorts the texts it turns down
    // into kinds.
    if (Port::parse(text))
        return PortText::Valid;
    // Digits only, but too large: the field keeps them and refuses silently.
    QStringView digits(text);
    // Blanks around the number are cut off so that they don't turn a number into NotANumber. A
    // text of blanks alone ends up empty here and is NotANumber, not Empty.
    while (!digits.isEmpty() && (digits.front() == u' ' || digits.front() == u'\t'))
        digits = digits.mid(1);
    while (!digits.isEmpty() &&
           (digits.back() == u' ' || digits.back() == u'\t' || digits.back() == u'\r'))
        digits.chop(1);
    bool allDigits = !digits.isEmpty();
    // Compares with '0' to '9' because QChar::isDigit would also accept the digits of other
    // scripts.
    for (const QChar c : digits)
        allDigits = allDigits && c >= u'0' && c <= u'9';
    if (!allDigits)
        return PortText::NotANumber;
    // Counting zeros needs no conversion, so a number of any length is sorted without overflow:
    // "000" has 3 zeros in 3 characters and is Zero, "70000" has 4 in 5 and is OutOfRange.
    return digits.count(u'0') == digits.size() ? PortText::Zero : PortText::OutOfRange;
}

// Returns the key in the model's own spelling, whatever case the text had, so callers can compare
// the result exactly.
std::optional<QString> vendorKeyForNameOrKey(const QString& text) {
    for (qint64 type = 0; type <= 5; ++type) {
        const QString name = InstallationModel::vendorNameForType(type);
        // A vendor without a key of its own goes by its name, here and in vendorTakesTwoDrivers;
        // both must fall back the same way or their keys would not match.
        const QString key = InstallationModel::vendorKeyForName(name).value_or(name);
        if (text.compare(name, Qt::CaseInsensitive) == 0 ||
            text.compare(key, Qt::CaseInsensitive) == 0)
            return key;
    }
    return std::nullopt;
}

// The comparison is case-sensitive, so pass a key that vendorKeyForNameOrKey returned, not the
// text a user typed.
bool vendorTakesTwoDrivers(const QString& vendorKey) {
    const QString teradata = InstallationModel::vendorNameForType(1);
    return vendorKey == InstallationModel::vendorKeyForName(teradata).value_or(teradata);
}

namespace {
// What a path of either kind must be as a text.
std::optional<QString> pathTextProblem(const QString& path) {
    if (path.isEmpty())
        return QCoreApplication::translate("SettingsValidation", "is empty");
    if (containsLineBreak(path))
        return QCoreApplication::translate("SettingsValidation", "holds a line break");
    // System calls read a path only up to its first NUL, so the file checked or opened would not
    // be the one the text names.
    if (path.contains(QChar(0)))
        return QCoreApplication::translate("SettingsValidation", "holds a NUL byte");
    if (!QDir::isAbsolutePath(path))
        return QCoreApplication::translate("SettingsValidation", "must be an absolute path");
    return std::nullopt;
}
} // namespace

std::optional<QString> filePathProblem(const QString& path) {
    if (auto problem = pathTextProblem(path))
        return problem;
    // Only read once fileExists has said yes, which is why the missing file is ruled out first.
    bool isDirectory = false;
    if (!platform::fileExists(path, &isDirectory))
        return QCoreApplication::translate("SettingsValidation", "does not exist");
    if (isDirectory)
        return QCoreApplication::translate("SettingsValidation", "is a folder, not a file");
    // Readable means readable for the user this process runs as.
    if (!QFileInfo(path).isReadable())
        return QCoreApplication::translate("SettingsValidation", "cannot be read");
    return std::nullopt;
}

std::optional<QString> folderPathProblem(const QString& path) {
    if (auto problem = pathTextProblem(path))
        return problem;
    bool isDirectory = false;
    // A folder that doesn't exist yet passes, since it can still be created; only an existing file
    // in its place is refused.
    if (platform::fileExists(path, &isDirectory) && !isDirectory)
        return QCoreApplication::translate("SettingsValidation", "is a file, not a folder");
    return std::nullopt;
}

bool isInsideBundle(const QString& path) {
    const QString bundle = platform::Bundle::mainBundle().bundlePath();
    // Without a bundle path nothing counts as inside, so the folder is not refused on that ground.
    return !bundle.isEmpty() && platform::isInsideFolder(path, bundle);
}

std::optional<QString> installationFolderProblem(const QString& path) {
    if (auto problem = folderPathProblem(path))
        return problem;
    if (isInsideBundle(path))
        return QCoreApplication::translate("SettingsValidation",
                                           "lies inside the installer's bundle %1")
            .arg(platform::Bundle::mainBundle().bundlePath());
    return std::nullopt;
}

bool isInPrivacyFolder(const QString& path, const QString& home) {
    if (!QDir::isAbsolutePath(path) || !QDir::isAbsolutePath(home))
        return false;
    // cleanPath removes "." and ".." from the text without following links; the caller resolves
    // those. Comparing whole components keeps "/Users/me2/Documents" out of the home "/Users/me".
    const QStringList inner = QDir::cleanPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QStringList outer = QDir::cleanPath(home).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The home folder itself and anything shorter is outside. This also makes sure that
    // inner[outer.size()] exists below.
    if (inner.size() <= outer.size())
        return false;
    const auto same = [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) == 0;
    };
    for (qsizetype i = 0; i < outer.size(); ++i)
        if (!same(inner[i], outer[i]))
            return false;
    // The first component below home: for the home "/Users/me" and the path
    // "/Users/me/Documents/x" it is inner[2], "Documents". The protected folder itself counts as
    // well as what lies in it.
    const QString first = inner[outer.size()];
    if (same(first, QStringLiteral("Documents")) || same(first, QStringLiteral("Desktop")) ||
        same(first, QStringLiteral("Downloads")))
        return true;
    // Library alone is not protected, so a second component must follow; the size test comes first
    // to keep that index in range.
    return inner.size() > outer.size() + 1 && same(first, QStringLiteral("Library")) &&
           same(inner[outer.size() + 1], QStringLiteral("Mobile Documents"));
}

QString privacyFolderWarning(const QString& path) {
    return QCoreApplication::translate(
               "SettingsValidation",
               "%1 lies in a folder macOS protects: the agent, started by launchd, cannot read "
               "it without Full Disk Access.")
        .arg(path);
}

namespace {
// Absent means the host is asked. The value stays set for the whole process until a test puts it
// back to absent.
std::optional<bool> guardsForTesting;
} // namespace

void setGuardsPrivacyFoldersForTesting(std::optional<bool> guards) {
    guardsForTesting = guards;
}

std::vector<Warning> privacyFolderWarnings(const InstallationSettings& settings) {
    if (!guardsForTesting.value_or(platform::host::guardsPrivacyFolders()))
        return {};
    const QString home = platform::homeFolder();
    std::vector<Warning> warnings;
    // Skips paths that are absent, empty or malformed as text: those are for the validation to
    // refuse. Each field gets at most one warning, and its text shows the path as given, not the
    // resolved one.
    const auto check = [&](Field field, const Text& path) {
        if (!path || path->isEmpty() || pathTextProblem(*path))
            return;
        // A link from elsewhere into Documents is refused just the same.
        if (isInPrivacyFolder(*path, home) ||
            isInPrivacyFolder(platform::resolvedPath(*path), platform::resolvedPath(home)))
            warnings.push_back({field, privacyFolderWarning(*path)});
    };
    check(Field::InstallationFolder, settings.installationPath);
    check(Field::KestruneDriver, settings.kestruneDriverPathValue);
    check(Field::WorkingFolder, settings.workingDirectoryValue);
    check(Field::Driver1, settings.path1Value);
    check(Field::Driver2, settings.path2Value);
    // Without SSL the stores are not used, so paths left in their fields give no warning.
    if (settings.useSSL) {
        check(Field::TrustStore, settings.trustStorePathValue);
        check(Field::KeyStore, settings.keyStoreValue);
    }
    return warnings;
}

std::optional<QString> agentNameProblem(const QString& name) {
    if (name.isEmpty())
        return QCoreApplication::translate("SettingsValidation", "must not be empty");
    if (containsLineBreak(name))
        return QCoreApplication::translate("SettingsValidation", "holds a line break");
    if (name.contains(QChar(0)))
        return QCoreApplication::translate("SettingsValidation", "holds a NUL byte");
    // The empty name has returned above, so front() and back() have a character to read. isSpace
    // also covers tabs and Unicode spaces such as the no-break space.
    if (name.front().isSpace() || name.back().isSpace())
        return QCoreApplication::translate("SettingsValidation",
                                           "must not begin or end with a blank");
    return std::nullopt;
}

namespace {

// Judges the value, not the reason. The two agree because the path and name rules test for a line
// break before anything else a non-empty text can fail.
Fault faultOf(const QString& value) {
    return containsLineBreak(value) ? Fault::LineBreak : Fault::Other;
}

// Adds at most one refusal. A value that is not required may be absent or empty, but a line break
// or NUL byte is refused either way.
void checkText(std::vector<Refusal>& refusals, Field field, const std::optional<QString>& value,
               bool required) {
    if (!value) {
        if (required)
            refusals.push_back(
                {field, QCoreApplication::translate("SettingsValidation", "is required")});
        return;
    }
    if (containsLineBreak(*value))
        refusals.push_back({field,
                            QCoreApplication::translate("SettingsValidation", "holds a line break"),
                            Fault::LineBreak});
    else if (value->contains(QChar(0)))
        refusals.push_back(
            {field, QCoreApplication::translate("SettingsValidation", "holds a NUL byte")});
    else if (required && value->isEmpty())
        refusals.push_back(
            {field, QCoreApplication::translate("SettingsValidation", "must not be empty")});
}

// Not being required only excuses an absent path; one that is given must still name a readable
// file.
void checkFile(std::vector<Refusal>& refusals, Field field, const std::optional<QString>& path,
               bool required) {
    if (!path) {
        if (required)
            refusals.push_back(
                {field, QCoreApplication::translate("SettingsValidation", "is required")});
        return;
    }
    if (auto problem = filePathProblem(*path))
        refusals.push_back({field, *problem, faultOf(*path)});
}

void checkFolder(std::vector<Refusal>& refusals, Field field, const std::optional<QString>& path) {
    if (!path)
        return;
    if (auto problem = folderPathProblem(*path))
        refusals.push_back({field, *problem, faultOf(*path)});
}

} // namespace

// The refusals come in the order of Field, at most one for each; an empty list means the settings
// are accepted.
std::vector<Refusal> validateInstallationSettings(const InstallationSettings& settings,
                                                  Drivers drivers) {
    const bool required = drivers == Drivers::Required;
    std::vector<Refusal> refusals;
    if (settings.installationPath) {
        const QString& folder = *settings.installationPath;
        // The folder rule runs on its own first, so that what installationFolderProblem still
        // finds is the place inside the bundle and can carry that fault.
        if (auto problem = folderPathProblem(folder))
            refusals.push_back({Field::InstallationFolder, *problem, faultOf(folder)});
        else if (auto inside = installationFolderProblem(folder))
            refusals.push_back({Field::InstallationFolder, *inside, Fault::InsideBundle});
    }

    if (settings.portValue) {
        // Settled before checkPortText, which has no kind for a line break and trims a carriage
        // return at the end.
        if (containsLineBreak(*settings.portValue)) {
            refusals.push_back(
                {Field::Port,
                 QCoreApplication::translate("SettingsValidation", "holds a line break"),
                 Fault::LineBreak});
        } else {
            switch (checkPortText(*settings.portValue)) {
            case PortText::Valid:
                break;
            case PortText::Zero:
                refusals.push_back(
                    {Field::Port, QCoreApplication::translate("SettingsValidation",
                                                              "must not be 0: no agent can be "
                                                              "reached on port 0")});
                break;
            case PortText::Empty:
                refusals.push_back({Field::Port, QCoreApplication::translate("SettingsValidation",
                                                                             "must not be empty")});
                break;
            case PortText::NotANumber:
                refusals.push_back(
                    {Field::Port, QCoreApplication::translate(
                                      "SettingsValidation",
                                      "must be a number from 1 to 65535 in plain digits")});
                break;
            case PortText::OutOfRange:
                refusals.push_back(
                    {Field::Port, QCoreApplication::translate("SettingsValidation",
                                                              "must lie within 1 to 65535")});
                break;
            }
        }
    }

    // With no vendor given these defaults stand, so a second driver is refused; with Teradata it
    // is checked as a file.
    bool twoDrivers = false;
    bool knownVendor = true;
    if (settings.vendorValue) {
        const auto key = vendorKeyForNameOrKey(*settings.vendorValue);
        if (!key)
            refusals.push_back(
                {Field::Vendor,
                 QCoreApplication::translate("SettingsValidation",
                                             "must be one of Oracle, Teradata, Netezza, Greenplum, "
                                             "Vertica, MS SQL Server (or SQLSERVER)")});
        else
            twoDrivers = vendorTakesTwoDrivers(*key);
        knownVendor = key.has_value();
    }

    checkFile(refusals, Field::KestruneDriver, settings.kestruneDriverPathValue, required);
    checkFolder(refusals, Field::WorkingFolder, settings.workingDirectoryValue);
    checkFile(refusals, Field::Driver1, settings.path1Value, required);
    // For a text that names no vendor, whether a second driver belongs is unknown.
    if (twoDrivers)
        checkFile(refusals, Field::Driver2, settings.path2Value, required);
    else if (settings.path2Value && knownVendor)
        refusals.push_back({Field::Driver2,
                            QCoreApplication::translate("SettingsValidation",
                                                        "is only taken with the vendor Teradata")});

    // A name left in the settings is ignored while useAgentName is off.
    if (settings.useAgentName) {
        if (!settings.agentNameValue)
            refusals.push_back({Field::AgentName,
                                QCoreApplication::translate("SettingsValidation", "is required")});
        else if (auto problem = agentNameProblem(*settings.agentNameValue))
            refusals.push_back({Field::AgentName, *problem, faultOf(*settings.agentNameValue)});
    }
    return refusals;
}

// Does not look at useSSL itself: calling it for an installation without SSL would demand stores
// and a certificate name.
std::vector<Refusal> validateSslSettings(const InstallationSettings& settings,
                                         Passwords passwords) {
    std::vector<Refusal> refusals;
    checkFile(refusals, Field::TrustStore, settings.trustStorePathValue, true);
    checkFile(refusals, Field::KeyStore, settings.keyStoreValue, true);
    // Passwords only travel as import arguments, so a line break does them no harm; they only
    // must not be empty.
    if (passwords == Passwords::Checked) {
        // Absent and empty count as the same here, because both leave the import without a
        // password.
        if (!settings.trustStorePasswordValue || settings.trustStorePasswordValue->isEmpty())
            refusals.push_back(
                {Field::TrustStorePassword,
                 QCoreApplication::translate("SettingsValidation", "must not be empty")});
        if (!settings.keyStorePasswordValue || settings.keyStorePasswordValue->isEmpty())
            refusals.push_back(
                {Field::KeyStorePassword,
                 QCoreApplication::translate("SettingsValidation", "must not be empty")});
    }
    // An argument ends at a NUL byte: the agent would get another password than the one given.
    if (settings.trustStorePasswordValue && settings.trustStorePasswordValue->contains(QChar(0)))
        refusals.push_back({Field::TrustStorePassword,
                            QCoreApplication::translate("SettingsValidation", "holds a NUL byte")});
    // Like the check above, this applies with Passwords::Later too, whenever a password is already
    // there. An empty one holds no NUL, so a password is never refused twice.
    if (settings.keyStorePasswordValue && settings.keyStorePasswordValue->contains(QChar(0)))
        refusals.push_back({Field::KeyStorePassword,
                            QCoreApplication::translate("SettingsValidation", "holds a NUL byte")});
    checkText(refusals, Field::CertificateName, settings.certificateNameValue, true);
    return refusals;
}

} // namespace settings_validation
