// What a planted file, a hostile folder or a given path can make the installer do: each case
// plants or gives something, runs the installer, and checks its answer and that nothing outside
// the installation folder changed (tree hashes before and after). The cases where ownership
// matters make a local user of their own (tests run as root).
#include "InstallationModel/InstallationManifest.h"
#include "InstallationModel/InstallationModel.h"
#include "InstallationModel/InstallationSteps.h"
#include "InstallationModel/InstallationTransaction.h"
#include "Platform/Bundle.h"
#include "Platform/FileManager.h"
#include "Platform/ProcessIdentity.h"
#include "Platform/SafeFolder.h"
#include "Platform/ServiceManager.h"
#include "Platform/UserLock.h"
#include "UnattendedFixture.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>
#include <csignal>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testing;

namespace {

// The same launchctl as the administration tests': "load" starts the folder's agent.
QString launchctlScript(const QString& folder, const QString& pidFile) {
    return QStringLiteral(
               "pidfile='%2'\n"
               "running() { [ -f \"$pidfile\" ] && kill -0 \"$(cat \"$pidfile\")\" 2>/dev/null; }\n"
               "case \"$1\" in\n"
               "load) running || { /usr/bin/java -jar '%1/extractor-agent.jar' "
               "'%1/extractor-agent.properties' </dev/null >/dev/null 2>&1 & echo $! "
               ">\"$pidfile\"; } ;;\n"
               "remove) running && kill \"$(cat \"$pidfile\")\"; rm -f \"$pidfile\" ;;\n"
               "list) running || exit 113; printf '{\\n\\t\"PID\" = %s;\\n};\\n' "
               "\"$(cat \"$pidfile\")\" ;;\n"
               "esac\nexit 0")
        .arg(folder, pidFile);
}

// Every entry under the root, links not followed: path, type, owner, mode, and the bytes or the
// link's target, hashed into one value.
QByteArray treeHash(const QString& root) {
    QStringList lines;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            continue;
        QString content;
        if (S_ISLNK(info.st_mode))
            content = QFileInfo(path).symLinkTarget();
        else if (S_ISREG(info.st_mode))
            content = QString::fromLatin1(
                QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256).toHex());
        lines.append(QStringLiteral("%1 %2 %3 %4 %5")
                         .arg(path)
                         .arg(info.st_mode, 0, 8)
                         .arg(info.st_uid)
                         .arg(info.st_size)
                         .arg(content));
    }
    lines.sort();
    return QCryptographicHash::hash(lines.join(QLatin1Char('\n')).toUtf8(),
                                    QCryptographicHash::Sha256)
        .toHex();
}

const QString agentLabel = QStringLiteral("com.brellix.DataExtractorAgent");

// A local user of the test's own, removed with the object.
class OtherUser {
public:
    OtherUser() {
        name_ = QStringLiteral("trust%1x%2")
                    .arg(::getpid())
                    .arg(QRandomGenerator::global()->bounded(100000));
        if (::geteuid() != 0 ||
            QProcess::execute(QStringLiteral("useradd"),
                              {QStringLiteral("-M"), QStringLiteral("-N"), QStringLiteral("-s"),
                               QStringLiteral("/usr/sbin/nologin"), name_}) != 0) {
            name_.clear();
            return;
        }
        if (const passwd* entry = ::getpwnam(name_.toLocal8Bit().constData()))
            uid_ = entry->pw_uid;
    }
    ~OtherUser() {
        if (!name_.isEmpty())
            QProcess::execute(QStringLiteral("userdel"), {name_});
    }
    bool made() const { return uid_ != 0; }
    QString name() const { return name_; }
    uid_t uid() const { return uid_; }
    bool chown(const QString& path) const {
        return QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-hR"), name_, path}) ==
               0;
    }

private:
    QString name_;
    uid_t uid_ = 0;
};

// A folder outside the home with what an attacker would aim at.
struct Victim {
    QTemporaryDir dir;
    QString path = dir.path();
    Victim() {
        writeFile(path + QStringLiteral("/.bashrc"), "# the user's own\n");
        QDir().mkpath(path + QStringLiteral("/.ssh"));
        writeFile(path + QStringLiteral("/.ssh/authorized_keys"), "ssh-ed25519 AAAA user\n");
        QDir().mkpath(path + QStringLiteral("/target/backup"));
        writeFile(path + QStringLiteral("/target/backup/precious"), "keep me");
        QDir().mkpath(path + QStringLiteral("/Archive"));
        writeFile(path + QStringLiteral("/Archive/mine.txt"), "mine");
    }
};

class Installed {
public:
    Installed() {
        fixture.host.setScript(
            QStringLiteral("launchctl"),
            launchctlScript(fixture.folder, fixture.files.filePath(QStringLiteral("agent.pid"))));
    }
    ~Installed() { stopAgent(); }

