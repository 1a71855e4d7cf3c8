#include "ResultFile.h"

#include "FileManager.h"

#include <QCoreApplication>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

int writeAll(int fd, const QByteArray& data) {
    for (qsizetype written = 0; written < data.size();) {
        const ssize_t n = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (n > 0)
            written += n;
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return n < 0 ? errno : EIO;
    }
    return 0;
}

} // namespace

bool writeResultFile(const QString& path, const QByteArray& data, QString* problem) {
    const QString what = QCoreApplication::translate("ResultFile", "Can't write %1").arg(path);
    const auto fail = [&](int why) {
        setProblem(problem, posixProblem(why, what));
        return false;
    };
    if (path == u"-") {
        std::fflush(stdout);
        const int why = writeAll(STDOUT_FILENO, data);
        return why ? fail(why) : true;
    }
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    // Where a link leads matters here: /dev/stdout is one.
    if (::stat(name.constData(), &info) == 0 && !S_ISREG(info.st_mode)) {
        if (S_ISDIR(info.st_mode))
            return fail(EISDIR);
        // Without blocking: a FIFO that nobody reads fails at once instead of hanging the run.
        const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            return fail(errno);
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0)
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        int why = writeAll(fd, data);
        if (::close(fd) != 0 && !why)
            why = errno;
        return why ? fail(why) : true;
    }
    return writeFileAtomically(path, data, problem);
}

} // namespace platform
