/*
 * Keeps a JSON record, inside an installation folder, of the files made there with their known
 * states, and of logs outside it. Reading checks the file itself and then every name in it, and
 * one bad name refuses the whole record. A change reads the full manifest, alters its files or its
 * logs, and writes everything back, so the other half survives. Nothing is cached and no lock
 * spans the read and the write: changes to the same folder must not overlap.
 */
#include "InstallationManifest.h"

#include "Platform/FileManager.h"
#include "Platform/HomeFolder.h"
#include "Platform/SafeFolder.h"

#include <QCoreApplication>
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

// In bytes: 1 << 20 is 1,048,576, the most that is read of a manifest.
constexpr qint64 manifestLimit = 1 << 20;

QString pathOf(const QString& folder) {
    return folder + QLatin1Char('/') + fileName();
}

// A file of the folder or of one sub-folder (Archive), never climbing out of it. Whether that
// sub-folder is a link now is for whoever acts on the entry to see.
bool isEntryName(const QString&, const QString& name) {
    // Looks at the text of the name alone: "Archive/x" has two components and may pass, "a/b/c"
    // has three and is refused.
    const QStringList components = name.split(QLatin1Char('/'));
    if (components.size() > 2)
        return false;
    for (const QString& component : components)
        if (!isPlainName(component))
            return false;
    return true;
}

// A log the installation caused: a file of the user's ~/Library/Logs, by its clean path.
bool isLogPath(const QString& path) {
    // The closing slash matters: without it, a sibling such as "Logs2" would match the prefix too.
    const QString logs = homeFolder() + QStringLiteral("/Library/Logs/");
    return path.startsWith(logs) && isPlainName(path.mid(logs.size()));
}

struct Manifest {
    Entries files;
    QStringList logs;
};

// Three results: a manifest, absent without a problem (no file), or absent with one (refused). The
// problem is set only on refusal and never cleared, so a caller that tells the last two apart must
// pass in an empty string.
std::optional<Manifest> readManifest(const QString& folder, QString* problem) {
    const QString path = pathOf(folder);
    struct stat info {};
    // lstat does not follow links, so a link whose target is gone still counts as present and goes
    // on to the checks, instead of passing for a folder without a manifest.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    const auto refuse = [&](const QString& why) {
        if (problem)
            *problem =
                QCoreApplication::translate("InstallationManifest",
                                            "The manifest %1 is not trusted and was not used (%2)")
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
    // Malformed JSON gives a null document, which is no object either, so both cases end here.
    if (!document.isObject())
        return refuse(QCoreApplication::translate("InstallationManifest", "it is no manifest"));
    Manifest manifest;
    // A missing "files" or "logs", or one of another type, reads as empty and is not refused.
    // writeManifest relies on this when it leaves out an empty "logs".
    const QJsonObject files = document.object().value(QStringLiteral("files")).toObject();
    for (auto it = files.begin(); it != files.end(); ++it) {
        if (!isEntryName(folder, it.key()))
            return refuse(QCoreApplication::translate("InstallationManifest",
                                                      "\"%1\" is no file of the folder")
                              .arg(it.key()));
        QStringList states;
        for (const QJsonValue& state : it.value().toArray())
            states.append(state.toString());
        manifest.files[it.key()] = states;
    }
    for (const QJsonValue& log : document.object().value(QStringLiteral("logs")).toArray()) {
        if (!isLogPath(log.toString()))
            return refuse(QCoreApplication::translate("InstallationManifest",
                                                      "\"%1\" is no log of this user's")
                              .arg(log.toString()));
        manifest.logs.append(log.toString());
    }
    return manifest;
}

bool writeManifest(const QString& folder, const Manifest& manifest, QString* problem) {
    // An empty manifest is kept as no file at all. If there was none to begin with, that is
    // success already.
    if (manifest.files.empty() && manifest.logs.isEmpty()) {
        struct stat info {};
        return ::lstat(QFile::encodeName(pathOf(folder)).constData(), &info) != 0 ||
               removeItem(pathOf(folder));
    }
    QJsonObject files;
    for (const auto& [name, states] : manifest.files)
        files.insert(name, QJsonArray::fromStringList(states));
    QJsonObject document{{QStringLiteral("files"), files}};
    if (!manifest.logs.isEmpty())
        document.insert(QStringLiteral("logs"), QJsonArray::fromStringList(manifest.logs));
    const QByteArray data = QJsonDocument(document).toJson(QJsonDocument::Indented);
    // Replaced by rename: a link planted at the name is replaced, never written through.
    return writeFileAtomically(pathOf(folder), data, problem, {0600});
}

