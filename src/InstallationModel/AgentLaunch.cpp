/*
 * Finds the agent's jar and settings in a folder, builds its command line, and either turns that
 * into a service definition or starts the agent directly. agentFilesIn matches the folder's names
 * against those in the bundle's Extractor folder. Its paths fit agentLaunchArguments, whose list
 * serves as the launch arguments of definitionBytes and is split by startAgentInFolder into
 * program and arguments. That list must therefore keep the program first.
 */
#include "AgentLaunch.h"

#include "Platform/Bundle.h"
#include "Platform/FileManager.h"
#include "Platform/HostPrograms.h"
#include "Platform/Path.h"
#include "Platform/PropertyList.h"
#include "Platform/ServiceManager.h"
#include "Platform/Task.h"

#include <plist/plist++.h>

namespace {

// The one name among the names that contains the text (any letter case); empty when there is
// none or more than one.
QString onlyNameContaining(const QStringList& names, QLatin1String text) {
    QString found;
    for (const QString& name : names) {
        if (!name.toLower().contains(text))
            continue;
        // A second match makes the choice ambiguous: "a.jar" and "b.jar" together give an empty
        // name, not the first one.
        if (!found.isEmpty())
            return QString();
        found = name;
    }
    return found;
}

bool isFileIn(const QString& folder, const QString& name) {
    bool isDirectory = false;
    return platform::fileExists(platform::appendingPathComponent(folder, name), &isDirectory) &&
           !isDirectory;
}

// The agent's file of that kind in the folder: the one named as the bundle names it, or, where
// the folder holds no such file, the only candidate there. A folder is never one.
QString agentFileIn(const QString& folder, const QStringList& names, const QStringList& bundleNames,
                    QLatin1String text, std::optional<QString>* folderInTheWay) {
    const QString bundleName = onlyNameContaining(bundleNames, text);
    // This match is exact in letter case, unlike the search by text.
    if (!bundleName.isEmpty() && names.contains(bundleName)) {
        if (isFileIn(folder, bundleName))
            return bundleName;
        // The first obstacle found is kept. The search still goes on to other candidates, so a
        // file can be returned while folderInTheWay is set.
        if (!*folderInTheWay)
            *folderInTheWay = platform::appendingPathComponent(folder, bundleName);
    }
    QStringList files;
    // Folders are dropped before counting, so a folder "old.jar" does not make the single file
    // "agent.jar" ambiguous.
    for (const QString& name : names)
        if (name.toLower().contains(text) && isFileIn(folder, name))
            files.append(name);
    return onlyNameContaining(files, text);
}

} // namespace

AgentFilesInFolder agentFilesIn(const QString& folder) {
    AgentFilesInFolder files;
    const QStringList names = platform::contentsOfDirectory(folder).value_or(QStringList());
    // A folder that cannot be listed is treated like an empty one.
    if (names.isEmpty())
        return files;
    const QStringList bundleNames =
        platform::contentsOfDirectory(
            platform::appendingPathComponent(platform::Bundle::mainBundle().resourcePath(),
                                             QStringLiteral("Extractor")))
            .value_or(QStringList());
    // Asked for before the settings, so if both names are taken by folders, the jar's is the one
    // reported.
    const QString jar =
        agentFileIn(folder, names, bundleNames, QLatin1String(".jar"), &files.folderInTheWay);
    const QString settings = agentFileIn(folder, names, bundleNames, QLatin1String(".properties"),
                                         &files.folderInTheWay);
    // Without a jar the settings are not reported even if found, but folderInTheWay still reaches
    // the caller.
    if (jar.isEmpty())
        return files;
    files.jar = platform::appendingPathComponent(folder, jar);
    if (!settings.isEmpty())
        files.settings = platform::appendingPathComponent(folder, settings);
    return files;
}

QString launchAgentTemplateName() {
    return platform::Bundle::mainBundle().bundleIdentifier() + QStringLiteral(".plist");
}

std::unique_ptr<PList::Dictionary> launchAgentTemplate() {
    const QString name = launchAgentTemplateName();
    // The identifier may hold dots itself, so the split is at the last one: "a.b.plist" gives
    // "a.b" and "plist".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const std::optional<QString> path =
        platform::Bundle::mainBundle().pathForResource(name.left(dot), name.mid(dot + 1));
    if (!path)
        return nullptr;
    return platform::readDictionary(*path);
}

std::optional<QByteArray> definitionBytes(const platform::ServiceManager& manager,
                                          const PList::Dictionary& launchAgentTemplate,
                                          const QStringList& launchArguments, QString* problem) {
    // Works on a clone, so the caller's template keeps its own arguments and can be used again.
    const std::unique_ptr<PList::Node> copy(launchAgentTemplate.Clone());
    auto& definition = static_cast<PList::Dictionary&>(*copy);
    platform::setStringArrayValue(definition, QStringLiteral("ProgramArguments"), launchArguments);
    return manager.definitionBytes(definition, problem);
}

// The order matters to java: options must stand before -jar, and what follows the jar is handed to
// the program, here the settings path.
QStringList agentLaunchArguments(const QString& jar, const QString& settings) {
    return {platform::HostPrograms::current().java,
            QStringLiteral("-Dsun.jnu.encoding=UTF-8"),
            QStringLiteral("-Dfile.encoding=UTF-8"),
            QStringLiteral("-jar"),
            jar,
            settings};
}

std::optional<qint64> startAgentInFolder(const QString& folder, const QString& jar,
                                         const QString& settings, QString* problem) {
    QStringList arguments = agentLaunchArguments(jar, settings);
    // takeFirst also removes java from the list, leaving just its arguments for the start below.
    const QString program = arguments.takeFirst();
    const std::optional<qint64> pid = platform::Task::startDetached(
        program, arguments, folder, folder + QStringLiteral("/agent.log"), problem);
    // Written once the process id is known; after a failed start an earlier agent.pid is left as
    // it was.
    if (pid)
        platform::writeFileAtomically(folder + QStringLiteral("/agent.pid"),
                                      QByteArray::number(*pid) + '\n');
    return pid;
}
