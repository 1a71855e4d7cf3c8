/*
 * Drives the first half of an installation through InstallationModel and checks what it leaves on
 * disk and what it reports. Each deployment works on a temporary home, a fixture bundle and a fake
 * host, so the real home is not the target. A test seeds the folder, starts the run, waits for its
 * completion and then compares files, recorded texts and the model's outcome. The completion also
 * comes after a refusal or a failure, so a finished run is not yet a successful one: that has to
 * be read from the outcome, the error texts or the files.
 */
#include "InstallationModel/InstallationModel.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <atomic>
#include <memory>

using testing::readFile;
using testing::writeFile;

namespace {

// One record wired to recorders, installing into a folder of a temporary home.
struct Installation {
    // Members are built from top to bottom, so the home, the host and the bundle are in place
    // before the model is created.
    testing::TemporaryHome home;
    testing::FakeHost host;
    testing::FixtureBundle bundle;
    std::shared_ptr<InstallationModel> model = InstallationModel::create();
    testing::Recorder progress;
    testing::Recorder errors;
    testing::Recorder completions;

    // Both blocks capture this, so an Installation has to stay where it was built. A call without
    // an error is recorded as the text "null", which keeps it apart from no call at all.
    Installation() {
        model->setProgressBlock([this](const QString& text) { progress.add(text); });
        model->setErrorBlock([this](const OptionalError& error) {
            errors.add(error ? error->localizedDescription : QStringLiteral("null"));
        });
    }

    QString folder() const { return home.path() + QStringLiteral("/Agent"); }

    // Runs the first half and waits for its completion.
    bool start(bool includeReplacingArguments, const Text& path) {
        model->setInstallationPath(path);
        // The recorder keeps the completions of earlier runs, so the wait is for one more than it
        // holds now. With two recorded it waits for the third, which lets a test start the same
        // record repeatedly.
        const qsizetype before = completions.texts().size();
        model->startInstallation(includeReplacingArguments, [this](const OptionalError& error) {
            completions.add(error ? error->localizedDescription : QStringLiteral("null"));
        });
        // True means only that the completion came in time. A refused or failed run returns true
        // here as well.
        return completions.waitForCount(before + 1);
    }

    // An earlier installation: the agent's files with a settings file of our own.
    void seedEarlierInstallation(const QByteArray& settings) const {
        QDir().mkpath(folder());
        // The contents differ from the bundle's jar, so a test can tell a replaced file from one
        // that was left alone.
        writeFile(folder() + QStringLiteral("/extractor-agent.jar"), "old jar");
        writeFile(folder() + QStringLiteral("/extractor-agent.properties"), settings);
    }

    // A missing Archive folder gives an empty list too, so an empty result covers both no folder
    // and no copies.
    QStringList archiveNames() const {
        return QDir(folder() + QStringLiteral("/Archive")).entryList(QDir::Files, QDir::Name);
    }
};

const QString settingsName = QStringLiteral("extractor-agent.properties");

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name and the suffix _data. The
// tests that deploy build their own Installation each time, so no files carry over from one row to
// the next.
class DeploymentTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void deploysIntoNewFolderWithMissingParents() {
        Installation run;
        const QString folder = run.home.path() + QStringLiteral("/a/b c/Agent");
        QVERIFY(run.start(true, folder));
        QVERIFY(run.model->isInstallationStarted());
        QCOMPARE(run.completions.texts(), QStringList{QStringLiteral("null")});
        // The comparison is with the whole list: one progress text for the deployment, naming the
        // full folder.
        QCOMPARE(run.progress.texts(), QStringList{QStringLiteral("Preparing folder ") + folder});
        QVERIFY(run.errors.texts().isEmpty());
        // Both listings use the same filter and QDir's default sorting, so they are equal only if
        // no bundled file is missing and no extra one was added.
        const QStringList bundled = QDir(run.bundle.extractorPath()).entryList(QDir::Files);
        QCOMPARE(QDir(folder).entryList(QDir::Files), bundled);
        // Copies keep their permission bits: the scripts stay executable.
        for (const char* script : {"StartAgent.sh", "RestartAgent.sh", "StopAgent.sh"})
            QVERIFY(QFileInfo(folder + QLatin1Char('/') + QLatin1String(script)).isExecutable());
        // There was no earlier settings file to keep, so not even the Archive folder may appear.
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/Archive")));
    }

