#include "FileManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

namespace platform {
namespace {
void setError(OptionalError* error, Error value) {
    if (error)
        *error = std::move(value);
}
} // namespace

std::optional<QStringList> contentsOfDirectory(const QString& path, OptionalError* error) {
    DIR* dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir) {
        setError(error, posixError(errno, QStringLiteral("Can't list the folder %1").arg(path)));
        return std::nullopt;
    }
    QStringList names;
    while (dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (qstrcmp(name, ".") == 0 || qstrcmp(name, "..") == 0)
            continue;
        names.append(QFile::decodeName(name));
    }
    ::closedir(dir);
    return names;
}

bool fileExists(const QString& path, bool* isDirectory) {
    struct stat info {};
    const bool exists = !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &info) == 0;
    if (isDirectory)
        *isDirectory = exists && S_ISDIR(info.st_mode);
    return exists;
}

bool createDirectory(const QString& path, OptionalError* error) {
    bool isDirectory = false;
    if (fileExists(path, &isDirectory) && isDirectory)
        return true;
    if (!path.isEmpty() && QDir().mkpath(path))
        return true;
    setError(error, Error{QStringLiteral("FileManager"), EEXIST,
                          QStringLiteral("Can't create the folder %1").arg(path)});
    return false;
}

bool removeItem(const QString& path, OptionalError* error) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        setError(error, posixError(ENOENT, QStringLiteral("Can't remove %1").arg(path)));
        return false;
    }
    const bool removed =
        info.isDir() && !info.isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path);
    if (!removed)
        setError(error, Error{QStringLiteral("FileManager"), EACCES,
                              QStringLiteral("Can't remove %1").arg(path)});
    return removed;
}

bool copyItem(const QString& source, const QString& destination, OptionalError* error) {
    if (QFileInfo::exists(destination)) {
        setError(error, posixError(EEXIST,
                                   QStringLiteral("Can't copy %1 to %2").arg(source, destination)));
        return false;
    }
    QFile file(source);
    if (!file.copy(destination)) {
        setError(error, Error{QStringLiteral("FileManager"), file.error(),
                              QStringLiteral("Can't copy %1 to %2: %3")
                                  .arg(source, destination, file.errorString())});
        return false;
    }
    return true;
}

} // namespace platform
