#pragma once

#include <QString>
#include <chrono>
#include <memory>
#include <optional>

namespace platform {

// An exclusive lock over a file, held while the object lives, and given up by the kernel when
// the process ends in any way: no stale lock after a crash.
class UserLock {
public:
    ~UserLock();
    UserLock(const UserLock&) = delete;
    UserLock& operator=(const UserLock&) = delete;

    // Takes the lock, trying for up to wait. Null when another process holds it; holder then
    // names that process (0 when it cannot be told), problem says why when the file cannot be
    // opened at all.
    static std::unique_ptr<UserLock> acquire(const QString& path, std::chrono::milliseconds wait,
                                             qint64* holder, QString* problem = nullptr);

    // The process that holds the lock now, looked at without taking it or writing anything;
    // absent when none does (0 when one does that cannot be told).
    static std::optional<qint64> holder(const QString& path);

private:
    explicit UserLock(int descriptor) : descriptor_(descriptor) {}
    int descriptor_;
};

// Where the installer keeps what is the user's rather than an installation's: the lock and a
// log that cannot be saved into the installation folder. $XDG_STATE_HOME/<bundle id> or
// ~/.local/state/<bundle id> on Linux, ~/Library/Logs/<bundle name> on macOS.
QString userStateFolder();

} // namespace platform
