/*
 * Gives the wizard's pages their shared behaviour: loading on first use, captions aligned with the
 * layout, file choosers, and the link between a model's reports and a page's callbacks. Loading
 * runs once, through view(), and ends with the alignment, which changeEvent repeats when the
 * direction changes later. The frame is known only between addToParentViewController and
 * removeFromParentViewController, so code that needs it tests navigationController() for null. The
 * callbacks may outlive the page and therefore hold it through a guarded pointer.
 */
#include "BaseViewController.h"

#include "Common/Formatters.h"
#include "Common/PathControl.h"
#include "InstallatorNavigationController.h"
#include "MainLayout.h"
#include "Platform/FileManager.h"
#include "Platform/MainQueue.h"
#include "Platform/Ui/OpenPanel.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>

namespace {

// The path without its last component: "/a/b" gives "/a", "/a" gives "/", "a" gives "".
QString deletingLastPathComponent(QString path) {
    // Trailing slashes go first, so "/a/b/" gives "/a" just as "/a/b" does. The size test keeps a
    // lone "/" from becoming empty.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    if (slash == 0)
        return QStringLiteral("/");
    return path.left(slash);
}

} // namespace

BaseViewController::BaseViewController(QWidget* parent) : QWidget(parent) {}

BaseViewController::~BaseViewController() = default;

std::unique_ptr<BaseViewController>
BaseViewController::createInstanceWithName(const QString& name) {
    return MainLayout::instantiateControllerWithIdentifier(name);
}

QWidget* BaseViewController::view() {
    if (!viewLoaded_) {
        // Set before loading, so that a call to view() from loadView or viewDidLoad returns the
        // page instead of loading it again. Formatters follow loadView because they need the
        // controls, and alignment comes last to include labels made in viewDidLoad.
        viewLoaded_ = true;
        loadView();
        attachFormatters(this);
        viewDidLoad();
        alignTextsToTheLayout();
    }
    return this;
}

void BaseViewController::alignTextsToTheLayout() {
    // Captions and headings start where the layout does, also when their own words run from
    // left to right (English under -reverse); the label would otherwise follow its text.
    for (QLabel* label : findChildren<QLabel*>()) {
        const Qt::Alignment vertical = label->alignment() & Qt::AlignVertical_Mask;
        // AlignAbsolute keeps Qt from swapping left and right for right-to-left content; the
        // vertical part is carried over unchanged.
        label->setAlignment(
            vertical | Qt::AlignAbsolute |
            (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
    }
}

void BaseViewController::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Before loading there is nothing to realign here, as view() does it at the end of loading.
    if (event->type() == QEvent::LayoutDirectionChange && viewLoaded_)
        alignTextsToTheLayout();
}

InstallatorNavigationController* BaseViewController::parentViewController() const {
    // The cast holds because addToParentViewController accepts no other type. The QPointer turns
    // null when the frame is destroyed.
    return static_cast<InstallatorNavigationController*>(parentViewController_.data());
}

InstallatorNavigationController* BaseViewController::navigationController() const {
    return parentViewController();
}

void BaseViewController::addToParentViewController(InstallatorNavigationController* parent) {
    parentViewController_ = parent;
}

void BaseViewController::removeFromParentViewController() {
    parentViewController_ = nullptr;
}

void BaseViewController::pathControlStartSelection(PathControl* control, bool canSelectFolder,
                                                   const QStringList& nameFilters) {
    // Guarded, since the focused widget may be destroyed while the chooser runs.
    const QPointer<QWidget> focused = QApplication::focusWidget();
    platform::OpenPanel panel;
    if (!canSelectFolder)
        panel.setNameFilters(nameFilters);
    panel.setAllowsMultipleSelection(false);
    panel.setCanChooseFiles(!canSelectFolder);
    panel.setCanChooseDirectories(canSelectFolder);
    panel.setCanCreateDirectories(canSelectFolder);
    // Titled by what is chosen, as the field is named.
    if (control && !control->accessibleName().isEmpty())
        panel.setTitle(tr("Choose %1").arg(control->accessibleName()));

    // A folder deleted since it was chosen must not stop the chooser.
    QString path = control && !control->URL().isEmpty() ? control->path() : QString();
    // Climbs to the nearest existing folder: for "/a/b/c.jar" with just "/a" left on disk it tries
    // the file, "/a/b", then "/a". A path of one character or none ends the loop without a
    // starting folder being set.
    while (path.size() > 1) {
        bool isDirectory = false;
        if (platform::fileExists(path, &isDirectory) && isDirectory) {
            panel.setDirectoryURL(path);
            break;
        }
        path = deletingLastPathComponent(path);
    }

    // Cancelling leaves the control's address as it was.
    if (panel.runModal() == platform::ModalResponseOK && !panel.URLs().isEmpty() && control)
        control->setURL(QUrl::fromLocalFile(panel.URLs().last()));
    // The chooser's window took the focus away.
    if (focused) {
        focused->activateWindow();
        focused->setFocus(Qt::OtherFocusReason);
    } else if (control) {
        control->setFocus(Qt::OtherFocusReason);
    }

    // Done after a cancelled choice too, so the page's hints are refreshed either way.
    if (InstallatorNavigationController* frame = navigationController())
        frame->updateNavigationControls();
}

void BaseViewController::setupModelCallbacks(
    const std::shared_ptr<InstallationModel>& installationModel, TextBlock progressBlock,
    ErrorBlock finishBlock) {
    if (!installationModel)
        return;
    if (!progressBlock)
        progressBlock = [](const QString&) {};
    if (!finishBlock)
        finishBlock = [](const OptionalError&) {};

    installationModel->setErrorBlock([progressBlock, finishBlock](const OptionalError& error) {
        if (!error)
            return;
        progressBlock(error->localizedDescription);
        finishBlock(error);
    });

    installationModel->setProgressBlock(
        [progressBlock](const QString& text) { progressBlock(text); });

    // The block is handed to the model itself, so a shared pointer in it could keep the model
    // alive through its own callback.
    const std::weak_ptr<InstallationModel> weakModel = installationModel;
    const QPointer<BaseViewController> weakPage = this;
    installationModel->setFinishBlock([progressBlock, finishBlock, weakModel,
                                       weakPage](const QString& text) {
        progressBlock(text);
        // The outcome is read from the text: "Stopped: error 5" holds both words, in whatever
        // case, and is reported as an error with code 1001, while "Stopped" alone counts as
        // success.
        const QString lowered = text.toLower();
        if (lowered.contains(QLatin1String("error")) && lowered.contains(QLatin1String("stopped")))
            finishBlock(Error{text, 1001, QString()});
        else
            finishBlock(std::nullopt);

        bool unsupportedJava = false;
        if (const std::shared_ptr<InstallationModel> model = weakModel.lock())
            unsupportedJava = model->hasUnsupportedJavaVersion();
        if (!unsupportedJava)
            return;
        // The page is only looked at on the main thread, where it is destroyed.
        const auto showAlert = [weakPage] {
            if (!weakPage)
                return;
            if (InstallatorNavigationController* frame = weakPage->navigationController())
                frame->showUnsupportedJavaVersionWitxExit(false);
        };
        if (platform::isMainThread())
            showAlert();
        else
            platform::mainQueueAsync(showAlert);
    });
}
