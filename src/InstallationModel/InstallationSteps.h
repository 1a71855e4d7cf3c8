#pragma once

#include "InstallationTransaction.h"
#include "Platform/Port.h"

#include <QJsonArray>

// The steps of an installation and an uninstallation. Each takes the work it does as a body
// (the engine's own operations), and records around it what that work changes.

// The files of the installation folder that a step replaces, creates or removes, kept in the
// step's backup folder before the first change: a link where the file is replaced by rename
// (costs no copy), a copy where it may be written in place.
class FileChanges {
public:
    struct Entry {
        QString name;
        bool existed = false;
        // The name is a link the step writes through: the backup holds its target's bytes.
        bool throughLink = false;
        // Its name in the backup folder; the name itself when empty.
        QString aside;
    };

    // Keeps the named files as they are now. Copies instead of links when copies is set.
    bool keep(const StepContext& context, const QStringList& names, bool copies, bool throughLinks,
              QString* problem);
    // Moves one named file into the backup folder, as a removal that can be undone.
    bool moveAside(const StepContext& context, const QString& name, QString* problem);
    // Puts back every kept file and removes the ones that did not exist, in reverse.
    bool undo(const StepContext& context, QString* problem) const;

    QJsonArray toJson() const;
    void fromJson(const QJsonArray& entries);
    const std::vector<Entry>& entries() const { return entries_; }
    void add(Entry entry) { entries_.push_back(std::move(entry)); }

private:
    std::vector<Entry> entries_;
};

// The work of a step; false when it failed (its reason is reported through the engine).
using StepBody = std::function<bool(QString* problem)>;

// An agent of the folder that ran without a service manager (its StartAgent.sh started it),
// as the stop step found it listening on one of the folder's ports.
struct UnmanagedAgent {
    qint64 pid = 0;
    Port port;
};

// The agents of the folder that listen on its ports and run its jar, as the user's own
// processes: what a stop step gives its undo to start again from the folder.
std::vector<UnmanagedAgent> unmanagedAgentsIn(const QString& folder);

// Stops the earlier agent; undone by starting it again the way it ran: by its manager's
// resumeService (started again when it ran), or from the folder as its StartAgent.sh does.
class StopStep : public Operation {
public:
    using UnmanagedFinder = std::function<std::vector<UnmanagedAgent>()>;
    // Told the process and the port of the earlier agent that the undo started from the folder.
    using RestartBlock = std::function<void(qint64 pid, Port port)>;

    StopStep() = default;
    // Of earlier, the label and whether it ran and was enabled. findUnmanaged, when given,
    // runs before the stop.
    StopStep(const platform::ServiceRegistration& earlier, StepBody body,
             UnmanagedFinder findUnmanaged = {}, RestartBlock restarted = {});
    QString kind() const override { return QStringLiteral("stop"); }
    bool perform(StepContext& context, QString* problem) override;
    bool undo(StepContext& context, QString* problem) override;
    QJsonObject record() const override;
    void restore(const QJsonObject& record) override;

private:
    bool startUnmanagedAgain(const StepContext& context, QString* problem);

    platform::ServiceRegistration earlier_;
    StepBody body_;
    UnmanagedFinder findUnmanaged_;
    RestartBlock restarted_;
    std::vector<UnmanagedAgent> unmanaged_;
};

// Copies the agent settings file into Archive/. Its undo keeps the copy: it changed nothing
// the user had, and it may be the only copy of settings a later step lost.
class ArchiveStep : public Operation {
public:
    ArchiveStep() = default;
    explicit ArchiveStep(StepBody body);
    QString kind() const override { return QStringLiteral("archive"); }
    bool perform(StepContext& context, QString* problem) override;
    bool undo(StepContext&, QString*) override { return true; }
    QJsonObject record() const override { return {}; }
    void restore(const QJsonObject&) override {}

private:
    StepBody body_;
};

