#include "InstallationModel/InstallationModel.h"

#include "TestSupport.h"

#include <QTest>

class DeploymentTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void deploysIntoNewFolder() {
        testing::TemporaryHome home;
        testing::FixtureBundle bundle;
        auto model = InstallationModel::create();
        testing::Recorder progress;
        testing::Recorder done;
        model->setProgressBlock([&](const QString& text) { progress.add(text); });
        const QString folder = home.path() + QStringLiteral("/a/b/Agent");
        model->setInstallationPath(folder);
        model->startInstallation(true, [&](const OptionalError& error) {
            done.add(error ? error->localizedDescription : QStringLiteral("null"));
        });
        QVERIFY(model->isInstallationStarted());
        QVERIFY(done.waitForCount(1));
        QCOMPARE(done.texts(), QStringList{QStringLiteral("null")});
        QCOMPARE(progress.texts(), QStringList{QStringLiteral("Preparing folder ") + folder});
        QVERIFY(QFileInfo(folder + QStringLiteral("/StartAgent.sh")).isExecutable());
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/extractor-agent.jar")));
    }
};

QTEST_GUILESS_MAIN(DeploymentTest)
#include "DeploymentTest.moc"