    void archivesEarlierSettingsFile_data() {
        QTest::addColumn<bool>("includeReplacingArguments");
        QTest::newRow("apply settings") << true;
        QTest::newRow("keep old settings") << false;
    }
    void archivesEarlierSettingsFile() {
        QFETCH(bool, includeReplacingArguments);
        Installation run;
        // The text includes a comment line and is compared byte for byte below, so parsing the
        // file and writing it out again would show.
        const QByteArray old = "port=1234\n# mine\n";
        run.seedEarlierInstallation(old);
        QVERIFY(run.start(includeReplacingArguments, run.folder()));

        const QStringList archives = run.archiveNames();
        QCOMPARE(archives.size(), 1);
        // The time is written with dashes instead of colons. The settings file's name is escaped
        // because its dot would otherwise match any character, and the anchors allow nothing
        // before or after the name.
        static const QRegularExpression format(
            QStringLiteral("^Archive from \\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d of ") +
            QRegularExpression::escape(settingsName) + QLatin1Char('$'));
        QVERIFY2(format.match(archives.first()).hasMatch(), qPrintable(archives.first()));
        QCOMPARE(readFile(run.folder() + QStringLiteral("/Archive/") + archives.first()), old);

        // Every other file is replaced; the settings file only with the flag on.
        QCOMPARE(readFile(run.folder() + QStringLiteral("/extractor-agent.jar")),
                 readFile(run.bundle.extractorPath() + QStringLiteral("/extractor-agent.jar")));
        const QByteArray settings = readFile(run.folder() + QLatin1Char('/') + settingsName);
        if (includeReplacingArguments)
            QCOMPARE(settings,
                     readFile(run.bundle.extractorPath() + QLatin1Char('/') + settingsName));
        else
            QCOMPARE(settings, old);
        QVERIFY(run.errors.texts().isEmpty());
    }

    void repeatedDeploymentsKeepEveryArchiveCopy() {
        // Several deployments within one second: each earlier settings file survives.
        Installation run;
        run.seedEarlierInstallation("port=1\n");
        // The flag is off, so a deployment leaves the settings file in place and the test then
        // overwrites it. The pass with i = 2 archives port=1 and writes port=2, the next archives
        // port=2 and writes port=3, the last archives port=3 and writes port=4. Three copies
        // result, and port=4 stays in the folder unarchived.
        for (int i = 2; i <= 4; ++i) {
            QVERIFY(run.start(false, run.folder()));
            writeFile(run.folder() + QLatin1Char('/') + settingsName,
                      "port=" + QByteArray::number(i) + '\n');
        }
        QVERIFY(run.errors.texts().isEmpty());
        QStringList contents;
        for (const QString& name : run.archiveNames())
            contents.append(
                QString::fromUtf8(readFile(run.folder() + QStringLiteral("/Archive/") + name)));
        // The contents are sorted because copies made within one second need not list in the order
        // they were made.
        contents.sort();
        QCOMPARE(contents, (QStringList{QStringLiteral("port=1\n"), QStringLiteral("port=2\n"),
                                        QStringLiteral("port=3\n")}));
    }

    // A driver and a copy of the settings file beside the agent's own files are no reason to
    // miss the earlier installation, and are never written.
    void strayFilesDoNotHideTheEarlierInstallation() {
        Installation run;
        run.seedEarlierInstallation("port=1234\n");
        writeFile(run.folder() + QStringLiteral("/ojdbc8.jar"), "driver");
        writeFile(run.folder() + QLatin1Char('/') + settingsName + QStringLiteral(".bak"),
                  "port=9\n");
        QVERIFY(run.start(false, run.folder()));
        // Exactly one copy: the settings file was recognised by its name, and the .bak file beside
        // it was not archived with it.
        QCOMPARE(run.archiveNames().size(), 1);
        QCOMPARE(readFile(run.folder() + QLatin1Char('/') + settingsName),
                 QByteArray("port=1234\n"));
        QCOMPARE(readFile(run.folder() + QStringLiteral("/ojdbc8.jar")), QByteArray("driver"));
        QCOMPARE(readFile(run.folder() + QLatin1Char('/') + settingsName + QStringLiteral(".bak")),
                 QByteArray("port=9\n"));
    }

    // Without the bundle's names in the folder, only a single candidate counts.
    void twoJarNamesFindNoEarlierInstallation() {
        Installation run;
        QDir(run.folder()).mkpath(QStringLiteral("."));
        // There is one properties file but two names that contain "jar" if letter case is ignored,
        // old-agent.jar and backup.JAR.bak. That leaves the jar ambiguous, so the folder does not
        // count as an earlier installation.
        writeFile(run.folder() + QStringLiteral("/old-agent.jar"), "jar");
        writeFile(run.folder() + QStringLiteral("/old.properties"), "port=1234\n");
        writeFile(run.folder() + QStringLiteral("/backup.JAR.bak"), "x");
        QVERIFY(run.start(false, run.folder()));
        // Nothing is archived when no earlier installation is found, and the unknown properties
        // file keeps its contents.
        QVERIFY(run.archiveNames().isEmpty());
        QCOMPARE(readFile(run.folder() + QStringLiteral("/old.properties")),
                 QByteArray("port=1234\n"));
    }

