#include "InstallatorNavigationController.h"

#include "InstallationModel/InstallationModel.h"
#include "InstallationModel/ReportTexts.h"
#include "Platform/Bundle.h"
#include "Platform/MainQueue.h"
#include "Platform/Ui/Alert.h"
#include "Platform/Ui/Application.h"
#include "ui_InstallatorNavigationController.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTimer>

namespace {

// The engine's step names, for the translation template: it names them outside a class, where
// lupdate does not find them.
[[maybe_unused]] const char* const stepNamesForTranslation[] = {
    QT_TRANSLATE_NOOP("InstallationOutcome", "Stopping the running agent"),
    QT_TRANSLATE_NOOP("InstallationOutcome", "Archiving the settings"),
    QT_TRANSLATE_NOOP("InstallationOutcome", "Copying the agent's files"),
    QT_TRANSLATE_NOOP("InstallationOutcome", "Writing the settings"),
    QT_TRANSLATE_NOOP("InstallationOutcome", "Handing over the passwords"),
    QT_TRANSLATE_NOOP("InstallationOutcome", "Registering the agent"),
    QT_TRANSLATE_NOOP("InstallationOutcome", "Waiting for the agent to answer"),
};

// The instructions as the engine words them, for the translation template.
[[maybe_unused]] const char* const instructionsForTranslation = QT_TRANSLATE_NOOP(
    "InstallatorNavigationController", "Use the StartAgent.sh script to launch the service.\n"
                                       "Use the RestartAgent.sh script to restart the service.\n"
                                       "Use the StopAgent.sh script to stop the service.\n");

// In the user's language; the English text is the key.
QString instructions() {
    const QByteArray english = report_texts::agentInstructions().toUtf8();
    return QCoreApplication::translate("InstallatorNavigationController", english.constData());
}

QString bundleName() {
    return platform::installerName();
}

// A combo box named by its label, as every other field is; on Linux Qt's own names it by
// the shown item.
class LabelledComboBox : public QAccessibleWidget {
public:
    explicit LabelledComboBox(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}
    QString text(QAccessible::Text kind) const override {
        const auto* box = static_cast<const QComboBox*>(widget());
        if (kind == QAccessible::Value)
            return box->currentText();
        if (kind == QAccessible::Name)
            return box->accessibleName();
        return QAccessibleWidget::text(kind);
    }
};

// The window's content is the window for assistive technology: a frame named by its title,
// which also tells how an installation ended.
QAccessibleInterface* frameAccessible(const QString& key, QObject* object) {
    if (key == QLatin1String("QComboBox")) {
        auto* box = qobject_cast<QComboBox*>(object);
        return box && !box->isEditable() && !box->accessibleName().isEmpty()
                   ? new LabelledComboBox(box)
                   : nullptr;
    }
    if (key != QLatin1String("InstallatorNavigationController"))
        return nullptr;
    auto* widget = qobject_cast<QWidget*>(object);
    return widget && widget->isWindow() ? new QAccessibleWidget(widget, QAccessible::Window)
                                        : nullptr;
}

} // namespace

