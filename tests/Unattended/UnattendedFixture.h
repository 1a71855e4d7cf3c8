#pragma once

#include "Platform/PropertyList.h"
#include "TestSupport.h"
#include "Unattended/CommandLine.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <plist/plist.h>

namespace testing {

// The passwords of the SSL runs: shell characters, a blank and a non-ASCII letter, and nothing
// the agent's store would escape.
inline const QString trustPassword = QStringLiteral("Tr-$(whoami) 'pw' \u00E4");
inline const QString keyPassword = QStringLiteral("-Key;pw|`x`");

// "ProgramArguments" of a property list file, read with libplist's C interface: the C++
// wrapper's arrays read from a file come back without their elements.
inline std::optional<QStringList> programArguments(const QString& path) {
    const QByteArray data = readFile(path);
    plist_t root = platform::parsePropertyList(data);
    if (!root)
        return std::nullopt;
    std::optional<QStringList> result;
    plist_t array = plist_get_node_type(root) == PLIST_DICT
                        ? plist_dict_get_item(root, "ProgramArguments")
                        : nullptr;
    if (array && plist_get_node_type(array) == PLIST_ARRAY) {
        result = QStringList();
        for (uint32_t i = 0; i < plist_array_get_size(array); ++i) {
            char* text = nullptr;
            plist_get_string_val(plist_array_get_item(array, i), &text);
            result->append(QString::fromUtf8(text ? text : ""));
            std::free(text);
        }
    }
    plist_free(root);
    return result;
}

// A console that keeps what is printed and hands out scripted input lines.
class CapturedConsole {
public:
    explicit CapturedConsole(QStringList input = {}) : input_(std::move(input)) {}
    unattended::Console console() {
        unattended::Console c;
        c.out = [this](const QString& text) {
            std::lock_guard lock(mutex_);
            out_.append(text);
        };
        c.err = [this](const QString& text) {
            std::lock_guard lock(mutex_);
            err_.append(text);
        };
        c.readPassword = [this](const QString&) -> std::optional<QString> {
            std::lock_guard lock(mutex_);
            if (input_.isEmpty())
                return std::nullopt;
            return input_.takeFirst();
        };
        return c;
    }
    QStringList out() const {
        std::lock_guard lock(mutex_);
        return out_;
    }
    QStringList err() const {
        std::lock_guard lock(mutex_);
        return err_;
    }

private:
    mutable std::mutex mutex_;
    QStringList input_;
    QStringList out_;
    QStringList err_;
};

// A home, a bundle with the built agent, recording host programs (java runs the real one) and
// the files a settings file names.
class UnattendedFixture {
public:
    UnattendedFixture() {
        host.setScript(QStringLiteral("javac"), QStringLiteral("echo 'javac 17.0.2'"));
        host.setScript(QStringLiteral("java"), QStringLiteral("exec /usr/bin/java \"$@\""));
        kestrune = files.filePath(QStringLiteral("kestrune driver.jar"));
        driver1 = files.filePath(QStringLiteral("driver 1.jar"));
        driver2 = files.filePath(QStringLiteral("driver 2.jar"));
        trustStore = files.filePath(QStringLiteral("trust.jks"));
        keyStore = files.filePath(QStringLiteral("key.jks"));
        for (const QString& path : {kestrune, driver1, driver2, trustStore, keyStore})
            writeFile(path, "binary");
        folder = home.path() + QStringLiteral("/Agent folder");
        settingsPath = files.filePath(QStringLiteral("agent.conf"));
    }

    // A settings file of SSL on with every value; each change replaces or removes a key.
    QString writeSettings(const std::map<QString, QString>& changes = {}) const {
        std::map<QString, QString> values = {
            {QStringLiteral("installation.folder"), folder},
            {QStringLiteral("port"), QString::number(port)},
            {QStringLiteral("vendor"), QStringLiteral("Teradata")},
            {QStringLiteral("kestrune.driver"), kestrune},
            {QStringLiteral("working.folder"), files.path()},
            {QStringLiteral("driver.1"), driver1},
            {QStringLiteral("driver.2"), driver2},
            {QStringLiteral("ssl"), QStringLiteral("on")},
            {QStringLiteral("truststore"), trustStore},
            {QStringLiteral("keystore"), keyStore},
            {QStringLiteral("certificate.name"), QStringLiteral("agent-cert")},
            {QStringLiteral("agent.name"), QStringLiteral("Agent \u00D6st")},
        };
        for (const auto& [key, value] : changes) {
            if (value.isNull())
                values.erase(key);
            else
                values[key] = value;
        }
        QString text = QStringLiteral("# written by the test\n");
        for (const auto& [key, value] : values)
            text += key + QLatin1Char('=') + value + QLatin1Char('\n');
        writeFile(settingsPath, text.toUtf8());
        return settingsPath;
    }

    QStringList arguments(const QStringList& extra = {}) const {
        return QStringList{QStringLiteral("--unattended"), QStringLiteral("--accept-license"),
                           QStringLiteral("--settings"), settingsPath} +
               extra;
    }

    // Every file under the folder, the agent's own store of imported values left out.
    static QStringList filesUnder(const QString& root) {
        QStringList result;
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!path.endsWith(QLatin1String("imported-values.store")))
                result.append(path);
        }
        return result;
    }

    // Every file the installer wrote: the installation folder and the home folder.
    QStringList filesContaining(const QString& secret) const {
        QStringList found;
        for (const QString& path : filesUnder(home.path()))
            if (readFile(path).contains(secret.toUtf8()))
                found.append(path);
        return found;
    }

    // The imported values, read back from the agent's store.
    QString importedValue(const QString& name) const {
        const auto values = importedValues(folder);
        const auto found = values.find(name);
        return found == values.end() ? QString() : found->second;
    }

    TemporaryHome home;
    FixtureBundle bundle;
    FakeHost host;
    QTemporaryDir files;
    quint16 port = freePort();
    QString kestrune, driver1, driver2, trustStore, keyStore, folder, settingsPath;
};

} // namespace testing
