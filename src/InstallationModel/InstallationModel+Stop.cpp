#include "InstallationModel.h"
#include "Platform/DispatchGroup.h"
#include "Platform/HostPrograms.h"
#include "Platform/SystemLog.h"
#include "Platform/Task.h"
#include "Platform/TextFile.h"

using namespace platform;

namespace {

// "#port" lines first, then "port" lines, each group in file order.
QStringList portLines(const QStringList& lines) {
    QStringList commented;
    QStringList active;
    for (const QString& line : lines) {
        if (beginsWithIgnoringCaseAndDiacritics(line, QStringLiteral("#port")))
            commented.append(line);
        else if (beginsWithIgnoringCaseAndDiacritics(line, QStringLiteral("port")))
            active.append(line);
    }
    return commented + active;
}

// Only the processes that listen on the port: a client of some other server on that port is
// connected to it as well, and must not be signalled.
QStringList lookupArguments(const QString& port) {
    return {QStringLiteral("-tiTCP:%1").arg(port), QStringLiteral("-sTCP:LISTEN")};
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

void InstallationModel::stopOldServiceByPortWithFinishBlock(ErrorBlock finishBlock) {
    resetRelaunch(
        [weak = weak_from_this(), finishBlock = std::move(finishBlock)](const OptionalError&) {
            auto self = weak.lock();
            if (!self)
                return;
            self->stopOldServiceByPortWithFinishBlock2([finishBlock](const OptionalError&) {
                if (finishBlock)
                    finishBlock(std::nullopt);
            });
        });
}

void InstallationModel::stopOldServiceByPortWithFinishBlock2(ErrorBlock finishBlock) {
    if (!finishBlock)
        finishBlock = [](const OptionalError&) {};
    Text service;
    Text settings;
    searchForExecuteFilesInFolder(settings_.installationPath, &service, &settings);
    if (!settings || settings->isEmpty()) {
        finishBlock(std::nullopt);
        return;
    }

    QStringList lines;
    OptionalError readError;
    if (const std::optional<QString> text = readTextFile(*settings, &readError);
        text && !text->isEmpty())
        lines = text->split(QLatin1Char('\n'));
    // An agent may still run on a port that cannot be read: the user must know.
    if (readError)
        reportProgress(QStringLiteral("%1; no agent is stopped by the port it names")
                           .arg(readError->localizedDescription));

    const auto group = std::make_shared<DispatchGroup>();
    for (const QString& line : portLines(lines)) {
        QString port = line;
        port.remove(QStringLiteral("port="), Qt::CaseSensitive);
        group->enter();
        getPidOfProcessByPort(port, [weak = weak_from_this(), group](const Text& idText) {
            auto self = weak.lock();
            if (self && idText && !idText->isEmpty())
                self->killProcessByPid(*idText, [group] { group->leave(); });
            else
                group->leave();
        });
        group->wait();
    }
    finishBlock(std::nullopt);
}

void InstallationModel::getPidOfProcessByPort(const QString& port,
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
    systemLog(QStringLiteral("killProcessByPid %1").arg(ids.join(QLatin1Char(' '))));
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
