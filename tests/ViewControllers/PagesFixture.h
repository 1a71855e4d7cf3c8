#pragma once

#include "Common/PathControl.h"
#include "Platform/MainQueue.h"
#include "ViewControllers/InstallationViewController.h"
#include "ViewControllers/SetupSSLViewController.h"
#include "WizardFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace testing {

template <typename Control> Control* control(QWidget* page, const char* name) {
    return page->findChild<Control*>(QString::fromLatin1(name));
}

inline PathControl* pathControl(QWidget* page, const char* name) {
    return control<PathControl>(page, name);
}

// Accepts the licence and goes on to a new installation settings page.
inline InstallationViewController* openSettingsPage(Wizard& wizard) {
    auto* accept = control<QCheckBox>(wizard.top(), "acceptCheckboxButton");
    if (!accept->isChecked())
        accept->click();
    drainMainQueue();
    wizard.frame->nextButton()->click();
    return qobject_cast<InstallationViewController*>(wizard.top());
}

// Presses the control and answers its chooser with the path.
inline void choose(Wizard& wizard, PathControl* control, const QString& path) {
    wizard.ui.answerOpenPanel(1, {path});
    control->click();
}

// Runs the main queue until work deferred by the pages' 0.1 s, queued before this call, has
// run: a job queued now with the same delay runs after it.
inline bool runDeferredWork() {
    bool ran = false;
    platform::mainQueueAfter(100, [&ran] { ran = true; });
    const bool done = QTest::qWaitFor([&ran] { return ran; }, 10000);
    drainMainQueue();
    return done;
}

inline QString logText(const Wizard& wizard) {
    return wizard.frame->progressTextView()->toPlainText();
}

// The last line before the instructions (where the folder holds the scripts they name), blank
// lines aside, is the outcome line.
inline bool outcomeLineLast(const QString& log, const QString& summary) {
    const qsizetype at = log.lastIndexOf(QStringLiteral("Use the StartAgent.sh"));
    return (at > 0 ? log.left(at) : log).trimmed().endsWith(summary);
}

// Until the log holds the text, or the time is up.
inline bool waitForLog(const Wizard& wizard, const QString& text, int milliseconds = 20000) {
    const bool seen = QTest::qWaitFor([&] { return logText(wizard).contains(text); }, milliseconds);
    if (!seen)
        qWarning("%s", qPrintable(logText(wizard)));
    return seen;
}

// A file with the name under the home folder, made with its folders.
inline QString makeFile(const Wizard& wizard, const QString& name) {
    const QString path = wizard.home.path() + QLatin1Char('/') + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    writeFile(path, "x");
    return path;
}

// What Next needs on the settings page: the Kestrune and first driver files and a port.
inline void fillRequired(Wizard& wizard, QWidget* page) {
    choose(wizard, pathControl(page, "kestruneDriverPathControl"),
           makeFile(wizard, QStringLiteral("drivers/kestrune.jar")));
    choose(wizard, pathControl(page, "driver1PathControl"),
           makeFile(wizard, QStringLiteral("drivers/one.jar")));
    control<QLineEdit>(page, "portTextField")->setText(QStringLiteral("8193"));
}

inline void chooseVendor(QWidget* page, int index) {
    auto* vendor = control<QComboBox>(page, "vendorComboBox");
    vendor->setCurrentIndex(index);
    Q_EMIT vendor->activated(index);
}

// An installed agent: a jar and a settings file.
inline void installAgent(const QString& folder) {
    QDir().mkpath(folder);
    writeFile(folder + QStringLiteral("/extractor-agent.jar"), "jar");
    writeFile(folder + QStringLiteral("/extractor-agent.properties"), "port=8192\n");
}

inline QString defaultFolder(const Wizard& wizard) {
    return wizard.home.path() + QStringLiteral("/Brellix Data Extractor Agent");
}

// The Next and Back buttons as the frame last set them.
struct Buttons {
    QString nextTitle;
    bool nextEnabled;
    bool backEnabled;
    friend bool operator==(const Buttons&, const Buttons&) = default;
};

inline Buttons buttons(const Wizard& wizard) {
    drainMainQueue();
    return {testing::shown(wizard.frame->nextButton()->text()),
            wizard.frame->nextButton()->isEnabled(), wizard.frame->backButton()->isEnabled()};
}

inline char* toString(const Buttons& b) {
    return QTest::toString(QStringLiteral("Next \"%1\" %2, Back %3")
                               .arg(b.nextTitle, b.nextEnabled ? "enabled" : "disabled",
                                    b.backEnabled ? "enabled" : "disabled"));
}

} // namespace testing
