#include "Application.h"

#include "Platform/Bundle.h"
#include "UiHost.h"

#include <QApplication>
#include <QStyleFactory>
#include <atomic>

namespace platform {
namespace {
std::atomic<bool> terminating = false;
}

void beep() {
    UiHost::current().beep();
}

bool openURL(const QUrl& url) {
    return UiHost::current().openURL(url);
}

void terminate() {
    terminating.store(true);
    UiHost::current().terminate();
}

bool terminationRequested() {
    return terminating.load();
}

int applicationMain(int& argc, char** argv, const MainWindowLoader& loadMainWindow,
                    const std::function<void()>& didFinishLaunching) {
    QApplication app(argc, argv);
#ifndef Q_OS_MACOS
    // Qt's own look on macOS; elsewhere one that looks the same on every desktop.
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(style);
#endif
    const QString name = Bundle::mainBundle()
                             .objectForInfoDictionaryKey(QStringLiteral("CFBundleName"))
                             .value_or(QString());
    QApplication::setApplicationName(name);

    std::shared_ptr<QWidget> window = loadMainWindow();
    int result = 0;
    if (window && !terminationRequested()) {
        if (window->windowTitle().isEmpty())
            window->setWindowTitle(name);
        window->show();
        if (didFinishLaunching)
            didFinishLaunching();
        result = QApplication::exec();
    }
    window.reset();
    // Queued jobs may still hold the window; they go while the application object is alive.
    QCoreApplication::removePostedEvents(nullptr);
    return result;
}

} // namespace platform
