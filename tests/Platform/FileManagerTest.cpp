#include "Platform/FileManager.h"

#include "PrivateMount.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

int modeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777)
                                                                    : -1;
}

} // namespace

class FileManagerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Nothing the installer makes is writable by group or others, whatever the umask; a folder
    // and a plain file get 0755 and 0644, a private file what it asks for.
    void modesDoNotDependOnUmask_data() {
        QTest::addColumn<int>("umask");
        QTest::newRow("000") << 0;
        QTest::newRow("002") << 002;
        QTest::newRow("022") << 022;
        QTest::newRow("077") << 077;
    }
    void modesDoNotDependOnUmask() {
        QFETCH(int, umask);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("script.sh"));
        testing::writeFile(source, "#!/bin/sh\n");
        QVERIFY(::chmod(QFile::encodeName(source).constData(), 0777) == 0);
        const QString existing = dir.filePath(QStringLiteral("existing"));
        testing::writeFile(existing, "old");
        QVERIFY(::chmod(QFile::encodeName(existing).constData(), 0666) == 0);

        const mode_t previous = ::umask(mode_t(umask));
        const QString folder = dir.filePath(QStringLiteral("a/b"));
        const bool created = createDirectory(folder);
        const bool plain = writeFileAtomically(folder + QStringLiteral("/unit"), "u");
        WriteOptions privateFile;
        privateFile.mode = 0600;
        const bool log =
            writeFileAtomically(folder + QStringLiteral("/log"), "l", nullptr, privateFile);
        const bool copied = copyItem(source, folder + QStringLiteral("/script.sh"));
        const bool rewritten = writeFileAtomically(existing, "new");
        ::umask(previous);

        QVERIFY(created && plain && log && copied && rewritten);
        QCOMPARE(modeOf(dir.filePath(QStringLiteral("a"))), 0755);
        QCOMPARE(modeOf(folder), 0755);
        QCOMPARE(modeOf(folder + QStringLiteral("/unit")), 0644);
        QCOMPARE(modeOf(folder + QStringLiteral("/log")), 0600);
        QCOMPARE(modeOf(folder + QStringLiteral("/script.sh")), 0755);
        QCOMPARE(modeOf(existing), 0644);
    }

    // A link planted at the name of a file made anew is replaced, never written through; the
    // settings file, written through its link on purpose, is the exception.
    void plantedLinksAreReplaced_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("dangling");
        QTest::newRow("atomic write, link to a file") << QStringLiteral("write") << false;
        QTest::newRow("atomic write, dangling link") << QStringLiteral("write") << true;
        QTest::newRow("copy, link to a file") << QStringLiteral("copy") << false;
        QTest::newRow("copy, dangling link") << QStringLiteral("copy") << true;
        QTest::newRow("through the link, as for the settings file")
            << QStringLiteral("through") << false;
    }
    void plantedLinksAreReplaced() {
        QFETCH(QString, operation);
        QFETCH(bool, dangling);
        QTemporaryDir dir;
        QTemporaryDir outside;
        const QString target = outside.filePath(QStringLiteral("victim"));
        if (!dangling)
            testing::writeFile(target, "outside");
        const QString name = dir.filePath(QStringLiteral("file"));
        QVERIFY(QFile::link(target, name));
        const QString source = dir.filePath(QStringLiteral("source"));
        testing::writeFile(source, "new");

        QString problem;
        bool done = false;
        if (operation == u"copy") {
            done = copyItem(source, name, &problem);
        } else {
            WriteOptions options;
            options.throughLink = operation == u"through";
            done = writeFileAtomically(name, "new", &problem, options);
        }
        QVERIFY2(done, qPrintable(problem));
        if (operation == u"through") {
            QVERIFY(QFileInfo(name).isSymLink());
            QCOMPARE(testing::readFile(target), QByteArray("new"));
            return;
        }
        QVERIFY(!QFileInfo(name).isSymLink());
        QCOMPARE(testing::readFile(name), QByteArray("new"));
        if (dangling)
            QVERIFY(!QFileInfo::exists(target));
        else
            QCOMPARE(testing::readFile(target), QByteArray("outside"));
    }

    // A copy into place leaves the name with the whole new file behind it, its mode but for
    // write by others, whatever stood there (a link replaced, its target untouched), and nothing
    // else in the folder; a failed one leaves the folder as it was.
    void copiesIntoPlace_data() {
        QTest::addColumn<QString>("before"); // what stands at the name
        QTest::addColumn<bool>("sourceExists");
        QTest::addColumn<QString>("message"); // empty: it succeeds; %1 the source, %2 the name
        QTest::newRow("new name") << QString() << true << QString();
        QTest::newRow("over a file") << QStringLiteral("file") << true << QString();
        QTest::newRow("over a link to a file") << QStringLiteral("link") << true << QString();
        QTest::newRow("over a dangling link") << QStringLiteral("dangling") << true << QString();
        QTest::newRow("no source, new name")
            << QString() << false
            << QStringLiteral("Can't copy %1 to %2: No such file or directory");
        QTest::newRow("no source, over a file")
            << QStringLiteral("file") << false
            << QStringLiteral("Can't copy %1 to %2/.agent.jar.partial: No such file or directory");
    }
    void copiesIntoPlace() {
        QFETCH(QString, before);
        QFETCH(bool, sourceExists);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QTemporaryDir outside;
        const QString folder = dir.filePath(QStringLiteral("Agent"));
        QVERIFY(QDir().mkpath(folder));
        const QString name = folder + QStringLiteral("/agent.jar");
        const QString target = outside.filePath(QStringLiteral("victim"));
        testing::writeFile(target, "outside");
        if (before == u"file")
            testing::writeFile(name, "old");
        else if (before == u"link")
            QVERIFY(QFile::link(target, name));
        else if (before == u"dangling")
            QVERIFY(QFile::link(outside.filePath(QStringLiteral("none")), name));
        const QString source = dir.filePath(QStringLiteral("agent.jar"));
        if (sourceExists) {
            testing::writeFile(source, QByteArray(200000, 'n'));
            QVERIFY(::chmod(QFile::encodeName(source).constData(), 0777) == 0);
        }
        const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden |
                                                           QDir::System | QDir::NoDotAndDotDot);

        QString problem;
        const bool copied = copyItemIntoPlace(source, name, &problem);

        QCOMPARE(testing::readFile(target), QByteArray("outside"));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                        QDir::NoDotAndDotDot),
                 message.isEmpty() ? QStringList{QStringLiteral("agent.jar")} : entries);
        if (!message.isEmpty()) {
            QVERIFY(!copied);
            QCOMPARE(problem, message.arg(source, message.contains(u".partial") ? folder : name));
            if (before == u"file")
                QCOMPARE(testing::readFile(name), QByteArray("old"));
            return;
        }
        QVERIFY2(copied, qPrintable(problem));
        QVERIFY(!QFileInfo(name).isSymLink());
        QCOMPARE(testing::readFile(name), QByteArray(200000, 'n'));
        QCOMPARE(modeOf(name), 0755);
    }

    // A read-only folder or a full disk: the message says which folder and why, in the system's
    // words, not what followed from it ("File exists", "No such file or directory").
    void failuresNameTheirCause_data() {
        QTest::addColumn<QString>("mount");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("message"); // %1: the mounted folder, %2: the source
        QTest::newRow("folder in a read-only folder")
            << QStringLiteral("ro") << QStringLiteral("mkdir")
            << QStringLiteral("Can't create the folder %1/Agent: Read-only file system");
        QTest::newRow("copy over a file of a read-only folder")
            << QStringLiteral("ro") << QStringLiteral("copy over")
            << QStringLiteral("Can't copy %2 to %1/existing (the folder %1): Read-only file "
                              "system");
        QTest::newRow("copy into a folder that could not be made")
            << QStringLiteral("ro") << QStringLiteral("copy into missing")
            << QStringLiteral("Can't copy %2 to %1/Archive/copy (the folder %1): Read-only "
                              "file system");
        QTest::newRow("removal in a read-only folder")
            << QStringLiteral("ro") << QStringLiteral("remove")
            << QStringLiteral("Can't remove %1/existing (the folder %1): Read-only file system");
        QTest::newRow("atomic write into a read-only folder")
            << QStringLiteral("ro") << QStringLiteral("write")
            << QStringLiteral("Can't write %1/unit (the folder %1): Read-only file system");
        QTest::newRow("atomic write on a full disk")
            << QStringLiteral("rw") << QStringLiteral("write big")
            << QStringLiteral("Can't write %1/unit: No space left on device");
        // A copy into place that fails leaves nothing behind, named or not.
        QTest::newRow("copy into place on a full disk")
            << QStringLiteral("rw") << QStringLiteral("copy into place big")
            << QStringLiteral(
                   "Can't copy %2 to %1/agent.jar: No space left on device; left: existing");
        QTest::newRow("copy into place in a read-only folder")
            << QStringLiteral("ro") << QStringLiteral("copy into place")
            << QStringLiteral("Can't copy %2 to %1/.agent.jar.partial (the folder %1): "
                              "Read-only file system; left: existing");
    }
    void failuresNameTheirCause() {
        QFETCH(QString, mount);
        QFETCH(QString, operation);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("mounted"));
        QVERIFY(QDir().mkpath(folder));
        const QString source = dir.filePath(QStringLiteral("source"));
        testing::writeFile(source,
                           operation.endsWith(u"big") ? QByteArray(1 << 20, 'x') : QByteArray("x"));
        const auto output = testing::inPrivateMount(folder, mount == u"ro" ? "ro" : "rw", [&] {
            QString problem;
            if (operation == u"mkdir")
                createDirectory(folder + QStringLiteral("/Agent"), &problem);
            else if (operation == u"copy over")
                copyItem(source, folder + QStringLiteral("/existing"), &problem);
            else if (operation == u"copy into missing")
                copyItem(source, folder + QStringLiteral("/Archive/copy"), &problem);
            else if (operation == u"remove")
                removeItem(folder + QStringLiteral("/existing"), &problem);
            else if (operation.startsWith(u"copy into place")) {
                copyItemIntoPlace(source, folder + QStringLiteral("/agent.jar"), &problem);
                return (problem.isEmpty() ? QStringLiteral("no error") : problem) +
                       QStringLiteral("; left: ") +
                       QDir(folder)
                           .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                           .join(QLatin1Char(' '));
            } else if (operation == u"write")
                writeFileAtomically(folder + QStringLiteral("/unit"), "u", &problem);
            else
                writeFileAtomically(folder + QStringLiteral("/unit"), QByteArray(1 << 20, 'u'),
                                    &problem);
            return problem.isEmpty() ? QStringLiteral("no error") : problem;
        });
        if (!output)
            QSKIP("no private mount namespace here (needs root)");
        // Not every message names the source: %2 is filled only where it stands.
        QCOMPARE(QString::fromUtf8(*output), QString(message)
                                                 .replace(QLatin1String("%1"), folder)
                                                 .replace(QLatin1String("%2"), source));
    }

    // Inside means inside: resolved, component by component.
    void insideAFolder_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("inside");
        QTest::newRow("the folder") << QStringLiteral("B.app") << true;
        QTest::newRow("below it") << QStringLiteral("B.app/Contents/x") << true;
        QTest::newRow("trailing slash") << QStringLiteral("B.app/") << true;
        QTest::newRow("text that begins with it") << QStringLiteral("B.app-data/Agent") << false;
        QTest::newRow("dot-dot out") << QStringLiteral("B.app/../Agent") << false;
        QTest::newRow("dot-dot in") << QStringLiteral("other/../B.app/Agent") << true;
        QTest::newRow("through a link") << QStringLiteral("link/Agent") << true;
        QTest::newRow("a link to its parent") << QStringLiteral("up/Agent") << false;
        QTest::newRow("double slashes") << QStringLiteral("B.app//Contents") << true;
    }
    void insideAFolder() {
        QFETCH(QString, path);
        QFETCH(bool, inside);
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("B.app/Contents"))));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("B.app-data"))));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("other"))));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("B.app/Contents")),
                            dir.filePath(QStringLiteral("link"))));
        QVERIFY(QFile::link(dir.path(), dir.filePath(QStringLiteral("up"))));
        QCOMPARE(isInsideFolder(dir.path() + QLatin1Char('/') + path,
                                dir.filePath(QStringLiteral("B.app"))),
                 inside);
    }
};

QTEST_GUILESS_MAIN(FileManagerTest)
#include "FileManagerTest.moc"
