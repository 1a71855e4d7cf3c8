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
        // The modules the executable loads: the command line, and the wizard only when it opens
        // a window.
        for (const char* module : {"CommandLine.so", "Wizard.so"})
            QVERIFY2(QFileInfo::exists(bundle.bundlePath() + QStringLiteral("/Contents/PlugIns/") +
                                       QLatin1String(module)),
                     module);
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

    // Gatekeeper's App Translocation runs a quarantined app from a random read-only copy under
    // the per-user temporary folder; only that place counts, under either name of /var.
    void translocatedPaths_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("translocated");
        const QString copy =
            QStringLiteral("/private/var/folders/7x/k2m9d4_j1qg0000gn/T/AppTranslocation/"
                           "6B1B0B39-3E5C-4D59-9E1F-1F0C4A9E2B7D/d/AgentInstaller.app");
        QTest::newRow("a translocated copy") << copy << true;
        QTest::newRow("through /var") << copy.mid(8) << true;
        QTest::newRow("a folder of the copy") << copy + QStringLiteral("/Contents/MacOS") << true;
        QTest::newRow("not clean")
            << QStringLiteral("/private/var//folders/7x/ab/T/./AppTranslocation/"
                              "ID/d/AgentInstaller.app")
            << true;
        QTest::newRow("in /Applications")
            << QStringLiteral("/Applications/AgentInstaller.app") << false;
        QTest::newRow("on the disk image")
            << QStringLiteral("/Volumes/Brellix Agent/AgentInstaller.app") << false;
        QTest::newRow("in the temporary folder, not moved")
            << QStringLiteral("/private/var/folders/7x/ab/T/AgentInstaller.app") << false;
        QTest::newRow("the translocation folder itself")
            << QStringLiteral("/private/var/folders/7x/ab/T/AppTranslocation") << false;
        QTest::newRow("the name elsewhere")
            << QStringLiteral("/Users/ada/AppTranslocation/ID/d/AgentInstaller.app") << false;
        QTest::newRow("a longer name")
            << QStringLiteral("/private/var/folders/7x/ab/T/AppTranslocations/ID/d/A.app") << false;
        QTest::newRow("climbing out of it")
            << QStringLiteral("/private/var/folders/../../../Users/AppTranslocation/ID/A.app")
            << false;
        QTest::newRow("relative") << QStringLiteral(
                                         "private/var/folders/7x/ab/T/AppTranslocation/ID/d/A.app")
                                  << false;
    }
    void translocatedPaths() {
        QFETCH(QString, path);
        QFETCH(bool, translocated);
        QCOMPARE(platform::Bundle::isTranslocatedPath(path), translocated);
    }
};

QTEST_GUILESS_MAIN(BundleTest)
#include "BundleTest.moc"
