/*
 * Starts and ends the graphical application and holds the colour, translation and termination
 * helpers it needs. applicationMain makes the application object, installs the translation,
 * settles style and palette, and only then has the window loaded, so that widgets are built with
 * final texts and colours. A terminate call made during loading is remembered in an atomic flag,
 * which keeps the window from being shown. Beeps, announcements, links and the closing of windows
 * are passed to the current UiHost.
 */
#include "Application.h"

#include "Platform/Bundle.h"
#include "Style.h"
#include "UiHost.h"

#include <QApplication>
#include <QPalette>
#include <QTranslator>
#include <atomic>
#include <cmath>

namespace platform {
namespace {
// Set by terminate and not cleared here, so once termination is requested it stays so for the rest
// of the process.
std::atomic<bool> terminating = false;

// The bundle's name, for the translation template.
[[maybe_unused]] const char* const namesForTranslation[] = {
    QT_TRANSLATE_NOOP("Application", "Brellix Agent Installer"),
};

// Undoes the sRGB transfer curve for each channel, then weights the three. The weights add up to
// 1, so black gives 0 and white 1, and contrastRatio of the two is 1.05 / 0.05 = 21.
double relativeLuminance(const QColor& colour) {
    const auto channel = [](double value) {
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
           0.0722 * channel(rgb.blueF());
}

// Opaque: a placeholder drawn with alpha over the base would be lighter than it says.
QColor mixed(const QColor& from, const QColor& to, double share) {
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * share),
                            float(a.greenF() + (b.greenF() - a.greenF()) * share),
                            float(a.blueF() + (b.blueF() - a.blueF()) * share));
}

} // namespace

QString installerName() {
    const QString name = Bundle::mainBundle()
                             .objectForInfoDictionaryKey(QStringLiteral("CFBundleName"))
                             .value_or(QString());
    if (name.isEmpty())
        return name;
    return QCoreApplication::translate("Application", name.toUtf8().constData());
}

QString translationsFolder() {
    return Bundle::mainBundle().resourcePath() + QStringLiteral("/translations");
}

bool installTranslation(const QLocale& locale) {
    // Owns the translator now in use. The old one is removed before the new one is tried, so a
    // failed load leaves no translation rather than the previous language.
    static QTranslator* installed = nullptr;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    auto translator = std::make_unique<QTranslator>();
    // The first of the user's languages that the bundle has; none: the English texts.
    if (!translator->load(locale, QStringLiteral("AgentInstaller"), QStringLiteral("_"),
                          translationsFolder()))
        return false;
    installed = translator.release();
    QCoreApplication::installTranslator(installed);
    return true;
}

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// Tries mixes from 50% to 100% text in steps of 10%. Black on white: the half-way grey reaches
// about 3.98:1 and is passed over, the 60% mix about 5.74:1 and is returned. Where even the full
// text colour stays below 4.5:1, that colour is the answer.
QColor readablePlaceholderColor(const QColor& text, const QColor& base) {
    // From halfway between base and text towards the text, until it reads well enough.
    for (int step = 5; step <= 10; ++step) {
        const QColor candidate = mixed(base, text, step / 10.0);
        if (contrastRatio(candidate, base) >= 4.5)
            return candidate;
    }
    return text;
}

void beep() {
    UiHost::current().beep();
}

void announce(QObject* object, const QString& text) {
    UiHost::current().announce(object, text);
}

bool openURL(const QUrl& url) {
    return UiHost::current().openURL(url);
}

// The flag is set before the host is called, so whatever the host does in response already finds
// terminationRequested true.
void terminate() {
    terminating.store(true);
    UiHost::current().terminate();
}

bool terminationRequested() {
    return terminating.load();
}

int applicationMain(int& argc, char** argv, const MainWindowLoader& loadMainWindow,
                    const std::function<void()>& didFinishLaunching,
                    const ArgumentsRefusal& refuseArguments) {
    // -style, or the environment's style, is the user's choice.
    bool styleGiven = qEnvironmentVariableIsSet("QT_STYLE_OVERRIDE");
    // Must run before QApplication is constructed, because that removes the style option from
    // argv.
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        styleGiven = styleGiven || argument == "-style" || argument == "--style" ||
                     argument.startsWith("-style=") || argument.startsWith("--style=");
    }
    QApplication app(argc, argv);
    // Qt has taken its own options out of argv; whatever is left is no option of the wizard.
    if (argc > 1 && refuseArguments)
        return refuseArguments(argc, argv);
    installTranslation(QLocale());
    if (!styleGiven)
        applyPlatformStyle();
    // Read after the style is settled, since a style can bring its own palette. The disabled group
    // keeps its placeholder colour.
    QPalette palette = QApplication::palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::PlaceholderText,
                         readablePlaceholderColor(palette.color(group, QPalette::Text),
                                                  palette.color(group, QPalette::Base)));
    QApplication::setPalette(palette);
    QApplication::setApplicationName(Bundle::mainBundle()
                                         .objectForInfoDictionaryKey(QStringLiteral("CFBundleName"))
                                         .value_or(QString()));
    const QString name = installerName();

    std::shared_ptr<QWidget> window = loadMainWindow();
    int result = 0;
    // Without a window, or after a termination request during loading, the event loop is skipped
    // and the result stays 0.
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
