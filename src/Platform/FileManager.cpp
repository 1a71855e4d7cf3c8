#include "FileManager.h"

#include "Host.h"
#include "SafeFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

constexpr mode_t folderMode = 0755;
// Group and others never write what the installer makes.
constexpr mode_t writableByOthers = S_IWGRP | S_IWOTH;

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

QString parentOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// Why nothing can be made at the path: the nearest folder above it that exists and the errno
// that says why it takes no new entry; 0 when it does. A failure named by the folder at fault
// ("…/Agent: Read-only file system") instead of its consequence ("File exists").
int folderFault(const QString& path, QString* folder) {
    QString candidate = parentOf(path);
    for (int depth = 0; depth < 256; ++depth) {
        bool isDirectory = false;
        if (fileExists(candidate, &isDirectory)) {
            if (!isDirectory)
                break;
            if (::access(encoded(candidate).constData(), W_OK | X_OK) != 0) {
                *folder = candidate;
                return errno;
            }
            return 0;
        }
        if (candidate == u"/" || candidate == u".")
            break;
        candidate = parentOf(candidate);
    }
    return 0;
}

// The failure of making a file at the path, named by its real cause where a folder above is it.
QString creationProblem(int errorNumber, const QString& what, const QString& path) {
    if (errorNumber == EEXIST || errorNumber == ENOENT || errorNumber == EACCES ||
        errorNumber == EROFS || errorNumber == EPERM) {
        QString folder;
        if (const int fault = folderFault(path, &folder))
            return posixProblem(
                fault,
                QCoreApplication::translate("FileManager", "%1 (the folder %2)").arg(what, folder));
    }
    return posixProblem(errorNumber, what);
}

// Writes every byte, going on after a signal: 0, or the errno that stopped it (EIO for a write
// that took nothing).
int writeAll(int fd, const char* data, qsizetype size) {
    for (qsizetype written = 0; written < size;) {
        const ssize_t n = ::write(fd, data + written, static_cast<size_t>(size - written));
        if (n > 0)
            written += n;
        else if (n == 0)
            return EIO;
        else if (errno != EINTR)
            return errno;
    }
    return 0;
}

bool isLink(const QByteArray& path) {
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

} // namespace

std::optional<QStringList> contentsOfDirectory(const QString& path, QString* problem) {
    DIR* dir = ::opendir(encoded(path).constData());
    if (!dir) {
        setProblem(
            problem,
            posixProblem(
                errno,
                QCoreApplication::translate("FileManager", "Can't list the folder %1").arg(path)));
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
    const bool exists = !path.isEmpty() && ::stat(encoded(path).constData(), &info) == 0;
    if (isDirectory)
        *isDirectory = exists && S_ISDIR(info.st_mode);
    return exists;
}

namespace {
// Parents first, then the folder itself; a folder made meanwhile by someone else is fine.
// Returns 0 or the errno of the step that failed, with the folder it failed on.
int makePath(const QString& path, QString* failedOn) {
    bool isDirectory = false;
    if (fileExists(path, &isDirectory)) {
        *failedOn = path;
        return isDirectory ? 0 : ENOTDIR;
    }
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash > 0)
        if (const int failed = makePath(path.left(slash), failedOn))
            return failed;
    *failedOn = path;
    const QByteArray name = encoded(path);
    if (::mkdir(name.constData(), folderMode) == 0)
        // The umask may have taken bits away, or (000) left write for others: neither applies.
        return ::chmod(name.constData(), folderMode) == 0 ? 0 : errno;
    const int why = errno;
    return why == EEXIST && fileExists(path, &isDirectory) && isDirectory ? 0 : why;
}
} // namespace

bool createDirectory(const QString& path, QString* problem) {
    QString failedOn = path;
    const int why = path.isEmpty() ? ENOENT : makePath(path, &failedOn);
    if (why == 0)
        return true;
    const QString what =
        failedOn == path
            ? QCoreApplication::translate("FileManager", "Can't create the folder %1").arg(path)
            : QCoreApplication::translate("FileManager", "Can't create the folder %1 (at %2)")
                  .arg(path, failedOn);
    setProblem(problem, posixProblem(why, what));
    return false;
}

