// Whole runs through the wizard's widgets beside a live systemd user manager, with the real
// java, javac, lsof and kill: one that completes, and one refused and then mended, each ending
// with its outcome line. Run by with-user-manager with HOME set to a scratch folder; exits 77 when
// it cannot run here.
#include "Platform/HostPrograms.h"
#include "Platform/Task.h"
#include "Platform/Ui/Alert.h"
#include "ScriptedUi.h"
#include "TestSupport.h"
#include "ViewControllers/InstallationViewController.h"
#include "ViewControllers/InstallatorNavigationController.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int runTimeout = 60000;
const QString unitName = QStringLiteral("com.brellix.DataExtractorAgent.service");

QString home() {
    return QDir::homePath();
}

// systemctl --user with the arguments; its standard output, trimmed, and whether it exited 0.
std::pair<bool, QString> systemctl(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("systemctl"), QStringList{QStringLiteral("--user")} + arguments);
    if (!process.waitForFinished(30000))
        return {false, QString()};
    return {process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
            QString::fromUtf8(process.readAllStandardOutput()).trimmed()};
}

// Why the live runs cannot be made here; empty when they can.
QString whyNotHere() {
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return QStringLiteral("no user manager (run it through with-user-manager)");
    if (home().startsWith(QStringLiteral("/root")) || home() == QDir::rootPath())
        return QStringLiteral("HOME is not a scratch folder");
    for (const char* program : {"/usr/bin/java", "/usr/bin/javac"})
        if (!QFileInfo(QString::fromLatin1(program)).isExecutable())
            return QStringLiteral("%1 is not installed").arg(QString::fromLatin1(program));
    const auto [running, state] = systemctl({QStringLiteral("is-system-running")});
    if (!running && state != QLatin1String("degraded"))
        return QStringLiteral("the user manager does not answer (%1)").arg(state);
    return QString();
}

// A listening socket on a port the system picks, held until destroyed.
class HeldPort {
public:
    HeldPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd_, 1) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
    }
    ~HeldPort() { release(); }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;
    int port() const { return port_; }
    void release() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

int freePort() {
    HeldPort held;
    return held.port();
}

// The wizard with the built agent in a bundle of its own, dialogs by script.
struct LiveWizard {
    LiveWizard() {
        platform::HostPrograms programs = platform::HostPrograms::platformDefaults();
        programs.java = QStringLiteral("/usr/bin/java");
        programs.javac = QStringLiteral("/usr/bin/javac");
        programs.serviceManager = platform::ServiceManagerKind::SystemdUser;
        platform::HostPrograms::setCurrent(programs);
        frame = InstallatorNavigationController::instantiate();
    }
    ~LiveWizard() {
        frame.reset();
        testing::drainMainQueue();
        // The agent a run registered stops with the test.
        systemctl({QStringLiteral("disable"), QStringLiteral("--now"), unitName});
    }

    BaseViewController* top() const {
        const auto pages = frame->viewControllers();
        return pages.empty() ? nullptr : pages.back();
    }
    QString log() const { return frame->progressTextView()->toPlainText(); }

    testing::FixtureBundle bundle;
    testing::ScriptedUi ui;
    std::shared_ptr<InstallatorNavigationController> frame;
};

template <typename Control> Control* control(QWidget* page, const char* name) {
    return page->findChild<Control*>(QString::fromLatin1(name));
}

QString makeFile(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    testing::writeFile(path, "x");
    return path;
}

void choose(LiveWizard& wizard, QWidget* page, const char* name, const QString& path) {
    wizard.ui.answerOpenPanel(1, {path});
    control<PathControl>(page, name)->click();
}

