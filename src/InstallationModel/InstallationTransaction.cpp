#include "InstallationTransaction.h"

#include "InstallationManifest.h"
#include "Platform/FileManager.h"
#include "Platform/SafeFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

const QString journalName = QStringLiteral("journal.json");
const QString backupName = QStringLiteral("backup");

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

QJsonArray toJson(const QStringList& list) {
    return QJsonArray::fromStringList(list);
}

QStringList stringList(const QJsonValue& value) {
    QStringList list;
    for (const QJsonValue& item : value.toArray())
        list.append(item.toString());
    return list;
}

QByteArray encode(const InstallationTransaction::Journal& journal) {
    QJsonObject registration{
        {QStringLiteral("label"), journal.registration.label},
        {QStringLiteral("name"), journal.registration.name},
        {QStringLiteral("definitionPath"), journal.registration.definitionPath},
        {QStringLiteral("enabled"), journal.registration.enabled},
        {QStringLiteral("running"), journal.registration.running},
        {QStringLiteral("installationFolder"), journal.registration.installationFolder},
    };
    if (journal.registration.definition)
        registration.insert(QStringLiteral("definition"),
                            QString::fromLatin1(journal.registration.definition->toBase64()));
    QJsonArray ports;
    for (const int port : journal.earlierPorts)
        ports.append(port);
    const QJsonObject object{
        {QStringLiteral("pid"), journal.pid},
        {QStringLiteral("phase"), journal.phase},
        {QStringLiteral("firstInstallation"), journal.firstInstallation},
        {QStringLiteral("earlierPorts"), ports},
        {QStringLiteral("snapshot"), toJson(journal.snapshot)},
        {QStringLiteral("createdNames"), toJson(journal.createdNames)},
        {QStringLiteral("registration"), registration},
    };
    return QJsonDocument(object).toJson();
}

std::optional<InstallationTransaction::Journal> decode(const QByteArray& data) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    InstallationTransaction::Journal journal;
    journal.pid = object.value(QStringLiteral("pid")).toInteger();
    journal.phase = object.value(QStringLiteral("phase")).toString();
    journal.firstInstallation = object.value(QStringLiteral("firstInstallation")).toBool(true);
    for (const QJsonValue& port : object.value(QStringLiteral("earlierPorts")).toArray())
        journal.earlierPorts.append(port.toInt());
    journal.snapshot = stringList(object.value(QStringLiteral("snapshot")));
    journal.createdNames = stringList(object.value(QStringLiteral("createdNames")));
    const QJsonObject registration = object.value(QStringLiteral("registration")).toObject();
    journal.registration.label = registration.value(QStringLiteral("label")).toString();
    journal.registration.name = registration.value(QStringLiteral("name")).toString();
    journal.registration.definitionPath =
        registration.value(QStringLiteral("definitionPath")).toString();
    journal.registration.enabled = registration.value(QStringLiteral("enabled")).toBool();
    journal.registration.running = registration.value(QStringLiteral("running")).toBool();
    journal.registration.installationFolder =
        registration.value(QStringLiteral("installationFolder")).toString();
    if (registration.contains(QStringLiteral("definition")))
        journal.registration.definition = QByteArray::fromBase64(
            registration.value(QStringLiteral("definition")).toString().toLatin1());
    return journal;
}

// What the snapshot takes: the folder's own regular files, not links, folders or our state.
bool isSnapshotted(const QFileInfo& info) {
    return info.isFile() && !info.isSymLink() &&
           info.fileName() != InstallationTransaction::stateFolderName() &&
           info.fileName() != installation_manifest::fileName();
}

} // namespace

InstallationTransaction::InstallationTransaction(QString folder) : folder_(std::move(folder)) {}

QString InstallationTransaction::stateFolderName() {
    return QStringLiteral(".installer-transaction");
}

QString InstallationTransaction::path(const QString& name) const {
    return folder_ + QLatin1Char('/') + stateFolderName() + QLatin1Char('/') + name;
}

bool InstallationTransaction::writeJournal(QString* problem) const {
    OptionalError error;
    // Private to the user: the next run reads it only as 0600.
    if (writeFileAtomically(path(journalName), encode(journal_), &error, {0600}))
        return true;
    if (problem)
        *problem = error ? error->localizedDescription : path(journalName);
    return false;
}