bool removeItem(const QString& path, QString* problem) {
    const QByteArray name = encoded(path);
    struct stat info {};
    if (path.isEmpty() || ::lstat(name.constData(), &info) != 0) {
        setProblem(
            problem,
            posixProblem(path.isEmpty() ? ENOENT : errno,
                         QCoreApplication::translate("FileManager", "Can't remove %1").arg(path)));
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        // Relative to folder descriptors: never through a link, never into another mount.
        if (removeTree(path))
            return true;
        QString folder;
        const int fault = folderFault(path + QStringLiteral("/x"), &folder);
        setProblem(
            problem,
            posixProblem(fault ? fault : EACCES,
                         QCoreApplication::translate("FileManager", "Can't remove %1").arg(path)));
        return false;
    }
    if (::unlink(name.constData()) == 0)
        return true;
    setProblem(
        problem,
        creationProblem(
            errno, QCoreApplication::translate("FileManager", "Can't remove %1").arg(path), path));
    return false;
}

namespace {

// Copies the rest of in to out: 0 or the errno that stopped it.
int copyContents(int in, int out, off_t size) {
    int why = 0;
    // In-kernel copy where the host has one: no round trip through user space.
    const off_t remaining = size - host::copyInKernel(in, out, size, &why);
    // Where the kernel cannot copy between these files, plain reads and writes go on from here.
    if (why == EXDEV || why == ENOSYS || why == EINVAL || why == EOPNOTSUPP)
        why = 0;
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
    return why;
}

// The source, open, with the permission bits its copy gets: -1 with errno.
int openSource(const QString& source, mode_t* mode, off_t* size) {
    const int in = ::open(encoded(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return -1;
    struct stat info {};
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int why = errno ? errno : EISDIR;
        ::close(in);
        errno = why;
        return -1;
    }
    *mode = info.st_mode & 07777 & ~writableByOthers;
    *size = info.st_size;
    return in;
}

enum class Unnamed { Copied, Failed, NotHere };

// The copy as a file without a name, named once whole: one directory entry made, none removed.
Unnamed copyUnnamed(const QString& source, const QString& destination, QString* problem) {
    const QString what =
        QCoreApplication::translate("FileManager", "Can't copy %1 to %2").arg(source, destination);
    const QByteArray target = encoded(destination);
    struct stat existing {};
    if (::lstat(target.constData(), &existing) == 0 || errno != ENOENT)
        return Unnamed::NotHere;
    mode_t mode = 0;
    off_t size = 0;
    const int in = openSource(source, &mode, &size);
    if (in < 0) {
        setProblem(problem, posixProblem(errno, what));
        return Unnamed::Failed;
    }
    // Where the host or the folder has none, or the folder takes no file, the named way goes on
    // (and names the cause as it does).
    const int out = host::openUnnamedFile(encoded(parentOf(destination)), mode | S_IWUSR);
    if (out < 0) {
        ::close(in);
        return Unnamed::NotHere;
    }
    int why = copyContents(in, out, size);
    ::close(in);
    if (!why && ::fchmod(out, mode) != 0)
        why = errno;
    const bool named = !why && host::nameUnnamedFile(out, target);
    if (!why && !named)
        why = errno;
    if (::close(out) != 0 && !why) {
        why = errno;
        ::unlink(target.constData());
    }
    // Taken meanwhile: the rename replaces it.
    if (why == EEXIST)
        return Unnamed::NotHere;
    if (why) {
        setProblem(problem, creationProblem(why, what, destination));
        return Unnamed::Failed;
    }
    return Unnamed::Copied;
}

} // namespace

bool copyItem(const QString& source, const QString& destination, QString* problem) {
    const QString what =
        QCoreApplication::translate("FileManager", "Can't copy %1 to %2").arg(source, destination);
    mode_t mode = 0;
    off_t size = 0;
    const int in = openSource(source, &mode, &size);
    if (in < 0) {
        setProblem(problem, posixProblem(errno, what));
        return false;
    }
    const QByteArray target = encoded(destination);
    // A link planted at the name is replaced, not written through.
    if (isLink(target))
        ::unlink(target.constData());
    // O_EXCL: an existing destination is a failure, as for the archive copies.
    const int out = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                           mode | S_IWUSR);
    if (out < 0) {
        const int why = errno;
        ::close(in);
        setProblem(problem, creationProblem(why, what, destination));
        return false;
    }
    int why = copyContents(in, out, size);
    ::close(in);
    if (::fchmod(out, mode) != 0 && !why)
        why = errno;
    if (::close(out) != 0 && !why)
        why = errno;
    if (why) {
        ::unlink(target.constData());
        setProblem(problem, posixProblem(why, what));
        return false;
    }
    return true;
}

