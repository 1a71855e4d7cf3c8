#include "Platform/HomeFolder.h"

#include "TestSupport.h"

#include <QtTest>
#include <unistd.h>

// A run whose home folder another user owns (sudo keeps HOME on macOS) is told so.
class HomeFolderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ownHomeIsFine() {
        testing::TemporaryHome home;
        QCOMPARE(platform::homeOwnershipProblem(), QString());
    }

    void anotherUsersHomeIsRefused() {
        if (::geteuid() != 0)
            QSKIP("needs root, to give the folder to another user");
        testing::TemporaryHome home;
        QVERIFY(::chown(QFile::encodeName(home.path()).constData(), 65534, 65534) == 0);
        const QString problem = platform::homeOwnershipProblem();
        QVERIFY2(problem.startsWith(QStringLiteral("the home folder ") + home.path() +
                                    QStringLiteral(" belongs to ")),
                 qPrintable(problem));
        QVERIFY2(problem.contains(QStringLiteral("without sudo")), qPrintable(problem));
    }

    void missingHomeIsRefused() {
        testing::TemporaryHome home;
        const QByteArray previous = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home.path() + QStringLiteral("/gone")));
        const QString problem = platform::homeOwnershipProblem();
        qputenv("HOME", previous);
        QVERIFY2(problem.contains(QStringLiteral("cannot be read")), qPrintable(problem));
    }
};

QTEST_GUILESS_MAIN(HomeFolderTest)
#include "HomeFolderTest.moc"