bool InstallationTransaction::begin(Journal journal, QString* problem) {
    journal_ = std::move(journal);
    journal_.pid = qint64(::getpid());
    if (journal_.phase.isEmpty())
        journal_.phase = QStringLiteral("changing");
    OptionalError error;
    const QString backup = path(backupName);
    const QString state = folder_ + QLatin1Char('/') + stateFolderName();
    // A link or someone else's folder at our name is not ours to use or to empty.
    if (isSymbolicLink(state) || !folderOwnershipProblem(state).isEmpty()) {
        if (problem)
            *problem = QStringLiteral("%1 is not the installer's own folder: %2")
                           .arg(state, isSymbolicLink(state) ? QStringLiteral("it is a link")
                                                             : folderOwnershipProblem(state));
        return false;
    }
    // Left over from a transaction that was already undone or kept: it is of no use now.
    removeItem(state);
    // Made anew and exclusively: a folder that appears meanwhile is not taken for ours.
    if (::mkdir(QFile::encodeName(state).constData(), 0700) != 0 ||
        ::mkdir(QFile::encodeName(backup).constData(), 0700) != 0) {
        error = posixError(errno, QStringLiteral("Can't make %1").arg(backup));
        if (problem)
            *problem = error ? error->localizedDescription : backup;
        return false;
    }
    journal_.snapshot.clear();
    const QFileInfoList entries = QDir(folder_).entryInfoList(QDir::Files | QDir::Hidden |
                                                              QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (!isSnapshotted(entry))
            continue;
        const QString target = backup + QLatin1Char('/') + entry.fileName();
        const QByteArray from = QFile::encodeName(entry.absoluteFilePath());
        const QByteArray to = QFile::encodeName(target);
        // A link costs nothing and keeps the old contents: every later write replaces the file
        // by rename. Where the file system has no links, a copy.
        if (::link(from.constData(), to.constData()) != 0 &&
            !copyItem(entry.absoluteFilePath(), target)) {
            if (problem)
                *problem = QStringLiteral("Can't keep a copy of %1 in %2: %3")
                               .arg(entry.absoluteFilePath(), backup, systemError());
            return false;
        }
        journal_.snapshot.append(entry.fileName());
    }
    return writeJournal(problem);
}

void InstallationTransaction::setPhase(const QString& phase) {
    journal_.phase = phase;
    writeJournal(nullptr);
}

bool InstallationTransaction::restoreFiles(QString* problem) const {
    bool restored = true;
    const auto fail = [&](const QString& text) {
        if (problem && restored)
            *problem = text;
        restored = false;
    };
    for (const QString& name : journal_.snapshot) {
        const QByteArray from = QFile::encodeName(path(backupName + QLatin1Char('/') + name));
        const QByteArray to = QFile::encodeName(folder_ + QLatin1Char('/') + name);
        if (::rename(from.constData(), to.constData()) != 0 && errno != ENOENT)
            fail(QStringLiteral("Can't restore %1: %2")
                     .arg(QString::fromLocal8Bit(to), systemError()));
    }
    // What the installation made anew, and its unfinished copies.
    const QFileInfoList entries = QDir(folder_).entryInfoList(QDir::Files | QDir::Hidden |
                                                              QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (journal_.snapshot.contains(name))
            continue;
        const bool partial =
            name.startsWith(QLatin1Char('.')) && name.endsWith(QLatin1String(".partial"));
        if (!partial && !journal_.createdNames.contains(name))
            continue;
        if (!QFile::remove(entry.absoluteFilePath()))
            fail(QStringLiteral("Can't remove %1").arg(entry.absoluteFilePath()));
    }
    return restored;
}

void InstallationTransaction::addUndo(QString description, Undo undo) {
    undos_.emplace_back(std::move(description), std::move(undo));
}

QStringList InstallationTransaction::rollBack() {
    QStringList failures;
    while (!undos_.empty()) {
        auto [description, undo] = std::move(undos_.back());
        undos_.pop_back();
        QString problem;
        if (!undo(&problem))
            failures.append(problem.isEmpty() ? description
                                              : description + QStringLiteral(": ") + problem);
    }
    commit();
    return failures;
}

void InstallationTransaction::commit() {
    undos_.clear();
    const QString state = folder_ + QLatin1Char('/') + stateFolderName();
    // Only a folder of our own making; anything else at the name stays as it was found.
    if (!isSymbolicLink(state) && folderOwnershipProblem(state).isEmpty())
        removeItem(state);
}

std::optional<InstallationTransaction::Journal>
InstallationTransaction::pendingJournal(const QString& folder, QString* problem,
                                        const journal_trust::Expected* expected) {
    QString refusal;
    const QString transactionFolder = folder + QLatin1Char('/') + stateFolderName();
    const QString journalPath = transactionFolder + QLatin1Char('/') + journalName;
    const std::optional<QByteArray> data =
        journal_trust::readJournal(transactionFolder, journalPath, &refusal);
    if (data && expected) {
        const QJsonDocument document = QJsonDocument::fromJson(*data);
        refusal = journal_trust::contentProblem(journalPath, document.object(), *expected);
    }
    if (problem)
        *problem = refusal;
    if (!data || !refusal.isEmpty())
        return std::nullopt;
    return decode(*data);
}

InstallationTransaction InstallationTransaction::resume(const QString& folder, Journal journal) {
    InstallationTransaction transaction(folder);
    transaction.journal_ = std::move(journal);
    return transaction;
}