InstallatorNavigationController::InstallatorNavigationController()
    : ui_(std::make_unique<Ui::InstallatorNavigationController>()) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(frameAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    ui_->setupUi(this);
    // Two lines of the log at least, however short the screen.
    progressTextView()->setMinimumHeight(2 * progressTextView()->fontMetrics().lineSpacing() +
                                         2 * progressTextView()->frameWidth() + 4);
    // The outcome line starts where the layout does, whatever its words' direction.
    progressStepLabel()->setAlignment(
        Qt::AlignAbsolute | Qt::AlignVCenter |
        (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
    // Without the log the container's fixed height fixes the window's; it stretches in width.
    applyHeightLimits();
    resize(width(), windowHeight(false));
    stepTimer_ = new QTimer(this);
    stepTimer_->setInterval(1000);
    connect(stepTimer_, &QTimer::timeout, this, [this] {
        refreshStepElapsed((QDateTime::currentMSecsSinceEpoch() - stepStartedMs_) / 1000);
    });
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
    // Full width, its top edge 5 below the top of the frame's view; only a screen too short
    // for the rows below takes from its height.
    const QRect bounds = rect();
    const int height =
        qBound(0, bounds.height() - 5 - heightBelowConteiner(), qRound(conteinerHeight()));
    container->setGeometry(bounds.x(), 5, bounds.width(), height);
    if (height != shownConteinerHeight_) {
        shownConteinerHeight_ = height;
        ui_->conteinerSpacer->changeSize(10, height + 5, QSizePolicy::Minimum, QSizePolicy::Fixed);
        layout()->invalidate();
    }
}

int InstallatorNavigationController::heightBelowConteiner() const {
    int height = ui_->buttonLayout->minimumSize().height();
    if (!progressTextView()->isHidden())
        height += progressTextView()->minimumHeight();
    if (!progressPane()->isHidden()) {
        const QWidget* pane = progressPane();
        height += pane->hasHeightForWidth() ? pane->heightForWidth(width())
                                            : pane->minimumSizeHint().height();
    }
    return height;
}

int InstallatorNavigationController::availableHeight() const {
    const QWidget* frameWindow = window();
    const QScreen* shownOn = frameWindow->screen();
    if (!shownOn)
        return QWIDGETSIZE_MAX;
    const int decoration = frameWindow->isVisible()
                               ? frameWindow->frameGeometry().height() - frameWindow->height()
                               : 0;
    return qMax(1, shownOn->availableGeometry().height() - decoration);
}

int InstallatorNavigationController::windowHeight(bool logVisible) const {
    const int laidOut = logVisible ? qRound(conteinerHeight()) + 160 + 5 : 374 + 22;
    return qMin(laidOut, availableHeight());
}

void InstallatorNavigationController::applyHeightLimits() {
    if (progressTextViewVisible_) {
        setMinimumHeight(windowHeight(true));
        setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        setFixedHeight(windowHeight(false));
    }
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
    setupTabOrder(page);
    if (QWidget* first = page->initialFirstResponder())
        first->setFocus(Qt::OtherFocusReason);
}

void InstallatorNavigationController::setupTabOrder(BaseViewController* page) {
    QWidget* view = page->view();
    QList<QWidget*> chain;
    // The page's own order, as its form gives it.
    for (QWidget* widget = view->nextInFocusChain(); widget && widget != view;
         widget = widget->nextInFocusChain()) {
        if (chain.contains(widget))
            break;
        if (view->isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus))
            chain.append(widget);
    }
    chain << backButton() << nextButton() << cancelButton();
    for (qsizetype i = 0; i + 1 < chain.size(); ++i)
        QWidget::setTabOrder(chain.at(i), chain.at(i + 1));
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
        // Back loses nothing typed: the next page made for this step shows it again.
        savedForms_[QString::fromLatin1(page->metaObject()->className())] = page->formState();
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
    if (const auto saved = savedForms_.find(QString::fromLatin1(shown->metaObject()->className()));
        saved != savedForms_.end() && !saved->second.isEmpty()) {
        shown->view();
        shown->restoreFormState(saved->second);
    }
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
    backButton()->setText(withAccessKey(top->backButtonTitle()));
    backButton()->setEnabled(top->canGoBack());
    const bool wasFinish = nextButton()->isEnabled() && !cancelButton()->isEnabled();
    if (top->canFinish()) {
        nextButton()->setText(withAccessKey(tr("Finish")));
        nextButton()->setAccessibleDescription(tr("Closes the installer"));
        nextButton()->setEnabled(true);
        // Finish is the only way on: nothing is left to cancel.
        cancelButton()->setEnabled(false);
        if (!wasFinish)
            nextButton()->setFocus(Qt::OtherFocusReason);
    } else {
        nextButton()->setText(withAccessKey(top->nextButtonTitle()));
        nextButton()->setAccessibleDescription(top->nextButtonDescription());
        nextButton()->setEnabled(top->canGoNext());
        cancelButton()->setEnabled(true);
    }
    // Nothing is left to choose while the run undoes itself before the end.
    if (exitsAfterUndo_)
        for (QPushButton* button : {backButton(), nextButton(), cancelButton()})
            button->setEnabled(false);
    top->navigationControlsDidRefresh();
}

void InstallatorNavigationController::backButtonClick() {
    popViewController();
}

void InstallatorNavigationController::nextButtonClick() {
    BaseViewController* top = topViewController();
    if (!top)
        return;
    if (top->canFinish()) {
        terminateApplication();
        return;
    }
    top->goNext();
}

bool InstallatorNavigationController::confirmExit() {
    platform::Alert alert;
    alert.setAlertStyle(platform::AlertStyle::Warning);
    alert.setWindowTitle(bundleName());
    alert.setMessageText(tr("Are you sure you want to exit?"));
    alert.addButtonWithTitle(tr("Cancel"));
    alert.addButtonWithTitle(tr("Exit"));
    alert.setEscapeButtonIndex(0);
    return alert.runModal() == platform::AlertSecondButtonReturn;
}

void InstallatorNavigationController::terminateApplication() {
    terminating_ = true;
    platform::terminate();
}

void InstallatorNavigationController::cancelButtonClick() {
    if (exitsAfterUndo_)
        return;
    if (confirmExit())
        exitApplication();
}

void InstallatorNavigationController::setRunningInstallation(QThread* worker,
                                                             std::function<void()> interrupt) {
    installationWorker_ = worker;
    interruptInstallation_ = std::move(interrupt);
}

void InstallatorNavigationController::exitApplication() {
    if (!installationWorker_ || !installationWorker_->isRunning()) {
        terminateApplication();
        return;
    }
    // The run undoes itself on its own thread; the window shows how that goes meanwhile.
    exitsAfterUndo_ = true;
    connect(installationWorker_, &QThread::finished, this,
            &InstallatorNavigationController::installationWorkerDidEnd, Qt::QueuedConnection);
    if (interruptInstallation_)
        interruptInstallation_();
    // The step's elapsed time would write over the line.
    stepTimer_->stop();
    step_.reset();
    const QString undoing = tr("Undoing the installation");
    progressStepLabel()->setText(undoing);
    logPregressText(tr("The installation is being undone; the installer ends when that is done."));
    platform::announce(progressStepLabel(), undoing);
    refreshNavigationControls();
    // It may have ended before the connection was made.
    if (installationWorker_->isFinished())
        installationWorkerDidEnd();
}

void InstallatorNavigationController::installationWorkerDidEnd() {
    if (std::exchange(exitsAfterUndo_, false))
        terminateApplication();
}

void InstallatorNavigationController::closeEvent(QCloseEvent* event) {
    if (terminating_) {
        event->accept();
        return;
    }
    // It closes by itself once the run is undone.
    if (exitsAfterUndo_) {
        event->ignore();
        return;
    }
    if (confirmExit()) {
        if (installationWorker_ && installationWorker_->isRunning()) {
            event->ignore();
            exitApplication();
            return;
        }
        event->accept();
        // Also a close that did not come from the frame ends the application in order.
        terminateApplication();
        return;
    }
    event->ignore();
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
    const int height = windowHeight(visible);
    // The top edge stays and the window grows or shrinks at the bottom, unless that would take
    // its bottom off the screen.
    frame.setHeight(height);
    if (const QScreen* shownOn = frameWindow->screen()) {
        const int bottom = shownOn->availableGeometry().bottom() -
                           (frameWindow->isVisible() ? frameWindow->frameGeometry().bottom() -
                                                           frameWindow->geometry().bottom()
                                                     : 0);
        if (frame.bottom() > bottom)
            frame.moveBottom(bottom);
    }
    progressTextView()->setHidden(!visible);
    if (!visible)
        progressPane()->setHidden(true);
    applyHeightLimits();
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
    // However short the log, its last line of text shows, not the empty lines after it.
    QTextBlock last = log->document()->lastBlock();
    while (last.isValid() && last.text().isEmpty() && last.previous().isValid())
        last = last.previous();
    QTextCursor lastText(last);
    lastText.movePosition(QTextCursor::EndOfBlock);
    log->setTextCursor(lastText);
    log->ensureCursorVisible();
}

void InstallatorNavigationController::logInstructionsIfNeedIt() {
    // Moved to the end; the line feed after the old copy stays behind. They name scripts that
    // only a folder holding them can run.
    const QString instructionsText = instructions();
    progressText_.remove(instructionsText);
    progressTextView()->setPlainText(progressText_);
    if (instructionsFolder_.isEmpty() ||
        !QFileInfo(QDir(instructionsFolder_).filePath(QStringLiteral("StartAgent.sh"))).isFile())
        return;
    logPregressText(instructionsText);
}

void InstallatorNavigationController::removeLoggedText(const QString& text) {
    if (text.isEmpty())
        return;
    const QString line = text + QLatin1Char('\n');
    const qsizetype found = progressText_.lastIndexOf(line);
    if (found < 0)
        return;
    progressText_.remove(found, line.size());
    progressTextView()->setPlainText(progressText_);
}

void InstallatorNavigationController::checkForJavaVersion() {
    const std::weak_ptr<InstallatorNavigationController> weakSelf = weak_from_this();
    const InstallationModel::JavacCheck javac = InstallationModel::checkJavac();
    if (javac == InstallationModel::JavacCheck::Supported)
        return;
    if (const auto self = weakSelf.lock())
        self->showUnsupportedJavaVersionWitxExit(true,
                                                 javac == InstallationModel::JavacCheck::Missing);
}

void InstallatorNavigationController::showUnsupportedJavaVersionWitxExit(bool exit, bool noJdk) {
    platform::Alert alert;
    alert.setAlertStyle(platform::AlertStyle::Warning);
    alert.setWindowTitle(bundleName());
    alert.setMessageText(tr("Error"));
    alert.setInformativeText(noJdk ? tr("No JDK installed") : tr("Unsupported Java version"));
    alert.addButtonWithTitle(noJdk ? tr("Download Java") : tr("Update Java"));
    alert.addButtonWithTitle(tr("Close"));
    if (alert.runModal() == platform::AlertFirstButtonReturn) {
        const auto address = platform::Bundle::mainBundle().objectForInfoDictionaryKey(
            QStringLiteral("JavaDownloadURL"));
        if (address)
            platform::openURL(QUrl(*address));
    }
    if (exit)
        terminateApplication();
}

void InstallatorNavigationController::installationDidStart() {
    step_.reset();
    outcome_.reset();
    progressBar()->setRange(0, installationStepCount);
    progressBar()->setValue(0);
    progressStepLabel()->setText(tr("Starting the installation"));
    progressStepLabel()->setWordWrap(false);
    progressBar()->show();
    statusIconLabel()->clear();
    progressPane()->show();
    // The fields lock: the focus goes to the log, whose lines tell how the run goes.
    progressTextView()->setFocus(Qt::OtherFocusReason);
    // Another run after a mended one: the title no longer tells the last outcome.
    window()->setWindowTitle(bundleName());
}

QString InstallatorNavigationController::withAccessKey(const QString& title) {
    static const char* const keyed[][2] = {
        {QT_TR_NOOP("Back"), QT_TR_NOOP("&Back")},
        {QT_TR_NOOP("Next"), QT_TR_NOOP("&Next")},
        {QT_TR_NOOP("Install"), QT_TR_NOOP("&Install")},
        {QT_TR_NOOP("Finish"), QT_TR_NOOP("&Finish")},
    };
    for (const auto& pair : keyed)
        if (title == tr(pair[0]) || title == tr(pair[1]))
            return tr(pair[1]);
    return title;
}

QString InstallatorNavigationController::stepText(InstallationStep step, qint64 elapsedSeconds) {
    const QString text = tr("[%1/%2] %3")
                             .arg(installationStepNumber(step))
                             .arg(installationStepCount)
                             .arg(installationStepName(step));
    if (elapsedSeconds < elapsedShownFromSeconds)
        return text;
    return tr("%1 (%2 s)").arg(text).arg(elapsedSeconds);
}

void InstallatorNavigationController::showInstallationStep(InstallationStep step) {
    // A step the run reached before it saw the exit must not replace "Undoing the installation".
    if (outcome_ || exitsAfterUndo_)
        return;
    progressPane()->show();
    step_ = step;
    stepStartedMs_ = QDateTime::currentMSecsSinceEpoch();
    // The steps before this one are done.
    progressBar()->setValue(installationStepNumber(step) - 1);
    refreshStepElapsed(0);
    stepTimer_->start();
}

void InstallatorNavigationController::refreshStepElapsed(qint64 elapsedSeconds) {
    if (!step_ || outcome_)
        return;
    const QString text = stepText(*step_, elapsedSeconds);
    progressStepLabel()->setText(text);
    progressBar()->setAccessibleDescription(text);
}

void InstallatorNavigationController::showInstallationOutcome(const InstallationOutcome& outcome) {
    outcome_ = outcome;
    stepTimer_->stop();
    progressPane()->show();
    const bool succeeded = outcome.succeeded();
    if (succeeded)
        progressBar()->setValue(progressBar()->maximum());
    const QString status = succeeded ? tr("Installation completed") : tr("Installation failed");
    // The line takes the bar's room: it says more than a full bar.
    progressBar()->hide();
    progressStepLabel()->setWordWrap(true);
    progressStepLabel()->setText(outcome.summary());
    progressBar()->setAccessibleDescription(status);
    const int size = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    statusIconLabel()->setPixmap(
        style()
            ->standardIcon(succeeded ? QStyle::SP_DialogApplyButton : QStyle::SP_MessageBoxCritical,
                           nullptr, this)
            .pixmap(size, size));
    statusIconLabel()->setAccessibleName(status);
    const QString name = bundleName();
    window()->setWindowTitle(name.isEmpty() ? status : tr("%1 - %2").arg(name, status));
    // Said at once, wherever the focus is.
    progressStepLabel()->setAccessibleName(outcome.summary());
    platform::announce(progressStepLabel(), outcome.summary());
}

QPlainTextEdit* InstallatorNavigationController::progressTextView() const {
    return ui_->progressTextView;
}
QProgressBar* InstallatorNavigationController::progressBar() const {
    return ui_->progressBar;
}
QLabel* InstallatorNavigationController::progressStepLabel() const {
    return ui_->progressStepLabel;
}
QLabel* InstallatorNavigationController::statusIconLabel() const {
    return ui_->statusIconLabel;
}
QWidget* InstallatorNavigationController::progressPane() const {
    return ui_->progressPane;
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
