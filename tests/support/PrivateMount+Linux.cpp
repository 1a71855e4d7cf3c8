/*
 * Forks a child that detaches its mount table, mounts a tiny tmpfs over the folder, runs the body
 * there and sends its text back through a pipe. The parent empties the pipe, reaps the child and
 * turns its exit status into the result: 77 becomes nullopt, any other failure the text "child
 * failed".
 */
#include "PrivateMount.h"

#include <QFile>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing {

std::optional<QByteArray> inPrivateMount(const QString& folder, const char* options,
                                         const std::function<QString()>& body) {
    int fds[2];
    if (::pipe(fds) != 0)
        return std::nullopt;
    const QByteArray where = QFile::encodeName(folder);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        // The tree is made private first: under shared propagation the tmpfs would show up outside
        // the child too.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", where.constData(), "tmpfs", 0, "size=64k") != 0)
            ::_exit(77);
        // Something in it before it turns read-only.
        QFile existing(folder + QStringLiteral("/existing"));
        if (!existing.open(QIODevice::WriteOnly) || existing.write("x") != 1)
            ::_exit(78);
        existing.close();
        if (qstrcmp(options, "ro") == 0 &&
            ::mount(nullptr, where.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            ::_exit(77);
        const QByteArray text = body().toUtf8();
        if (::write(fds[1], text.constData(), size_t(text.size())) != text.size())
            ::_exit(79);
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray output;
    char buffer[4096];
    ssize_t n;
    // Read before waitpid(): a text larger than the pipe holds would otherwise block the child
    // while the parent waits for it.
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        return std::nullopt;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QByteArray("child failed");
    return output;
}

} // namespace testing
