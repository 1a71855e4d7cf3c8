#pragma once

#include "Platform/Bundle.h"
#include "ScriptedUi.h"
#include "TestSupport.h"
#include "ViewControllers/BaseViewController.h"
#include "ViewControllers/InstallatorNavigationController.h"

#include <QApplication>
#include <QPushButton>

namespace testing {

const QString installerName = QStringLiteral("Test Installer");
const QString javaDownloadURL = QStringLiteral("https://java.example.org/download");

// A started wizard: its own home, bundle, javac and scripted dialogs. The javac line is what
// the fake compiler prints; "javac 17.0.2" is accepted, "javac 1.6.0" is not. With the agent,
// the bundle holds the built agent's files and launch-agent template.
struct Wizard {
    explicit Wizard(const QString& javacLine = QStringLiteral("javac 17.0.2"),
                    const std::vector<long>& startAnswers = {}, bool withAgent = false)
        : bundle(withAgent) {
        // The built identifier names the launch-agent template the bundle holds.
        bundle.setInfo({{QStringLiteral("CFBundleName"), installerName},
                        {QStringLiteral("CFBundleIdentifier"),
                         platform::Bundle(QStringLiteral(BUILT_BUNDLE_DIR)).bundleIdentifier()},
                        {QStringLiteral("MinJavacVersion"), QStringLiteral("1.8")},
                        {QStringLiteral("JavaDownloadURL"), javaDownloadURL}});
        host.setScript(QStringLiteral("javac"), QStringLiteral("echo '%1'").arg(javacLine));
        for (long answer : startAnswers)
            ui.answerAlert(answer);
        frame = InstallatorNavigationController::instantiate();
    }
    ~Wizard() {
        frame.reset();
        drainMainQueue();
    }

    BaseViewController* top() const {
        const auto pages = frame->viewControllers();
        return pages.empty() ? nullptr : pages.back();
    }

    TemporaryHome home;
    FixtureBundle bundle;
    FakeHost host;
    ScriptedUi ui;
    std::shared_ptr<InstallatorNavigationController> frame;
};

// A page whose answers a test sets, recording what the frame asks in order.
class TestPage : public BaseViewController {
public:
    bool canGoBack() const override { return ask("canGoBack", back); }
    QString backButtonTitle() const override { return ask("backButtonTitle", backTitle); }
    bool canGoNext() const override { return ask("canGoNext", next); }
    QString nextButtonTitle() const override { return ask("nextButtonTitle", nextTitle); }
    bool canFinish() const override { return ask("canFinish", finish); }
    void goNext() override { asked.append(QStringLiteral("goNext")); }

    bool back = true;
    bool next = false;
    bool finish = false;
    QString backTitle = QStringLiteral("Back");
    QString nextTitle = QStringLiteral("Next");
    mutable QStringList asked;

private:
    template <typename T> T ask(const char* what, const T& answer) const {
        asked.append(QString::fromLatin1(what));
        return answer;
    }
};

// A caption as it reads: the ampersand that marks its access key taken out ("&&" is one "&").
inline QString shown(QString caption) {
    caption.replace(QLatin1String("&&"), QLatin1String("\x01"));
    caption.remove(QLatin1Char('&'));
    return caption.replace(QLatin1Char('\x01'), QLatin1Char('&'));
}

// No test leaves a window behind.
inline bool noTopLevelWidgets() {
    drainMainQueue();
    return QApplication::topLevelWidgets().isEmpty();
}

} // namespace testing