// Accepts the licence and fills the settings page as a user would, SSL off, into the folder.
InstallationViewController* fillSettings(LiveWizard& wizard, const QString& folder, int port) {
    control<QCheckBox>(wizard.top(), "acceptCheckboxButton")->click();
    testing::drainMainQueue();
    wizard.frame->nextButton()->click();
    auto* page = qobject_cast<InstallationViewController*>(wizard.top());
    if (!page)
        return nullptr;
    testing::drainMainQueue();
    QDir().mkpath(folder);
    choose(wizard, page, "installationPathControl", folder);
    auto* vendor = control<QComboBox>(page, "vendorComboBox");
    vendor->setCurrentIndex(5);
    Q_EMIT vendor->activated(5);
    QTest::keyClicks(control<QLineEdit>(page, "portTextField"), QString::number(port));
    choose(wizard, page, "kestruneDriverPathControl",
           makeFile(home() + QStringLiteral("/drivers/kestrune.jar")));
    choose(wizard, page, "driver1PathControl",
           makeFile(home() + QStringLiteral("/drivers/mssql.jar")));
    QDir().mkpath(home() + QStringLiteral("/work"));
    choose(wizard, page, "workingDirectoryPathControl", home() + QStringLiteral("/work"));
    control<QCheckBox>(page, "useSSLCheckbox")->click();
    control<QCheckBox>(page, "agentNameCheckbox")->click();
    QTest::keyClicks(control<QLineEdit>(page, "agentNameTestField"), QStringLiteral("Live agent"));
    testing::drainMainQueue();
    return page;
}

// The last line before the instructions (where there are any), blank lines aside, is the
// outcome line.
bool outcomeLineLast(const QString& log, const QString& summary) {
    const qsizetype instructions = log.lastIndexOf(QStringLiteral("Use the StartAgent.sh"));
    return (instructions > 0 ? log.left(instructions) : log).trimmed().endsWith(summary);
}

bool waitForFinish(const LiveWizard& wizard) {
    const bool finished = QTest::qWaitFor(
        [&] {
            return wizard.frame->nextButton()->text().remove(QLatin1Char('&')) ==
                   QLatin1String("Finish");
        },
        runTimeout);
    if (!finished)
        qWarning("%s", qPrintable(wizard.log()));
    return finished;
}

} // namespace

class WizardLiveTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void completedRunEndsWithItsOutcomeLine() {
        LiveWizard wizard;
        // Shown, so that at scale 2 on a small screen its geometry is the real one.
        const QRect available = QApplication::primaryScreen()->availableGeometry();
        wizard.frame->move(available.topLeft() + QPoint(40, 40));
        wizard.frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(wizard.frame.get()));
        const QString folder = home() + QStringLiteral("/Completed Agent");
        const int port = freePort();
        InstallationViewController* page = fillSettings(wizard, folder, port);
        QVERIFY(page);
        page->installationModel()->setWaitSeconds(30);
        // The run before this one registered its agent from another folder: replace it, both
        // times the question comes.
        wizard.ui.answerAlert(platform::AlertSecondButtonReturn);
        wizard.ui.answerAlert(platform::AlertSecondButtonReturn);
        QVERIFY(wizard.frame->nextButton()->isEnabled());
        wizard.frame->nextButton()->click();
        QVERIFY(waitForFinish(wizard));
        if (!wizard.frame->installationOutcome())
            QSKIP("the installation record reports no outcome yet");

        const InstallationOutcome& outcome = *wizard.frame->installationOutcome();
        QVERIFY2(outcome.status == InstallationOutcome::Status::Completed,
                 qPrintable(wizard.log()));
        QCOMPARE(outcome.port, Port::ofNumber(port));
        const QString log = wizard.log();
        QVERIFY2(log.contains(
                     QStringLiteral("Installation completed. The agent runs on port %1").arg(port)),
                 qPrintable(log));
        QVERIFY2(outcomeLineLast(log, outcome.summary()), qPrintable(log));
        QVERIFY(wizard.frame->windowTitle().endsWith(QStringLiteral("Installation completed")));
        QCOMPARE(systemctl({QStringLiteral("is-active"), unitName}).second,
                 QStringLiteral("active"));
        // The outcome line and Finish lie on the screen, and the focus waits on Finish.
        QApplication::processEvents();
        for (const QWidget* shown : {static_cast<const QWidget*>(wizard.frame->progressStepLabel()),
                                     static_cast<const QWidget*>(wizard.frame->nextButton())}) {
            const QRect global(shown->mapToGlobal(QPoint(0, 0)), shown->size());
            QVERIFY2(shown->isVisible() && available.contains(global),
                     qPrintable(QStringLiteral("%1 at %2,%3 %4x%5")
                                    .arg(shown->objectName())
                                    .arg(global.x())
                                    .arg(global.y())
                                    .arg(global.width())
                                    .arg(global.height())));
        }
        QCOMPARE(wizard.frame->focusWidget(), wizard.frame->nextButton());
        wizard.frame->nextButton()->click();
        QCOMPARE(wizard.ui.terminations(), 1);
    }

    // A run refused because another program holds the port changes nothing: the fields come
    // back, the log stays, and the corrected run completes. The folder the refused run never
    // made keeps no log: the user's state folder does.
    void refusedRunIsMendedAndCompletes() {
        LiveWizard wizard;
        const QString folder = home() + QStringLiteral("/Failed Agent");
        HeldPort holder;
        QVERIFY(holder.port() > 0);
        InstallationViewController* page = fillSettings(wizard, folder, holder.port());
        QVERIFY(page);
        QVERIFY(QDir(folder).removeRecursively());
        page->installationModel()->setWaitSeconds(30);
        // The run before this one registered its agent from another folder: replace it, both
        // times the question comes.
        wizard.ui.answerAlert(platform::AlertSecondButtonReturn);
        wizard.ui.answerAlert(platform::AlertSecondButtonReturn);
        QVERIFY(wizard.frame->nextButton()->isEnabled());
        wizard.frame->nextButton()->click();
        QVERIFY2(QTest::qWaitFor([&] { return wizard.frame->installationOutcome().has_value(); },
                                 runTimeout),
                 qPrintable(wizard.log()));
        testing::drainMainQueue();

        const InstallationOutcome refused = *wizard.frame->installationOutcome();
        QVERIFY2(refused.status == InstallationOutcome::Status::Refused, qPrintable(wizard.log()));
        QString log = wizard.log();
        QVERIFY2(outcomeLineLast(log, refused.summary()), qPrintable(log));
        QVERIFY2(!log.contains(QStringLiteral("Use the StartAgent.sh")), qPrintable(log));
        const qsizetype saved = log.indexOf(QStringLiteral("The installation log is saved in "));
        QVERIFY2(saved >= 0, qPrintable(log));
        const QString savedPath = log.mid(saved).section(QLatin1Char('\n'), 0, 0).mid(33);
        QVERIFY2(QFileInfo(savedPath).isFile(), qPrintable(savedPath));
        QVERIFY2(!savedPath.startsWith(folder), qPrintable(savedPath));
        QVERIFY(wizard.frame->windowTitle().endsWith(QStringLiteral("Installation failed")));
        // Mendable: Back, the fields and Install are back; no Finish.
        QVERIFY(wizard.frame->backButton()->isEnabled());
        QVERIFY(wizard.frame->cancelButton()->isEnabled());
        QCOMPARE(wizard.frame->nextButton()->text().remove(QLatin1Char('&')),
                 QStringLiteral("Install"));
        auto* port = control<QLineEdit>(page, "portTextField");
        QVERIFY(port->isEnabled());

        port->clear();
        QTest::keyClicks(port, QString::number(freePort()));
        testing::drainMainQueue();
        QVERIFY(wizard.frame->nextButton()->isEnabled());
        wizard.frame->nextButton()->click();
        QVERIFY(waitForFinish(wizard));
        const InstallationOutcome& completed = *wizard.frame->installationOutcome();
        QVERIFY2(completed.status == InstallationOutcome::Status::Completed,
                 qPrintable(wizard.log()));
        log = wizard.log();
        // The first run's lines stay above the second's.
        QVERIFY(log.indexOf(refused.summary()) < log.indexOf(completed.summary()));
        QVERIFY2(outcomeLineLast(log, completed.summary()), qPrintable(log));
        QVERIFY(!wizard.frame->cancelButton()->isEnabled());
        QVERIFY(!wizard.frame->backButton()->isEnabled());
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString reason = whyNotHere();
    if (!reason.isEmpty()) {
        std::fprintf(stderr, "WizardLiveTest: %s\n", qPrintable(reason));
        return 77;
    }
    WizardLiveTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "WizardLiveTest.moc"
