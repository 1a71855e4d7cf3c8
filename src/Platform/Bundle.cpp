#include "Bundle.h"

#include "FileManager.h"
#include "Host.h"
#include "PropertyList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <mutex>
#include <plist/plist++.h>

namespace platform {
namespace {
std::mutex mainBundleMutex;
std::optional<Bundle>& overridden() {
    static std::optional<Bundle> bundle;
    return bundle;
}

// Also before the application object exists: main() loads the wizard from the bundle.
QString executablePath() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFile::decodeName(host::executableFile().c_str());
}
} // namespace

Bundle::Bundle(QString bundlePath) : bundlePath_(std::move(bundlePath)) {
    const auto info = readDictionary(infoPlistPath());
    if (!info)
        return;
    for (auto it = info->Begin(); it != info->End(); ++it) {
        const QString key = QString::fromStdString(it->first);
        if (auto value = stringValue(*info, key))
            info_.emplace(key, *value);
    }
}

Bundle Bundle::mainBundle() {
    {
        std::lock_guard lock(mainBundleMutex);
        if (overridden())
            return *overridden();
    }
    // <bundle>/Contents/MacOS/<executable>
    QDir dir = QFileInfo(executablePath()).absoluteDir();
    dir.cdUp();
    dir.cdUp();
    static const Bundle bundle(dir.absolutePath());
    return bundle;
}

void Bundle::setMainBundle(const std::optional<Bundle>& bundle) {
    std::lock_guard lock(mainBundleMutex);
    overridden() = bundle;
}

QString Bundle::resourcePath() const {
    return bundlePath_ + QStringLiteral("/Contents/Resources");
}

QString Bundle::infoPlistPath() const {
    return bundlePath_ + QStringLiteral("/Contents/Info.plist");
}

std::optional<QString> Bundle::pathForResource(const QString& name, const QString& type) const {
    QString path = resourcePath() + QLatin1Char('/') + name;
    if (!type.isEmpty())
        path += QLatin1Char('.') + type;
    bool isDirectory = false;
    if (!fileExists(path, &isDirectory) || isDirectory)
        return std::nullopt;
    return path;
}

std::optional<QString> Bundle::objectForInfoDictionaryKey(const QString& key) const {
    const auto found = info_.find(key);
    if (found == info_.end())
        return std::nullopt;
    return found->second;
}

QString Bundle::bundleIdentifier() const {
    return objectForInfoDictionaryKey(QStringLiteral("CFBundleIdentifier")).value_or(QString());
}

bool Bundle::isTranslocatedPath(const QString& path) {
    if (!path.startsWith(QLatin1Char('/')))
        return false;
    const QStringList parts = QDir::cleanPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // /var is a link to /private/var.
    const qsizetype start = parts.size() > 2 && parts[0] == u"private" ? 1 : 0;
    if (parts.size() < start + 2 || parts[start] != u"var" || parts[start + 1] != u"folders")
        return false;
    const qsizetype at = parts.indexOf(QStringLiteral("AppTranslocation"), start + 2);
    return at > 0 && at + 1 < parts.size();
}

QString Bundle::translocationProblem() const {
    if (!host::translocatesApps() || !isTranslocatedPath(bundlePath_))
        return QString();
    // A copy in a random read-only place: the folder the app was put into, and what lies beside
    // it there, cannot be found from it.
    const QString name = QFileInfo(bundlePath_).fileName();
    return QCoreApplication::translate(
               "Bundle", "the installer runs from %1, a read-only copy that macOS makes of an app "
                         "from a download or disk image that is still quarantined (App "
                         "Translocation), where it cannot rely on the files beside it: move %2 "
                         "into /Applications with the Finder and open it there, or remove the "
                         "quarantine with xattr -d com.apple.quarantine on %2 where it lies")
        .arg(bundlePath_, name);
}

} // namespace platform