bool copyItemIntoPlace(const QString& source, const QString& destination, QString* problem) {
    switch (copyUnnamed(source, destination, problem)) {
    case Unnamed::Copied:
        return true;
    case Unnamed::Failed:
        return false;
    case Unnamed::NotHere:
        break;
    }
    const QString partial = parentOf(destination) + QStringLiteral("/.") +
                            destination.mid(destination.lastIndexOf(QLatin1Char('/')) + 1) +
                            QStringLiteral(".partial");
    removeItem(partial);
    if (!copyItem(source, partial, problem))
        return false;
    if (::rename(encoded(partial).constData(), encoded(destination).constData()) == 0)
        return true;
    const int why = errno;
    removeItem(partial);
    setProblem(problem,
               posixProblem(why, QCoreApplication::translate("FileManager", "Can't copy %1 to %2")
                                     .arg(source, destination)));
    return false;
}

AtomicFileWriter::AtomicFileWriter(QString path, WriteOptions options)
    : path_(std::move(path)), options_(options) {}

AtomicFileWriter::~AtomicFileWriter() {
    discard();
}

void AtomicFileWriter::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.isEmpty()) {
        ::unlink(temporary_.constData());
        temporary_.clear();
    }
}

bool AtomicFileWriter::open(QString* problem) {
    QString target = path_;
    if (options_.throughLink) {
        const QFileInfo info(path_);
        if (info.isSymLink())
            target = info.symLinkTarget();
    }
    target_ = encoded(target);
    struct stat existing {};
    hasExisting_ = ::lstat(target_.constData(), &existing) == 0 && S_ISREG(existing.st_mode);
    existingMode_ = existing.st_mode & 07777 & ~writableByOthers;

    // Named like none of the agent's files, so a leftover never looks like one to a search.
    const QString folder = parentOf(target);
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        const QString random = QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(),
                                                        16, 16, QLatin1Char('0'));
        temporary_ =
            encoded(folder + QStringLiteral("/.installer-") + random + QStringLiteral(".tmp"));
        fd_ = ::open(temporary_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ < 0 && errno != EEXIST) {
            const int why = errno;
            temporary_.clear();
            setProblem(problem,
                       creationProblem(
                           why,
                           QCoreApplication::translate("FileManager", "Can't write %1").arg(path_),
                           target));
            return false;
        }
    }
    if (fd_ < 0) {
        temporary_.clear();
        setProblem(
            problem,
            posixProblem(EEXIST,
                         QCoreApplication::translate("FileManager", "Can't write %1").arg(path_)));
        return false;
    }
    why_ = 0;
    buffer_.clear();
    buffer_.reserve(1 << 16);
    return true;
}

bool AtomicFileWriter::flush() {
    if (!why_)
        why_ = writeAll(fd_, buffer_.constData(), buffer_.size());
    buffer_.clear();
    return !why_;
}

void AtomicFileWriter::write(const char* data, qsizetype size) {
    if (fd_ < 0 || why_)
        return;
    if (buffer_.size() + size > (1 << 16) && !flush())
        return;
    if (size > (1 << 16)) {
        buffer_ = QByteArray::fromRawData(data, size);
        flush();
        return;
    }
    buffer_.append(data, size);
}

void AtomicFileWriter::restart() {
    if (fd_ < 0)
        return;
    buffer_.clear();
    if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0)
        why_ = errno;
}

