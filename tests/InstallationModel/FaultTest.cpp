#include "InstallationModel/InstallationManifest.h"
#include "InstallationModel/InstallationModel.h"
#include "InstallationModel/InstallationRun.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <unistd.h>

using testing::readFile;
using testing::writeFile;

namespace {

const QString settingsName = QStringLiteral("extractor-agent.properties");

enum class Fault {
    JavaMissing,
    LsofMissing,
    KillMissing,
    LaunchctlMissing,
    SystemctlMissing,
    JavaFailing,
    LsofFailing,
    KillFailing,
    LaunchctlFailing,
    SystemctlFailing,
    FolderParentIsAFile,
    FolderIsAFile,
    FolderReadOnly,
    ArchiveIsAFile,
    SettingsUndecodable,
    SettingsIsAFolder,
    DiskFullForSettingsWrite,
    TemplateMissing,
    TemplateWithoutLabel,
};

// Where the installation reported a text.
enum Channel { Progress = 1, Failure = 2, Finish = 4 };

// A whole installation over an earlier installation in a temporary home, run through the one
// entry point; every host program is a recording fake.
struct Installation {
    testing::TemporaryHome home;
    testing::FixtureBundle bundle;
    testing::FakeHost host;
    QTemporaryDir runtime;
    testing::Recorder progress;
    testing::Recorder failures;
    testing::Recorder finish;
    testing::Recorder outcomes;
    QString folder = home.path() + QStringLiteral("/Agent");
    QString settings = folder + QLatin1Char('/') + settingsName;
    // Runs as each step begins, before its first change.
    std::function<void(InstallationStep)> onStep;

    // Where the run reports: each channel its own recorder.
    class Reporter : public InstallationReporter {
    public:
        explicit Reporter(Installation& run) : run_(run) {}
        void progress(const QString& text) override { run_.progress.add(text); }
        void failure(const QString& text) override { run_.failures.add(text); }
        void finishReport(const QString& text, bool) override { run_.finish.add(text); }
        void step(InstallationStep step) override {
            if (run_.onStep)
                run_.onStep(step);
        }
        void ended(const InstallationOutcome& outcome) override {
            run_.progress.add(outcome.summary());
            run_.outcomes.add(installationOutcomeStatusName(outcome.status));
        }

    private:
        Installation& run_;
    };

    Installation() {
        // An agent port with a process id that no process has: the fakes never signal anything.
        host.setScript(QStringLiteral("lsof"), QStringLiteral("echo p999999999"));
        // That process stands for the folder's agent: the stop step would signal it.
        host.setAgentJar(folder + QStringLiteral("/extractor-agent.jar"));
    }
    ~Installation() { qunsetenv("XDG_RUNTIME_DIR"); }

    void seedEarlierInstallation(const QByteArray& oldSettings) const {
        QDir().mkpath(folder);
        for (const QFileInfo& entry : QDir(bundle.extractorPath()).entryInfoList(QDir::Files))
            QFile::copy(entry.filePath(), folder + QLatin1Char('/') + entry.fileName());
        QFile::remove(settings);
        writeFile(settings, oldSettings);
    }

    void setProgram(QString platform::HostPrograms::*program, const QString& path) {
        platform::HostPrograms programs = platform::HostPrograms::current();
        programs.*program = path;
        platform::HostPrograms::setCurrent(programs);
    }
    QString absent(const QString& name) const {
        return host.folder() + QStringLiteral("/absent/") + name;
    }
    // systemd's user manager, reachable through a bus in the session.
    void useSystemd() { testing::useSystemdUserManager(runtime.path()); }

    // The whole installation into path, the earlier settings file's port kept.
    InstallationOutcome run(const Text& path) {
        InstallationRequest request;
        request.settings.installationPath = path;
        Reporter reporter(*this);
        return runInstallation(request, reporter);
    }

    // The same installation as the pages run it: the record's two halves and its callbacks.
    InstallationOutcome runThroughModel(const Text& path) {
        const std::shared_ptr<InstallationModel> model = InstallationModel::create();
        model->setProgressBlock([this](const QString& text) { progress.add(text); });
        model->setErrorBlock([this](const OptionalError& error) {
            failures.add(error ? error->localizedDescription : QStringLiteral("null"));
        });
        model->setFinishBlock([this](const QString& text) { finish.add(text); });
        model->setStepBlock([this](InstallationStep step) {
            if (onStep)
                onStep(step);
        });
        model->setOutcomeBlock([this](const InstallationOutcome& ended) {
            outcomes.add(installationOutcomeStatusName(ended.status));
        });
        model->setInstallationPath(path);
        model->startInstallation(
            true, [model](const OptionalError&) { model->runInstalledService(true); });
        return model->outcome();
    }

