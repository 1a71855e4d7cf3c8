#include "Launcher.h"

#include <QtTest>
#include <vector>

// What the Finder adds when it opens the bundle is no argument of ours.
class LaunchArgumentsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void processSerialNumberIsDropped_data() {
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("none") << QStringList{} << QStringList{};
        QTest::newRow("alone") << QStringList{"-psn_0_12345"} << QStringList{};
        QTest::newRow("among options") << QStringList{"--unattended", "-psn_0_1", "--settings", "f"}
                                       << QStringList{"--unattended", "--settings", "f"};
        QTest::newRow("similar, kept")
            << QStringList{"-psn", "--psn_0_1"} << QStringList{"-psn", "--psn_0_1"};
    }
    void processSerialNumberIsDropped() {
        QFETCH(QStringList, given);
        QFETCH(QStringList, kept);
        std::vector<QByteArray> storage{"AgentInstaller"};
        for (const QString& argument : given)
            storage.push_back(argument.toUtf8());
        std::vector<char*> argv;
        for (QByteArray& argument : storage)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        int argc = int(argv.size()) - 1;
        dropProcessSerialNumber(argc, argv.data());
        QStringList result;
        for (int i = 1; i < argc; ++i)
            result.append(QString::fromUtf8(argv[size_t(i)]));
        QCOMPARE(result, kept);
        QCOMPARE(argv[size_t(argc)], nullptr);
        QCOMPARE(QByteArray(argv[0]), QByteArray("AgentInstaller"));
    }
};

QTEST_GUILESS_MAIN(LaunchArgumentsTest)
#include "LaunchArgumentsTest.moc"
