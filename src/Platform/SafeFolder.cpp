/*
 * Examines files and folders before they are used, and reads, creates and removes them. The check
 * functions return an empty text or one problem line and change nothing, while the acting ones
 * report through problem. Reading opens first and then examines the descriptor, so the file that
 * was checked is the file that is read, even if its path is renamed meanwhile. Removal works by
 * names relative to open folder descriptors, with emptyFolder descending and removeTree handling
 * the top entry.
 */
#include "SafeFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Keeps the low twelve bits, dropping the file type, and pads to four octal digits: a st_mode of
// 0100644 gives "0644", a sticky folder's 041777 gives "1777".
QString modeText(mode_t mode) {
    return QStringLiteral("%1").arg(uint(mode & 07777), 4, 8, QLatin1Char('0'));
}

// "/a/b" gives "/a", "/a" gives "/" and "a" gives ".". A trailing slash counts as a separator:
// "/a/b/" gives "/a/b", and lastComponent is then empty, which removeTree refuses.
QString parentOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// Without a slash lastIndexOf returns -1, so the text is taken from 0 and the whole path is the
// name.
QString lastComponent(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Empties the folder open at fd, which lies on device; closes fd.
int emptyFolder(int fd, dev_t device) {
    // On success the stream owns fd and closedir closes it; on failure fd is still ours, so it is
    // closed here.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        // Saved first, because close may change errno.
        const int why = errno;
        ::close(fd);
        return why;
    }
    // Holds the first failure. The loop goes on after one, so that as much as possible is removed
    // and the cause reported is the earliest.
    int failure = 0;
    while (dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (qstrcmp(name, ".") == 0 || qstrcmp(name, "..") == 0)
            continue;
        struct stat info {};
        // Describes a link itself, so a link to a folder is not taken for a folder: it goes to the
        // plain unlinkat below and its target stays.
        if (::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            failure = failure ? failure : errno;
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            // Another file system mounted here is not ours to empty.
            if (info.st_dev != device) {
                failure = failure ? failure : EXDEV;
                continue;
            }
            // O_NOFOLLOW makes the open fail if a link has taken the folder's place since fstatat.
            const int inner = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner < 0) {
                failure = failure ? failure : errno;
                continue;
            }
            struct stat opened {};
            // Swapped for something else between the look and the open: left alone.
            if (::fstat(inner, &opened) != 0 || opened.st_dev != info.st_dev ||
                opened.st_ino != info.st_ino) {
                ::close(inner);
                failure = failure ? failure : EAGAIN;
                continue;
            }
            // The call closes inner on every path, so there is no close here. The device is passed
            // on unchanged, which keeps the whole descent on the file system of the top folder.
            // One descriptor stays open for each level of nesting.
            if (const int why = emptyFolder(inner, device)) {
                failure = failure ? failure : why;
                continue;
            }
            // Reached only when the inner folder was emptied without a failure.
            if (::unlinkat(fd, name, AT_REMOVEDIR) != 0)
                failure = failure ? failure : errno;
        } else if (::unlinkat(fd, name, 0) != 0) {
            failure = failure ? failure : errno;
        }
    }
    ::closedir(dir);
    return failure;
}

} // namespace

QString userNameOf(uid_t uid) {
    // The entry lies in storage that a later call may overwrite, so the name is copied out at
    // once.
    if (const passwd* entry = ::getpwuid(uid))
        return QString::fromLocal8Bit(entry->pw_name);
    return QStringLiteral("uid %1").arg(uid);
}

