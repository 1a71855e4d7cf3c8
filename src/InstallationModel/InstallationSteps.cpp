/*
 * Carries out and takes back the steps of an installation or an uninstallation, and deals with a
 * run that was cut off. A step that can be undone first gathers what its undo needs, has it noted
 * with noteChange(), and then makes its change. The same state goes through record() and restore()
 * as JSON, so that a later process can build the step again with operationOfKind() and undo it.
 * FileChanges does the keeping and putting back of files for the steps that touch them.
 * recoverInterruptedRun() joins these parts: it reads the journal and either completes the run or
 * rolls it back.
 */
#include "InstallationSteps.h"

#include "AgentLaunch.h"
#include "InstalledSettings.h"
#include "Platform/FileManager.h"
#include "Platform/ListeningSockets.h"
#include "Platform/Loopback.h"
#include "Platform/ProcessIdentity.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace platform;

namespace {

// Reads errno, which the next failing call overwrites, so the text tells about the latest failure.
QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The system calls take bytes in the file system's encoding. Callers use constData() within the
// same expression, as the temporary array ends with it.
QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

// lstat: a link is itself, never its target.
bool entryExists(const QString& path, bool* isLink = nullptr, bool* isFolder = nullptr) {
    struct stat info {};
    // Each failure of lstat counts as absent, also a parent folder that may not be searched. The
    // two results are then left untouched, so the caller sets them beforehand. A link whose target
    // is gone still exists.
    if (::lstat(encoded(path).constData(), &info) != 0)
        return false;
    if (isLink)
        *isLink = S_ISLNK(info.st_mode);
    if (isFolder)
        *isFolder = S_ISDIR(info.st_mode);
    return true;
}

} // namespace

// Lists each name with what the undo needs and keeps the present file under the same name in the
// backup folder. It changes nothing in the installation folder. With copies the backup is a real
// copy; otherwise a hard link is tried first.
bool FileChanges::keep(const StepContext& context, const QStringList& names, bool copies,
                       bool throughLinks, QString* problem) {
    // Without a transaction (a step run on its own) there is nothing to keep for.
    if (context.backupFolder.isEmpty())
        return true;
    if (!createDirectory(context.backupFolder, problem))
        return false;
    for (const QString& name : names) {
        const QString original = context.folder + QLatin1Char('/') + name;
        const QString backup = context.backupFolder + QLatin1Char('/') + name;
        // Starts as a name that was not there. If that holds, the undo deletes whatever the step
        // has made under it.
        Entry entry{name, false, false, QString()};
        bool isLink = false;
        bool isFolder = false;
        if (entryExists(original, &isLink, &isFolder)) {
            // A folder is nothing a step replaces: it fails on it and changes nothing.
            if (isFolder)
                continue;
            entry.existed = true;
            // Marked only when the step writes through the link. The undo then writes into the
            // target, because renaming the backup over the name would replace the link itself.
            entry.throughLink = isLink && throughLinks;
            // link() does not overwrite, so a backup left under this name would make it fail.
            removeItem(backup);
            bool kept = false;
            // A hard link costs no copying and keeps the old content while the step puts a new
            // file in place of the old one. It is no help for a file that is written in place, as
            // both names share one content; copies is meant for that.
            if (!copies && !entry.throughLink)
                kept = ::link(encoded(original).constData(), encoded(backup).constData()) == 0;
            QString copying;
            // Also the fallback when link() fails, for instance on a file system without hard
            // links.
            if (!kept && !copyItem(original, backup, &copying)) {
                *problem = QCoreApplication::translate("InstallationSteps",
                                                       "Can't keep a copy of %1 in %2: %3")
                               .arg(original, context.backupFolder, copying);
                return false;
            }
        }
        // Listed only once its backup is there, so no entry from here promises a backup that could
        // not be made.
        entries_.push_back(entry);
    }
    return true;
}

// Despite the name nothing is moved yet: the entry is listed with a number as its backup name, and
// the caller does the renaming. With two entries before it, the backup is called "2". A missing
// file gives true without an entry, so the caller has to look at the last entry to tell the cases
// apart.
bool FileChanges::moveAside(const StepContext& context, const QString& name, QString* problem) {
    const QString original = context.folder + QLatin1Char('/') + name;
    if (!entryExists(original))
        return true;
    // Unlike in keep(), an empty backup folder is a failure here: without it there is no place to
    // move the file to.
    if (context.backupFolder.isEmpty() || !createDirectory(context.backupFolder)) {
        *problem = QCoreApplication::translate("InstallationSteps", "%1 cannot be made")
                       .arg(context.backupFolder);
        return false;
    }
    // Numbered: a name may lie in a sub-folder (Archive/...).
    entries_.push_back({name, true, false, QString::number(entries_.size())});
    return true;
}

