// The installer's start-up as main() runs it, ending at the wizard's first painted frame. The
// bundle is the built one (or $BENCH_BUNDLE); BENCH_HOST_PROGRAMS points the host programs at a
// folder of stand-ins (for the unattended runs, which must not reach the real service manager).
// UnattendedProbe is the command line as the executable runs it; this one links the wizard in,
// as the executable loads it.
#include "BenchSupport.h"
#include "Platform/Ui/Application.h"
#include "Unattended/CommandLine.h"
#include "ViewControllers/InstallatorNavigationController.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <chrono>
#include <cstdlib>

namespace {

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

} // namespace

int main(int argc, char* argv[]) {
    bench::useProbeHost();

    bool handled = false;
    const int status = runCommandLine(argc, argv, &handled);
    if (handled)
        return bench::reportingPeak(status);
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
    return bench::reportingPeak(wizardStatus);
}
