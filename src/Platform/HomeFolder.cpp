#include "HomeFolder.h"

#include "ListeningSockets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

QString homeFolder() {
    return QDir::homePath();
}

QString homeOwnershipProblem() {
    const QString home = homeFolder();
    struct stat info {};
    if (::stat(QFile::encodeName(home).constData(), &info) != 0)
        return QCoreApplication::translate("HomeFolder", "the home folder %1 cannot be read: %2")
            .arg(home, QString::fromLocal8Bit(std::strerror(errno)));
    const uid_t user = ::geteuid();
    if (info.st_uid == user)
        return QString();
    const auto name = [](uid_t uid) {
        const QString found = userName(uid);
        return found.isEmpty() ? QString::number(uid) : found;
    };
    return QCoreApplication::translate(
               "HomeFolder", "the home folder %1 belongs to %2, not to %3 who runs the installer "
                             "(sudo keeps HOME): run it as %2, without sudo")
        .arg(home, name(info.st_uid), name(user));
}

} // namespace platform
