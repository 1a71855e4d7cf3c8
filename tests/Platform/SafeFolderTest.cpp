// The primitives the installer checks a folder with before it acts there.
#include "Platform/SafeFolder.h"

#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing;

// Each test builds its trees in temporary folders of its own, so the tests share no state and may
// run in any order. Where a function takes a problem text, the tests check that text as well as
// the result, since a refusal has to say why.
class SafeFolderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A removal goes through the tree it was given, never through a link out of it.
    void removeTreeNeverFollowsALink() {
        QTemporaryDir outside;
        writeFile(outside.filePath(QStringLiteral("precious")), "keep");
        QTemporaryDir dir;
        const QString tree = dir.filePath(QStringLiteral("tree"));
        QVERIFY(QDir().mkpath(tree + QStringLiteral("/inner")));
        writeFile(tree + QStringLiteral("/inner/file"), "x");
        // One link leads to a folder and lies a level down, the other leads to a file and lies at
        // the top. The removal has to delete both as entries of the tree, while what they point to
        // keeps its content.
        QVERIFY(QFile::link(outside.path(), tree + QStringLiteral("/inner/to-outside")));
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("precious")),
                            tree + QStringLiteral("/file-link")));
        QVERIFY(platform::removeTree(tree));
        QVERIFY(!QFileInfo::exists(tree));
        QCOMPARE(readFile(outside.filePath(QStringLiteral("precious"))), QByteArray("keep"));
        // A link given as the tree is removed itself.
        QVERIFY(QFile::link(outside.path(), tree));
        QVERIFY(platform::removeTree(tree));
        // This asks about the entry itself. QFileInfo::exists would follow a link and so tell
        // about the folder it points to.
        QVERIFY(!QFileInfo(tree).isSymLink());
        QVERIFY(QFileInfo::exists(outside.filePath(QStringLiteral("precious"))));
    }

    // Another file system mounted inside is left alone, and the removal says it failed.
    void removeTreeNeverCrossesAMount() {
        QTemporaryDir dir;
        QTemporaryDir mounted;
        writeFile(mounted.filePath(QStringLiteral("precious")), "keep");
        const QString tree = dir.filePath(QStringLiteral("tree"));
        const QString point = tree + QStringLiteral("/point");
        QVERIFY(QDir().mkpath(point));
        // A plain file beside the mount point shows that the removal still clears what it can,
        // although it fails as a whole.
        writeFile(tree + QStringLiteral("/ours"), "x");
        if (QProcess::execute(QStringLiteral("mount"),
                              {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                               QStringLiteral("tmpfs"), point}) != 0)
            QSKIP("needs root to mount a file system");
        // Written after the mount, so the file lies in the mounted file system and not in the
        // folder beneath it.
        writeFile(point + QStringLiteral("/precious"), "keep");
        QString problem;
        QVERIFY(!platform::removeTree(tree, &problem));
        QVERIFY(!problem.isEmpty());
        QCOMPARE(readFile(point + QStringLiteral("/precious")), QByteArray("keep"));
        QVERIFY(!QFileInfo::exists(tree + QStringLiteral("/ours")));
        // Once unmounted, the point is an ordinary empty folder again, and the same call that
        // failed before now removes the whole tree.
        QProcess::execute(QStringLiteral("umount"), {point});
        QVERIFY(platform::removeTree(tree));
    }

    // Regular files only, never waited on, never read past the limit.
    void readBoundedFile_data() {
        // The kind tells the test what to create at the path, and the flag whether its content is
        // to be returned.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("read");
        QTest::newRow("regular within the limit") << QStringLiteral("small") << true;
        QTest::newRow("regular beyond the limit") << QStringLiteral("large") << false;
        // Opening a FIFO for reading normally blocks until someone opens it for writing, so a
        // careless read would hang here.
        QTest::newRow("a FIFO nobody writes") << QStringLiteral("fifo") << false;
        // Reading /dev/zero never reaches an end, so only the file type or the limit can stop it.
        QTest::newRow("a device") << QStringLiteral("zero") << false;
        QTest::newRow("a folder") << QStringLiteral("folder") << false;
    }
    void readBoundedFile() {
        QFETCH(QString, kind);
        QFETCH(bool, read);
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("file"));
        // The limit passed below is 100 bytes and is inclusive: a file of exactly 100 is read
        // whole, while one of 101 is refused and not cut short.
        if (kind == u"small")
            writeFile(path, QByteArray(100, 'x'));
        else if (kind == u"large")
            writeFile(path, QByteArray(101, 'x'));
        else if (kind == u"fifo")
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        else if (kind == u"zero")
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        else
            QVERIFY(QDir().mkpath(path));
        // The time bound makes a read that waited for a while fail the test, even if it gave the
        // right answer in the end.
        QElapsedTimer clock;
        clock.start();
        QString problem;
        const std::optional<QByteArray> data = platform::readBoundedFile(path, 100, &problem);
        QVERIFY(clock.elapsed() < 5000);
        QCOMPARE(data.has_value(), read);
        // The problem text is filled exactly when no data comes back, so a caller may rely on
        // either of the two.
        QCOMPARE(!problem.isEmpty(), !read);
        if (read)
            QCOMPARE(data->size(), 100);
        // Named through a link, a device is still no regular file.
        if (kind == u"zero")
            QVERIFY(problem.contains(QStringLiteral("no regular file")));
    }

    void ownership() {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("folder"));
        QVERIFY(QDir().mkpath(folder));
        // The mode is set explicitly because the one mkpath gives depends on the umask. With 0755
        // only the owner may write and the folder is accepted; 0775 adds writing for the group and
        // is refused.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        QCOMPARE(platform::folderOwnershipProblem(folder), QString());
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0775) == 0);
        QVERIFY(platform::folderOwnershipProblem(folder).contains(QStringLiteral("mode 0775")));
        // A missing folder is the run's to make.
        QCOMPARE(platform::folderOwnershipProblem(dir.filePath(QStringLiteral("missing"))),
                 QString());

        const QString file = dir.filePath(QStringLiteral("data"));
        writeFile(file, "x");
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0600) == 0);
        QCOMPARE(platform::dataFileProblem(file), QString());
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0640) == 0);
        QVERIFY(platform::dataFileProblem(file).contains(QStringLiteral("mode 0640, not 0600")));
        // The file behind the link has mode 0640 by now, which is a problem too, but the answer
        // has to name the link.
        const QString link = dir.filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(file, link));
        QVERIFY(platform::dataFileProblem(link).contains(QStringLiteral("is a link")));
    }

    // Two calls with the same parent and prefix must give two different folders, each name
    // starting with the prefix.
    void exclusiveFolders() {
        QTemporaryDir dir;
        const std::optional<QString> first =
            platform::makeExclusiveFolder(dir.path(), QStringLiteral(".aside-"));
        const std::optional<QString> second =
            platform::makeExclusiveFolder(dir.path(), QStringLiteral(".aside-"));
        QVERIFY(first && second);
        QVERIFY(*first != *second);
        // Masking leaves just the read and write bits of group and others, and all four must be
        // clear. The execute bits are not looked at.
        QCOMPARE(QFileInfo(*first).permissions() &
                     (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
                 QFile::Permissions());
        QVERIFY(QFileInfo(*first).fileName().startsWith(QStringLiteral(".aside-")));
    }
};

QTEST_GUILESS_MAIN(SafeFolderTest)
#include "SafeFolderTest.moc"
