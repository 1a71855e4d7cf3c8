#include "LaunchdServiceManager.h"

#include "FileManager.h"
#include "HomeFolder.h"
#include "HostPrograms.h"
#include "PropertyList.h"
#include "SystemLog.h"
#include "Task.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <plist/plist++.h>

namespace platform {
namespace {

// The folder of the jar that the launch command runs.
QString installationFolderOf(const PList::Dictionary& definition) {
    const std::optional<QStringList> arguments =
        stringArrayValue(definition, QStringLiteral("ProgramArguments"));
    if (!arguments)
        return QString();
    const qsizetype jar = arguments->indexOf(QStringLiteral("-jar"));
    if (jar < 0 || jar + 1 >= arguments->size())
        return QString();
    return QFileInfo(arguments->at(jar + 1)).absolutePath();
}

} // namespace

LaunchdServiceManager::LaunchdServiceManager(Report report, QString definitionFileName)
    : report_(std::move(report)), definitionFileName_(std::move(definitionFileName)) {
    if (!report_)
        report_ = [](const QString&) {};
}

QString LaunchdServiceManager::kind() const {
    return QStringLiteral("launch agent");
}

bool LaunchdServiceManager::reachable() const {
    return QFileInfo(HostPrograms::current().launchctl).isExecutable();
}

QString LaunchdServiceManager::registrationName(const QString& label) const {
    return label;
}

QString LaunchdServiceManager::definitionPath() const {
    return homeFolder() + QStringLiteral("/Library/LaunchAgents/") + definitionFileName_;
}

std::optional<qint64> LaunchdServiceManager::processIdOfListing(const QString& listing) {
    static const QRegularExpression pid(QStringLiteral("\"PID\"\\s*=\\s*(\\d+)\\s*;"));
    const QRegularExpressionMatch match = pid.match(listing);
    if (!match.hasMatch())
        return std::nullopt;
    const qint64 id = match.captured(1).toLongLong();
    return id > 0 ? std::optional<qint64>(id) : std::nullopt;
}

ServiceRegistration LaunchdServiceManager::currentRegistration(const QString& label) const {
    ServiceRegistration registration;
    registration.label = label;
    registration.name = label;
    registration.definitionPath = definitionPath();
    QFile file(registration.definitionPath);
    if (!file.open(QIODevice::ReadOnly))
        return registration;
    registration.definition = file.readAll();
    QByteArray listing;
    registration.enabled =
        !label.isEmpty() && launchctl({QStringLiteral("list"), label}, &listing) == 0;
    registration.running =
        registration.enabled && processIdOfListing(QString::fromUtf8(listing)).has_value();
    if (const std::unique_ptr<PList::Dictionary> definition =
            readDictionary(registration.definitionPath))
        registration.installationFolder = installationFolderOf(*definition);
    return registration;
}

bool LaunchdServiceManager::stopService(const QString& label, QString* problem) {
    if (label.isEmpty())
        return true;
    // Unloads the job; its property list stays for a restore.
    const int status = launchctl({QStringLiteral("remove"), label});
    if (status < 0 && problem)
        *problem = QStringLiteral("launchctl could not be started");
    return status >= 0;
}

bool LaunchdServiceManager::registerService(const PList::Dictionary& definition,
                                            const QString& installationFolder, QString* problem) {
    QString ignored;
    QString& reason = problem ? *problem : ignored;
    const QString path = definitionPath();
    createDirectory(QFileInfo(path).absolutePath());
    OptionalError error;
    // Written by rename: the earlier property list stays until this one is whole.
    if (!writeDictionaryXml(definition, path, &error)) {
        reason = error ? error->localizedDescription : QStringLiteral("Can't write %1").arg(path);
        report_(reason);
        return false;
    }
    if (!installationFolder.isEmpty()) {
        OptionalError copyError;
        if (!writeDictionaryXml(definition,
                                installationFolder + QLatin1Char('/') + definitionFileName_,
                                &copyError) &&
            copyError)
            report_(copyError->localizedDescription);
    }
    const int status = launchctl({QStringLiteral("load"), path});
    if (status != 0) {
        reason = status < 0 ? QStringLiteral("launchctl could not be started")
                            : QStringLiteral("launchctl load %1 failed (exit status %2)")
                                  .arg(path, QString::number(status));
        return false;
    }
    return true;
}

bool LaunchdServiceManager::removeService(const QString& label, QString* problem) {
    const QString path = definitionPath();
    if (!label.isEmpty())
        launchctl({QStringLiteral("remove"), label});
    OptionalError error;
    if (QFileInfo::exists(path) && !removeItem(path, &error)) {
        if (problem)
            *problem = error ? error->localizedDescription : path;
        return false;
    }
    return true;
}

bool LaunchdServiceManager::restoreDefinition(const ServiceRegistration& earlier,
                                              QString* problem) {
    if (!earlier.exists())
        return removeService(earlier.label, problem);
    // The job may still be loaded from the failed installation's property list.
    if (!earlier.label.isEmpty())
        launchctl({QStringLiteral("remove"), earlier.label});
    QFile current(earlier.definitionPath);
    if (current.open(QIODevice::ReadOnly) && current.readAll() == *earlier.definition)
        return true;
    current.close();
    createDirectory(QFileInfo(earlier.definitionPath).absolutePath());
    OptionalError error;
    if (!writeFileAtomically(earlier.definitionPath, *earlier.definition, &error)) {
        if (problem)
            *problem = error ? error->localizedDescription : earlier.definitionPath;
        return false;
    }
    return true;
}

bool LaunchdServiceManager::startService(const QString& label, QString* problem) {
    const QString path = definitionPath();
    if (label.isEmpty() || !QFileInfo::exists(path))
        return true;
    const int status = launchctl({QStringLiteral("load"), path});
    if (status != 0 && problem)
        *problem = status < 0 ? QStringLiteral("launchctl could not be started")
                              : QStringLiteral("launchctl load %1 failed (exit status %2)")
                                    .arg(path, QString::number(status));
    return status == 0;
}

std::optional<qint64> LaunchdServiceManager::runningProcess(const QString& label) const {
    QByteArray listing;
    if (label.isEmpty() || launchctl({QStringLiteral("list"), label}, &listing) != 0)
        return std::nullopt;
    return processIdOfListing(QString::fromUtf8(listing));
}

QStringList LaunchdServiceManager::statusLines(const QString& label) const {
    QByteArray listing;
    if (label.isEmpty())
        return {};
    launchctl({QStringLiteral("list"), label}, &listing);
    return QString::fromUtf8(listing).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

int LaunchdServiceManager::launchctl(const QStringList& arguments, QByteArray* output) const {
    auto task = Task::create(HostPrograms::current().launchctl, arguments);
    task->setCaptureStandardOutput(true);
    task->setTerminationHandler([](const Task& ended) {
        systemLog(QStringLiteral("terminationHandler %1").arg(ended.description()));
    });
    task->launch();
    task->waitUntilExit();
    if (!task->launched()) {
        report_(task->launchError());
        return -1;
    }
    if (output)
        *output = task->standardOutput();
    return task->terminationStatus();
}

} // namespace platform
