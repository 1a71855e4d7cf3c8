#include "InstallatorNavigationController.h"

#include "InstallationModel/InstallationModel.h"
#include "InstallationModel/ReportTexts.h"
#include "Platform/Bundle.h"
#include "Platform/MainQueue.h"
#include "Platform/Ui/Alert.h"
#include "Platform/Ui/Application.h"
#include "ui_InstallatorNavigationController.h"

#include <QKeyEvent>
#include <QLayout>
#include <QScrollBar>

namespace {

QString bundleName() {
    return platform::Bundle::mainBundle()
        .objectForInfoDictionaryKey(QStringLiteral("CFBundleName"))
        .value_or(QString());
}

} // namespace

InstallatorNavigationController::InstallatorNavigationController()
    : ui_(std::make_unique<Ui::InstallatorNavigationController>()) {
    ui_->setupUi(this);
}

InstallatorNavigationController::~InstallatorNavigationController() {
    // The pages go before the controls they sit in.
    viewControllers_.clear();
}

std::shared_ptr<InstallatorNavigationController> InstallatorNavigationController::instantiate() {
    std::shared_ptr<InstallatorNavigationController> frame(new InstallatorNavigationController());
    frame->viewDidLoad();
    return frame;
}

void InstallatorNavigationController::viewDidLoad() {
    setupConteinerPozition();
    viewControllers_.clear();
    pushViewController(BaseViewController::createInstanceWithName(
        QStringLiteral("LicenseAgreementViewController")));
    checkForJavaVersion();
}

void InstallatorNavigationController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    setupConteinerPozition();
}

void InstallatorNavigationController::setupConteinerPozition() {
    QWidget* container = conteinerView();
    if (!container)
        return;
    // Full width, its top edge 5 below the top of the frame's view.
    const QRect bounds = rect();
    container->setGeometry(bounds.x(), 5, bounds.width(), qRound(conteinerHeight()));
}

BaseViewController* InstallatorNavigationController::topViewController() const {
    return viewControllers_.empty() ? nullptr : viewControllers_.back().get();
}

void InstallatorNavigationController::presentVC(BaseViewController* page) {
    if (!page)
        return;
    QWidget* view = page->view();
    QWidget* container = conteinerView();
    view->setGeometry(container->rect());
    view->setParent(container);
    container->layout()->addWidget(view);
    view->show();
    page->addToParentViewController(this);
}

void InstallatorNavigationController::hideVC(BaseViewController* page, bool andRemove) {
    if (!page)
        return;
    QWidget* view = page->view();
    if (QWidget* container = conteinerView(); container && view->parentWidget() == container) {
        container->layout()->removeWidget(view);
        view->setParent(nullptr);
    }
    page->removeFromParentViewController();
    if (andRemove) {
        const auto found = std::find_if(
            viewControllers_.begin(), viewControllers_.end(),
            [page](const std::unique_ptr<BaseViewController>& held) { return held.get() == page; });
        if (found != viewControllers_.end())
            viewControllers_.erase(found);
    }
}

void InstallatorNavigationController::pushViewController(std::unique_ptr<BaseViewController> page) {
    if (!page)
        return;
    hideVC(topViewController(), false);
    BaseViewController* shown = page.get();
    viewControllers_.push_back(std::move(page));
    presentVC(shown);
    updateNavigationControls();
}

void InstallatorNavigationController::popViewController() {
    hideVC(topViewController(), true);
    if (BaseViewController* top = topViewController())
        presentVC(top);
    updateNavigationControls();
}

void InstallatorNavigationController::updateNavigationControls() {
    // The job owns the frame until it has run.
    std::shared_ptr<InstallatorNavigationController> self = weak_from_this().lock();
    if (!self)
        return;
    platform::mainQueueAsync([self = std::move(self)] { self->refreshNavigationControls(); });
}

void InstallatorNavigationController::refreshNavigationControls() {
    BaseViewController* top = topViewController();
    if (!top)
        return;
    // The page is asked in this order, and the Next title only when it cannot finish.
    backButton()->setText(top->backButtonTitle());
    backButton()->setEnabled(top->canGoBack());
    if (top->canFinish()) {
        nextButton()->setText(QStringLiteral("Finish"));
        nextButton()->setEnabled(true);
    } else {
        nextButton()->setText(top->nextButtonTitle());
        nextButton()->setEnabled(top->canGoNext());
    }
}

