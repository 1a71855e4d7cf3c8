#include "InstallationModel.h"
#include "InstalledSettings.h"
#include "Platform/DispatchGroup.h"
#include "Platform/HostPrograms.h"
#include "Platform/ProcessIdentity.h"
#include "Platform/SystemLog.h"
#include "Platform/Task.h"

#include <unistd.h>

using namespace platform;

namespace {

// Only the processes of the installing user that listen on the port: a client of some other
// server on that port is connected to it as well, and another user's server is not ours to end.
QStringList lookupArguments(Port port) {
    return {QStringLiteral("-a"), QStringLiteral("-u"), QString::number(::getuid()),
            QStringLiteral("-tiTCP:") + port.text(), QStringLiteral("-sTCP:LISTEN")};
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

std::optional<QList<Port>> InstallationModel::installedPorts(QString* problem) const {
    Text service;
    Text settings;
    searchForExecuteFilesInFolder(settings_.installationPath, &service, &settings);
    if (!settings || settings->isEmpty())
        return QList<Port>();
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
    const std::optional<QList<Port>> ports = installedPorts(&problem);
    if (!ports) {
        const Error error{QStringLiteral("InstallationModel"), 2, problem};
        checkError(error);
        finishBlock(error);
        return;
    }
    Text jar;
    searchForExecuteFilesInFolder(settings_.installationPath, &jar, nullptr);
    const auto group = std::make_shared<DispatchGroup>();
    const auto foreign = std::make_shared<QStringList>();
    for (const Port port : *ports) {
        group->enter();
        getPidOfProcessByPort(port, [weak = weak_from_this(), group, foreign, port,
                                     jar](const Text& idText) {
            auto self = weak.lock();
            // Only the user's own Java that runs this folder's jar is the agent to stop.
            QStringList agents;
            for (const QString& id : processIds(idText.value_or(QString()))) {
                const auto process = processIdentity(pid_t(id.toLongLong()));
                if (process && jar && runsAgentJar(*process, *jar))
                    agents.append(id);
                else
                    foreign->append(QStringLiteral("port %1 is held by %2, which is not the "
                                                   "agent of this folder; it was not "
                                                   "signalled")
                                        .arg(port.text(), describeProcess(pid_t(id.toLongLong()))));
            }
            if (self && !agents.isEmpty())
                self->killProcessByPid(agents.join(QLatin1Char('\n')), [group] { group->leave(); });
            else
                group->leave();
        });
        group->wait();
    }
    if (!foreign->isEmpty()) {
        const Error error{QStringLiteral("InstallationModel"), 7, foreign->first()};
        checkError(error);
        finishBlock(error);
        return;
    }
    finishBlock(std::nullopt);
}

void InstallationModel::getPidOfProcessByPort(const QString& port,
                                              std::function<void(const Text&)> finishBlock) {
    // Whatever the text, the tool only ever sees a plain number.
    const std::optional<Port> parsed = Port::parse(port);
    if (!parsed) {
        if (finishBlock)
            finishBlock(std::nullopt);
        return;
    }
    getPidOfProcessByPort(*parsed, std::move(finishBlock));
}

void InstallationModel::getPidOfProcessByPort(Port port,
                                              std::function<void(const Text&)> finishBlock) {
    auto task = Task::create(HostPrograms::current().lsof, lookupArguments(port));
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