QString folderOwnershipProblem(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QString();
    if (S_ISLNK(info.st_mode)) {
        // The folder the user named may be a link of theirs; what it names must pass.
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return QString();
    }
    // Not a folder: making it fails, and says so itself.
    if (!S_ISDIR(info.st_mode))
        return QString();
    const uid_t user = ::geteuid();
    // Ownership is tested before the mode, so a folder with both problems is reported for its
    // owner.
    if (info.st_uid != user)
        return QCoreApplication::translate(
                   "SafeFolder", "%1 belongs to %2 (mode %3), not to %4: a folder the installer "
                                 "acts in must be the user's own and writable by nobody else")
            .arg(path, userNameOf(info.st_uid), modeText(info.st_mode), userNameOf(user));
    // Only write permission matters: 0775 is refused (0775 & 0022 is 0020), while 0755 passes
    // although others may read it.
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return QCoreApplication::translate(
                   "SafeFolder", "%1 (owner %2, mode %3) may be written by other users: a folder "
                                 "the installer acts in must be writable by nobody else")
            .arg(path, userNameOf(info.st_uid), modeText(info.st_mode));
    return QString();
}

QString dataFileProblem(const QString& path) {
    struct stat info {};
    // lstat describes the entry itself, so a link is refused below even where its target would
    // pass.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QCoreApplication::translate("SafeFolder", "%1 cannot be read").arg(path);
    if (S_ISLNK(info.st_mode))
        return QCoreApplication::translate("SafeFolder", "%1 is a link").arg(path);
    if (!S_ISREG(info.st_mode))
        return QCoreApplication::translate("SafeFolder", "%1 is no regular file").arg(path);
    if (info.st_uid != ::geteuid())
        return QCoreApplication::translate("SafeFolder", "%1 belongs to %2, not to %3")
            .arg(path, userNameOf(info.st_uid), userNameOf(::geteuid()));
    // 0640 is refused (0640 & 077 is 040). The owner's own bits are not tested, so 0400 passes
    // like 0600.
    if (info.st_mode & 077)
        return QCoreApplication::translate("SafeFolder", "%1 has mode %2, not 0600")
            .arg(path, modeText(info.st_mode));
    return QString();
}

// A NUL would end the name early once it is handed to a system call as a C string, which would
// then act on another entry.
bool isPlainName(const QString& name) {
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(QLatin1Char('/')) &&
           !name.contains(QChar(0));
}

std::optional<QByteArray> readBoundedFile(const QString& path, qint64 limit, QString* problem,
                                          bool followLink) {
    const QString what = QCoreApplication::translate("SafeFolder", "Can't read %1").arg(path);
    // O_NOFOLLOW concerns only the last component; links among the parent folders are followed in
    // either case.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0) {
        // Kept before the texts are built, since those calls may change errno. ELOOP is what
        // O_NOFOLLOW yields for a link, hence the extra words for it.
        const int why = errno;
        setProblem(
            problem,
            posixProblem(
                why, why == ELOOP
                         ? QCoreApplication::translate("SafeFolder", "%1: it is a link").arg(what)
                         : what));
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        setProblem(
            problem,
            QCoreApplication::translate("SafeFolder", "%1: it is no regular file").arg(what));
        return std::nullopt;
    }
    // Closes fd, so it may be called only while fd is open, and its result must be returned at
    // once.
    const auto tooLarge = [&] {
        ::close(fd);
        setProblem(problem,
                   QCoreApplication::translate("SafeFolder", "%1: it is larger than %2 bytes")
                       .arg(what, QString::number(limit)));
        return std::nullopt;
    };
    // Refuses a file already too long before any memory is reserved for it.
    if (info.st_size > limit)
        return tooLarge();
    QByteArray data;
    // The spare byte lets an unchanged file end without growing the buffer: 10 bytes go into 11,
    // and the next read, with one byte of room, returns 0.
    data.resize(qsizetype(info.st_size) + 1);
    qsizetype size = 0;
    // Read until the end: a file that grows meanwhile still may not pass the limit.
    for (;;) {
        if (size == data.size()) {
            if (size > limit)
                return tooLarge();
            // Capped at one byte past the limit, enough to tell a file of exactly limit bytes from
            // a longer one. With a limit of 100 and a file that was 10 bytes long but keeps
            // growing, the buffer goes 11, 23, 47, 95, 101, and the 101st byte refuses it.
            data.resize(qMin<qsizetype>(size * 2 + 1, qsizetype(limit) + 1));
        }
        const ssize_t n = ::read(fd, data.data() + size, size_t(data.size() - size));
        // A signal interrupted the read before it delivered anything; it is simply repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int why = errno;
            ::close(fd);
            setProblem(problem, posixProblem(why, what));
            return std::nullopt;
        }
        if (n == 0)
            break;
        size += n;
    }
    ::close(fd);
    if (size > limit) {
        setProblem(problem,
                   QCoreApplication::translate("SafeFolder", "%1: it is larger than %2 bytes")
                       .arg(what, QString::number(limit)));
        return std::nullopt;
    }
    // Cuts off the unused room. An empty file gives empty bytes, which differ from the absent
    // value of a failure.
    data.resize(size);
    return data;
}

