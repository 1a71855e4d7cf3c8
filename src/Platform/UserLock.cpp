/*
 * Lets one process at a time hold a per-user lock, using flock on a file that also records the
 * holder's process id. The kernel's lock decides who holds it; the number in the file only serves
 * messages, and may remain there after the lock is gone. acquire polls for the lock and writes the
 * id once it has it, while holder probes with a shared lock and reads the id only if refused.
 */
#include "UserLock.h"

#include "Bundle.h"
#include "FileManager.h"
#include "HomeFolder.h"
#include "Host.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace platform {

// Closing the descriptor gives up the lock. The file itself stays in place for the next run.
UserLock::~UserLock() {
    ::close(descriptor_);
}

std::unique_ptr<UserLock> UserLock::acquire(const QString& path, std::chrono::milliseconds wait,
                                            qint64* holder, QString* problem) {
    createDirectory(QFileInfo(path).absolutePath());
    // O_CLOEXEC matters for the lock: a started program that inherited the descriptor would keep
    // it held after this process ends. O_NOFOLLOW makes a symbolic link at the path fail to open.
    const int descriptor = ::open(QFile::encodeName(path).constData(),
                                  O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) {
        if (problem)
            *problem =
                QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        if (holder)
            *holder = 0;
        return nullptr;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // Tries without blocking, about every 50 ms, and checks the deadline after a refusal. A wait
    // of 0 therefore still gives one try, and a wait of 120 ms gives up at the try near 150 ms.
    while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            if (problem)
                *problem = QStringLiteral("%1: %2").arg(
                    path, QString::fromLocal8Bit(std::strerror(errno)));
            break;
        }
        // Time is up with the lock held elsewhere. problem is left untouched, which tells this
        // case from a file that cannot be opened.
        if (std::chrono::steady_clock::now() >= deadline) {
            char text[32] = {};
            const ssize_t size = ::pread(descriptor, text, sizeof text - 1, 0);
            // "4711" and a line feed give 4711; an empty file or text that is no number gives 0.
            if (holder)
                *holder = size > 0 ? QByteArray(text, int(size)).trimmed().toLongLong() : 0;
            ::close(descriptor);
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (problem && !problem->isEmpty()) {
        ::close(descriptor);
        return nullptr;
    }
    // The holder's process id, for the message of the run that waits.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    // Emptied first, as a shorter id would leave digits of a longer one behind it: "99" written
    // over "12345" would leave a second line "45".
    if (::ftruncate(descriptor, 0) == 0)
        (void)::pwrite(descriptor, pid.constData(), size_t(pid.size()), 0);
    return std::unique_ptr<UserLock>(new UserLock(descriptor));
}

std::optional<qint64> UserLock::holder(const QString& path) {
    // Opened without O_CREAT, so a file that does not exist means no holder and is not made by
    // asking.
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0)
        return std::nullopt;
    std::optional<qint64> holder;
    // A shared lock is refused only while somebody holds the exclusive one.
    if (::flock(descriptor, LOCK_SH | LOCK_NB) == 0) {
        ::flock(descriptor, LOCK_UN);
    } else if (errno == EWOULDBLOCK) {
        char text[32] = {};
        const ssize_t size = ::pread(descriptor, text, sizeof text - 1, 0);
        holder = size > 0 ? QByteArray(text, int(size)).trimmed().toLongLong() : 0;
    }
    ::close(descriptor);
    return holder;
}

QString userStateFolder() {
    const Bundle bundle = Bundle::mainBundle();
    return host::stateFolderIn(
        homeFolder(),
        bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleName")).value_or(QString()),
        bundle.bundleIdentifier());
}

} // namespace platform
