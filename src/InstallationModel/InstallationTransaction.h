#pragma once

#include "JournalTrust.h"
#include "Platform/ServiceManager.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// One installation as a transaction over the installation folder and the registration.
//
// Before the first change the folder's files are linked into a hidden folder inside it (same
// file system, so restoring is a rename and costs no copy), and a journal records what the
// earlier installation had. Each step that changes something then registers its undo; a failure
// runs them in reverse. A journal left behind by a run that was killed is found by the next run,
// which restores the earlier installation from it.
class InstallationTransaction {
public:
    // The earlier state, as the journal keeps it.
    struct Journal {
        qint64 pid = 0;
        // "changing" until the registration is written, then "registered".
        QString phase;
        bool firstInstallation = true;
        // The earlier agent's ports, read from its settings file.
        QList<int> earlierPorts;
        // Top-level files of the folder when the transaction began.
        QStringList snapshot;
        // Names the installation may create; removed again when it is undone.
        QStringList createdNames;
        platform::ServiceRegistration registration;
    };

    using Undo = std::function<bool(QString* problem)>;

    explicit InstallationTransaction(QString folder);

    // ".installer-transaction"
    static QString stateFolderName();
    QString folder() const { return folder_; }
    const Journal& journal() const { return journal_; }

    // Snapshots the folder's files and writes the journal. Nothing else is changed.
    bool begin(Journal journal, QString* problem);
    // Records the phase in the journal.
    void setPhase(const QString& phase);
    // The earlier files back, under their names, and the names the installation created gone.
    bool restoreFiles(QString* problem) const;
    void addUndo(QString description, Undo undo);
    // Runs every undo in reverse order; the failures, each as a text.
    QStringList rollBack();
    // Keeps the installation: removes the snapshot and the journal.
    void commit();

    // The journal of a run that did not end, if the folder holds one that may be trusted (see
    // journal_trust): with `expected`, its contents are checked too. An untrusted one is
    // absent, and *problem names it.
    static std::optional<Journal> pendingJournal(const QString& folder, QString* problem = nullptr,
                                                 const journal_trust::Expected* expected = nullptr);
    // A transaction that continues the pending one of the folder, for undoing or keeping it.
    static InstallationTransaction resume(const QString& folder, Journal journal);

private:
    QString path(const QString& name) const;
    bool writeJournal(QString* problem) const;

    QString folder_;
    Journal journal_;
    std::vector<std::pair<QString, Undo>> undos_;
};
