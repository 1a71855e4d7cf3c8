#include "InstallationCore.h"
#include "InstallationModel.h"

namespace {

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
    QString problem;
    OptionalError error;
    if (!core().stopAgent(&problem)) {
        error = Error{QStringLiteral("InstallationModel"), 0, problem};
        reportFailure(problem);
    }
    if (finishBlock)
        finishBlock(error);
}

void InstallationModel::stopOldServiceByPortWithFinishBlock2(ErrorBlock finishBlock) {
    QString problem;
    OptionalError error;
    if (!core().stopAgentsOnPorts(&problem)) {
        error = Error{QStringLiteral("InstallationModel"), 0, problem};
        reportFailure(problem);
    }
    if (finishBlock)
        finishBlock(error);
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
    const QStringList ids = core().listenerIds(port);
    if (finishBlock)
        finishBlock(ids.isEmpty() ? Text() : Text(ids.join(QLatin1Char('\n'))));
}

void InstallationModel::killProcessByPid(const QString& pid, std::function<void()> finishBlock) {
    core().signalProcesses(processIds(pid));
    if (finishBlock)
        finishBlock();
}