bool AtomicFileWriter::commit(QString* problem) {
    if (fd_ < 0) {
        setProblem(
            problem,
            posixProblem(EBADF,
                         QCoreApplication::translate("FileManager", "Can't write %1").arg(path_)));
        return false;
    }
    flush();
    int why = why_;
    const mode_t mode = hasExisting_ ? existingMode_ : (options_.mode & 07777 & ~writableByOthers);
    if (!why && ::fchmod(fd_, mode) != 0)
        why = errno;
    if (!why && !host::syncToDisk(fd_))
        why = errno;
    if (::close(fd_) != 0 && !why)
        why = errno;
    fd_ = -1;
    // A rename replaces a link at the name itself, never its target.
    if (!why && ::rename(temporary_.constData(), target_.constData()) != 0)
        why = errno;
    if (why) {
        discard();
        setProblem(
            problem,
            posixProblem(why,
                         QCoreApplication::translate("FileManager", "Can't write %1").arg(path_)));
        return false;
    }
    temporary_.clear();
    return true;
}

bool writeFileAtomically(const QString& path, const QByteArray& data, QString* problem,
                         WriteOptions options) {
    AtomicFileWriter writer(path, options);
    if (!writer.open(problem))
        return false;
    writer.write(data);
    return writer.commit(problem);
}

AppendOnlyFile::AppendOnlyFile(QString path) : path_(std::move(path)) {}

AppendOnlyFile::~AppendOnlyFile() {
    close();
}

void AppendOnlyFile::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    size_ = 0;
}

bool AppendOnlyFile::begin(const QByteArray& first, QString* problem) {
    close();
    AtomicFileWriter writer(path_, {0600});
    if (!writer.open(problem))
        return false;
    writer.write(first);
    if (!writer.commit(problem))
        return false;
    // The file just put in place, not whatever a link at the name leads to.
    fd_ = ::open(encoded(path_).constData(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd_ < 0) {
        setProblem(
            problem,
            posixProblem(errno,
                         QCoreApplication::translate("FileManager", "Can't write %1").arg(path_)));
        return false;
    }
    size_ = first.size();
    return true;
}

bool AppendOnlyFile::append(const QByteArray& record, QString* problem) {
    if (fd_ < 0) {
        setProblem(
            problem,
            posixProblem(EBADF,
                         QCoreApplication::translate("FileManager", "Can't write %1").arg(path_)));
        return false;
    }
    int why = writeAll(fd_, record.constData(), record.size());
    if (!why && !host::syncDataToDisk(fd_))
        why = errno;
    if (why) {
        // The next record must not go on from half of this one.
        if (::ftruncate(fd_, size_) != 0)
            close();
        setProblem(
            problem,
            posixProblem(why,
                         QCoreApplication::translate("FileManager", "Can't write %1").arg(path_)));
        return false;
    }
    size_ += record.size();
    return true;
}

QString resolvedPath(const QString& path) {
    const QString absolute =
        QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path);
    QString resolved = QStringLiteral("/");
    bool exists = true;
    for (const QString& component : absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (component == u".")
            continue;
        if (component == u"..") {
            resolved = parentOf(resolved);
            continue;
        }
        const QString candidate = resolved == u"/" ? QLatin1Char('/') + component
                                                   : resolved + QLatin1Char('/') + component;
        if (exists) {
            char buffer[PATH_MAX];
            if (::realpath(encoded(candidate).constData(), buffer)) {
                resolved = QFile::decodeName(buffer);
                continue;
            }
            exists = false;
        }
        resolved = candidate;
    }
    return resolved;
}

bool isSameFolder(const QString& a, const QString& b) {
    return resolvedPath(a) == resolvedPath(b);
}

bool isInsideFolder(const QString& path, const QString& folder) {
    if (path.isEmpty() || folder.isEmpty())
        return false;
    const QString inner = resolvedPath(path);
    const QString outer = resolvedPath(folder);
    if (outer == u"/")
        return true;
    return inner == outer || inner.startsWith(outer + QLatin1Char('/'));
}

} // namespace platform
