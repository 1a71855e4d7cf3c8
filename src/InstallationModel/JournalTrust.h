#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

// A journal or a pending pointer is data that someone else could have planted: it is read only
// when it is the user's own, private and regular, and its contents only name what the
// installation itself could have made.
namespace journal_trust {

// What a journal of the installation folder may name besides the folder's own entries.
struct Expected {
    QString folder;
    // The agent's label, and where the service manager keeps that label's definition.
    QString label;
    QString definitionPath;
};

// The journal's bytes. Absent with an empty problem when the folder holds none; absent with a
// problem that names the file when the transaction folder or the journal may not be trusted
// (a link, another owner, writable by others, not 0600, not a regular file, too large).
std::optional<QByteArray> readJournal(const QString& transactionFolder, const QString& journalPath,
                                      QString* problem);

// Empty when every path in the journal lies inside the folder (on resolved components), every
// label is the agent's and every definition path the manager's own for it; otherwise one line
// that names the journal and the value it refuses.
QString contentProblem(const QString& journalPath, const QJsonObject& journal,
                       const Expected& expected);

// The folder a pending pointer names. Absent with an empty problem when there is no pointer;
// absent with a problem naming the pointer when it may not be trusted or the folder it names is
// not the user's own (see folderOwnershipProblem).
std::optional<QString> readPointer(const QString& pointerPath, QString* problem);

} // namespace journal_trust