// The manifest as it is, empty when there is none; absent when it is not trusted.
std::optional<Manifest> currentManifest(const QString& folder, QString* problem) {
    // A string of its own, because the caller's may be null or hold an older text, and only an
    // empty one here tells a folder without a manifest from a refused one.
    QString untrusted;
    std::optional<Manifest> manifest = readManifest(folder, &untrusted);
    if (!untrusted.isEmpty()) {
        if (problem)
            *problem = untrusted;
        return std::nullopt;
    }
    return manifest.value_or(Manifest());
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
    // A link's state is its target path, not the contents behind it: editing the target file
    // leaves the state as it was, pointing the link elsewhere changes it. readlink adds no
    // terminator, so the size bounds the text.
    if (S_ISLNK(info.st_mode)) {
        char target[4096];
        const ssize_t size = ::readlink(name.constData(), target, sizeof target);
        return size > 0 ? QStringLiteral("link:") + QFile::decodeName(QByteArray(target, size))
                        : QString();
    }
    if (!S_ISREG(info.st_mode))
        return QString();
    // The path may have changed since lstat: O_NOFOLLOW makes the open fail on a link, and
    // O_NONBLOCK keeps it from waiting on a pipe that has no writer.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QString();
    QFile file;
    // Once opened, the QFile closes the descriptor on every return below; when opening fails, it
    // is still this function's to close.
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
    const std::optional<Manifest> manifest = readManifest(folder, problem);
    return manifest ? std::optional<Entries>(manifest->files) : std::nullopt;
}

std::optional<QStringList> readLogs(const QString& folder, QString* problem) {
    const std::optional<Manifest> manifest = readManifest(folder, problem);
    return manifest ? std::optional<QStringList>(manifest->logs) : std::nullopt;
}

// The present manifest is read first to keep its logs, and a refused one is left untouched. The
// entries go in unchecked: a name that isEntryName rejects would make the next read refuse the
// whole manifest.
bool write(const QString& folder, const Entries& entries, QString* problem) {
    std::optional<Manifest> manifest = currentManifest(folder, problem);
    if (!manifest)
        return false;
    manifest->files = entries;
    return writeManifest(folder, *manifest, problem);
}

// Unlike recordLogs, this does not filter the paths. Each must satisfy isLogPath, or the next read
// refuses the manifest, its files included.
bool writeLogs(const QString& folder, const QStringList& paths, QString* problem) {
    std::optional<Manifest> manifest = currentManifest(folder, problem);
    if (!manifest)
        return false;
    manifest->logs = paths;
    return writeManifest(folder, *manifest, problem);
}

bool recordLogs(const QString& folder, const QStringList& paths, QString* problem) {
    if (paths.isEmpty())
        return true;
    QString untrusted;
    std::optional<Manifest> manifest = readManifest(folder, &untrusted);
    if (!untrusted.isEmpty()) {
        if (problem)
            *problem = untrusted;
        return false;
    }
    // Only beside what the installation made: a log alone is no installation.
    if (!manifest)
        return true;
    // Paths outside the user's log folder and those already listed are passed over without a
    // problem, so recording the same log twice leaves one entry.
    for (const QString& path : paths)
        if (isLogPath(path) && !manifest->logs.contains(path))
            manifest->logs.append(path);
    return writeManifest(folder, *manifest, problem);
}

// States add up across installations: a file recorded as A and later as B keeps both, so either
// content is still known as the installer's. With onlyCurrent, B alone remains.
bool record(const QString& folder, const QStringList& names, QString* problem, bool onlyCurrent) {
    std::optional<Manifest> manifest = currentManifest(folder, problem);
    if (!manifest)
        return false;
    for (const QString& name : names) {
        if (!isEntryName(folder, name))
            continue;
        // The state is taken before the entry is looked up, since operator[] would create an empty
        // entry for a file that is not there. Such a file's earlier states stay, even with
        // onlyCurrent.
        const QString state = stateOf(folder + QLatin1Char('/') + name);
        if (state.isEmpty())
            continue;
        QStringList& states = manifest->files[name];
        if (onlyCurrent)
            states.clear();
        if (!states.contains(state))
            states.append(state);
    }
    return writeManifest(folder, *manifest, problem);
}

} // namespace installation_manifest
