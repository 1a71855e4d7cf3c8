// Stands in for the per-manager implementations of ServiceManager until they arrive; removed then.
#include "Bundle.h"
#include "FileManager.h"
#include "HomeFolder.h"
#include "HostPrograms.h"
#include "PropertyList.h"
#include "ServiceManager.h"
#include "SystemdUserManager.h"
#include "Task.h"

#include <QFile>
#include <QFileInfo>
#include <plist/plist++.h>

namespace platform {
namespace {

// What one command left behind; the callers take status 0 as success.
struct Ran {
    bool launched = false;
    int status = -1;
    QByteArray output;
};

// Blocks until the program has ended. Standard error is captured but not returned, so the callers
// parse standard output alone.
Ran runProgram(const QString& program, const QStringList& arguments) {
    auto task = Task::create(program, arguments);
    task->setCaptureStandardOutput(true);
    task->setCaptureStandardError(true);
    task->launch();
    task->waitUntilExit();
    return {task->launched(), task->terminationStatus(), task->standardOutput()};
}

// Absent when the file cannot be opened, empty bytes when it is empty. currentRegistration
// therefore treats a definition it cannot open as not registered.
std::optional<QByteArray> fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// The words "java", "-jar", "/opt/x/a.jar" give "/opt/x". A "-jar" that is missing or comes last
// gives an empty folder, which means unknown.
QString folderOfJar(const QStringList& arguments) {
    const qsizetype jar = arguments.indexOf(QStringLiteral("-jar"));
    if (jar < 0 || jar + 1 >= arguments.size())
        return QString();
    return QFileInfo(arguments.at(jar + 1)).absolutePath();
}

// The words of an ExecStart line as the systemd manager's writer quotes them.
QStringList execStartWords(const QByteArray& unit) {
    // Walks the line one character at a time. The line ExecStart="/opt/my app/java" -jar
    // "/opt/100%%.jar" gives three words: /opt/my app/java, -jar and /opt/100%.jar.
    QStringList words;
    for (const QString& line : QString::fromUtf8(unit).split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("ExecStart=")))
            continue;
        // Skips the ten characters of "ExecStart=".
        const QString rest = line.mid(10);
        QString word;
        bool quoted = false;
        // Kept apart from word being empty, so that a quoted empty argument ("") still counts as a
        // word.
        bool inWord = false;
        for (qsizetype i = 0; i < rest.size(); ++i) {
            const QChar c = rest.at(i);
            // A backslash escapes only inside quotes: \n becomes a line break and any other
            // character stands for itself, so \" does not close the quotes. inWord needs no
            // change, as the opening quote has set it.
            if (quoted && c == QLatin1Char('\\') && i + 1 < rest.size()) {
                const QChar next = rest.at(++i);
                word += next == QLatin1Char('n') ? QChar(u'\n') : next;
            } else if (c == QLatin1Char('"')) {
                // Quotes open or close a stretch without ending the word: a"b c"d is the one word
                // ab cd.
                quoted = !quoted;
                inWord = true;
            } else if (!quoted && c == QLatin1Char(' ')) {
                // Several spaces in a row add no empty words.
                if (inWord)
                    words.append(word);
                word.clear();
                inWord = false;
            } else if ((c == QLatin1Char('%') || c == QLatin1Char('$')) && i + 1 < rest.size() &&
                       rest.at(i + 1) == c) {
                // A doubled %% or $$ stands for one character, inside quotes as well; the second
                // is skipped so that it is not read again. A single one is kept by the branch
                // below.
                word += c;
                ++i;
                inWord = true;
            } else {
                word += c;
                inWord = true;
            }
        }
        // The last word has no space after it to end it.
        if (inWord)
            words.append(word);
        // Only the first ExecStart line is read.
        break;
    }
    return words;
}

