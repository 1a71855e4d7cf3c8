#include "FileManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

namespace {
// Parents first, then the folder itself; a folder made meanwhile by someone else is fine.
// Returns 0 or the errno of the step that failed.
int makePath(const QString& path) {
    bool isDirectory = false;
    if (fileExists(path, &isDirectory))
        return isDirectory ? 0 : ENOTDIR;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash > 0)
        if (const int failed = makePath(path.left(slash)))
            return failed;
    if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0)
        return 0;
    const int why = errno;
    return why == EEXIST && fileExists(path, &isDirectory) && isDirectory ? 0 : why;
}
} // namespace

bool createDirectory(const QString& path, OptionalError* error) {
    const int why = path.isEmpty() ? ENOENT : makePath(path);
    if (why == 0)
        return true;
    setError(error, posixError(why, QStringLiteral("Can't create the folder %1").arg(path)));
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
    const auto fail = [&](int errorNumber) {
        setError(error, posixError(errorNumber,
                                   QStringLiteral("Can't copy %1 to %2").arg(source, destination)));
        return false;
    };
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return fail(errno);
    struct stat info {};
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int why = errno ? errno : EISDIR;
        ::close(in);
        return fail(why);
    }
    // O_EXCL: an existing destination is a failure, as for the archive copies.
    const mode_t mode = info.st_mode & 07777;
    const int out = ::open(QFile::encodeName(destination).constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode | S_IWUSR);
    if (out < 0) {
        const int why = errno;
        ::close(in);
        return fail(why);
    }
    int why = 0;
    off_t remaining = info.st_size;
#ifdef __linux__
    // In-kernel copy: no round trip through user space.
    while (remaining > 0) {
        const ssize_t n =
            ::copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(remaining), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            why = n < 0 ? errno : 0;
            break;
        }
        remaining -= n;
    }
    // Where the kernel cannot copy between these files, plain reads and writes go on from here.
    if (why == EXDEV || why == ENOSYS || why == EINVAL || why == EOPNOTSUPP)
        why = 0;
#endif
    if (remaining > 0 && !why) {
        std::vector<char> buffer(1 << 20);
        ssize_t n;
        while (!why && (n = ::read(in, buffer.data(), buffer.size())) != 0) {
            if (n < 0) {
                if (errno != EINTR)
                    why = errno;
                continue;
            }
            for (ssize_t written = 0; written < n && !why;) {
                const ssize_t w =
                    ::write(out, buffer.data() + written, static_cast<size_t>(n - written));
                if (w >= 0)
                    written += w;
                else if (errno != EINTR)
                    why = errno;
            }
        }
    }
    ::close(in);
    if (::fchmod(out, mode) != 0 && !why)
        why = errno;
    if (::close(out) != 0 && !why)
        why = errno;
    if (why) {
        ::unlink(QFile::encodeName(destination).constData());
        return fail(why);
    }
    return true;
}

bool writeFileAtomically(const QString& path, const QByteArray& data, OptionalError* error) {
    const auto fail = [&](int errorNumber) {
        setError(error, posixError(errorNumber, QStringLiteral("Can't write %1").arg(path)));
        return false;
    };
    // A link is written through, as it would be in place.
    const QFileInfo info(path);
    const QString target = info.isSymLink() ? info.symLinkTarget() : path;
    const QString folder = QFileInfo(target).absolutePath();
    struct stat existing {};
    const bool exists = ::stat(QFile::encodeName(target).constData(), &existing) == 0;

    // Named like none of the agent's files, so a leftover never looks like one to a search.
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = QFile::encodeName(
            QStringLiteral("%1/.installer-%2.tmp")
                .arg(folder)
                .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return fail(errno);
    }
    if (fd < 0)
        return fail(EEXIST);

    int why = 0;
    for (qsizetype written = 0; written < data.size() && !why;) {
        const ssize_t n =
            ::write(fd, data.constData() + written, static_cast<size_t>(data.size() - written));
        if (n > 0)
            written += n;
        else if (n == 0)
            why = EIO;
        else if (errno != EINTR)
            why = errno;
    }
    if (!why && exists && ::fchmod(fd, existing.st_mode & 07777) != 0)
        why = errno;
    if (!why && ::fsync(fd) != 0)
        why = errno;
    if (::close(fd) != 0 && !why)
        why = errno;
    if (!why && ::rename(temporary.constData(), QFile::encodeName(target).constData()) != 0)
        why = errno;
    if (why) {
        ::unlink(temporary.constData());
        return fail(why);
    }
    return true;
}

} // namespace platform