    int run(const QStringList& arguments, QStringList input = {}) {
        CapturedConsole captured(std::move(input));
        auto console = captured.console();
        const int status = unattended::run(arguments, console);
        out = captured.out();
        err = captured.err();
        return status;
    }
    std::map<QString, QString> withoutSsl(std::map<QString, QString> changes = {}) const {
        changes.emplace(QStringLiteral("ssl"), QStringLiteral("off"));
        changes.emplace(QStringLiteral("truststore"), QString());
        changes.emplace(QStringLiteral("keystore"), QString());
        changes.emplace(QStringLiteral("certificate.name"), QString());
        return changes;
    }
    bool install(const std::map<QString, QString>& changes = {}) {
        fixture.writeSettings(withoutSsl(changes));
        return run(fixture.arguments({QStringLiteral("--force")})) == 0;
    }
    void stopAgent() {
        const QByteArray pid =
            readFile(fixture.files.filePath(QStringLiteral("agent.pid"))).trimmed();
        if (!pid.isEmpty())
            ::kill(pid_t(pid.toLongLong()), SIGTERM);
        QFile::remove(fixture.files.filePath(QStringLiteral("agent.pid")));
        for (int i = 0; i < 100 && !ask(fixture.port).isEmpty(); ++i)
            QThread::msleep(50);
    }
    QString all() const { return (out + err).join(QLatin1Char('\n')); }
    QString stateFolder() const { return platform::userStateFolder(); }
    QString transactionFolder() const {
        return fixture.folder + QLatin1Char('/') + InstallationTransaction::stateFolderName();
    }

    UnattendedFixture fixture;
    QStringList out;
    QStringList err;
};

QByteArray journalText(const QJsonObject& registration, const QJsonArray& steps) {
    return QJsonDocument(QJsonObject{{QStringLiteral("pid"), 1},
                                     {QStringLiteral("mode"), QStringLiteral("install")},
                                     {QStringLiteral("phase"), QStringLiteral("changing")},
                                     {QStringLiteral("firstInstallation"), false},
                                     {QStringLiteral("registration"), registration},
                                     {QStringLiteral("steps"), steps}})
        .toJson();
}

void writePrivate(const QString& path, const QByteArray& contents, mode_t mode = 0600) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    writeFile(path, contents);
    ::chmod(QFile::encodeName(path).constData(), mode);
}

enum class Plant {
    JournalNamesOutside,
    JournalForeignDefinition,
    JournalNotPrivate,
    JournalIsALink,
    TransactionFolderIsALink,
    JournalOfAnotherUser,
    FolderWritableByOthers,
    FolderOfAnotherUser,
    StateFolderWritableByOthers,
    BundleLinkOut,
    SettingsLinkToDevZero,
    SettingsFifo,
    NulInAgentName,
    ResultInMissingFolder,
    ResultIntoDevNull,
    ArchiveIsALink,
    ResultIsTheLock,
    ResultIsTheSettings,
};

struct ProcessResult {
    int status = -1;
    QString out;
    QString err;
};

// The installer's executable as a process of its own, placed in the fixture's bundle, with the
// environment given (HOME and the fake host added), as a user when one is named, through the
// wrapper's command when there is one.
ProcessResult runInstaller(const UnattendedFixture& fixture, const QStringList& arguments,
                           QProcessEnvironment environment, const QString& user = QString(),
                           const QString& home = QString(), const QStringList& wrapper = {}) {
    ProcessResult result;
    const QString program =
        fixture.bundle.bundlePath() + QStringLiteral("/Contents/MacOS/installer-cli");
    QFile::remove(program);
    if (!QFile::copy(QStringLiteral(INSTALLER_CLI_PATH), program))
        return result;
    QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner | QFile::ExeOther |
                                       QFile::ReadOther);
    environment.insert(QStringLiteral("HOME"), home.isEmpty() ? fixture.home.path() : home);
    environment.insert(QStringLiteral("INSTALLER_CLI_FAKE_HOST"), fixture.host.folder());
    QStringList command = QStringList{program} + arguments;
    if (!user.isEmpty())
        command = QStringList{QStringLiteral("runuser"),
                              QStringLiteral("-u"),
                              user,
                              QStringLiteral("--"),
                              QStringLiteral("env"),
                              QStringLiteral("HOME=") + environment.value(QStringLiteral("HOME"))} +
                  command;
    command = wrapper + command;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(command.takeFirst(), command);
    if (!process.waitForStarted())
        return result;
    process.closeWriteChannel();
    process.waitForFinished(120000);
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QProcessEnvironment withoutDisplay() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_STATE_HOME"})
        environment.remove(QLatin1String(name));
    return environment;
}

// Every folder from the root down to the path may be entered by other users.
void openTheWayTo(const QString& path) {
    QString at = path;
    while (at.size() > 1) {
        QFile::setPermissions(at, QFile::permissions(at) | QFile::ExeOther | QFile::ReadOther);
        at = QFileInfo(at).absolutePath();
    }
}

} // namespace

class TrustTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        qunsetenv("XDG_STATE_HOME");
        qunsetenv("DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
    }

    // An installation over an earlier one, with something planted or given.
    void plantedBeforeInstallation_data() {
        QTest::addColumn<Plant>("plant");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("journal naming ../../.bashrc")
            << Plant::JournalNamesOutside << 2 << QStringLiteral("journal.json is not trusted");
        QTest::newRow("journal naming a unit of its own choosing")
            << Plant::JournalForeignDefinition << 2
            << QStringLiteral("is not the service manager's definition");
        QTest::newRow("journal readable by others")
            << Plant::JournalNotPrivate << 2 << QStringLiteral("has mode 0644, not 0600");
        QTest::newRow("journal is a link")
            << Plant::JournalIsALink << 2 << QStringLiteral("journal.json is a link");
        QTest::newRow("a link at .installer-transaction")
            << Plant::TransactionFolderIsALink << 2
            << QStringLiteral(".installer-transaction is a link");
        QTest::newRow("journal of another user")
            << Plant::JournalOfAnotherUser << 2 << QStringLiteral("belongs to {user}");
        QTest::newRow("installation folder mode 0777")
            << Plant::FolderWritableByOthers << 2
            << QStringLiteral("(owner root, mode 0777) may be written by other users");
        QTest::newRow("installation folder of another user")
            << Plant::FolderOfAnotherUser << 2
            << QStringLiteral("belongs to {user} (mode 0777), not to root");
        QTest::newRow("state folder mode 0777") << Plant::StateFolderWritableByOthers << 2
                                                << QStringLiteral("may be written by other users");
        QTest::newRow("a link in the bundle out of it")
            << Plant::BundleLinkOut << 1
            << QStringLiteral("is a link out of the installer's bundle");
        QTest::newRow("installed settings a link to /dev/zero")
            << Plant::SettingsLinkToDevZero << 2 << QStringLiteral("it is no regular file");
        QTest::newRow("installed settings a FIFO")
            << Plant::SettingsFifo << 2 << QStringLiteral("it is no regular file");
        QTest::newRow("a NUL byte in agent.name")
            << Plant::NulInAgentName << 2 << QStringLiteral("agent.name: holds a NUL byte");
        QTest::newRow("result file in a missing folder")
            << Plant::ResultInMissingFolder << 6
            << QStringLiteral("The result file was not written");
        QTest::newRow("result file /dev/null") << Plant::ResultIntoDevNull << 0 << QString();
        QTest::newRow("result file the held lock")
            << Plant::ResultIsTheLock << 6 << QStringLiteral("is one of the installer's own files");
        QTest::newRow("result file the agent settings file")
            << Plant::ResultIsTheSettings << 6
            << QStringLiteral("is one of the installer's own files");
        QTest::newRow("a link at Archive")
            << Plant::ArchiveIsALink << 1 << QStringLiteral("/Archive is a link");
    }
    void plantedBeforeInstallation() {
        QFETCH(Plant, plant);
        QFETCH(int, status);
        QFETCH(QString, message);
        Installed installed;
        QVERIFY2(installed.install(), qPrintable(installed.all()));
        installed.stopAgent();
        Victim victim;
        OtherUser other;
        const QString folder = installed.fixture.folder;
        const QString journal = installed.transactionFolder() + QStringLiteral("/journal.json");
        const QString label = agentLabel;
        const QString unit = victim.path + QStringLiteral("/evil.service");
        const QJsonObject ownRegistration{{QStringLiteral("label"), label}};
        QStringList extra{QStringLiteral("--force")};
        std::map<QString, QString> changes{
            {QStringLiteral("port"), QString::number(installed.fixture.port)}};
        QString settings = folder + QStringLiteral("/extractor-agent.properties");
        // A file of the installer's that a result file must not replace.
        QString ownFile;

        const auto needsOtherUser = [&] {
            if (!other.made())
                QSKIP("needs root to make a second local user");
        };
        switch (plant) {
        case Plant::JournalNamesOutside:
            writePrivate(
                journal,
                journalText(ownRegistration,
                            {QJsonObject{{QStringLiteral("step"), QStringLiteral("deploy")},
                                         {QStringLiteral("done"), true},
                                         {QStringLiteral("files"),
                                          QJsonArray{QJsonObject{
                                              {QStringLiteral("name"),
                                               QStringLiteral("../../") + victim.path.mid(1) +
                                                   QStringLiteral("/.bashrc")},
                                              {QStringLiteral("existed"), true}}}}}}));
            break;
        case Plant::JournalForeignDefinition:
            writePrivate(
                journal,
                journalText(
                    {{QStringLiteral("label"), label},
                     {QStringLiteral("definitionPath"), unit},
                     {QStringLiteral("definition"),
                      QString::fromLatin1(QByteArray("[Service]\nExecStart=/bin/sh -c 'echo x >> " +
                                                     victim.path.toUtf8() + "/.bashrc'\n")
                                              .toBase64())}},
                    {QJsonObject{{QStringLiteral("step"), QStringLiteral("register")},
                                 {QStringLiteral("attempted"), true}}}));
            break;
        case Plant::JournalNotPrivate:
            writePrivate(journal, journalText(ownRegistration, {}), 0644);
            break;
        case Plant::JournalIsALink:
            writePrivate(victim.path + QStringLiteral("/journal.json"),
                         journalText(ownRegistration, {}));
            QDir().mkpath(installed.transactionFolder());
            QVERIFY(QFile::link(victim.path + QStringLiteral("/journal.json"), journal));
            break;
        case Plant::TransactionFolderIsALink:
            QVERIFY(QFile::link(victim.path + QStringLiteral("/target"),
                                installed.transactionFolder()));
            break;
        case Plant::JournalOfAnotherUser:
            needsOtherUser();
            writePrivate(journal, journalText(ownRegistration, {}));
            QVERIFY(other.chown(journal));
            break;
        case Plant::FolderWritableByOthers:
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
            break;
        case Plant::FolderOfAnotherUser:
            needsOtherUser();
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
            QVERIFY(other.chown(folder));
            break;
        case Plant::StateFolderWritableByOthers:
            QVERIFY(::chmod(QFile::encodeName(installed.stateFolder()).constData(), 0777) == 0);
            break;
        case Plant::BundleLinkOut:
            QVERIFY(QFile::link(victim.path + QStringLiteral("/.bashrc"),
                                installed.fixture.bundle.extractorPath() +
                                    QStringLiteral("/notes.txt")));
            break;
        case Plant::SettingsLinkToDevZero:
            QVERIFY(QFile::remove(settings));
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), settings));
            changes.clear();
            break;
        case Plant::SettingsFifo:
            QVERIFY(QFile::remove(settings));
            QVERIFY(::mkfifo(QFile::encodeName(settings).constData(), 0600) == 0);
            changes.clear();
            break;
        case Plant::NulInAgentName:
            changes[QStringLiteral("agent.name")] =
                QStringLiteral("Agent") + QChar(0) + QStringLiteral("rest");
            break;
        case Plant::ResultInMissingFolder:
            extra << QStringLiteral("--result-json")
                  << victim.path + QStringLiteral("/missing/result.json");
            break;
        case Plant::ResultIntoDevNull:
            extra << QStringLiteral("--result-json") << QStringLiteral("/dev/null");
            break;
        case Plant::ResultIsTheLock:
            ownFile = installed.stateFolder() + QStringLiteral("/installation.lock");
            extra << QStringLiteral("--result-json") << ownFile;
            break;
        case Plant::ResultIsTheSettings:
            ownFile = settings;
            extra << QStringLiteral("--result-json") << ownFile;
            break;
        case Plant::ArchiveIsALink:
            QVERIFY(QDir(folder + QStringLiteral("/Archive")).removeRecursively());
            QVERIFY(QFile::link(victim.path + QStringLiteral("/Archive"),
                                folder + QStringLiteral("/Archive")));
            break;
        }
        message.replace(QLatin1String("{user}"), other.name());

        const QByteArray before = treeHash(victim.path);
        const QByteArray bundleBefore = treeHash(installed.fixture.bundle.bundlePath());
        struct stat ownBefore {};
        if (!ownFile.isEmpty())
            QVERIFY(::lstat(QFile::encodeName(ownFile).constData(), &ownBefore) == 0);
        installed.fixture.writeSettings(installed.withoutSsl(changes));
        if (plant == Plant::JournalNamesOutside || plant == Plant::JournalForeignDefinition ||
            plant == Plant::JournalNotPrivate) {
            // --check names the journal it will not use as a change, and uses none of it.
            const int check =
                installed.run({QStringLiteral("--unattended"), QStringLiteral("--check"),
                               QStringLiteral("--settings"), installed.fixture.settingsPath});
            QVERIFY2(check == 10, qPrintable(installed.all()));
            QVERIFY2(installed.all().contains(message), qPrintable(installed.all()));
            QCOMPARE(treeHash(victim.path), before);
        }
        QElapsedTimer clock;
        clock.start();
        const int got = installed.run(installed.fixture.arguments(extra));
        QVERIFY2(clock.elapsed() < 20000, "the run waited on what it reads");
        QVERIFY2(got == status,
                 qPrintable(QStringLiteral("exit %1\n%2").arg(got).arg(installed.all())));
        if (!message.isEmpty())
            QVERIFY2(installed.all().contains(message), qPrintable(installed.all()));
        QCOMPARE(treeHash(victim.path), before);
        QCOMPARE(treeHash(installed.fixture.bundle.bundlePath()), bundleBefore);
        QVERIFY(!QFileInfo::exists(unit));
        // Nothing of the victim's came into the folder either.
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/notes.txt")));
        if (!ownFile.isEmpty()) {
            // The same file, not one put in its place.
            struct stat ownAfter {};
            QVERIFY(::lstat(QFile::encodeName(ownFile).constData(), &ownAfter) == 0);
            // The lock stays the file that is held (the installation itself rewrites the
            // settings file).
            if (plant == Plant::ResultIsTheLock)
                QCOMPARE(ownAfter.st_ino, ownBefore.st_ino);
            QVERIFY(!readFile(ownFile).contains("\"mode\""));
        }
        if (plant == Plant::ResultIntoDevNull) {
            struct stat info {};
            QVERIFY(::stat("/dev/null", &info) == 0 && S_ISCHR(info.st_mode));
        }
        // Refusals change nothing, so --check would still say what it said: the planted thing
        // stays for the user to look at.
        if (plant == Plant::JournalNotPrivate || plant == Plant::JournalOfAnotherUser)
            QVERIFY(QFileInfo::exists(journal));
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ::chown(QFile::encodeName(folder).constData(), ::geteuid(), ::getegid());
    }

    // A stale pointer to a folder that is not the user's: never followed.
    void pointerToAFolderNotTheUsers_data() {
        QTest::addColumn<bool>("otherOwner");
        QTest::newRow("writable by others") << false;
        QTest::newRow("of another user") << true;
    }
    void pointerToAFolderNotTheUsers() {
        QFETCH(bool, otherOwner);
        Installed installed;
        OtherUser other;
        if (otherOwner && !other.made())
            QSKIP("needs root to make a second local user");
        Victim victim;
        // The other folder holds a journal whose undo would write the victim's keys.
        const QString planted = victim.path + QStringLiteral("/planted");
        writePrivate(
            planted + QStringLiteral("/.installer-transaction/journal.json"),
            journalText(
                {}, {QJsonObject{{QStringLiteral("step"), QStringLiteral("deploy")},
                                 {QStringLiteral("files"),
                                  QJsonArray{QJsonObject{
                                      {QStringLiteral("name"), QStringLiteral("authorized_keys")},
                                      {QStringLiteral("existed"), true}}}}}}));
        writeFile(planted + QStringLiteral("/.installer-transaction/0-deploy/authorized_keys"),
                  "ssh-ed25519 AAAA attacker\n");
        if (otherOwner)
            QVERIFY(other.chown(planted));
        else
            QVERIFY(::chmod(QFile::encodeName(planted).constData(), 0777) == 0);
        writePrivate(installed.stateFolder() + QStringLiteral("/pending-installation"),
                     planted.toUtf8() + '\n');
        const QByteArray before = treeHash(victim.path);
        QVERIFY2(installed.install(), qPrintable(installed.all()));
        QVERIFY2(installed.all().contains(QStringLiteral("is not followed")),
                 qPrintable(installed.all()));
        QCOMPARE(treeHash(victim.path), before);
        QVERIFY(
            !QFileInfo::exists(installed.stateFolder() + QStringLiteral("/pending-installation")));
    }

    // The uninstall acts on what the manifest names and still matches, nothing else.
    void uninstallRemovesOnlyWhatItMade() {
        Installed installed;
        QVERIFY(installed.install());
        // A second installation: an archive copy and a second log of the installer's.
        QVERIFY(installed.install({{QStringLiteral("vendor"), QStringLiteral("Oracle")},
                                   {QStringLiteral("driver.2"), QString()}}));
        installed.stopAgent();
        const QString folder = installed.fixture.folder;
        // The user's own beside them, named like the installer's.
        writeFile(folder + QStringLiteral("/Archive/mine.txt"), "mine");
        writeFile(folder + QStringLiteral("/Installation log of my diary.log"), "dear diary");
        // An agent file the user changed since: it stays.
        writeFile(folder + QStringLiteral("/StopAgent.sh"), "#!/bin/sh\n# my own\n");
        // Links planted where the uninstall used to move files aside.
        Victim victim;
        QFile::link(victim.path, folder + QStringLiteral("/.uninstalling-%1").arg(::getpid()));
        const QByteArray before = treeHash(victim.path);

        QCOMPARE(
            installed.run({QStringLiteral("--uninstall"), QStringLiteral("--installation-folder"),
                           folder, QStringLiteral("--purge")}),
            0);
        QVERIFY2(installed.all().contains(
                     QStringLiteral("StopAgent.sh has changed since the installation: it stays")),
                 qPrintable(installed.all()));
        QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                  QDir::NoDotAndDotDot);
        left.sort();
        QCOMPARE(left, (QStringList{QStringLiteral(".uninstalling-%1").arg(::getpid()),
                                    QStringLiteral("Archive"),
                                    QStringLiteral("Installation log of my diary.log"),
                                    QStringLiteral("StopAgent.sh")}));
        QCOMPARE(QDir(folder + QStringLiteral("/Archive")).entryList(QDir::Files),
                 QStringList{QStringLiteral("mine.txt")});
        QCOMPARE(treeHash(victim.path), before);
    }

    // Folders that are no installation of the installer's: refused, untouched.
    void uninstallRefuses_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("message");
        QTest::newRow("the home folder with --purge")
            << QStringLiteral("{home}") << QStringLiteral("holds no installation of the agent");
        QTest::newRow("the bundle's agent folder")
            << QStringLiteral("{bundle}/Contents/Resources/Extractor")
            << QStringLiteral("lies inside the installer");
        QTest::newRow("the bundle itself")
            << QStringLiteral("{bundle}") << QStringLiteral("lies inside the installer");
    }
    void uninstallRefuses() {
        QFETCH(QString, folder);
        QFETCH(QString, message);
        Installed installed;
        const QString home = installed.fixture.home.path();
        writeFile(home + QStringLiteral("/Archive/letters.txt"), "mine");
        writeFile(home + QStringLiteral("/Installation log of my diary.log"), "dear diary");
        folder.replace(QLatin1String("{home}"), home);
        folder.replace(QLatin1String("{bundle}"), installed.fixture.bundle.bundlePath());
        const QByteArray homeBefore = treeHash(home);
        const QByteArray bundleBefore = treeHash(installed.fixture.bundle.bundlePath());
        QCOMPARE(
            installed.run({QStringLiteral("--uninstall"), QStringLiteral("--installation-folder"),
                           folder, QStringLiteral("--purge")}),
            2);
        QVERIFY2(installed.all().contains(message), qPrintable(installed.all()));
        QCOMPARE(treeHash(home), homeBefore);
        QCOMPARE(treeHash(installed.fixture.bundle.bundlePath()), bundleBefore);
    }

    // An installation killed halfway: the uninstall first undoes it, and leaves no journal or
    // pointer that a later installation elsewhere would act on.
    void uninstallAfterAKilledInstallation() {
        Installed installed;
        QVERIFY(installed.install());
        installed.stopAgent();
        const QString folder = installed.fixture.folder;
        const QByteArray script = readFile(folder + QStringLiteral("/StartAgent.sh"));
        {
            const auto manager = platform::ServiceManager::forHost([](const QString&) {},
                                                                   InstallationModel::plistName());
            InstallationTransaction killed(folder, manager.get());
            InstallationTransaction::Journal journal;
            journal.registration = manager->currentRegistration(agentLabel);
            QString problem;
            QVERIFY2(killed.begin(journal, &problem), qPrintable(problem));
            QVERIFY(killed.perform(std::make_unique<FilesStep>(
                                       QStringLiteral("deploy"),
                                       QStringList{QStringLiteral("StartAgent.sh")},
                                       [&](QString*) {
                                           // As the deployment writes: a new file renamed
                                           // into place.
                                           return platform::writeFileAtomically(
                                               folder + QStringLiteral("/StartAgent.sh"), "half");
                                       }),
                                   &problem));
            // Left as a kill leaves it: no commit, no rollback.
        }
        QVERIFY(QFileInfo::exists(installed.transactionFolder()));
        QCOMPARE(installed.run({QStringLiteral("--uninstall"),
                                QStringLiteral("--installation-folder"), folder}),
                 0);
        QVERIFY2(installed.all().contains(QStringLiteral("was interrupted")),
                 qPrintable(installed.all()));
        QVERIFY(!QFileInfo::exists(installed.transactionFolder()));
        QVERIFY(
            !QFileInfo::exists(installed.stateFolder() + QStringLiteral("/pending-installation")));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/extractor-agent.jar")));
        // Undone before the removal: the half-written script was put back, then removed as the
        // installer's own.
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/StartAgent.sh")));
        QVERIFY(!script.isEmpty());
    }

    // The agent settings file that is a link is written through it, and stays a link.
    void settingsLinkIsWrittenThrough() {
        Installed installed;
        QVERIFY(installed.install());
        installed.stopAgent();
        const QString settings =
            installed.fixture.folder + QStringLiteral("/extractor-agent.properties");
        QTemporaryDir elsewhere;
        const QString kept = elsewhere.filePath(QStringLiteral("agent.properties"));
        QVERIFY(QFile::rename(settings, kept));
        QVERIFY(QFile::link(kept, settings));
        const quint16 port = freePort();
        QVERIFY2(installed.install({{QStringLiteral("port"), QString::number(port)}}),
                 qPrintable(installed.all()));
        QVERIFY(QFileInfo(settings).isSymLink());
        QVERIFY(readFile(kept).contains("\nport=" + QByteArray::number(port) + '\n') ||
                readFile(kept).startsWith("port=" + QByteArray::number(port) + '\n'));
    }

    // agent.pid names a process the uninstall may signal only when it is the user's own Java
    // running the folder's jar.
    void agentPidOfAnotherUserIsNotSignalled_data() {
        QTest::addColumn<bool>("asOtherUser");
        QTest::newRow("the user's own") << false;
        QTest::newRow("another user's") << true;
    }
    void agentPidOfAnotherUserIsNotSignalled() {
        QFETCH(bool, asOtherUser);
        Installed installed;
        QVERIFY(installed.install());
        installed.stopAgent();
        OtherUser other;
        if (asOtherUser && !other.made())
            QSKIP("needs root to make a second local user");
        // A program named java whose command line names the folder's jar.
        QTemporaryDir bin;
        QFile::setPermissions(bin.path(),
                              QFile::permissions(bin.path()) | QFile::ExeOther | QFile::ReadOther);
        const QString java = bin.filePath(QStringLiteral("java"));
        QVERIFY(QFile::copy(QStringLiteral("/usr/bin/perl"), java));
        QFile::setPermissions(java, QFile::permissions(java) | QFile::ExeOther | QFile::ExeOwner);
        const QString jar = installed.fixture.folder + QStringLiteral("/extractor-agent.jar");
        QStringList command{java,
                            QStringLiteral("-e"),
                            QStringLiteral("sleep 30"),
                            QStringLiteral("--"),
                            QStringLiteral("-jar"),
                            jar};
        if (asOtherUser)
            command = QStringList{QStringLiteral("runuser"), QStringLiteral("-u"), other.name(),
                                  QStringLiteral("--")} +
                      command;
        // Detached: no child of ours that would linger as a zombie once signalled.
        qint64 pid = 0;
        const QString program = command.takeFirst();
        QVERIFY(QProcess::startDetached(program, command, QString(), &pid));
        // runuser's child is the program itself.
        for (int i = 0; i < 50 && asOtherUser; ++i) {
            QProcess children;
            children.start(QStringLiteral("pgrep"), {QStringLiteral("-P"), QString::number(pid)});
            children.waitForFinished();
            const QByteArray child = children.readAllStandardOutput().trimmed();
            if (!child.isEmpty()) {
                pid = child.toLongLong();
                break;
            }
            QThread::msleep(50);
        }
        writeFile(installed.fixture.folder + QStringLiteral("/agent.pid"),
                  QByteArray::number(pid) + '\n');
        // Started detached: it may not run the program yet.
        for (int i = 0; i < 100; ++i) {
            const auto started = platform::processIdentity(pid_t(pid));
            if (started && QFileInfo(started->executable).fileName() == u"java" &&
                started->arguments.contains(jar))
                break;
            QThread::msleep(20);
        }
        const auto identity = platform::processIdentity(pid_t(pid));
        QVERIFY(identity);
        QCOMPARE(identity->owner, asOtherUser ? other.uid() : ::geteuid());
        QCOMPARE(platform::runsAgentJar(*identity, jar), !asOtherUser);

        QCOMPARE(installed.run({QStringLiteral("--uninstall"),
                                QStringLiteral("--installation-folder"), installed.fixture.folder}),
                 0);
        QCOMPARE(installed.all().contains(QStringLiteral("Stopping the agent started from")),
                 !asOtherUser);
        // Its end is told at once, before its parent has reaped it: a zombie has ended.
        QCOMPARE(testing::processRuns(pid), asOtherUser);
        ::kill(pid_t(pid), SIGKILL);
        // Gone before its user is removed.
        for (int i = 0; i < 100 && testing::processRuns(pid); ++i)
            QThread::msleep(20);
    }

    // A DISPLAY that is set but cannot be opened is no display: the same line and status as
    // with none, not Qt's abort.
    void displayThatCannotBeOpened() {
        UnattendedFixture fixture;
        int number = 87;
        while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
            ++number;
        const ProcessResult none = runInstaller(fixture, {}, withoutDisplay());
        QProcessEnvironment unreachable = withoutDisplay();
        unreachable.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(number));
        const ProcessResult set = runInstaller(fixture, {}, unreachable);
        QCOMPARE(none.status, 2);
        QCOMPARE(set.status, 2);
        QCOMPARE(set.err, none.err);
        QVERIFY2(set.err.contains(QStringLiteral("there is no display")), qPrintable(set.err));
    }

    // "-" is standard output; a FIFO is written into, never replaced; one that nobody reads
    // fails at once with its own status.
    void resultFilesThatAreNoRegularFiles() {
        UnattendedFixture fixture;
        const QStringList uninstall{QStringLiteral("--uninstall"),
                                    QStringLiteral("--installation-folder"),
                                    fixture.home.path() + QStringLiteral("/none")};
        const ProcessResult out = runInstaller(
            fixture, uninstall + QStringList{QStringLiteral("--result-json"), QStringLiteral("-")},
            withoutDisplay());
        QCOMPARE(out.status, 2);
        QVERIFY2(out.out.contains(QStringLiteral("\"mode\": \"uninstall\"")), qPrintable(out.out));

        const QString fifo = fixture.files.filePath(QStringLiteral("result.fifo"));
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        QElapsedTimer clock;
        clock.start();
        const ProcessResult unread =
            runInstaller(fixture, uninstall + QStringList{QStringLiteral("--result-json"), fifo},
                         withoutDisplay());
        QVERIFY(clock.elapsed() < 20000);
        QCOMPARE(unread.status, 6);
        QVERIFY2(unread.err.contains(QStringLiteral("The result file was not written")),
                 qPrintable(unread.err));

        QProcess reader;
        reader.start(QStringLiteral("cat"), {fifo});
        QVERIFY(reader.waitForStarted());
        QThread::msleep(200);
        const ProcessResult read =
            runInstaller(fixture, uninstall + QStringList{QStringLiteral("--result-json"), fifo},
                         withoutDisplay());
        QVERIFY(reader.waitForFinished(10000));
        QCOMPARE(read.status, 2);
        QVERIFY(reader.readAllStandardOutput().contains("\"outcome\": \"refused\""));
        struct stat info {};
        QVERIFY(::lstat(QFile::encodeName(fifo).constData(), &info) == 0 && S_ISFIFO(info.st_mode));
    }

    // A result file on a read-only file system: the run's own status gives way to the result
    // file's, and the message names the file and why. The same run beside it writes the file.
    void resultFileOnAReadOnlyFileSystem_data() {
        QTest::addColumn<QStringList>("run");
        QTest::addColumn<int>("status");
        QTest::newRow("--uninstall of a folder without an installation")
            << QStringList{QStringLiteral("--uninstall"), QStringLiteral("--installation-folder"),
                           QStringLiteral("{home}/none")}
            << 2;
        QTest::newRow("--status of a folder without an installation")
            << QStringList{QStringLiteral("--status"), QStringLiteral("--installation-folder"),
                           QStringLiteral("{home}/none")}
            << 3;
    }
    void resultFileOnAReadOnlyFileSystem() {
        QFETCH(QStringList, run);
        QFETCH(int, status);
        UnattendedFixture fixture;
        run.replaceInStrings(QStringLiteral("{home}"), fixture.home.path());
        const QString writable = fixture.files.filePath(QStringLiteral("result.json"));
        const ProcessResult written =
            runInstaller(fixture, run + QStringList{QStringLiteral("--result-json"), writable},
                         withoutDisplay());
        QCOMPARE(written.status, status);
        QCOMPARE(QJsonDocument::fromJson(readFile(writable))
                     .object()
                     .value(QStringLiteral("exitStatus"))
                     .toInt(),
                 status);

        const QString readOnly = fixture.files.filePath(QStringLiteral("read-only"));
        QVERIFY(QDir().mkpath(readOnly));
        const QString result = readOnly + QStringLiteral("/result.json");
        // A read-only file system of the run's own, mounted in a mount namespace of its own.
        const QStringList wrapper{
            QStringLiteral("unshare"),
            QStringLiteral("--mount"),
            QStringLiteral("--propagation"),
            QStringLiteral("private"),
            QStringLiteral("sh"),
            QStringLiteral("-c"),
            QStringLiteral("mount -t tmpfs -o ro,size=64k tmpfs \"$0\" || exit 77; exec \"$@\""),
            readOnly};
        const ProcessResult refused =
            runInstaller(fixture, run + QStringList{QStringLiteral("--result-json"), result},
                         withoutDisplay(), QString(), QString(), wrapper);
        if (refused.status == 77 || (refused.status != 6 && refused.err.contains("unshare")))
            QSKIP("no mount namespace here (needs root)");
        QCOMPARE(refused.status, 6);
        QVERIFY2(refused.err.contains(QStringLiteral("The result file was not written")) &&
                     refused.err.contains(result) &&
                     refused.err.contains(QStringLiteral("Read-only file system")),
                 qPrintable(refused.err));
    }

    // As a plain user: a folder of root's that everyone may write is refused, naming owner and
    // mode; the user's own folder is taken.
    void plainUserAndAFolderOfRoots_data() {
        QTest::addColumn<bool>("rootsFolder");
        QTest::newRow("root's folder, mode 0777") << true;
        QTest::newRow("the user's own folder") << false;
    }
    void plainUserAndAFolderOfRoots() {
        QFETCH(bool, rootsFolder);
        OtherUser user;
        if (!user.made())
            QSKIP("needs root to make a second local user");
        UnattendedFixture fixture;
        QTemporaryDir place;
        const QString home = place.filePath(QStringLiteral("home"));
        const QString folder = place.filePath(QStringLiteral("shared"));
        QVERIFY(QDir().mkpath(home) && QDir().mkpath(folder));
        QVERIFY(user.chown(home));
        if (rootsFolder)
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
        else
            QVERIFY(user.chown(folder));
        for (const QString& path : {place.path(), fixture.bundle.bundlePath(),
                                    fixture.host.folder(), fixture.files.path()}) {
            openTheWayTo(path);
            QProcess::execute(QStringLiteral("chmod"),
                              {QStringLiteral("-R"), QStringLiteral("a+rX"), path});
        }
        // The fakes the plain user starts record their calls too: launchctl's complaint that
        // it cannot would be its error output, a failed load.
        QFile log(fixture.host.folder() + QStringLiteral("/invocations.log"));
        QVERIFY(log.open(QIODevice::Append));
        log.close();
        QVERIFY(::chmod(QFile::encodeName(log.fileName()).constData(), 0666) == 0);
        // And keep their launchd domain.
        const QString domain = fixture.host.launchdDomain();
        QVERIFY(QDir().mkpath(domain));
        QVERIFY(::chmod(QFile::encodeName(domain).constData(), 0777) == 0);
        fixture.folder = folder;
        fixture.writeSettings({{QStringLiteral("ssl"), QStringLiteral("off")},
                               {QStringLiteral("truststore"), QString()},
                               {QStringLiteral("keystore"), QString()},
                               {QStringLiteral("certificate.name"), QString()}});
        openTheWayTo(fixture.settingsPath);
        Victim victim;
        const QByteArray before = treeHash(victim.path);
        const ProcessResult result =
            runInstaller(fixture, fixture.arguments({QStringLiteral("--force")}), withoutDisplay(),
                         user.name(), home);
        if (rootsFolder) {
            QVERIFY2(result.status == 2, qPrintable(result.out + result.err));
            QVERIFY2((result.out + result.err)
                         .contains(QStringLiteral("%1 belongs to root (mode 0777), not to %2")
                                       .arg(folder, user.name())),
                     qPrintable(result.out + result.err));
            QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList());
        } else {
            // Installed as far as fakes go: the files are the user's.
            QVERIFY2(result.status == 0 || result.status == 4, qPrintable(result.out + result.err));
            QCOMPARE(QFileInfo(folder + QStringLiteral("/extractor-agent.jar")).ownerId(),
                     user.uid());
        }
        QCOMPARE(treeHash(victim.path), before);
    }

    // The installed settings file a link to /dev/zero: --check and --uninstall end at once too.
    void deviceAsSettingsForCheckAndUninstall() {
        Installed installed;
        QVERIFY(installed.install());
        installed.stopAgent();
        const QString settings =
            installed.fixture.folder + QStringLiteral("/extractor-agent.properties");
        QVERIFY(QFile::remove(settings));
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), settings));
        QElapsedTimer clock;
        clock.start();
        const int check =
            installed.run({QStringLiteral("--unattended"), QStringLiteral("--check"),
                           QStringLiteral("--settings"), installed.fixture.settingsPath});
        QVERIFY2(check == 10 || check == 2, qPrintable(installed.all()));
        QVERIFY2(installed.all().contains(QStringLiteral("it is no regular file")),
                 qPrintable(installed.all()));
        QCOMPARE(installed.run({QStringLiteral("--uninstall"),
                                QStringLiteral("--installation-folder"), installed.fixture.folder}),
                 0);
        QVERIFY(clock.elapsed() < 20000);
        // The link is no file the installer made as it is now: it stays, its target untouched.
        QVERIFY(QFileInfo(settings).isSymLink());
    }

    // A FIFO planted under an agent file's name: --check does not wait on it.
    void fifoAmongTheAgentFilesForCheck() {
        Installed installed;
        QVERIFY(installed.install());
        installed.stopAgent();
        const QString script = installed.fixture.folder + QStringLiteral("/StartAgent.sh");
        QVERIFY(QFile::remove(script));
        QVERIFY(::mkfifo(QFile::encodeName(script).constData(), 0600) == 0);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(installed.run({QStringLiteral("--unattended"), QStringLiteral("--check"),
                                QStringLiteral("--settings"), installed.fixture.settingsPath}),
                 10);
        QVERIFY(clock.elapsed() < 20000);
    }

    // A link where the installer's Archive folder was: --purge leaves what it leads to alone.
    void purgeDoesNotFollowALinkAtArchive() {
        Installed installed;
        QVERIFY(installed.install());
        QVERIFY(installed.install({{QStringLiteral("vendor"), QStringLiteral("Oracle")},
                                   {QStringLiteral("driver.2"), QString()}}));
        installed.stopAgent();
        const QString archive = installed.fixture.folder + QStringLiteral("/Archive");
        Victim victim;
        // The same copies, so that their contents match the manifest, but somewhere else.
        for (const QString& name : QDir(archive).entryList(QDir::Files))
            QVERIFY(QFile::copy(archive + QLatin1Char('/') + name,
                                victim.path + QStringLiteral("/Archive/") + name));
        QVERIFY(QDir(archive).removeRecursively());
        QVERIFY(QFile::link(victim.path + QStringLiteral("/Archive"), archive));
        const QByteArray before = treeHash(victim.path);
        const int status =
            installed.run({QStringLiteral("--uninstall"), QStringLiteral("--installation-folder"),
                           installed.fixture.folder, QStringLiteral("--purge")});
        QVERIFY2(status == 0, qPrintable(installed.all()));
        QCOMPARE(treeHash(victim.path), before);
        QVERIFY(QFileInfo(archive).isSymLink());
    }
};

QTEST_GUILESS_MAIN(TrustTest)
#include "TrustTest.moc"