// Puts back as much as it can: a failure does not stop the loop, but makes the result false. It
// may be run again after being cut off, because an entry whose backup is gone counts as done.
bool FileChanges::undo(const StepContext& context, QString* problem) const {
    bool restored = true;
    // Keeps the first problem only, as restored is still true just for the first call.
    const auto fail = [&](const QString& text) {
        if (problem && restored)
            *problem = text;
        restored = false;
    };
    // Backwards, so that a later change is taken back before an earlier one it may build on.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        const QString original = context.folder + QLatin1Char('/') + it->name;
        // An empty aside means keep() made the backup under the file's own name; otherwise
        // moveAside() gave it a number.
        const QString backup =
            context.backupFolder + QLatin1Char('/') + (it->aside.isEmpty() ? it->name : it->aside);
        // An unfinished copy of the step's own.
        removeItem(context.folder + QStringLiteral("/.") + it->name + QStringLiteral(".partial"));
        if (!it->existed) {
            // The file did not exist before the step. If the step had not come to make it, there
            // is nothing to remove and that is no failure.
            if (entryExists(original) && !removeItem(original))
                fail(QCoreApplication::translate("InstallationSteps", "Can't remove %1")
                         .arg(original));
            continue;
        }
        // Put back already, by an undo that was cut off.
        if (!entryExists(backup))
            continue;
        if (it->throughLink) {
            // Into the link's target, block by block: the file may be large.
            QFile file(backup);
            QString writing;
            WriteOptions options;
            options.throughLink = true;
            AtomicFileWriter writer(original, options);
            bool copied = file.open(QIODevice::ReadOnly) && writer.open(&writing);
            QByteArray block(64 * 1024, Qt::Uninitialized);
            // read() gives 0 at the end, which ends the loop with copied still true, and a
            // negative number on an error, which clears it. A file of 100 KiB goes over as 65536
            // and then 36864 bytes.
            for (qint64 n = 0; copied && (n = file.read(block.data(), block.size())) != 0;) {
                copied = n > 0;
                if (copied)
                    writer.write(block.constData(), n);
            }
            // The short circuit skips commit() after an incomplete read, so half a backup is not
            // committed. An empty writing text means the reading side failed, so the file's own
            // error is shown.
            if (!copied || !writer.commit(&writing)) {
                fail(QCoreApplication::translate("InstallationSteps", "Can't restore %1: %2")
                         .arg(original, writing.isEmpty() ? file.errorString() : writing));
                continue;
            }
            // Only after the commit: until then the backup is what a repeated undo would need.
            removeItem(backup);
            continue;
        }
        // The rename uses up the backup, which marks the entry as done for a repeated undo. If the
        // step had not yet replaced a hard-linked file, both names are still the same file;
        // rename() then succeeds and does nothing.
        if (::rename(encoded(backup).constData(), encoded(original).constData()) != 0)
            fail(QCoreApplication::translate("InstallationSteps", "Can't restore %1: %2")
                     .arg(original, systemError()));
    }
    return restored;
}

// The order of the entries is kept, as undo() goes through them from the end.
QJsonArray FileChanges::toJson() const {
    QJsonArray array;
    for (const Entry& entry : entries_)
        array.append(QJsonObject{{QStringLiteral("name"), entry.name},
                                 {QStringLiteral("existed"), entry.existed},
                                 {QStringLiteral("throughLink"), entry.throughLink},
                                 {QStringLiteral("aside"), entry.aside}});
    return array;
}

