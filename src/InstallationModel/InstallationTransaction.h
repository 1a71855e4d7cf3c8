#pragma once

#include "JournalTrust.h"
#include "Platform/FileManager.h"
#include "Platform/Port.h"
#include "Platform/ServiceManager.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class InstallationTransaction;

// What a step works on: the installation folder, its own backup folder inside the
// transaction's, and the service manager.
struct StepContext {
    QString folder;
    // Empty until the transaction gives the step one.
    QString backupFolder;
    platform::ServiceManager* manager = nullptr;
    std::function<void(const QString&)> report;
};

// One change of an installation or an uninstallation. It records what it changes before it
// changes it (each note is on the disk before noteChange returns), and its undo puts back
// exactly that and nothing else. A step that failed halfway, or whose run was killed, is undone
// from its record alone; a step whose undo does nothing needs no note.
class Operation {
public:
    virtual ~Operation() = default;

    // "stop", "archive", "deploy", "rewrite", "import", "register", "wait", "unregister",
    // "remove": its name in the journal.
    virtual QString kind() const = 0;
    virtual bool perform(StepContext& context, QString* problem) = 0;
    virtual bool undo(StepContext& context, QString* problem) = 0;
    // What it changed so far, for the journal, and back from it.
    virtual QJsonObject record() const = 0;
    virtual void restore(const QJsonObject& record) = 0;

    // Whether perform() completed.
    bool done() const { return done_; }
    // Whether a recovery acts on this step's completion: then it is written as soon as it comes.
    // Any other completion reaches the journal with the next note.
    virtual bool completionMatters() const { return false; }

protected:
    // The record changed: the journal is written before the change it announces. False, with
    // the reason, when it could not be: the change must not be made.
    bool noteChange(QString* problem);

private:
    friend class InstallationTransaction;
    InstallationTransaction* transaction_ = nullptr;
    bool done_ = false;
};

// An operation of the journal's kind, for recovery; null for a kind that is not known.
std::unique_ptr<Operation> operationOfKind(const QString& kind);

// One installation or uninstallation as a transaction: the steps run in order, each listed in
// the journal with what it changed, and a failure undoes the performed ones in reverse. A
// journal left behind by a run that was killed is found by the next run, which finishes or
// undoes it with the same reverse loop.
class InstallationTransaction {
public:
    // What a run found before its first change, as the journal keeps it.
    struct Journal {
        qint64 pid = 0;
        // "install" or "uninstall".
        QString mode = QStringLiteral("install");
        // "changing" while steps run, "undoing" once a rollback began, "finishing" when an
        // uninstallation only has its removed files left to delete.
        QString phase;
        bool firstInstallation = true;
        // The earlier agent's ports, read from its settings file.
        QList<Port> earlierPorts;
        platform::ServiceRegistration registration;
        // Written by the transaction: the steps, in the order they ran.
        std::vector<QJsonObject> steps;
    };

    InstallationTransaction(QString folder, platform::ServiceManager* manager,
                            std::function<void(const QString&)> report = {});
    ~InstallationTransaction();
    InstallationTransaction(const InstallationTransaction&) = delete;
    InstallationTransaction& operator=(const InstallationTransaction&) = delete;

    // ".installer-transaction"
    static QString stateFolderName();
    QString folder() const { return folder_; }
    const Journal& journal() const { return journal_; }

    // Makes the state folder and names it in the pending pointer. Nothing else is changed; the
    // journal is first written by the first step's note.
    bool begin(Journal journal, QString* problem);
    // Performs the step, which notes in the journal what it is about to change. A step that
    // fails stays listed: its record says what it changed before it failed, and the rollback
    // undoes that.
    bool perform(std::unique_ptr<Operation> step, QString* problem);
    // The steps performed so far, first to last.
    const std::vector<std::unique_ptr<Operation>>& steps() const { return steps_; }
    // Whether a step of that kind completed.
    bool hasCompleted(const QString& kind) const;
    void setPhase(const QString& phase);
    // Undoes every listed step in reverse, each one dropped from the journal once undone; the
    // failures, each as a text. The journal is gone afterwards.
    QStringList rollBack();
    // Keeps what the steps did: removes the backups and the journal.
    void commit();

    // The folder of a run that did not end, wherever it was; empty when none is known. A
    // pointer that may not be trusted, or that names a folder that is not the user's own, is not
    // followed: *problem names it.
    static QString pendingFolder(QString* problem = nullptr);
    // The journal of a run that did not end, if the folder holds one that may be trusted (see
    // journal_trust): with `expected`, its contents are checked too. An untrusted one is
    // absent, and *problem names it.
    static std::optional<Journal> pendingJournal(const QString& folder, QString* problem = nullptr,
                                                 const journal_trust::Expected* expected = nullptr);
    // The transaction that continues the pending one of the folder, its steps rebuilt from
    // their records, for undoing or keeping it.
    static std::unique_ptr<InstallationTransaction>
    resume(const QString& folder, Journal journal, platform::ServiceManager* manager,
           std::function<void(const QString&)> report = {});

private:
    friend class Operation;
    QString path(const QString& name) const;
    StepContext contextFor(qsizetype index) const;
    bool writeJournal(QString* problem = nullptr);

    QString folder_;
    // Open from the first record on; a resumed journal is begun again with its next record.
    std::unique_ptr<platform::AppendOnlyFile> journalFile_;
    platform::ServiceManager* manager_;
    std::function<void(const QString&)> report_;
    Journal journal_;
    std::vector<std::unique_ptr<Operation>> steps_;
};
