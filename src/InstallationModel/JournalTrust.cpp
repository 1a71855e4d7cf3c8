/*
 * Decides whether a journal or a pending pointer left on the disk may be used, and says why when
 * not. For a journal, readJournal judges the folder and the file and returns raw bytes; once they
 * are parsed, contentProblem walks the JSON and tests each string in it. readPointer judges the
 * pointer file first and then the folder it names. The functions keep no state and change nothing
 * on the disk.
 */
#include "JournalTrust.h"

#include "Platform/FileManager.h"
#include "Platform/SafeFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <sys/stat.h>

using namespace platform;

namespace journal_trust {
namespace {

// A journal lists a few dozen files: far below this.
constexpr qint64 journalLimit = 1 << 20;
// The pointer holds one folder path, for which 65536 bytes are ample.
constexpr qint64 pointerLimit = 1 << 16;

// lstat looks at the entry itself, so a link whose target is gone still counts as existing and
// goes on to the checks instead of passing for an absent file.
bool exists(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Relative to the folder: no component may climb out of it.
bool climbsOut(const QString& relative) {
    // Whole components are compared: "lib/../x" climbs, while a file named "a..b" does not.
    for (const QString& component : relative.split(QLatin1Char('/')))
        if (component == u"..")
            return true;
    return false;
}

// Returns an empty string for an accepted value. The key selects the rule, and the exempt or
// specially compared keys return before the folder test at the end.
QString valueProblem(const QString& key, const QString& value, const Expected& expected) {
    // This comes first and holds for every key, because C file functions stop at a NUL and would
    // act on a shorter path than the one checked.
    if (value.contains(QChar(0)))
        return QCoreApplication::translate("JournalTrust", "%1 holds a NUL byte").arg(key);
    // The bytes of the earlier definition (base64), and the folder the earlier registration ran
    // from, are data that nothing is done at.
    if (key == u"definition" || key == u"installationFolder")
        return QString();
    // No label: a step that acted on no registration (the stop of an agent no manager ran).
    if (key == u"label")
        return expected.label.isEmpty() || value.isEmpty() || value == expected.label
                   ? QString()
                   : QCoreApplication::translate("JournalTrust",
                                                 "label \"%1\" is not the agent's label %2")
                         .arg(value, expected.label);
    if (key == u"definitionPath")
        return value.isEmpty() || expected.label.isEmpty() || value == expected.definitionPath
                   ? QString()
                   : QCoreApplication::translate(
                         "JournalTrust", "definitionPath \"%1\" is not the service manager's "
                                         "definition %2")
                         .arg(value, expected.definitionPath);
    // Without a slash the value is a plain word such as "install" or the name of an entry directly
    // in the folder; only ".." alone would lead out.
    if (!value.contains(QLatin1Char('/')) && value != u"..")
        return QString();
    // A relative value is tested as joined to the folder: with /opt/a, "lib/x.jar" is tested as
    // /opt/a/lib/x.jar. A ".." component is refused even where the path would end up inside again.
    const bool inside =
        value.startsWith(QLatin1Char('/'))
            ? isInsideFolder(value, expected.folder) && !climbsOut(value)
            : !climbsOut(value) &&
                  isInsideFolder(expected.folder + QLatin1Char('/') + value, expected.folder);
    return inside ? QString()
                  : QCoreApplication::translate("JournalTrust", "%1 \"%2\" lies outside %3")
                        .arg(key, value, expected.folder);
}

// Goes depth first and stops at the first problem. Array items are judged under the key of their
// array, object members under their own. Numbers, booleans and nulls name nothing and pass.
QString walk(const QString& key, const QJsonValue& value, const Expected& expected) {
    if (value.isString())
        return valueProblem(key, value.toString(), expected);
    if (value.isArray()) {
        for (const QJsonValue& item : value.toArray())
            if (const QString problem = walk(key, item, expected); !problem.isEmpty())
                return problem;
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            if (const QString problem = walk(it.key(), it.value(), expected); !problem.isEmpty())
                return problem;
    }
    return QString();
}

QString refused(const QString& path, const QString& why) {
    return QCoreApplication::translate(
               "JournalTrust", "The journal %1 is not trusted and was not used (%2); remove it if "
                               "no installation runs")
        .arg(path, why);
}

} // namespace

// problem must not be null. It is written only on a refusal, so the caller passes an empty string
// to tell a refused journal from one that is not there.
std::optional<QByteArray> readJournal(const QString& transactionFolder, const QString& journalPath,
                                      QString* problem) {
    if (!exists(transactionFolder))
        return std::nullopt;
    if (isSymbolicLink(transactionFolder)) {
        *problem = refused(
            journalPath,
            QCoreApplication::translate("JournalTrust", "%1 is a link").arg(transactionFolder));
        return std::nullopt;
    }
    // The folder is judged before the file in it, since whoever may write to the folder can
    // replace the journal.
    if (const QString owner = folderOwnershipProblem(transactionFolder); !owner.isEmpty()) {
        *problem = refused(journalPath, owner);
        return std::nullopt;
    }
    if (!exists(journalPath))
        return std::nullopt;
    if (const QString file = dataFileProblem(journalPath); !file.isEmpty()) {
        *problem = refused(journalPath, file);
        return std::nullopt;
    }
    QString reading;
    std::optional<QByteArray> data = readBoundedFile(journalPath, journalLimit, &reading, false);
    if (!data)
        *problem = refused(journalPath, reading);
    return data;
}

// The top level has no key of its own, so the walk starts with an empty one and takes up the
// member names from there.
QString contentProblem(const QString& journalPath, const QJsonObject& journal,
                       const Expected& expected) {
    const QString problem = walk(QString(), journal, expected);
    return problem.isEmpty() ? QString() : refused(journalPath, problem);
}

// As with readJournal, problem must not be null and stays untouched when there is no pointer.
std::optional<QString> readPointer(const QString& pointerPath, QString* problem) {
    if (!exists(pointerPath))
        return std::nullopt;
    const auto refuse = [&](const QString& why) {
        *problem = QCoreApplication::translate("JournalTrust",
                                               "The pending installation %1 is not followed (%2)")
                       .arg(pointerPath, why);
        return std::nullopt;
    };
    if (const QString file = dataFileProblem(pointerPath); !file.isEmpty())
        return refuse(file);
    QString reading;
    const std::optional<QByteArray> data =
        readBoundedFile(pointerPath, pointerLimit, &reading, false);
    if (!data)
        return refuse(reading);
    // Trimming lets the pointer end in a line feed. One that holds only white space counts as no
    // pointer, not as a refused one.
    const QString folder = QString::fromUtf8(*data).trimmed();
    if (folder.isEmpty())
        return std::nullopt;
    // A relative path would mean a different folder depending on the directory the run was started
    // in.
    if (!folder.startsWith(QLatin1Char('/')) || folder.contains(QChar(0)))
        return refuse(
            QCoreApplication::translate("JournalTrust", "\"%1\" is no absolute path").arg(folder));
    if (const QString owner = folderOwnershipProblem(folder); !owner.isEmpty())
        return refuse(owner);
    return folder;
}

} // namespace journal_trust