// Leaves writing and removing the unit to SystemdUserManager, and looks at the unit folder and
// asks systemctl for the state. Apart from the report function it stores nothing, so each answer
// is taken afresh.
class SystemdManager : public ServiceManager {
public:
    explicit SystemdManager(Report report) : report_(std::move(report)) {}
    QString kind() const override { return QStringLiteral("systemd user unit"); }
    bool reachable() const override { return SystemdUserManager::sessionBusAvailable(); }
    QString registrationName(const QString& label) const override {
        // A label that makes no unit name becomes an empty text, which currentRegistration tests
        // for.
        return SystemdUserManager::unitName(label).value_or(QString());
    }
    ServiceRegistration currentRegistration(const QString& label) const override {
        ServiceRegistration registration;
        registration.name = registrationName(label);
        // Without a name the path below would be the unit folder itself, so the registration is
        // returned as not existing.
        if (registration.name.isEmpty())
            return registration;
        registration.definitionPath =
            SystemdUserManager::unitFolder() + QLatin1Char('/') + registration.name;
        registration.definition = fileBytes(registration.definitionPath);
        // Read from the link in the folder rather than asked of systemctl, so it is known even
        // when no user manager answers.
        registration.enabled =
            QFileInfo(SystemdUserManager::unitFolder() + QStringLiteral("/default.target.wants/") +
                      registration.name)
                .isSymLink();
        // The session bus is checked first, so that no command runs without one. is-active tells
        // its answer by the exit status, 0 for an active unit.
        registration.running =
            reachable() &&
            systemctl({QStringLiteral("is-active"), QStringLiteral("--quiet"), registration.name})
                    .status == 0;
        if (registration.definition)
            registration.installationFolder = folderOfJar(execStartWords(*registration.definition));
        return registration;
    }
    bool stopService(const QString& label, QString* problem) override {
        return command({QStringLiteral("stop"), registrationName(label)}, problem);
    }
    bool registerService(const PList::Dictionary& definition, const QString& installationFolder,
                         QString*) override {
        SystemdUserManager(report_).registerService(definition, installationFolder);
        return true;
    }
    bool removeService(const QString& label, QString* problem) override {
        SystemdUserManager(report_).removeService(label);
        // Success is judged by what is found afterwards: a unit file still there or an agent still
        // active is a failure.
        const ServiceRegistration after = currentRegistration(label);
        if (after.exists() || after.running) {
            *problem = QStringLiteral("the unit %1 is still registered").arg(after.name);
            return false;
        }
        return true;
    }
    bool restoreRegistration(const ServiceRegistration& earlier, QString* problem) override {
        if (!earlier.exists()) {
            // Removal takes the label, so the eight characters of ".service" are cut from the
            // unit's name: "agent.service" becomes "agent".
            SystemdUserManager(report_).removeService(earlier.name.chopped(8));
            return true;
        }
        OptionalError error;
        // The file is written before any command, so a failure here leaves the manager's state as
        // it is.
        if (!writeFileAtomically(earlier.definitionPath, *earlier.definition, &error)) {
            *problem = error ? error->localizedDescription : QString();
            return false;
        }
        // Must come after the file is written and before enable and start, or the manager would go
        // on with the definition it had loaded. Below, the command stands left of "&& ok" so that
        // it runs even after an earlier failure; the result stays false and problem keeps the
        // latest reason.
        bool ok = command({QStringLiteral("daemon-reload")}, problem);
        if (earlier.enabled)
            ok = command({QStringLiteral("enable"), earlier.name}, problem) && ok;
        if (earlier.running)
            ok = command({QStringLiteral("start"), earlier.name}, problem) && ok;
        return ok;
    }
    std::optional<qint64> runningProcess(const QString& label) const override {
        const Ran ran = systemctl({QStringLiteral("show"), QStringLiteral("--property=MainPID"),
                                   QStringLiteral("--value"), registrationName(label)});
        bool number = false;
        const qint64 pid = QString::fromUtf8(ran.output).trimmed().toLongLong(&number);
        // systemd gives a MainPID of 0 for a unit without a main process, so 0 means not running.
        if (ran.status != 0 || !number || pid <= 0)
            return std::nullopt;
        return pid;
    }
    QStringList statusLines(const QString& label) const override {
        // The exit status is ignored on purpose: systemctl status reports a stopped unit with a
        // nonzero one but still prints its lines.
        const Ran ran = systemctl(
            {QStringLiteral("status"), QStringLiteral("--no-pager"), registrationName(label)});
        return QString::fromUtf8(ran.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    // Puts --user before the arguments, so that every command goes to the user's manager and not
    // to the system's.
    Ran systemctl(const QStringList& arguments) const {
        return runProgram(HostPrograms::current().systemctl,
                          QStringList{QStringLiteral("--user")} + arguments);
    }
    // Writes problem only on failure, so an earlier reason in it survives a later success.
    bool command(const QStringList& arguments, QString* problem) const {
        const Ran ran = systemctl(arguments);
        if (ran.status == 0)
            return true;
        *problem = QStringLiteral("systemctl --user %1 failed (exit status %2)")
                       .arg(arguments.join(QLatin1Char(' ')))
                       .arg(ran.status);
        return false;
    }
    Report report_;
};

// Drives launchctl by label, but keeps the definition in one property list whose name comes from
// the application's bundle identifier. The label passed in therefore does not change which file is
// read, written or removed.
class LaunchdManager : public ServiceManager {
public:
    explicit LaunchdManager(Report report) : report_(std::move(report)) {}
    QString kind() const override { return QStringLiteral("launch agent"); }
    // Tests only that launchctl can be executed; no command is run.
    bool reachable() const override { return QFileInfo(launchctl()).isExecutable(); }
    QString registrationName(const QString& label) const override { return label; }
    ServiceRegistration currentRegistration(const QString& label) const override {
        ServiceRegistration registration;
        registration.name = label;
        registration.definitionPath = plistPath();
        registration.definition = fileBytes(registration.definitionPath);
        // For a launch agent the presence of its definition file counts as enabled. launchctl is
        // asked about the label only in that case.
        registration.enabled = registration.definition.has_value();
        registration.running = registration.enabled &&
                               runProgram(launchctl(), {QStringLiteral("list"), label}).status == 0;
        // The file is read again, this time parsed. If it is no valid dictionary or has no
        // ProgramArguments, the folder stays empty while the raw bytes are still kept for
        // restoring.
        if (const auto dictionary = readDictionary(registration.definitionPath))
            if (const auto arguments =
                    stringArrayValue(*dictionary, QStringLiteral("ProgramArguments")))
                registration.installationFolder = folderOfJar(*arguments);
        return registration;
    }
    bool stopService(const QString& label, QString* problem) override {
        // Takes the job out of launchd by its label; the property list stays on disk, so it can be
        // loaded again.
        return command({QStringLiteral("remove"), label}, problem);
    }
    bool registerService(const PList::Dictionary& definition, const QString& installationFolder,
                         QString* problem) override {
        OptionalError error;
        // The user's property list is written first, then the copy in the installation folder. The
        // first failure ends it, and nothing is loaded unless both are in place.
        if (!writeDictionaryXml(definition, plistPath(), &error) ||
            !writeDictionaryXml(definition, installationFolder + QLatin1Char('/') + fileName(),
                                &error)) {
            *problem = error ? error->localizedDescription : QString();
            return false;
        }
        return command({QStringLiteral("load"), plistPath()}, problem);
    }
    bool removeService(const QString& label, QString* problem) override {
        // The result is ignored, since the label may not be loaded and the file must go all the
        // same. problem may thus hold a text although true is returned; it counts only with false.
        command({QStringLiteral("remove"), label}, problem);
        OptionalError error;
        // A file that is already gone is no failure.
        if (QFileInfo::exists(plistPath()) && !removeItem(plistPath(), &error)) {
            *problem = error ? error->localizedDescription : QString();
            return false;
        }
        return true;
    }
    bool restoreRegistration(const ServiceRegistration& earlier, QString* problem) override {
        if (!earlier.exists())
            return removeService(earlier.name, problem);
        OptionalError error;
        if (!writeFileAtomically(earlier.definitionPath, *earlier.definition, &error)) {
            *problem = error ? error->localizedDescription : QString();
            return false;
        }
        // An agent that was not running is not loaded; putting its file back is then all there is
        // to do.
        return !earlier.running ||
               command({QStringLiteral("load"), earlier.definitionPath}, problem);
    }
    std::optional<qint64> runningProcess(const QString& label) const override {
        const Ran ran = runProgram(launchctl(), {QStringLiteral("list"), label});
        if (ran.status != 0)
            return std::nullopt;
        // A job that launchd knows but does not run has no PID line, so the loop finds nothing and
        // the answer is absent.
        for (const QString& line : QString::fromUtf8(ran.output).split(QLatin1Char('\n'))) {
            const QString trimmed = line.trimmed();
            if (trimmed.startsWith(QLatin1String("\"PID\" = "))) {
                bool number = false;
                // For the line "PID" = 4242; the eight characters up to the number and the closing
                // semicolon are cut off, leaving 4242.
                const qint64 pid = trimmed.mid(8).chopped(1).toLongLong(&number);
                if (number && pid > 0)
                    return pid;
            }
        }
        return std::nullopt;
    }
    QStringList statusLines(const QString& label) const override {
        return QString::fromUtf8(runProgram(launchctl(), {QStringLiteral("list"), label}).output)
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    static QString launchctl() { return HostPrograms::current().launchctl; }
    static QString fileName() {
        return Bundle::mainBundle().bundleIdentifier() + QStringLiteral(".plist");
    }
    static QString plistPath() {
        return homeFolder() + QStringLiteral("/Library/LaunchAgents/") + fileName();
    }
    static bool command(const QStringList& arguments, QString* problem) {
        const Ran ran = runProgram(launchctl(), arguments);
        if (ran.status == 0)
            return true;
        *problem = QStringLiteral("launchctl %1 failed (exit status %2)")
                       .arg(arguments.join(QLatin1Char(' ')))
                       .arg(ran.status);
        return false;
    }
    Report report_;
};

} // namespace

std::unique_ptr<ServiceManager> ServiceManager::forHost(Report report) {
    // Calling an empty std::function throws, so a missing report becomes one that does nothing and
    // the managers need not test for it.
    if (!report)
        report = [](const QString&) {};
    if (HostPrograms::current().serviceManager == ServiceManagerKind::SystemdUser)
        return std::make_unique<SystemdManager>(std::move(report));
    return std::make_unique<LaunchdManager>(std::move(report));
}

} // namespace platform