// A step that changes files of the folder only: "deploy" (the agent's files), "rewrite" (the
// agent settings file, written through a link), "import" (the agent's store, written in place).
class FilesStep : public Operation {
public:
    FilesStep() = default;
    FilesStep(QString kind, QStringList names, StepBody body);
    QString kind() const override { return kind_; }
    bool perform(StepContext& context, QString* problem) override;
    bool undo(StepContext& context, QString* problem) override;
    QJsonObject record() const override;
    void restore(const QJsonObject& record) override;

    // The kinds of FilesStep.
    static bool isKind(const QString& kind);

private:
    QString kind_;
    QStringList names_;
    StepBody body_;
    FileChanges changes_;
};

// Registers the agent with the manager, replacing the earlier registration. Its undo puts back
// the earlier definition only where it was replaced, and stops what the new one started.
class RegisterStep : public Operation {
public:
    RegisterStep() = default;
    // copyNames: the copies of the definition that the manager writes into the folder.
    RegisterStep(platform::ServiceRegistration earlier, QStringList copyNames, StepBody body);
    QString kind() const override { return QStringLiteral("register"); }
    // A recovery keeps a completed registration whose agent works.
    bool completionMatters() const override { return true; }
    bool perform(StepContext& context, QString* problem) override;
    bool undo(StepContext& context, QString* problem) override;
    QJsonObject record() const override;
    void restore(const QJsonObject& record) override;

private:
    platform::ServiceRegistration earlier_;
    QStringList copyNames_;
    StepBody body_;
    FileChanges changes_;
    bool attempted_ = false;
};

// Waits for the registered agent to work; changes nothing, so there is nothing to undo.
class WaitStep : public Operation {
public:
    WaitStep() = default;
    explicit WaitStep(StepBody body) : body_(std::move(body)) {}
    QString kind() const override { return QStringLiteral("wait"); }
    bool perform(StepContext&, QString* problem) override { return !body_ || body_(problem); }
    bool undo(StepContext&, QString*) override { return true; }
    QJsonObject record() const override { return {}; }
    void restore(const QJsonObject&) override {}

private:
    StepBody body_;
};

// The uninstallation's first step: stops the agent and removes its registration; undone by
// putting the registration back, its agent started again when it ran.
class UnregisterStep : public Operation {
public:
    UnregisterStep() = default;
    explicit UnregisterStep(platform::ServiceRegistration earlier);
    QString kind() const override { return QStringLiteral("unregister"); }
    bool perform(StepContext& context, QString* problem) override;
    bool undo(StepContext& context, QString* problem) override;
    QJsonObject record() const override;
    void restore(const QJsonObject& record) override;

private:
    platform::ServiceRegistration earlier_;
};

// Moves the named files of the folder aside; the transaction's commit deletes them, its
// rollback moves them back.
class RemoveFilesStep : public Operation {
public:
    RemoveFilesStep() = default;
    explicit RemoveFilesStep(QStringList names);
    QString kind() const override { return QStringLiteral("remove"); }
    bool perform(StepContext& context, QString* problem) override;
    bool undo(StepContext& context, QString* problem) override;
    QJsonObject record() const override;
    void restore(const QJsonObject& record) override;
    // The names it moved.
    QStringList removed() const;

private:
    QStringList names_;
    FileChanges changes_;
};

// A registration as the journal keeps it, and back.
QJsonObject registrationToJson(const platform::ServiceRegistration& registration);
platform::ServiceRegistration registrationFromJson(const QJsonObject& object);

// Finishes or undoes the run that a journal in the folder belongs to: an installation whose
// registration was made and whose agent runs is kept, an uninstallation that only had its
// removed files left to delete is finished, everything else is undone. Reports what it did;
// false when the folder holds no journal. A journal that may not be trusted (see journal_trust;
// label is the agent's) is not used: false, and *untrusted names it. Where works is given, a
// registered agent is kept only when works(its process) says it works, not merely runs.
bool recoverInterruptedRun(const QString& folder, platform::ServiceManager& manager,
                           const std::function<void(const QString&)>& report,
                           const QString& label = QString(), QString* untrusted = nullptr,
                           const std::function<bool(qint64)>& works = {});
