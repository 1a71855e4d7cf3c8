#pragma once

#include <QString>
#include <map>
#include <optional>

namespace platform {

// An application bundle: <name>.app/Contents/{MacOS,Info.plist,Resources}.
class Bundle {
public:
    explicit Bundle(QString bundlePath);

    // The bundle the running executable sits in, unless a test has set another.
    static Bundle mainBundle();
    static void setMainBundle(const std::optional<Bundle>& bundle);

    const QString& bundlePath() const { return bundlePath_; }
    QString resourcePath() const;
    QString infoPlistPath() const;
    // The resource's path when the file exists; absent otherwise.
    std::optional<QString> pathForResource(const QString& name, const QString& type) const;
    // The text value of an information key; absent when missing or not a text.
    std::optional<QString> objectForInfoDictionaryKey(const QString& key) const;
    QString bundleIdentifier() const;

    // Whether the path lies in the read-only copy that Gatekeeper's App Translocation runs a
    // quarantined app from: /private/var/folders/…/AppTranslocation/<id>/d/<name>.app.
    static bool isTranslocatedPath(const QString& path);
    // Why the installer does not run from where this bundle is, where the host moves it aside
    // (App Translocation); empty when it runs where it was put.
    QString translocationProblem() const;

private:
    QString bundlePath_;
    std::map<QString, QString> info_;
};

} // namespace platform
