// The installer's start-up as main() runs it, ending at the wizard's first painted frame. The
// bundle is the built one (or $BENCH_BUNDLE); BENCH_HOST_PROGRAMS points the host programs at a
// folder of stand-ins (for the unattended runs, which must not reach the real service manager).
// Built twice, as the installer is: UnattendedProbe links QtCore only, like the executable, and
// InstallerProbe the wizard too, like the executable with its wizard module loaded.
#include "InstallationModel/InstallationModel.h"
#include "Platform/Bundle.h"
#include "Platform/HostPrograms.h"
#include "Unattended/CommandLine.h"

#include <QFile>
#include <chrono>
#include <cstdlib>

#ifndef PROBE_UNATTENDED_ONLY
#include "Platform/Ui/Application.h"
#include "ViewControllers/InstallatorNavigationController.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#endif

namespace {

#ifndef PROBE_UNATTENDED_ONLY
// Quits once the window's first paint has gone through: the queued call runs after the frame
// has been flushed to the window. It leaves the event loop without closing the window, whose
// close would ask "Are you sure you want to exit?" and wait for an answer.
class FirstFrame : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            QMetaObject::invokeMethod(
                qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool seen_ = false;
};
#endif

// The process's own peak resident set (VmHWM, children not counted) into $BENCH_PEAK_FILE, in
// KiB. The peak only grows, so reading it once the work is done misses nothing.
int reportingPeak(int status) {
    const QString path = qEnvironmentVariable("BENCH_PEAK_FILE");
    if (path.isEmpty())
        return status;
    QFile self(QStringLiteral("/proc/self/status"));
    if (!self.open(QIODevice::ReadOnly))
        return status;
    for (const QByteArray& line : self.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            QFile peak(path);
            if (peak.open(QIODevice::WriteOnly))
                peak.write(line.mid(6).trimmed().split(' ').first());
        }
    }
    return status;
}

} // namespace

int main(int argc, char* argv[]) {
    // BENCH_BUNDLE: a copy of the built bundle that a benchmark changed (a larger agent
    // settings file).
    platform::Bundle::setMainBundle(
        platform::Bundle(qEnvironmentVariable("BENCH_BUNDLE", QStringLiteral(BUILT_BUNDLE_DIR))));
    if (const QString folder = qEnvironmentVariable("BENCH_HOST_PROGRAMS"); !folder.isEmpty()) {
        platform::HostPrograms::setCurrent(
            platform::HostPrograms::current().withProgramsIn(folder));
        // The stand-ins run no agent that could answer; VerifiedReinstallBench times that wait.
        InstallationModel::setVerifiesInstallationByDefault(false);
    }

    bool handled = false;
    const int status = runCommandLine(argc, argv, &handled);
    if (handled)
        return reportingPeak(status);
#ifdef PROBE_UNATTENDED_ONLY
    return 2;
#else

    std::unique_ptr<FirstFrame> firstFrame;
    const int wizardStatus = platform::applicationMain(
        argc, argv,
        [&firstFrame]() -> std::shared_ptr<QWidget> {
            // A modal alert (a Java compiler too old) would wait for a click that never comes.
            QTimer::singleShot(std::chrono::minutes(1), [] { std::_Exit(2); });
            auto frame = InstallatorNavigationController::instantiate();
            firstFrame = std::make_unique<FirstFrame>();
            frame->installEventFilter(firstFrame.get());
            return frame;
        },
        {});
    return reportingPeak(wizardStatus);
#endif
}
