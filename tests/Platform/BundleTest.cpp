#include "Platform/Bundle.h"

#include "TestSupport.h"

#include <QFileInfo>
#include <QTest>

using platform::Bundle;

class BundleTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void builtBundleHasItsLayout() {
        const Bundle bundle(QStringLiteral(BUILT_BUNDLE_DIR));
        const QString id = bundle.bundleIdentifier();
        QVERIFY(!id.isEmpty());
        QVERIFY(bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleName")).has_value());
        QVERIFY(bundle.objectForInfoDictionaryKey(QStringLiteral("MinJavacVersion")).has_value());
        QVERIFY(bundle.objectForInfoDictionaryKey(QStringLiteral("JavaDownloadURL")).has_value());
        const auto executable =
            bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleExecutable"));
        QVERIFY(executable.has_value());
        QVERIFY(QFileInfo(bundle.bundlePath() + QStringLiteral("/Contents/MacOS/") + *executable)
                    .isExecutable());
        QVERIFY(bundle.pathForResource(id, QStringLiteral("plist")).has_value());
        // The wizard, which the executable loads only when it opens a window.
        QVERIFY(
            QFileInfo::exists(bundle.bundlePath() + QStringLiteral("/Contents/PlugIns/Wizard.so")));
        const QString extractor = bundle.resourcePath() + QStringLiteral("/Extractor/");
        for (const char* name : {"extractor-agent.jar", "extractor-agent.properties"})
            QVERIFY2(QFileInfo::exists(extractor + QString::fromLatin1(name)), name);
        for (const char* name : {"StartAgent.sh", "RestartAgent.sh", "StopAgent.sh"})
            QVERIFY2(QFileInfo(extractor + QString::fromLatin1(name)).isExecutable(), name);
    }

    void fixtureBundleBecomesMainBundle() {
        testing::FixtureBundle fixture;
        QCOMPARE(Bundle::mainBundle().bundlePath(), fixture.bundlePath());
        fixture.setInfo({{QStringLiteral("MinJavacVersion"), QStringLiteral("9")}});
        QCOMPARE(Bundle::mainBundle().objectForInfoDictionaryKey(QStringLiteral("MinJavacVersion")),
                 std::optional<QString>(QStringLiteral("9")));
        QVERIFY(!Bundle::mainBundle().objectForInfoDictionaryKey(QStringLiteral("Missing")));
        QVERIFY(!Bundle::mainBundle().pathForResource(QStringLiteral("Extractor"), QString()));
    }
};

QTEST_GUILESS_MAIN(BundleTest)
#include "BundleTest.moc"
