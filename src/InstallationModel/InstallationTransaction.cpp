#include "InstallationTransaction.h"

#include "InstallationSteps.h"
#include "Platform/FileManager.h"
#include "Platform/SafeFolder.h"
#include "Platform/TextFile.h"
#include "Platform/UserLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

const QString journalName = QStringLiteral("journal.json");

// Past this the journal is begun again with its latest record alone: a reader takes at most
// 1 MiB of it.
constexpr qint64 journalCompactionSize = 256 * 1024;

// Names the folder of a run that has not ended, for a next run that starts in another folder.
QString pendingFilePath() {
    return userStateFolder() + QStringLiteral("/pending-installation");
}

// The whole journal as one line: a record of the log.
QByteArray encode(const InstallationTransaction::Journal& journal) {
    QJsonArray ports;
    for (const Port port : journal.earlierPorts)
        ports.append(port.number());
    QJsonArray steps;
    for (const QJsonObject& step : journal.steps)
        steps.append(step);
    const QJsonObject object{
        {QStringLiteral("pid"), journal.pid},
        {QStringLiteral("mode"), journal.mode},
        {QStringLiteral("phase"), journal.phase},
        {QStringLiteral("firstInstallation"), journal.firstInstallation},
        {QStringLiteral("earlierPorts"), ports},
        {QStringLiteral("registration"), registrationToJson(journal.registration)},
        {QStringLiteral("steps"), steps},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// The journal's latest record: the file as one document (an earlier version rewrote it whole
// each time), or else its last line that is one (a crash may have cut off the line after it).
std::optional<QJsonObject> latestRecord(const QByteArray& data) {
    QJsonParseError error;
    const QJsonDocument whole = QJsonDocument::fromJson(data, &error);
    if (error.error == QJsonParseError::NoError)
        return whole.isObject() ? std::optional<QJsonObject>(whole.object()) : std::nullopt;
    qsizetype end = data.size();
    while (end > 0) {
        const qsizetype start = data.lastIndexOf('\n', end - 1) + 1;
        const QJsonDocument line = QJsonDocument::fromJson(data.mid(start, end - start), &error);
        if (error.error == QJsonParseError::NoError && line.isObject())
            return line.object();
        end = start - 1;
    }
    return std::nullopt;
}

InstallationTransaction::Journal decode(const QJsonObject& object) {
    InstallationTransaction::Journal journal;
    journal.pid = object.value(QStringLiteral("pid")).toInteger();
    journal.mode = object.value(QStringLiteral("mode")).toString(QStringLiteral("install"));
    journal.phase = object.value(QStringLiteral("phase")).toString();
    journal.firstInstallation = object.value(QStringLiteral("firstInstallation")).toBool(true);
    for (const QJsonValue& number : object.value(QStringLiteral("earlierPorts")).toArray())
        if (const std::optional<Port> port = Port::ofNumber(number.toInteger()))
            journal.earlierPorts.append(*port);
    journal.registration =
        registrationFromJson(object.value(QStringLiteral("registration")).toObject());
    for (const QJsonValue& step : object.value(QStringLiteral("steps")).toArray())
        journal.steps.push_back(step.toObject());
    return journal;
}

} // namespace

bool Operation::noteChange(QString* problem) {
    return !transaction_ || transaction_->writeJournal(problem);
}

InstallationTransaction::InstallationTransaction(QString folder, ServiceManager* manager,
                                                 std::function<void(const QString&)> report)
    : folder_(std::move(folder)), manager_(manager), report_(std::move(report)) {
    if (!report_)
        report_ = [](const QString&) {};
}

// Whatever was not committed or rolled back stays in the journal, as after a kill.
InstallationTransaction::~InstallationTransaction() = default;

QString InstallationTransaction::stateFolderName() {
    return QStringLiteral(".installer-transaction");
}

QString InstallationTransaction::path(const QString& name) const {
    return folder_ + QLatin1Char('/') + stateFolderName() + QLatin1Char('/') + name;
}

StepContext InstallationTransaction::contextFor(qsizetype index) const {
    StepContext context;
    context.folder = folder_;
    context.backupFolder = path(QString::number(index) + QLatin1Char('-') + steps_[index]->kind());
    context.manager = manager_;
    context.report = report_;
    return context;
}

bool InstallationTransaction::writeJournal(QString* problem) {
    journal_.steps.clear();
    for (const auto& step : steps_) {
        QJsonObject entry = step->record();
        entry.insert(QStringLiteral("step"), step->kind());
        entry.insert(QStringLiteral("done"), step->done());
        journal_.steps.push_back(entry);
    }
    const QByteArray record = encode(journal_);
    // Appended, one flush each; begun anew (private to the user: the next run reads it only as
    // 0600) with the first record, and when it grows long.
    if (journalFile_ && journalFile_->isOpen() &&
        journalFile_->size() + record.size() <= journalCompactionSize)
        return journalFile_->append(record, problem);
    journalFile_ = std::make_unique<AppendOnlyFile>(path(journalName));
    return journalFile_->begin(record, problem);
}

bool InstallationTransaction::begin(Journal journal, QString* problem) {
    journal_ = std::move(journal);
    journal_.pid = qint64(::getpid());
    if (journal_.phase.isEmpty())
        journal_.phase = QStringLiteral("changing");
    steps_.clear();
    const QString state = folder_ + QLatin1Char('/') + stateFolderName();
    // A link or someone else's folder at our name is not ours to use or to empty.
    const QString foreign =
        isSymbolicLink(state)
            ? QCoreApplication::translate("InstallationTransaction", "it is a link")
            : folderOwnershipProblem(state);
    if (!foreign.isEmpty()) {
        if (problem)
            *problem = QCoreApplication::translate("InstallationTransaction",
                                                   "%1 is not the installer's own folder: %2")
                           .arg(state, foreign);
        return false;
    }
    // Left over from a run that was already undone or kept: of no use now.
    removeItem(state);
    // Made anew and exclusively: a folder that appears meanwhile is not taken for ours.
    if (::mkdir(QFile::encodeName(state).constData(), 0700) != 0) {
        setProblem(problem, posixProblem(errno, QCoreApplication::translate(
                                                    "InstallationTransaction", "Can't make %1")
                                                    .arg(state)));
        return false;
    }
    createDirectory(userStateFolder());
    // Read back only as the user's own 0600 file: made anew, not over an older one's mode.
    removeItem(pendingFilePath());
    writeFileAtomically(pendingFilePath(), folder_.toUtf8() + '\n', nullptr, {0600});
    return true;
}

bool InstallationTransaction::perform(std::unique_ptr<Operation> step, QString* problem) {
    step->transaction_ = this;
    steps_.push_back(std::move(step));
    Operation& added = *steps_.back();
    QString ignored;
    QString& reason = problem ? *problem : ignored;
    StepContext context = contextFor(qsizetype(steps_.size()) - 1);
    if (!added.perform(context, &reason))
        return false;
    added.done_ = true;
    // Not written, it only makes a recovery undo what it could have kept.
    if (added.completionMatters())
        writeJournal();
    return true;
}

bool InstallationTransaction::hasCompleted(const QString& kind) const {
    for (const auto& step : steps_)
        if (step->kind() == kind && step->done())
            return true;
    return false;
}

void InstallationTransaction::setPhase(const QString& phase) {
    journal_.phase = phase;
    writeJournal();
}

QStringList InstallationTransaction::rollBack() {
    setPhase(QStringLiteral("undoing"));
    QStringList failures;
    while (!steps_.empty()) {
        StepContext context = contextFor(qsizetype(steps_.size()) - 1);
        QString problem;
        if (!steps_.back()->undo(context, &problem))
            failures.append(
                problem.isEmpty()
                    ? QCoreApplication::translate("InstallationTransaction", "Undoing the step %1")
                          .arg(steps_.back()->kind())
                    : problem);
        steps_.pop_back();
        writeJournal();
    }
    commit();
    return failures;
}

void InstallationTransaction::commit() {
    steps_.clear();
    journalFile_.reset();
    const QString state = folder_ + QLatin1Char('/') + stateFolderName();
    // Only a folder of our own making; anything else at the name stays as it was found.
    if (!isSymbolicLink(state) && folderOwnershipProblem(state).isEmpty()) {
        // Finishing: what was moved aside goes before the journal, so that a run cut off in
        // between leaves the journal that has the next run finish it, not copies none names.
        if (journal_.phase == u"finishing")
            for (const QString& name :
                 QDir(state).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
                if (name != journalName)
                    removeItem(state + QLatin1Char('/') + name);
        removeItem(state);
    }
    QString untrusted;
    const QString pending = pendingFolder(&untrusted);
    if (pending.isEmpty() || isSameFolder(pending, folder_))
        removeItem(pendingFilePath());
}

QString InstallationTransaction::pendingFolder(QString* problem) {
    QString untrusted;
    const std::optional<QString> folder = journal_trust::readPointer(pendingFilePath(), &untrusted);
    if (problem)
        *problem = untrusted;
    return folder.value_or(QString());
}

std::optional<InstallationTransaction::Journal>
InstallationTransaction::pendingJournal(const QString& folder, QString* problem,
                                        const journal_trust::Expected* expected) {
    QString refusal;
    const QString transactionFolder = folder + QLatin1Char('/') + stateFolderName();
    const QString journalPath = transactionFolder + QLatin1Char('/') + journalName;
    const std::optional<QByteArray> data =
        journal_trust::readJournal(transactionFolder, journalPath, &refusal);
    const std::optional<QJsonObject> record = data ? latestRecord(*data) : std::nullopt;
    if (record && expected)
        refusal = journal_trust::contentProblem(journalPath, *record, *expected);
    if (problem)
        *problem = refusal;
    if (!record || !refusal.isEmpty())
        return std::nullopt;
    return decode(*record);
}

std::unique_ptr<InstallationTransaction>
InstallationTransaction::resume(const QString& folder, Journal journal, ServiceManager* manager,
                                std::function<void(const QString&)> report) {
    auto transaction =
        std::make_unique<InstallationTransaction>(folder, manager, std::move(report));
    for (const QJsonObject& record : journal.steps) {
        std::unique_ptr<Operation> step =
            operationOfKind(record.value(QStringLiteral("step")).toString());
        // A step of a kind this version does not know changed nothing it could undo.
        if (!step)
            continue;
        step->restore(record);
        step->done_ = record.value(QStringLiteral("done")).toBool();
        step->transaction_ = transaction.get();
        transaction->steps_.push_back(std::move(step));
    }
    transaction->journal_ = std::move(journal);
    return transaction;
}
