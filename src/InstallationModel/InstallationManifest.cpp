#include "InstallationManifest.h"

#include "Platform/FileManager.h"
#include "Platform/SafeFolder.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace installation_manifest {
namespace {

constexpr qint64 manifestLimit = 1 << 20;

QString pathOf(const QString& folder) {
    return folder + QLatin1Char('/') + fileName();
}

// A file of the folder or of one sub-folder (Archive), never climbing out of it. Whether that
// sub-folder is a link now is for whoever acts on the entry to see.
bool isEntryName(const QString&, const QString& name) {
    const QStringList components = name.split(QLatin1Char('/'));
    if (components.size() > 2)
        return false;
    for (const QString& component : components)
        if (!isPlainName(component))
            return false;
    return true;
}

} // namespace

QString fileName() {
    return QStringLiteral(".installer-manifest.json");
}

QString stateOf(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0)
        return QString();
    if (S_ISLNK(info.st_mode)) {
        char target[4096];
        const ssize_t size = ::readlink(name.constData(), target, sizeof target);
        return size > 0 ? QStringLiteral("link:") + QFile::decodeName(QByteArray(target, size))
                        : QString();
    }
    if (!S_ISREG(info.st_mode))
        return QString();
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QString();
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return QString();
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return QString();
    return QStringLiteral("sha256:") + QString::fromLatin1(hash.result().toHex());
}

std::optional<Entries> read(const QString& folder, QString* problem) {
    const QString path = pathOf(folder);
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    const auto refuse = [&](const QString& why) {
        if (problem)
            *problem = QStringLiteral("The manifest %1 is not trusted and was not used (%2)")
                           .arg(path, why);
        return std::nullopt;
    };
    if (const QString file = dataFileProblem(path); !file.isEmpty())
        return refuse(file);
    QString reading;
    const std::optional<QByteArray> data = readBoundedFile(path, manifestLimit, &reading, false);
    if (!data)
        return refuse(reading);
    const QJsonDocument document = QJsonDocument::fromJson(*data);
    if (!document.isObject())
        return refuse(QStringLiteral("it is no manifest"));
    Entries entries;
    const QJsonObject files = document.object().value(QStringLiteral("files")).toObject();
    for (auto it = files.begin(); it != files.end(); ++it) {
        if (!isEntryName(folder, it.key()))
            return refuse(QStringLiteral("\"%1\" is no file of the folder").arg(it.key()));
        QStringList states;
        for (const QJsonValue& state : it.value().toArray())
            states.append(state.toString());
        entries[it.key()] = states;
    }
    return entries;
}

bool write(const QString& folder, const Entries& entries, QString* problem) {
    if (entries.empty()) {
        struct stat info {};
        return ::lstat(QFile::encodeName(pathOf(folder)).constData(), &info) != 0 ||
               removeItem(pathOf(folder));
    }
    QJsonObject files;
    for (const auto& [name, states] : entries)
        files.insert(name, QJsonArray::fromStringList(states));
    const QByteArray data = QJsonDocument(QJsonObject{{QStringLiteral("files"), files}})
                                .toJson(QJsonDocument::Indented);
    // Replaced by rename: a link planted at the name is replaced, never written through.
    return writeFileAtomically(pathOf(folder), data, problem, {0600});
}

bool record(const QString& folder, const QStringList& names, QString* problem, bool onlyCurrent) {
    QString untrusted;
    Entries entries = read(folder, &untrusted).value_or(Entries());
    if (!untrusted.isEmpty()) {
        if (problem)
            *problem = untrusted;
        return false;
    }
    for (const QString& name : names) {
        if (!isEntryName(folder, name))
            continue;
        const QString state = stateOf(folder + QLatin1Char('/') + name);
        if (state.isEmpty())
            continue;
        QStringList& states = entries[name];
        if (onlyCurrent)
            states.clear();
        if (!states.contains(state))
            states.append(state);
    }
    return write(folder, entries, problem);
}

} // namespace installation_manifest