// Replaces the present entries. An entry that breaks the rules below is dropped and the others are
// still used: "Archive/a.zip" passes, while "../a", "/a" and "a//b" do not. A missing name reads
// as empty and is dropped too.
void FileChanges::fromJson(const QJsonArray& entries) {
    entries_.clear();
    for (const QJsonValue& value : entries) {
        const QJsonObject object = value.toObject();
        const QString name = object.value(QStringLiteral("name")).toString();
        const QString aside = object.value(QStringLiteral("aside")).toString();
        // A name lies inside the folder, never a path out of it; the backup's name is plain.
        bool inside = !name.isEmpty() && !name.startsWith(QLatin1Char('/'));
        for (const QString& component : name.split(QLatin1Char('/')))
            inside = inside && !component.isEmpty() && component != u"." && component != u"..";
        // An empty aside is allowed: it belongs to an entry made by keep().
        if (!inside || aside.contains(QLatin1Char('/')) || aside == u"." || aside == u"..")
            continue;
        entries_.push_back({name, object.value(QStringLiteral("existed")).toBool(),
                            object.value(QStringLiteral("throughLink")).toBool(), aside});
    }
}

// Goes from the ports in the folder's settings file to the processes listening on them, and takes
// those that run the folder's jar. A missing jar, missing settings or unreadable ports give an
// empty list, not an error, and an agent that listens on none of the ports is not found.
std::vector<UnmanagedAgent> unmanagedAgentsIn(const QString& folder) {
    std::vector<UnmanagedAgent> agents;
    const AgentFilesInFolder files = agentFilesIn(folder);
    if (!files.jar || !files.settings || files.settings->isEmpty())
        return agents;
    QString problem;
    const std::optional<QList<Port>> ports =
        installed_settings::portsOfFile(*files.settings, &problem);
    if (!ports)
        return agents;
    for (const Port port : *ports) {
        // A lookup that fails here fails the stop that follows, which says why.
        std::vector<PortListener> listeners;
        listenersOn(port, &listeners);
        for (const PortListener& listener : listeners) {
            // Another program on the port is passed over because it does not run this jar. Signal
            // 0 sends nothing and just tests whether the process can be signalled. A process that
            // holds two of the ports is listed once, under the first of them.
            const auto process = processIdentity(pid_t(listener.pid));
            // One that ended since the lookup saw it is nothing to start again.
            if (process && runsAgentJar(*process, *files.jar) &&
                ::kill(pid_t(listener.pid), 0) == 0 &&
                std::none_of(agents.begin(), agents.end(), [&](const UnmanagedAgent& agent) {
                    return agent.pid == listener.pid;
                }))
                agents.push_back({qint64(listener.pid), port});
        }
    }
    return agents;
}

// Takes over just the three fields that record() writes, so a step rebuilt from its record knows
// as much about the service as this one.
StopStep::StopStep(const platform::ServiceRegistration& earlier, StepBody body,
                   UnmanagedFinder findUnmanaged, RestartBlock restarted)
    : body_(std::move(body)), findUnmanaged_(std::move(findUnmanaged)),
      restarted_(std::move(restarted)) {
    earlier_.label = earlier.label;
    earlier_.running = earlier.running;
    earlier_.enabled = earlier.enabled;
}

bool StopStep::perform(StepContext&, QString* problem) {
    // Must come before the body: once the agents are stopped, nothing listens on the ports by
    // which they are found.
    if (findUnmanaged_)
        unmanaged_ = findUnmanaged_();
    // Only an agent its manager ran or had loaded, or one that ran from the folder, is put back
    // by the undo: otherwise nothing to note.
    if ((((earlier_.running || earlier_.enabled) && !earlier_.label.isEmpty()) ||
         !unmanaged_.empty()) &&
        !noteChange(problem))
        return false;
    // A step without a body succeeds. If noting the change failed above, the body has not run and
    // no agent was stopped.
    return !body_ || body_(problem);
}

// The agent of the manager and the unmanaged ones are handled one after the other, and a failure
// of the first does not keep the second from being tried. The first problem is the one reported.
bool StopStep::undo(StepContext& context, QString* problem) {
    bool restored = true;
    if (!earlier_.label.isEmpty() && context.manager) {
        QString reason;
        if (!context.manager->resumeService(earlier_, &reason)) {
            *problem =
                QCoreApplication::translate("StopStep", "Starting the earlier agent again: %1")
                    .arg(reason);
            restored = false;
        }
    }
    if (!unmanaged_.empty()) {
        QString reason;
        if (!startUnmanagedAgain(context, &reason)) {
            if (restored)
                *problem = reason;
            restored = false;
        }
    }
    return restored;
}

