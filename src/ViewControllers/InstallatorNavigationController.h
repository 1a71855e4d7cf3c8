#pragma once

#include "BaseViewController.h"

#include <QWidget>
#include <memory>
#include <vector>

class QPlainTextEdit;
class QPushButton;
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
    bool progressTextViewVisible() const { return progressTextViewVisible_; }
    void logPregressText(const QString& text);
    void logInstructionsIfNeedIt();

    void checkForJavaVersion();
    void showUnsupportedJavaVersionWitxExit(bool exit);

    QPlainTextEdit* progressTextView() const;
    QWidget* conteinerView() const;
    QPushButton* cancelButton() const;
    QPushButton* backButton() const;
    QPushButton* nextButton() const;
    std::vector<BaseViewController*> viewControllers() const;

public Q_SLOTS:
    void backButtonClick();
    void nextButtonClick();
    void cancelButtonClick();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    InstallatorNavigationController();
    void viewDidLoad();
    BaseViewController* topViewController() const;
    void refreshNavigationControls();

    bool progressTextViewVisible_ = false;
    std::unique_ptr<Ui::InstallatorNavigationController> ui_;
    // The top page is the last one.
    std::vector<std::unique_ptr<BaseViewController>> viewControllers_;
    // The log's content exactly as written; the text view's own copy loses some characters.
    QString progressText_;
};
