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

private:
    QString bundlePath_;
    std::map<QString, QString> info_;
};

} // namespace platform