// Unlike readBoundedFile it sets no limit on the size, as the caller reads the blocks. The file
// passed in must not be open yet, since QFile refuses a second open.
bool openRegularFile(const QString& path, QFile& file, QString* problem) {
    const QString what = QCoreApplication::translate("SafeFolder", "Can't read %1").arg(path);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        setProblem(problem, posixProblem(errno, what));
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        setProblem(
            problem,
            QCoreApplication::translate("SafeFolder", "%1: it is no regular file").arg(what));
        return false;
    }
    // AutoCloseHandle gives the descriptor to file, which closes it later. When the open fails, it
    // is still ours to close.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        setProblem(problem, QStringLiteral("%1: %2").arg(what, file.errorString()));
        return false;
    }
    return true;
}

std::optional<QString> makeExclusiveFolder(const QString& parent, const QString& prefix,
                                           QString* problem) {
    // mkdtemp overwrites the six X's in this buffer, so it must be writable, and the path returned
    // is decoded from it afterwards.
    QByteArray name = QFile::encodeName(parent + QLatin1Char('/') + prefix) + "XXXXXX";
    if (!::mkdtemp(name.data())) {
        setProblem(problem, posixProblem(errno, QCoreApplication::translate(
                                                    "SafeFolder", "Can't make a folder in %1")
                                                    .arg(parent)));
        return std::nullopt;
    }
    return QFile::decodeName(name);
}

bool removeTree(const QString& path, QString* problem) {
    const QString what = QCoreApplication::translate("SafeFolder", "Can't remove %1").arg(path);
    // Links in the parent's path are followed; only the last component is treated as the entry
    // itself.
    const int parent =
        ::open(QFile::encodeName(parentOf(path)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) {
        setProblem(problem, posixProblem(errno, what));
        return false;
    }
    const QByteArray name = QFile::encodeName(lastComponent(path));
    struct stat info {};
    int why = 0;
    // These name no entry that could be unlinked from the parent: "/a/b/" leaves an empty name and
    // fails with EINVAL. A path where nothing exists fails too, through fstatat.
    if (name.isEmpty() || name == "." || name == "..") {
        why = EINVAL;
    } else if (::fstatat(parent, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        why = errno;
    } else if (!S_ISDIR(info.st_mode)) {
        if (::unlinkat(parent, name.constData(), 0) != 0)
            why = errno;
    } else {
        const int fd =
            ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // emptyFolder closes fd and returns 0 only when nothing is left; only then is the folder
        // itself removed, by its name in the parent.
        if (fd < 0)
            why = errno;
        else if ((why = emptyFolder(fd, info.st_dev)) == 0 &&
                 ::unlinkat(parent, name.constData(), AT_REMOVEDIR) != 0)
            why = errno;
    }
    ::close(parent);
    if (why) {
        setProblem(problem, posixProblem(why, what));
        return false;
    }
    return true;
}

// True for a link whose target is missing as well; false when the path does not exist or cannot be
// examined.
bool isSymbolicLink(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

} // namespace platform