void InstallatorNavigationController::backButtonClick() {
    popViewController();
}

void InstallatorNavigationController::nextButtonClick() {
    BaseViewController* top = topViewController();
    if (!top)
        return;
    if (top->canFinish()) {
        platform::terminate();
        return;
    }
    top->goNext();
}

void InstallatorNavigationController::cancelButtonClick() {
    platform::Alert alert;
    alert.setAlertStyle(platform::AlertStyle::Warning);
    alert.setWindowTitle(bundleName());
    alert.setMessageText(QStringLiteral("Are you sure you want to exit?"));
    alert.addButtonWithTitle(QStringLiteral("Cancel"));
    alert.addButtonWithTitle(QStringLiteral("Exit"));
    if (alert.runModal() == platform::AlertSecondButtonReturn)
        platform::terminate();
}

void InstallatorNavigationController::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (nextButton()->isEnabled())
            nextButton()->click();
        event->accept();
        return;
    case Qt::Key_Escape:
        cancelButton()->click();
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void InstallatorNavigationController::setProgressTextViewVisible(bool visible) {
    progressTextViewVisible_ = visible;
    QWidget* frameWindow = window();
    QRect frame = frameWindow->geometry();
    const int height = visible ? qRound(conteinerHeight()) + 160 + 5 : 374 + 22;
    // The top edge stays; the window grows or shrinks at the bottom.
    frame.setHeight(height);
    progressTextView()->setHidden(!visible);
    frameWindow->setGeometry(frame);
}

void InstallatorNavigationController::logPregressText(const QString& text) {
    if (text.isEmpty())
        return;
    progressText_ = progressText_ + text + QLatin1Char('\n');
    QPlainTextEdit* log = progressTextView();
    log->setPlainText(progressText_);
    log->moveCursor(QTextCursor::End);
    log->ensureCursorVisible();
    log->verticalScrollBar()->setValue(log->verticalScrollBar()->maximum());
}

void InstallatorNavigationController::logInstructionsIfNeedIt() {
    // Always moved to the end; the line feed after the old copy stays behind.
    const QString instructionsText = report_texts::agentInstructions();
    progressText_.remove(instructionsText);
    progressTextView()->setPlainText(progressText_);
    logPregressText(instructionsText);
}

void InstallatorNavigationController::checkForJavaVersion() {
    const std::weak_ptr<InstallatorNavigationController> weakSelf = weak_from_this();
    InstallationModel::isJavacVersionValidWithFinishBlock([weakSelf](bool valid) {
        if (valid)
            return;
        if (const auto self = weakSelf.lock())
            self->showUnsupportedJavaVersionWitxExit(true);
    });
}

void InstallatorNavigationController::showUnsupportedJavaVersionWitxExit(bool exit) {
    platform::Alert alert;
    alert.setAlertStyle(platform::AlertStyle::Warning);
    alert.setWindowTitle(bundleName());
    alert.setMessageText(QStringLiteral("Error"));
    alert.setInformativeText(QStringLiteral("Unsupported Java version"));
    alert.addButtonWithTitle(QStringLiteral("Update Java"));
    alert.addButtonWithTitle(QStringLiteral("Close"));
    if (alert.runModal() == platform::AlertFirstButtonReturn) {
        const auto address = platform::Bundle::mainBundle().objectForInfoDictionaryKey(
            QStringLiteral("JavaDownloadURL"));
        if (address)
            platform::openURL(QUrl(*address));
    }
    if (exit)
        platform::terminate();
}

QPlainTextEdit* InstallatorNavigationController::progressTextView() const {
    return ui_->progressTextView;
}
QWidget* InstallatorNavigationController::conteinerView() const {
    return ui_->conteinerView;
}
QPushButton* InstallatorNavigationController::cancelButton() const {
    return ui_->cancelButton;
}
QPushButton* InstallatorNavigationController::backButton() const {
    return ui_->backButton;
}
QPushButton* InstallatorNavigationController::nextButton() const {
    return ui_->nextButton;
}

std::vector<BaseViewController*> InstallatorNavigationController::viewControllers() const {
    std::vector<BaseViewController*> pages;
    for (const auto& page : viewControllers_)
        pages.push_back(page.get());
    return pages;
}
