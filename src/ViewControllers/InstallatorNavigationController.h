#pragma once

#include "BaseViewController.h"
#include "InstallationModel/InstallationOutcome.h"

#include <QPointer>
#include <QThread>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;
namespace Ui {
class InstallatorNavigationController;
}

// The wizard frame: the window's content, with the page stack, the Back, Next and Cancel
// buttons and the progress log. Shared-owned, so that queued refreshes can keep it alive.
class InstallatorNavigationController
    : public QWidget,
      public std::enable_shared_from_this<InstallatorNavigationController> {
    Q_OBJECT

public:
    // Loads the window's content from its form, then starts up (licence page, Java check).
    static std::shared_ptr<InstallatorNavigationController> instantiate();
    ~InstallatorNavigationController() override;

    float conteinerHeight() const { return 357.0f; }
    void setupConteinerPozition();

    void pushViewController(std::unique_ptr<BaseViewController> page);
    void popViewController();
    void presentVC(BaseViewController* page);
    void hideVC(BaseViewController* page, bool andRemove);

    // Queues the refresh onto the main queue; safe from any thread.
    void updateNavigationControls();

    void setProgressTextViewVisible(bool visible);
    // The window's height as laid out: 396 without the log, 522 with it, never more than the
    // screen can show; with the log the window may be made taller.
    int windowHeight(bool logVisible) const;
    // The height the window's screen gives it, its frame's decoration taken off.
    int availableHeight() const;
    bool progressTextViewVisible() const { return progressTextViewVisible_; }
    void logPregressText(const QString& text);
    // Moves the instructions that name the agent's scripts to the end of the log, where the
    // folder holds those scripts; elsewhere only takes them out.
    void logInstructionsIfNeedIt();
    // The installation folder the instructions are about; empty: none.
    void setInstructionsFolder(const QString& folder) { instructionsFolder_ = folder; }
    // Takes the last logged copy of the text (with its line feed) out of the log.
    void removeLoggedText(const QString& text);

    void checkForJavaVersion();
    // noJdk: javac is missing or the macOS stub, so there is nothing to update.
    void showUnsupportedJavaVersionWitxExit(bool exit, bool noJdk = false);

    // The progress bar under the pages: shown once an installation starts.
    void installationDidStart();
    // The thread the started installation runs on, and how to ask it to undo itself. An exit
    // while it runs waits for its undo with the window responsive, then ends the application.
    void setRunningInstallation(QThread* worker, std::function<void()> interrupt);
    // Exit was chosen while an installation ran: it is being undone, and the application ends
    // when its thread does.
    bool exitsAfterUndo() const { return exitsAfterUndo_; }
    // The step that begins now, with its count; its elapsed time shows once it runs long.
    void showInstallationStep(InstallationStep step);
    // How the installation ended: the bar, its line, the status icon and the window title.
    void showInstallationOutcome(const InstallationOutcome& outcome);
    // "[3/7] Copying the agent's files", and after a long while " (12 s)".
    static QString stepText(InstallationStep step, qint64 elapsedSeconds);
    // A button's title with its access key ("&Next"); other titles as they are.
    static QString withAccessKey(const QString& title);
    static constexpr qint64 elapsedShownFromSeconds = 3;
    // Once an installation has ended, the outcome; absent until then.
    const std::optional<InstallationOutcome>& installationOutcome() const { return outcome_; }
    // Refreshes the elapsed time of the running step (the timer does it every second).
    void refreshStepElapsed(qint64 elapsedSeconds);

    QPlainTextEdit* progressTextView() const;
    QWidget* conteinerView() const;
    QPushButton* cancelButton() const;
    QPushButton* backButton() const;
    QPushButton* nextButton() const;
    QProgressBar* progressBar() const;
    QLabel* progressStepLabel() const;
    QLabel* statusIconLabel() const;
    QWidget* progressPane() const;
    std::vector<BaseViewController*> viewControllers() const;

public Q_SLOTS:
    void backButtonClick();
    void nextButtonClick();
    void cancelButtonClick();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Closing the window asks as Cancel does.
    void closeEvent(QCloseEvent* event) override;

private:
    InstallatorNavigationController();
    void viewDidLoad();
    BaseViewController* topViewController() const;
    void refreshNavigationControls();
    // Asks "Are you sure you want to exit?"; true when the answer is Exit.
    bool confirmExit();
    void terminateApplication();
    // After Exit was confirmed: at once, or once the running installation is undone.
    void exitApplication();
    void installationWorkerDidEnd();
    // The page's fields first, then Back, Next and Cancel.
    void setupTabOrder(BaseViewController* page);
    // The fixed height of the window without the log, the least with it.
    void applyHeightLimits();
    // What the rows under the container need at least.
    int heightBelowConteiner() const;

    bool progressTextViewVisible_ = false;
    std::unique_ptr<Ui::InstallatorNavigationController> ui_;
    // The top page is the last one.
    std::vector<std::unique_ptr<BaseViewController>> viewControllers_;
    // The log's content exactly as written; the text view's own copy loses some characters.
    QString progressText_;
    // Set before the frame ends the application, so that closing then asks nothing.
    bool terminating_ = false;
    QPointer<QThread> installationWorker_;
    std::function<void()> interruptInstallation_;
    bool exitsAfterUndo_ = false;
    std::optional<InstallationStep> step_;
    QTimer* stepTimer_ = nullptr;
    qint64 stepStartedMs_ = 0;
    std::optional<InstallationOutcome> outcome_;
    QString instructionsFolder_;
    // The forms of pages taken off the stack, by page class: a page made again shows them.
    std::map<QString, QVariantMap> savedForms_;
    int shownConteinerHeight_ = 357;
};