    void subFolderInResourcesStopsTheCopy() {
        Installation run;
        const QString sub = run.bundle.extractorPath() + QStringLiteral("/nested");
        QDir().mkpath(sub);
        QVERIFY(run.start(true, run.folder()));
        // Looks for this one message, with the full path of the offending folder, and does not
        // restrict what else was reported.
        QVERIFY(run.errors.texts().contains(
            QStringLiteral("Unsupported directories in resources - ") + sub));
        QVERIFY(!QFileInfo::exists(run.folder() + QStringLiteral("/nested")));
        // Looked at before the first copy: nothing of the bundle was copied.
        QVERIFY(!QFileInfo::exists(run.folder() + QStringLiteral("/extractor-agent.jar")));
        // The completion came as usual, so the outcome is what tells a caller that the run failed.
        QCOMPARE(run.model->outcome().status, InstallationOutcome::Status::Failed);
    }

    void missingResourcesReportedOnceThroughErrorBlock() {
        Installation run;
        QDir(run.bundle.extractorPath()).removeRecursively();
        QVERIFY(run.start(true, run.folder()));
        // One report in all, through the error block. The completion below gets no error, so a
        // caller that looks only at the completion's argument would miss the failure.
        QCOMPARE(run.errors.texts().size(), 1);
        QVERIFY(run.errors.texts().first().contains(run.bundle.extractorPath()));
        QCOMPARE(run.completions.texts(), QStringList{QStringLiteral("null")});
        // This also holds if the folder was never made, as QDir calls a missing folder empty.
        QVERIFY(QDir(run.folder()).isEmpty());
    }

    void pathsThatAreRefused_data() {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("absent");
        QTest::newRow("absent") << QString() << true;
        QTest::newRow("empty") << QString() << false;
        // The suffix is a lone slash because an empty one already stands for the empty path. The
        // path tested is the bundle's own with a slash at its end.
        QTest::newRow("the bundle") << QStringLiteral("/") << false;
        QTest::newRow("inside the bundle") << QStringLiteral("/Contents/Agent") << false;
        // Resolves to the same folder as the row before, so comparing the plain text of the paths
        // is not enough to tell where it leads.
        QTest::newRow("inside, by a detour")
            << QStringLiteral("/Contents/../Contents/Agent") << false;
    }
    // The bundle's own files must never become an installation's, nor an installation without
    // a folder write anything.
    void pathsThatAreRefused() {
        QFETCH(QString, suffix);
        QFETCH(bool, absent);
        Installation run;
        const QString bundlePath = run.bundle.bundlePath();
        const QByteArray bundleSettings =
            readFile(run.bundle.extractorPath() + QLatin1Char('/') + settingsName);
        // Three cases: no path at all, a path that is there but empty, and the bundle's path with
        // the suffix added. The suffix of the first row is not used.
        const Text path =
            absent ? Text() : Text(suffix.isEmpty() ? QString() : bundlePath + suffix);
        QVERIFY(run.start(true, path));
        // A refusal leaves the model's path as it was given; it is neither cleared nor corrected.
        QCOMPARE(run.model->installationPath(), path);
        QCOMPARE(run.model->outcome().status, InstallationOutcome::Status::Refused);
        if (!suffix.isEmpty())
            QVERIFY(!QFileInfo::exists(bundlePath + QStringLiteral("/Contents/Agent")));
        QCOMPARE(readFile(run.bundle.extractorPath() + QLatin1Char('/') + settingsName),
                 bundleSettings);
    }

    // Outside the bundle, however its text begins: deployed there, and the bundle untouched.
    void foldersBesideTheBundleDeploy_data() {
        // The last two suffixes are added directly to the bundle's path, without a slash. The
        // result begins with the bundle's text but names a sibling: "Fixture.app-data/Agent" lies
        // beside "Fixture.app". A check by text prefix alone would wrongly refuse it.
        QTest::addColumn<QString>("suffix");
        QTest::newRow("other letter case") << QStringLiteral("FIXTURE");
        QTest::newRow("text that begins with the bundle's path") << QStringLiteral("-data/Agent");
        QTest::newRow("sibling with a digit") << QStringLiteral("2/Agent");
    }
    void foldersBesideTheBundleDeploy() {
        QFETCH(QString, suffix);
        Installation run;
        QString folder = run.bundle.bundlePath() + suffix;
        // FIXTURE is a marker and not a real suffix: this row rebuilds the path with the bundle's
        // name in capitals and puts Agent below it.
        if (suffix == u"FIXTURE")
            folder = run.bundle.bundlePath().replace(QStringLiteral("Fixture.app"),
                                                     QStringLiteral("FIXTURE.app")) +
                     QStringLiteral("/Agent");
        const QByteArray bundled =
            readFile(run.bundle.extractorPath() + QLatin1Char('/') + settingsName);
        QVERIFY(run.start(true, folder));
        QCOMPARE(run.model->installationPath(), Text(folder));
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/extractor-agent.jar")));
        QCOMPARE(readFile(run.bundle.extractorPath() + QLatin1Char('/') + settingsName), bundled);
    }