    // The folder's own files and their bytes: what a failed installation must leave as it was.
    std::map<QString, QByteArray> folderFiles() const {
        std::map<QString, QByteArray> files;
        for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
            // The installer's record of what it made: it gains the archive copy a failure leaves.
            if (entry.fileName() == installation_manifest::fileName())
                continue;
            files[entry.fileName()] = readFile(entry.filePath());
        }
        return files;
    }

    QStringList texts(int channels) const {
        QStringList all;
        if (channels & Progress)
            all += progress.texts();
        if (channels & Failure)
            all += failures.texts();
        if (channels & Finish)
            all += finish.texts();
        return all;
    }
    QString transcript() const {
        return QStringLiteral("progress: ") + progress.texts().join(QStringLiteral(" | ")) +
               QStringLiteral("\nfailures: ") + failures.texts().join(QStringLiteral(" | ")) +
               QStringLiteral("\nfinish: ") + finish.texts().join(QStringLiteral(" | "));
    }
    // The files that hold exactly these bytes, in the folder and its archive.
    QStringList copiesOf(const QByteArray& contents) const {
        QStringList found;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (readFile(path) == contents)
                found.append(QDir(folder).relativeFilePath(path));
        }
        return found;
    }
};

// Sets up the fault; path is where the run installs, limit what a full disk leaves in force.
void arrange(Fault fault, Installation& run, const QByteArray& oldSettings, Text* path,
             std::unique_ptr<testing::FileSizeLimit>* limit) {
    switch (fault) {
    case Fault::JavaMissing:
        run.setProgram(&platform::HostPrograms::java, run.absent(QStringLiteral("java")));
        break;
    case Fault::LsofMissing:
        run.setProgram(&platform::HostPrograms::lsof, run.absent(QStringLiteral("lsof")));
        break;
    case Fault::KillMissing:
        run.setProgram(&platform::HostPrograms::kill, run.absent(QStringLiteral("kill")));
        break;
    case Fault::LaunchctlMissing:
        run.setProgram(&platform::HostPrograms::launchctl, run.absent(QStringLiteral("launchctl")));
        break;
    case Fault::SystemctlMissing:
        run.useSystemd();
        run.setProgram(&platform::HostPrograms::systemctl, run.absent(QStringLiteral("systemctl")));
        break;
    case Fault::JavaFailing:
        run.host.setScript(QStringLiteral("java"),
                           QStringLiteral("printf 'Exception in thread \"main\" garbage "
                                          "\\377' >&2; exit 3"));
        break;
    case Fault::LsofFailing:
        run.host.setScript(QStringLiteral("lsof"),
                           QStringLiteral("printf 'p12x\\np-5\\np0\\n\\001\\np 7\\n7\\n'; exit 1"));
        break;
    case Fault::KillFailing:
        run.host.setScript(QStringLiteral("kill"),
                           QStringLiteral("echo \"kill: ($1) - No such process\" >&2; exit 1"));
        break;
    case Fault::LaunchctlFailing:
        run.host.setScript(QStringLiteral("launchctl"),
                           QStringLiteral("[ \"$1\" = print ] && exit 0; echo 'Load "
                                          "failed: 5: Input/output error' >&2; exit 5"));
        break;
    case Fault::SystemctlFailing:
        run.useSystemd();
        run.host.setScript(QStringLiteral("systemctl"),
                           QStringLiteral("printf 'garbage \\377' >&2; exit 1"));
        break;
    case Fault::FolderParentIsAFile:
        writeFile(run.home.path() + QStringLiteral("/blocked"), "x");
        *path = run.home.path() + QStringLiteral("/blocked/Agent");
        break;
    case Fault::FolderIsAFile:
        writeFile(run.folder, "x");
        break;
    case Fault::FolderReadOnly:
        QVERIFY(QFile::setPermissions(run.folder, QFile::ReadOwner | QFile::ExeOwner));
        break;
    case Fault::ArchiveIsAFile:
        writeFile(run.folder + QStringLiteral("/Archive"), "not a folder");
        break;
    case Fault::SettingsUndecodable:
        run.seedEarlierInstallation(oldSettings + "agent.name=\xC3\x28\n");
        break;
    case Fault::SettingsIsAFolder:
        QVERIFY(QFile::remove(run.settings));
        QVERIFY(QDir().mkpath(run.settings));
        writeFile(run.settings + QStringLiteral("/inside"), oldSettings);
        break;
    case Fault::DiskFullForSettingsWrite:
        // After the deployment: the archive copy is made, the rewrite is not.
        run.onStep = [limit](InstallationStep step) {
            if (step == InstallationStep::WritingSettings)
                *limit = std::make_unique<testing::FileSizeLimit>(64);
        };
        break;
    case Fault::TemplateMissing:
        QVERIFY(QFile::remove(run.bundle.resourcePath() +
                              QStringLiteral("/com.brellix.DataExtractorAgentInstaller.plist")));
        break;
    case Fault::TemplateWithoutLabel: {
        const QString templatePath =
            run.bundle.resourcePath() +
            QStringLiteral("/com.brellix.DataExtractorAgentInstaller.plist");
        const QByteArray plist = readFile(templatePath);
        static const QRegularExpression label(
            QStringLiteral("<key>Label</key>\\s*<string>[^<]*</string>"));
        const QString without = QString::fromUtf8(plist).remove(label);
        QVERIFY(without.size() < plist.size());
        writeFile(templatePath, without.toUtf8());
        break;
    }
    }
}

} // namespace

Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(InstallationOutcome::Status)

class FaultTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void faultAtEachStep_data() {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<bool>("earlierInstallation");
        QTest::addColumn<int>("channel");
        // What the report begins with; %1 is the installation folder, %2 the host fakes' folder.
        QTest::addColumn<QString>("expected");
        QTest::addColumn<InstallationOutcome::Status>("status");

        using Status = InstallationOutcome::Status;
        const QString absent = QStringLiteral("Can't start %2/absent/");
        // A program that cannot start leaves its step undone: the earlier installation is back.
        QTest::newRow("java missing")
            << Fault::JavaMissing << true << int(Failure)
            << absent + QStringLiteral("java: No such file or directory") << Status::FailedRestored;
        QTest::newRow("lsof missing")
            << Fault::LsofMissing << true << int(Failure)
            << absent + QStringLiteral("lsof: No such file or directory") << Status::FailedRestored;
        QTest::newRow("kill missing")
            << Fault::KillMissing << true << int(Failure)
            << absent + QStringLiteral("kill: No such file or directory") << Status::FailedRestored;
        // No service manager to register with: installed, not registered.
        QTest::newRow("launchctl missing")
            << Fault::LaunchctlMissing << true << int(Progress)
            << absent + QStringLiteral("launchctl: No such file or directory")
            << Status::InstalledNotRegistered;
        // A manager answers, but nothing can drive it: refused before the earlier agent stops.
        QTest::newRow("systemctl missing")
            << Fault::SystemctlMissing << true << int(Progress)
            << QStringLiteral("Installation failed: a systemd user manager runs in this session, "
                              "but %2/absent/systemctl can't be run")
            << Status::Refused;
        // An import's error output is the agent's own report; its exit status counts.
        QTest::newRow("java failing")
            << Fault::JavaFailing << true << int(Finish)
            << QStringLiteral("Exception in thread \"main\" garbage \uFFFD")
            << Status::FailedRestored;
        // Exit statuses of these are not examined; what they print is no process id.
        QTest::newRow("lsof failing") << Fault::LsofFailing << true << int(Progress)
                                      << QStringLiteral("Preparing folder %1") << Status::Completed;
        QTest::newRow("kill failing") << Fault::KillFailing << true << int(Progress)
                                      << QStringLiteral("Preparing folder %1") << Status::Completed;
        // A registration the manager refuses runs nothing.
        QTest::newRow("launchctl failing")
            << Fault::LaunchctlFailing << true << int(Progress)
            << QStringLiteral("Installation failed: launchctl load ") << Status::FailedRestored;
        // Its own undo fails too, and the outcome says so.
        QTest::newRow("systemctl failing")
            << Fault::SystemctlFailing << true << int(Progress)
            << QStringLiteral("systemctl --user daemon-reload failed (exit status 1): garbage "
                              "\uFFFD")
            << Status::Failed;
        // Refused before anything is stopped or changed.
        QTest::newRow("folder under a file")
            << Fault::FolderParentIsAFile << false << int(Progress)
            << QStringLiteral("Installation failed: Can't create the folder %1 (at ")
            << Status::Refused;
        QTest::newRow("folder is a file")
            << Fault::FolderIsAFile << false << int(Progress)
            << QStringLiteral("Installation failed: Can't create the folder %1: Not a directory")
            << Status::Refused;
        QTest::newRow("folder read-only")
            << Fault::FolderReadOnly << true << int(Failure)
            << QStringLiteral("Can't copy %1/") + settingsName + QStringLiteral(" to %1/Archive/")
            << Status::FailedRestored;
        // The root-proof form of a folder that takes no new entries: no archive folder.
        QTest::newRow("archive folder is a file")
            << Fault::ArchiveIsAFile << true << int(Failure)
            << QStringLiteral("Can't create the folder %1/Archive") << Status::FailedRestored;
        // Port lines are ASCII: a byte elsewhere that does not decode still lets the stop read
        // them, and the installation goes on.
        QTest::newRow("settings undecodable")
            << Fault::SettingsUndecodable << true << int(Progress)
            << QStringLiteral("Preparing folder %1") << Status::Completed;
        QTest::newRow("settings is a folder")
            << Fault::SettingsIsAFolder << true << int(Progress)
            << QStringLiteral("Installation failed: ") << Status::Refused;
        // The step's journal entry is written before its change, so a full disk is met there
        // first, and the settings file is never touched.
        QTest::newRow("disk full for the settings write")
            << Fault::DiskFullForSettingsWrite << true << int(Failure)
            << QStringLiteral("Can't write %1/.installer-transaction/journal.json")
            << Status::FailedRestored;
        QTest::newRow("template missing")
            << Fault::TemplateMissing << true << int(Progress)
            << QStringLiteral("Installation failed: Can't read the launch agent template "
                              "com.brellix.DataExtractorAgentInstaller.plist")
            << Status::Refused;
        QTest::newRow("template without a label")
            << Fault::TemplateWithoutLabel << true << int(Progress)
            << QStringLiteral("Installation failed: The launch agent template "
                              "com.brellix.DataExtractorAgentInstaller.plist has no Label: the "
                              "agent cannot be registered without one")
            << Status::Refused;
    }

    void faultAtEachStep() {
        QFETCH(Fault, fault);
        QFETCH(bool, earlierInstallation);
        QFETCH(int, channel);
        QFETCH(QString, expected);
        QFETCH(InstallationOutcome::Status, status);

        Installation run;
        const QByteArray oldSettings = "# mine\nport=8193\nvendor=Oracle\nlog.level=DEBUG\n";
        if (earlierInstallation)
            run.seedEarlierInstallation(oldSettings);
        std::unique_ptr<testing::FileSizeLimit> limit;
        Text path = run.folder;

        if (fault == Fault::FolderReadOnly && ::geteuid() == 0)
            QSKIP("permission bits do not stop the superuser; see \"archive folder is a file\"");
        arrange(fault, run, oldSettings, &path, &limit);
        if (QTest::currentTestFailed())
            return;

        const std::map<QString, QByteArray> before = run.folderFiles();
        const InstallationOutcome outcome = run.run(path);
        limit.reset();
        if (fault == Fault::FolderReadOnly)
            QFile::setPermissions(run.folder,
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        // The expected outcome, returned and reported exactly once.
        QVERIFY2(outcome.status == status,
                 qPrintable(installationOutcomeStatusName(outcome.status) + QStringLiteral(": ") +
                            outcome.reason + QStringLiteral("\n") + run.transcript()));
        QCOMPARE(run.outcomes.texts(), QStringList{installationOutcomeStatusName(status)});
        // The port it names is the one the agent serves: the kept earlier one, after a rollback
        // too; a refusal names none.
        if (status == InstallationOutcome::Status::Refused)
            QCOMPARE(outcome.port, std::nullopt);
        else if (status != InstallationOutcome::Status::Failed)
            QCOMPARE(outcome.port, Port::parse(QStringLiteral("8193")));
        QCOMPARE(outcome.restored, status == InstallationOutcome::Status::FailedRestored);

        // The report, where the user sees it.
        const QString text = QString(expected)
                                 .replace(QStringLiteral("%1"), path.value_or(QString()))
                                 .replace(QStringLiteral("%2"), run.host.folder());
        const auto reported = [&](int channels) {
            for (const QString& candidate : run.texts(channels))
                if (candidate.startsWith(text))
                    return true;
            return false;
        };
        QVERIFY2(reported(channel), qPrintable(text + QStringLiteral("\n") + run.transcript()));

        // A failure leaves every file of the earlier installation as it was, byte for byte,
        // and the outcome line last.
        if (status == InstallationOutcome::Status::FailedRestored ||
            status == InstallationOutcome::Status::Refused) {
            QVERIFY(run.folderFiles() == before);
            QVERIFY(!QFileInfo::exists(run.folder + QStringLiteral("/.installer-transaction")));
        }
        QVERIFY2(run.progress.texts().last().startsWith(
                     outcome.succeeded() ? QStringLiteral("Installation completed")
                                         : QStringLiteral("Installation failed: ")),
                 qPrintable(run.transcript()));
        if (status == InstallationOutcome::Status::Refused)
            QVERIFY(run.host.invocationsOf(QStringLiteral("java")).empty());
        if (status == InstallationOutcome::Status::Failed)
            QVERIFY2(outcome.reason.contains(QStringLiteral("undoing it failed")),
                     qPrintable(outcome.reason));

        // The earlier settings survive: in place or in the archive, byte for byte.
        if (fault == Fault::SettingsIsAFolder) {
            QVERIFY(QFileInfo(run.settings).isDir());
            QCOMPARE(readFile(run.settings + QStringLiteral("/inside")), oldSettings);
        } else if (fault == Fault::SettingsUndecodable) {
            QVERIFY2(!run.copiesOf(oldSettings + "agent.name=\xC3\x28\n").isEmpty(),
                     qPrintable(run.transcript()));
        } else if (earlierInstallation) {
            QVERIFY2(!run.copiesOf(oldSettings).isEmpty(), qPrintable(run.transcript()));
        }

        switch (fault) {
        case Fault::SettingsUndecodable: {
            // The check that the port is free, then the stop's lookups of its listeners: for
            // an agent that no manager runs (none runs the earlier one), then to signal them.
            const auto lookups = run.host.invocationsOf(QStringLiteral("lsof"));
            QCOMPARE(lookups.size(), size_t(3));
            for (const testing::Invocation& lookup : lookups)
                QVERIFY(lookup.arguments.contains(QStringLiteral("-iTCP:8193")));
            break;
        }
        case Fault::LsofFailing:
            // Nothing it printed was a process id.
            QVERIFY(run.host.invocationsOf(QStringLiteral("kill")).empty());
            break;
        case Fault::ArchiveIsAFile:
        case Fault::FolderReadOnly:
            // The only copy of the earlier settings is left alone.
            QCOMPARE(readFile(run.settings), oldSettings);
            break;
        case Fault::DiskFullForSettingsWrite:
            // The earlier settings are back in place, and no temporary file is left beside them.
            QCOMPARE(readFile(run.settings), oldSettings);
            QCOMPARE(QDir(run.folder).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden),
                     QStringList{installation_manifest::fileName()});
            break;
        default:
            break;
        }
    }

    // The record the pages drive runs the same core: its two halves reach the outcome the one
    // entry point returns, with the same reason and the same last line.
    void modelReachesTheSameOutcome_data() {
        QTest::addColumn<Fault>("fault");
        QTest::newRow("completed") << Fault::LsofFailing;
        QTest::newRow("refused") << Fault::TemplateWithoutLabel;
        QTest::newRow("failed and restored") << Fault::JavaFailing;
        QTest::newRow("failed between the halves") << Fault::DiskFullForSettingsWrite;
    }
    void modelReachesTheSameOutcome() {
        QFETCH(Fault, fault);
        const QByteArray oldSettings = "# mine\nport=8193\n";
        std::vector<InstallationOutcome> outcomes;
        std::vector<QString> lastLines;
        for (const bool throughModel : {false, true}) {
            Installation run;
            run.seedEarlierInstallation(oldSettings);
            std::unique_ptr<testing::FileSizeLimit> limit;
            Text path = run.folder;
            arrange(fault, run, oldSettings, &path, &limit);
            if (QTest::currentTestFailed())
                return;
            InstallationOutcome outcome = throughModel ? run.runThroughModel(path) : run.run(path);
            limit.reset();
            QCOMPARE(run.outcomes.texts().size(), 1);
            // Each run in its own home.
            outcome.reason.replace(run.folder, QStringLiteral("FOLDER"))
                .replace(run.home.path(), QStringLiteral("HOME"));
            outcomes.push_back(outcome);
            lastLines.push_back(
                QString(run.progress.texts().last()).replace(run.folder, QStringLiteral("FOLDER")));
        }
        QCOMPARE(installationOutcomeStatusName(outcomes[1].status),
                 installationOutcomeStatusName(outcomes[0].status));
        QCOMPARE(outcomes[1].reason, outcomes[0].reason);
        QCOMPARE(outcomes[1].port, outcomes[0].port);
        QCOMPARE(outcomes[1].restored, outcomes[0].restored);
        QCOMPARE(lastLines[1], lastLines[0]);
    }
};

QTEST_GUILESS_MAIN(FaultTest)
#include "FaultTest.moc"