// Waits for the stopped agents to end, looks whether the port answers already, and otherwise
// starts the jar from the folder. The list must not be empty, since back() reads its last element;
// undo() checks that.
bool StopStep::startUnmanagedAgain(const StepContext& context, QString* problem) {
    // The agent's own port: the last port line of its settings file.
    const Port port = unmanaged_.back().port;
    const auto report = [&context](const QString& text) {
        if (context.report)
            context.report(text);
    };
    // The agent the stop signalled may still be ending, its port answering for it: that is no
    // agent running again.
    std::vector<PortListener> listeners;
    listenersOn(port, &listeners);
    for (const PortListener& listener : listeners) {
        // Only processes this step had found are waited for; another listener is left to the check
        // of the port below.
        const bool stopped =
            std::any_of(unmanaged_.begin(), unmanaged_.end(),
                        [&](const UnmanagedAgent& agent) { return agent.pid == listener.pid; });
        // Each such process gets up to ten seconds, looked at every 10 milliseconds. The steady
        // clock keeps the limit right when the system time is changed. After the limit the work
        // goes on all the same.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (stopped && ::kill(pid_t(listener.pid), 0) == 0 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // An undo that was cut off after the start, and is done again by the next run.
    if (answersOnLoopback(port, 200)) {
        report(QCoreApplication::translate(
                   "StopStep", "Port %1 answers already: the earlier agent is not started again")
                   .arg(port.text()));
        // Counts as put back, but restarted_ is not called, as this run started no process whose
        // id it could pass on.
        return true;
    }
    const AgentFilesInFolder files = agentFilesIn(context.folder);
    if (!files.jar) {
        *problem = QCoreApplication::translate(
                       "StopStep", "The earlier agent, which ran without a service manager, is not "
                                   "started again: no agent in %1")
                       .arg(context.folder);
        return false;
    }
    QString reason;
    // The jar is required, the settings file is not: without one an empty path is handed over.
    const std::optional<qint64> pid =
        startAgentInFolder(context.folder, *files.jar, files.settings.value_or(QString()), &reason);
    if (!pid) {
        *problem =
            QCoreApplication::translate("StopStep", "Starting the earlier agent again from %1: %2")
                .arg(context.folder, reason);
        return false;
    }
    report(QCoreApplication::translate(
               "StopStep", "The earlier agent ran without a service manager: it was started again "
                           "from %1 as process %2 for port %3, as its StartAgent.sh starts it")
               .arg(context.folder, QString::number(*pid), port.text()));
    // Passes on the process and the port of the start made here. The block is not part of the
    // record, so a step rebuilt from a journal may have none.
    if (restarted_)
        restarted_(*pid, port);
    return true;
}

QJsonObject StopStep::record() const {
    QJsonArray unmanaged;
    for (const UnmanagedAgent& agent : unmanaged_)
        unmanaged.append(QJsonObject{{QStringLiteral("pid"), agent.pid},
                                     {QStringLiteral("port"), int(agent.port.number())}});
    return {{QStringLiteral("label"), earlier_.label},
            {QStringLiteral("running"), earlier_.running},
            {QStringLiteral("enabled"), earlier_.enabled},
            {QStringLiteral("unmanaged"), unmanaged}};
}

// Missing keys read as an empty label, false and an empty list, so an incomplete record leads to
// less being started again, not to an error. The list is cleared first, so restoring twice does
// not double it.
void StopStep::restore(const QJsonObject& record) {
    earlier_.label = record.value(QStringLiteral("label")).toString();
    earlier_.running = record.value(QStringLiteral("running")).toBool();
    earlier_.enabled = record.value(QStringLiteral("enabled")).toBool();
    unmanaged_.clear();
    for (const QJsonValue& value : record.value(QStringLiteral("unmanaged")).toArray()) {
        const QJsonObject agent = value.toObject();
        // A port no agent can listen on is no record of one.
        if (const std::optional<Port> port =
                Port::ofNumber(agent.value(QStringLiteral("port")).toInteger()))
            unmanaged_.push_back({qint64(agent.value(QStringLiteral("pid")).toDouble()), *port});
    }
}

ArchiveStep::ArchiveStep(StepBody body) : body_(std::move(body)) {}

// Keeps no files and notes no change; the body is all this step does.
bool ArchiveStep::perform(StepContext&, QString* problem) {
    return !body_ || body_(problem);
}

FilesStep::FilesStep(QString kind, QStringList names, StepBody body)
    : kind_(std::move(kind)), names_(std::move(names)), body_(std::move(body)) {}

// The three kinds share one class and differ in how perform() keeps their files. operationOfKind()
// relies on this list, so a new kind has to be added here to be rebuilt from a journal.
bool FilesStep::isKind(const QString& kind) {
    return kind == u"deploy" || kind == u"rewrite" || kind == u"import";
}

bool FilesStep::perform(StepContext& context, QString* problem) {
    // The agent writes its store in place; the settings file may be a link to elsewhere.
    const bool copies = kind_ == u"import";
    // The kind "deploy" sets neither flag: its files are kept as hard links where possible, and a
    // link is put back by renaming.
    const bool throughLinks = kind_ == u"rewrite";
    if (!changes_.keep(context, names_, copies, throughLinks, problem))
        return false;
    // The entries must be noted before the body touches the first file; a process that takes over
    // after a kill knows only what was noted.
    if (!noteChange(problem))
        return false;
    return !body_ || body_(problem);
}

bool FilesStep::undo(StepContext& context, QString* problem) {
    QString reason;
    if (changes_.undo(context, &reason))
        return true;
    *problem = QCoreApplication::translate("InstallationSteps", "Restoring the earlier files: %1")
                   .arg(reason);
    return false;
}

QJsonObject FilesStep::record() const {
    return {{QStringLiteral("files"), changes_.toJson()}};
}

// Fills a step made without names or a body. That is enough for undo(), which works from the
// restored entries alone.
void FilesStep::restore(const QJsonObject& record) {
    kind_ = record.value(QStringLiteral("step")).toString();
    changes_.fromJson(record.value(QStringLiteral("files")).toArray());
}

RegisterStep::RegisterStep(ServiceRegistration earlier, QStringList copyNames, StepBody body)
    : earlier_(std::move(earlier)), copyNames_(std::move(copyNames)), body_(std::move(body)) {}

// Keeps the files, sets attempted_, notes the change and runs the body, in this order. The flag
// has to be set before noting, because record() writes it.
bool RegisterStep::perform(StepContext& context, QString* problem) {
    if (!changes_.keep(context, copyNames_, false, false, problem))
        return false;
    // From here the manager may hold the new definition, even if the body is cut off.
    attempted_ = true;
    if (!noteChange(problem)) {
        // Not begun: nothing for the undo to put back.
        attempted_ = false;
        return false;
    }
    return !body_ || body_(problem);
}

// Puts back the registration first and then the files, and reports the first problem. Without an
// attempt or a manager the registration is left alone, but the files are still put back.
bool RegisterStep::undo(StepContext& context, QString* problem) {
    bool undone = true;
    QString reason;
    if (attempted_ && context.manager && !context.manager->restoreDefinition(earlier_, &reason)) {
        *problem = QCoreApplication::translate("InstallationSteps",
                                               "Restoring the earlier registration: %1")
                       .arg(reason);
        undone = false;
    }
    QString filesProblem;
    // The undo stands first in the condition so that it runs in any case. With the operands
    // swapped, a failed registration would skip the files.
    if (!changes_.undo(context, &filesProblem) && undone) {
        *problem =
            QCoreApplication::translate("InstallationSteps", "Restoring the earlier files: %1")
                .arg(filesProblem);
        undone = false;
    }
    return undone;
}

QJsonObject RegisterStep::record() const {
    return {{QStringLiteral("earlier"), registrationToJson(earlier_)},
            {QStringLiteral("attempted"), attempted_},
            {QStringLiteral("files"), changes_.toJson()}};
}

void RegisterStep::restore(const QJsonObject& record) {
    earlier_ = registrationFromJson(record.value(QStringLiteral("earlier")).toObject());
    attempted_ = record.value(QStringLiteral("attempted")).toBool();
    changes_.fromJson(record.value(QStringLiteral("files")).toArray());
}

UnregisterStep::UnregisterStep(ServiceRegistration earlier) : earlier_(std::move(earlier)) {}

// Noted before the service is removed, so that an interrupted removal can be taken back. Without a
// manager there is nothing to remove and the step succeeds.
bool UnregisterStep::perform(StepContext& context, QString* problem) {
    if (!noteChange(problem))
        return false;
    return !context.manager || context.manager->removeService(earlier_.label, problem);
}

bool UnregisterStep::undo(StepContext& context, QString* problem) {
    if (!context.manager)
        return true;
    QString reason;
    // Needs the whole earlier registration, since the service may be gone by now and can't be
    // asked for it.
    if (context.manager->restoreRegistration(earlier_, &reason))
        return true;
    *problem =
        QCoreApplication::translate("InstallationSteps", "Restoring the earlier registration: %1")
            .arg(reason);
    return false;
}

QJsonObject UnregisterStep::record() const {
    return {{QStringLiteral("earlier"), registrationToJson(earlier_)}};
}

void UnregisterStep::restore(const QJsonObject& record) {
    earlier_ = registrationFromJson(record.value(QStringLiteral("earlier")).toObject());
}

RemoveFilesStep::RemoveFilesStep(QStringList names) : names_(std::move(names)) {}

// Deletes nothing: each file is renamed into the backup folder. Every name is listed, noted and
// moved before the next one is looked at. At the first failure the step stops, and the files moved
// so far stay listed for undo().
bool RemoveFilesStep::perform(StepContext& context, QString* problem) {
    for (const QString& name : names_) {
        if (!changes_.moveAside(context, name, problem))
            return false;
        // The file was not there, so moveAside() listed nothing and the last entry, if there is
        // one, belongs to another name.
        if (changes_.entries().empty() || changes_.entries().back().name != name)
            continue;
        // Listed before it moves: a kill in between finds the name and puts it back.
        if (!noteChange(problem))
            return false;
        const QString original = context.folder + QLatin1Char('/') + name;
        const QString aside =
            context.backupFolder + QLatin1Char('/') + changes_.entries().back().aside;
        // If this fails the entry is already listed, which does no harm: undo() finds no backup
        // for it and goes on.
        if (::rename(encoded(original).constData(), encoded(aside).constData()) != 0) {
            *problem = QCoreApplication::translate("InstallationSteps", "%1 cannot be removed")
                           .arg(original);
            return false;
        }
    }
    return true;
}

bool RemoveFilesStep::undo(StepContext& context, QString* problem) {
    QString reason;
    if (changes_.undo(context, &reason))
        return true;
    *problem =
        QCoreApplication::translate("InstallationSteps", "Putting back the removed files: %1")
            .arg(reason);
    return false;
}

QJsonObject RemoveFilesStep::record() const {
    return {{QStringLiteral("files"), changes_.toJson()}};
}

void RemoveFilesStep::restore(const QJsonObject& record) {
    changes_.fromJson(record.value(QStringLiteral("files")).toArray());
}

// Gives the listed names, in the order of the removal. Names that were not there are missing from
// it; one whose rename failed is included.
QStringList RemoveFilesStep::removed() const {
    QStringList names;
    for (const FileChanges::Entry& entry : changes_.entries())
        names.append(entry.name);
    return names;
}

// Makes a step without a body, meant to be filled by restore() and then undone. An unknown kind
// gives a null pointer, which the caller must check. The words are stored in journals, so renaming
// one would leave a journal written before without its step.
std::unique_ptr<Operation> operationOfKind(const QString& kind) {
    if (kind == u"stop")
        return std::make_unique<StopStep>();
    if (kind == u"archive")
        return std::make_unique<ArchiveStep>();
    if (FilesStep::isKind(kind))
        return std::make_unique<FilesStep>(kind, QStringList(), StepBody());
    if (kind == u"register")
        return std::make_unique<RegisterStep>();
    if (kind == u"wait")
        return std::make_unique<WaitStep>();
    if (kind == u"unregister")
        return std::make_unique<UnregisterStep>();
    if (kind == u"remove")
        return std::make_unique<RemoveFilesStep>();
    return nullptr;
}

// The definition is raw bytes, which JSON text cannot carry unchanged, so it goes in as Base64.
QJsonObject registrationToJson(const ServiceRegistration& registration) {
    QJsonObject object{
        {QStringLiteral("label"), registration.label},
        {QStringLiteral("name"), registration.name},
        {QStringLiteral("definitionPath"), registration.definitionPath},
        {QStringLiteral("enabled"), registration.enabled},
        {QStringLiteral("running"), registration.running},
        {QStringLiteral("installationFolder"), registration.installationFolder},
    };
    // The key is left out when there is no definition, which keeps that case apart from an empty
    // one.
    if (registration.definition)
        object.insert(QStringLiteral("definition"),
                      QString::fromLatin1(registration.definition->toBase64()));
    return object;
}

ServiceRegistration registrationFromJson(const QJsonObject& object) {
    ServiceRegistration registration;
    registration.label = object.value(QStringLiteral("label")).toString();
    registration.name = object.value(QStringLiteral("name")).toString();
    registration.definitionPath = object.value(QStringLiteral("definitionPath")).toString();
    registration.enabled = object.value(QStringLiteral("enabled")).toBool();
    registration.running = object.value(QStringLiteral("running")).toBool();
    registration.installationFolder = object.value(QStringLiteral("installationFolder")).toString();
    // Tests for the key, not for an empty text: an empty definition comes back as an empty array
    // and not as an absent one.
    if (object.contains(QStringLiteral("definition")))
        registration.definition = QByteArray::fromBase64(
            object.value(QStringLiteral("definition")).toString().toLatin1());
    return registration;
}

// Returns false when there is no journal it may use, and true once one was dealt with, even if the
// rollback was incomplete; the report tells which. The report must be callable, as it is called
// without a check, whereas untrusted and works may be left empty.
bool recoverInterruptedRun(const QString& folder, ServiceManager& manager,
                           const std::function<void(const QString&)>& report, const QString& label,
                           QString* untrusted, const std::function<bool(qint64)>& works) {
    QString refusal;
    std::optional<InstallationTransaction::Journal> journal =
        InstallationTransaction::pendingJournal(folder, &refusal);
    // Its contents only where there is one: asking the manager costs a command.
    if (journal) {
        // The second reading compares the journal with what is expected for this folder and label.
        // With an empty label the manager is not asked and the expected definition path stays
        // empty.
        const journal_trust::Expected expected{
            folder, label,
            label.isEmpty() ? QString() : manager.currentRegistration(label).definitionPath};
        journal = InstallationTransaction::pendingJournal(folder, &refusal, &expected);
    }
    // Set on each call, so a caller can tell a refused journal from none at all, although both
    // return false.
    if (untrusted)
        *untrusted = refusal;
    if (!journal)
        return false;
    const std::unique_ptr<InstallationTransaction> interrupted =
        InstallationTransaction::resume(folder, *journal, &manager, report);
    const bool uninstall = journal->mode == u"uninstall";
    // In this phase the uninstallation is carried to its end; in any other it is rolled back
    // below.
    if (uninstall && journal->phase == u"finishing") {
        interrupted->commit();
        // rmdir() removes the folder only if it is empty, so files of the user in it are kept.
        QDir().rmdir(folder);
        report(QCoreApplication::translate(
                   "InstallationSteps",
                   "An earlier uninstallation from %1 was interrupted; it was finished")
                   .arg(folder));
        return true;
    }
    // Nearly done: registered, and the agent runs. Keeping it is safe.
    if (!uninstall && journal->phase == u"changing" &&
        interrupted->hasCompleted(QStringLiteral("register"))) {
        // Having completed "register" is not enough: without a running process, or with one that
        // works() turns down, control falls through to the rollback.
        const std::optional<qint64> pid = manager.runningProcess(journal->registration.label);
        if (pid && (!works || works(*pid))) {
            interrupted->commit();
            report(QCoreApplication::translate(
                       "InstallationSteps",
                       "An earlier installation into %1 was interrupted after its "
                       "registration; it is kept, its agent runs (process %2)")
                       .arg(folder, QString::number(*pid)));
            return true;
        }
    }
    // Each text in the list is something that could not be put back; an empty list means the run
    // was wholly undone.
    const QStringList failures = interrupted->rollBack();
    if (failures.isEmpty())
        report(
            uninstall
                ? QCoreApplication::translate(
                      "InstallationSteps", "An earlier uninstallation from %1 was interrupted; the "
                                           "installation was restored")
                      .arg(folder)
                : QCoreApplication::translate(
                      "InstallationSteps", "An earlier installation into %1 was interrupted; the "
                                           "installation before it was restored")
                      .arg(folder));
    else
        report((uninstall ? QCoreApplication::translate(
                                "InstallationSteps",
                                "An earlier uninstallation from %1 was interrupted; it could not "
                                "be wholly undone: %2")
                          : QCoreApplication::translate(
                                "InstallationSteps",
                                "An earlier installation into %1 was interrupted; it could not be "
                                "wholly undone: %2"))
                   .arg(folder, failures.join(QStringLiteral("; "))));
    return true;
}