    void folderThatCannotBeCreatedIsReported() {
        // A file where a parent folder should be: no one, not even root, can create the folder.
        Installation run;
        // A regular file cannot hold entries, so creating blocked/Agent fails whatever the
        // permissions are.
        writeFile(run.home.path() + QStringLiteral("/blocked"), "x");
        const QString folder = run.home.path() + QStringLiteral("/blocked/Agent");
        QVERIFY(run.start(true, folder));
        // Refused before anything was stopped or changed, with the cause.
        const InstallationOutcome outcome = run.model->outcome();
        QCOMPARE(outcome.status, InstallationOutcome::Status::Refused);
        QVERIFY2(outcome.reason.startsWith(QStringLiteral("Can't create the folder ") + folder),
                 qPrintable(outcome.reason));
        // The reason carries the system's own text for the failure as well as the folder.
        QVERIFY(outcome.reason.contains(QStringLiteral("Not a directory")));
        // The outcome's summary is the only progress text. "Preparing folder" is missing because
        // the run ended before deploying.
        QCOMPARE(run.progress.texts(), QStringList{outcome.summary()});
        QVERIFY(run.host.invocations().empty());
        QCOMPARE(run.completions.texts(), QStringList{QStringLiteral("null")});
    }

    void absentCompletionAndCallbacksAreReplaced() {
        Installation run;
        // Null is accepted for each of these and replaced, so the getters below return blocks that
        // can be called without a check.
        run.model->setErrorBlock(nullptr);
        run.model->setProgressBlock(nullptr);
        run.model->setFinishBlock(nullptr);
        run.model->setInstallationPath(run.folder());
        run.model->startInstallation(true, nullptr);
        QVERIFY(run.model->errorBlock());
        QVERIFY(run.model->progressBlock());
        QVERIFY(run.model->finishBlock());
        // With no completion to wait for, the test polls for one of the bundle's files.
        QTRY_VERIFY(QFileInfo::exists(run.folder() + QStringLiteral("/StopAgent.sh")));
    }

    void defaultErrorCheck() {
        // The check needs no folder, so a bare model is enough here.
        auto model = InstallationModel::create();
        int calls = 0;
        model->setErrorBlock([&](const OptionalError&) { ++calls; });
        // The check returns true when there is no error and leaves the error block alone. With an
        // error it calls the block once and returns false, so a caller can use it as the condition
        // for going on.
        QVERIFY(model->checkErrorBlock()(std::nullopt));
        QCOMPARE(calls, 0);
        QVERIFY(!model->checkErrorBlock()(Error{QStringLiteral("d"), 1, QStringLiteral("failed")}));
        QCOMPARE(calls, 1);
    }

    void recordIsNotKeptAliveByItsCallbacks() {
        Installation run;
        QVERIFY(run.start(true, run.folder()));
        // The weak pointer only observes: it expires once the last owner is gone, so a callback
        // that held the record strongly would keep it from expiring.
        std::weak_ptr<InstallationModel> weak = run.model;
        // Copied out before the reset, because it cannot be fetched from the record afterwards.
        const CheckErrorBlock check = run.model->checkErrorBlock();
        run.model.reset();
        // The stop step's thread may still be returning from the completion it just called.
        QTRY_VERIFY_WITH_TIMEOUT(weak.expired(), 5000);
        // The stored check outlives the record harmlessly.
        QVERIFY(!check(Error{QStringLiteral("d"), 1, QStringLiteral("late")}));
    }

    void recordReleasedRightAfterTheStart() {
        // The continuation holds the record weakly: no use after free, at most one completion.
        Installation run;
        // Atomic because the completion may run on a thread other than the test's.
        std::atomic<int> completions = 0;
        run.model->setInstallationPath(run.folder());
        run.model->startInstallation(true, [&](const OptionalError&) { ++completions; });
        run.model.reset();
        // Gives a continuation that is already under way time to finish. Whether it still finds
        // the record depends on timing, so both no completion and one are accepted.
        QTest::qWait(300);
        QVERIFY(completions.load() <= 1);
    }
};

// Runs with a QCoreApplication only, so the tests need no display.
QTEST_GUILESS_MAIN(DeploymentTest)
#include "DeploymentTest.moc"
