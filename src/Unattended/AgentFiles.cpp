#include "AgentFiles.h"

#include "InstallationModel/InstallationModel.h"
#include "Platform/Bundle.h"
#include "Platform/FileManager.h"
#include "Platform/PropertyList.h"
#include "Platform/ServiceManager.h"

#include <QDir>
#include <QFileInfo>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <plist/plist++.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace unattended {

std::optional<AgentFiles> AgentFiles::ofBundle(QString* problem) {
    AgentFiles files;
    files.source = platform::Bundle::mainBundle().resourcePath() + QStringLiteral("/Extractor");
    platform::OptionalError error;
    const std::optional<QStringList> names = platform::contentsOfDirectory(files.source, &error);
    if (!names || names->isEmpty()) {
        *problem =
            QStringLiteral("the installer's bundle holds no agent files in %1").arg(files.source);
        return std::nullopt;
    }
    files.names = *names;
    files.names.sort();
    for (const QString& name : files.names) {
        const QString lowered = name.toLower();
        if (lowered.contains(QLatin1String(".jar")))
            files.jarName = name;
        if (lowered.contains(QLatin1String(".properties")))
            files.settingsName = name;
    }
    if (files.jarName.isEmpty()) {
        *problem =
            QStringLiteral("the installer's bundle holds no agent jar in %1").arg(files.source);
        return std::nullopt;
    }
    files.dataNames = platform::Bundle::mainBundle()
                          .objectForInfoDictionaryKey(QStringLiteral("AgentDataFiles"))
                          .value_or(QString())
                          .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const auto model = InstallationModel::create();
    if (const auto launchAgent = model->getPlistInfo())
        files.label =
            platform::stringValue(*launchAgent, QStringLiteral("Label")).value_or(QString());
    return files;
}

QStringList AgentFiles::definitionCopyNames(const platform::ServiceManager& manager) const {
    QStringList copies{InstallationModel::plistName()};
    const QString registration = manager.registrationName(label);
    if (!registration.isEmpty() && !copies.contains(registration))
        copies.append(registration);
    return copies;
}

bool answersOnPort(int port, int timeoutMs) {
    if (port <= 0 || port > 65535)
        return false;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (!connected && errno == EINPROGRESS) {
        pollfd waiting{fd, POLLOUT, 0};
        if (::poll(&waiting, 1, timeoutMs) == 1) {
            int failure = 0;
            socklen_t length = sizeof failure;
            connected =
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &length) == 0 && failure == 0;
        }
    }
    ::close(fd);
    return connected;
}

bool sameFolder(const QString& a, const QString& b) {
    const auto resolved = [](const QString& path) {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath())
                                   : canonical;
    };
    return resolved(a) == resolved(b);
}

} // namespace unattended
