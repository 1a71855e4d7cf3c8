#include "InstallationModel.h"
#include "InstallationSteps.h"
#include "InstalledSettings.h"
#include "Platform/DispatchGroup.h"
#include "Platform/HostPrograms.h"
#include "Platform/ProcessIdentity.h"
#include "Platform/SystemLog.h"
#include "Platform/Task.h"
#include "SettingsValidation.h"

#include <csignal>
#include <unistd.h>

using namespace platform;

namespace {

// Only the processes of the installing user that listen on the port: a client of some other
// server on that port is connected to it as well, and another user's server is not ours to end.
QStringList lookupArguments(quint16 port) {
    return {QStringLiteral("-a"), QStringLiteral("-u"), QString::number(::getuid()),
            QStringLiteral("-tiTCP:") + settings_validation::portText(port),
            QStringLiteral("-sTCP:LISTEN")};
}

// One process id per line; anything else (a blank, a sign, 0, which would signal our own process
// group) is no process id.
QStringList processIds(const QString& idText) {
    QStringList ids;
    for (const QString& line : idText.split(QLatin1Char('\n'))) {
        bool isNumber = !line.isEmpty();
        for (const QChar c : line)
            isNumber = isNumber && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (isNumber && line.toLongLong() > 0)
            ids.append(line);
    }
    return ids;
}

} // namespace

std::optional<QList<quint16>> InstallationModel::installedPorts(QString* problem) const {
    Text service;
    Text settings;
    searchForExecuteFilesInFolder(settings_.installationPath, &service, &settings);
    if (!settings || settings->isEmpty())
        return QList<quint16>();
    return installed_settings::portsOfFile(*settings, problem);
}

void InstallationModel::stopOldServiceByPortWithFinishBlock(ErrorBlock finishBlock) {
    // Before anything changes: an agent whose port cannot be told may still run, and replacing
    // its files or its registration would leave it running from them.
    QString problem;
    if (!installedPorts(&problem)) {
        const Error error{QStringLiteral("InstallationModel"), 2, problem};
        checkError(error);
        if (finishBlock)
            finishBlock(error);
        return;
    }
    resetRelaunch(
        [weak = weak_from_this(), finishBlock = std::move(finishBlock)](const OptionalError&) {
            auto self = weak.lock();
            if (!self)
                return;
            self->stopOldServiceByPortWithFinishBlock2([finishBlock](const OptionalError& error) {
                if (finishBlock)
                    finishBlock(error);
            });
        });
}

void InstallationModel::stopOldServiceByPortWithFinishBlock2(ErrorBlock finishBlock) {
    if (!finishBlock)
        finishBlock = [](const OptionalError&) {};
    QString problem;
    const std::optional<QList<quint16>> ports = installedPorts(&problem);
    if (!ports) {
        const Error error{QStringLiteral("InstallationModel"), 2, problem};
        checkError(error);
        finishBlock(error);
        return;
    }
    Text jar;
    searchForExecuteFilesInFolder(settings_.installationPath, &jar, nullptr);
    QStringList foreign;
    for (const quint16 port : *ports) {
        const QStringList agents = folderAgentsOnPort(port, jar, &foreign);
        if (agents.isEmpty())
            continue;
        const auto group = std::make_shared<DispatchGroup>();
        group->enter();
        killProcessByPid(agents.join(QLatin1Char('\n')), [group] { group->leave(); });
        group->wait();
    }
    if (!foreign.isEmpty()) {
        const Error error{QStringLiteral("InstallationModel"), 7, foreign.first()};
        checkError(error);
        finishBlock(error);
        return;
    }
    finishBlock(std::nullopt);
}

QStringList InstallationModel::folderAgentsOnPort(quint16 port, const Text& jar,
                                                  QStringList* foreign) {
    const auto group = std::make_shared<DispatchGroup>();
    const auto found = std::make_shared<QString>();
    group->enter();
    getPidOfProcessByPort(settings_validation::portText(port), [group, found](const Text& ids) {
        *found = ids.value_or(QString());
        group->leave();
    });
    group->wait();
    // Only the user's own Java that runs this folder's jar is the agent.
    QStringList agents;
    for (const QString& id : processIds(*found)) {
        const auto process = processIdentity(pid_t(id.toLongLong()));
        if (process && jar && runsAgentJar(*process, *jar))
            agents.append(id);
        else if (foreign)
            foreign->append(
                QStringLiteral("port %1 is held by %2, which is not the agent of this "
                               "folder; it was not signalled")
                    .arg(QString::number(port), describeProcess(pid_t(id.toLongLong()))));
    }
    return agents;
}

std::vector<UnmanagedAgent> InstallationModel::unmanagedAgents() {
    std::vector<UnmanagedAgent> agents;
    const std::optional<QList<quint16>> ports = installedPorts();
    Text jar;
    searchForExecuteFilesInFolder(settings_.installationPath, &jar, nullptr);
    if (!ports || !jar)
        return agents;
    for (const quint16 port : *ports)
        for (const QString& id : folderAgentsOnPort(port, jar, nullptr))
            // One that ended since the lookup saw it is nothing to start again.
            if (::kill(pid_t(id.toLongLong()), 0) == 0)
                agents.push_back({id.toLongLong(), port});
    return agents;
}

void InstallationModel::getPidOfProcessByPort(const QString& port,
                                              std::function<void(const Text&)> finishBlock) {
    // Whatever the text, the tool only ever sees a plain number.
    const std::optional<quint16> number = settings_validation::portNumber(port);
    if (!number) {
        if (finishBlock)
            finishBlock(std::nullopt);
        return;
    }
    auto task = Task::create(HostPrograms::current().lsof, lookupArguments(*number));
    task->setCaptureStandardOutput(true);
    task->setTerminationHandler(
        [weak = weak_from_this(), finishBlock = std::move(finishBlock)](const Task& ended) {
            reportLaunchFailure(weak, ended);
            Text idText;
            const QByteArray data = ended.standardOutput();
            if (!data.isEmpty()) {
                QString text = QString::fromLocal8Bit(data);
                // The line feed that ends the tool's output.
                if (!text.isEmpty()) {
                    text.chop(1);
                    idText = text;
                }
            }
            if (finishBlock)
                finishBlock(idText);
        });
    task->launch();
}

void InstallationModel::killProcessByPid(const QString& pid, std::function<void()> finishBlock) {
    const QStringList ids = processIds(pid);
    systemLog(QStringLiteral("killProcessByPid ") + ids.join(QLatin1Char(' ')));
    if (ids.isEmpty()) {
        if (finishBlock)
            finishBlock();
        return;
    }
    // Each id its own argument; no signal option: the tool's default termination signal.
    auto task = Task::create(HostPrograms::current().kill, ids);
    task->setTerminationHandler(
        [weak = weak_from_this(), finishBlock = std::move(finishBlock)](const Task& ended) {
            reportLaunchFailure(weak, ended);
            if (finishBlock)
                finishBlock();
        });
    task->launch();
    task->waitUntilExit();
}
