/*
 * Shows alerts and file choosers with Qt's own dialogs and lets another host take their place.
 * Callers reach a host through UiHost::current, which gives the installed one or else a native one
 * made on first use. Both dialogs run a nested event loop and return once the user has answered.
 * Alert answers are button indexes counted from 1000, a numbering that runAlert and escapeAnswer
 * must share.
 */
#include "UiHost.h"

#include "Application.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <atomic>

namespace platform {
namespace {

QMessageBox::Icon iconFor(AlertStyle style) {
    switch (style) {
    case AlertStyle::Warning:
        return QMessageBox::Warning;
    case AlertStyle::Critical:
        return QMessageBox::Critical;
    case AlertStyle::Informational:
        break;
    }
    return QMessageBox::Information;
}

class NativeUiHost final : public UiHost {
public:
    long runAlert(const AlertContent& content) override {
        QMessageBox box(iconFor(content.style), content.windowTitle, content.messageText,
                        QMessageBox::NoButton, QApplication::activeWindow());
        box.setInformativeText(content.informativeText);
        // An absent or out-of-range default index falls back to the first button, so the index can
        // be used below without another check.
        const int defaultIndex = content.defaultButton && *content.defaultButton >= 0 &&
                                         *content.defaultButton < content.buttonTitles.size()
                                     ? *content.defaultButton
                                     : 0;
        // Kept in the order of adding, because a button's position in this list becomes its
        // answer. While the list is filled, its size is the index of the button about to be added.
        QList<QAbstractButton*> buttons;
        for (const QString& title : content.buttonTitles) {
            // The default button accepts; the rest only dismiss. The buttons stand in the order
            // they were added, whatever the style's order of roles.
            const auto role =
                buttons.size() == defaultIndex ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
            buttons.append(box.addButton(title, role));
        }
        if (buttons.isEmpty())
            buttons.append(box.addButton(QCoreApplication::translate("UiHost", "OK"),
                                         QMessageBox::AcceptRole));
        box.setDefaultButton(qobject_cast<QPushButton*>(
            buttons.at(qMin<qsizetype>(defaultIndex, buttons.size() - 1))));
        const long escape = content.buttonTitles.isEmpty() ? 1000 : escapeAnswer(content);
        // In range for any content: escapeAnswer stays below the number of titles, and without
        // titles the single OK button is index 0.
        box.setEscapeButton(buttons.at(escape - 1000));
        // The focus goes back where it was once the question is answered.
        const QPointer<QWidget> focused = QApplication::focusWidget();
        box.exec();
        if (focused) {
            focused->activateWindow();
            focused->setFocus(Qt::OtherFocusReason);
        }
        // Closing the window answers like Escape.
        const qsizetype index = buttons.indexOf(box.clickedButton());
        return index < 0 ? escape : 1000 + static_cast<long>(index);
    }

    OpenPanelAnswer runOpenPanel(const OpenPanelOptions& options) override {
        QFileDialog dialog(QApplication::activeWindow());
        if (!options.title.isEmpty())
            dialog.setWindowTitle(options.title);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // Folder mode needs files to be excluded, and picks a single folder whatever
        // allowsMultipleSelection says. With both kinds allowed, the dialog is a file chooser.
        if (options.canChooseDirectories && !options.canChooseFiles) {
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOption(QFileDialog::ShowDirsOnly, true);
        } else {
            dialog.setFileMode(options.allowsMultipleSelection ? QFileDialog::ExistingFiles
                                                               : QFileDialog::ExistingFile);
        }
        // A read-only dialog offers no way to create a folder.
        dialog.setOption(QFileDialog::ReadOnly, !options.canCreateDirectories);
        if (!options.directory.isEmpty())
            dialog.setDirectory(options.directory);
        // The same rule as in chooserNameFilters, so a change to one belongs in the other too.
        if (options.canChooseFiles && !options.nameFilters.isEmpty())
            dialog.setNameFilters(options.nameFilters + QStringList{QCoreApplication::translate(
                                                            "UiHost", "All files (*)")});
        // Starts out as response 0 with no paths, which is what a cancelled dialog returns.
        OpenPanelAnswer answer;
        if (dialog.exec() == QDialog::Accepted) {
            answer.response = 1;
            answer.paths = dialog.selectedFiles();
        }
        return answer;
    }

    void beep() override { QApplication::beep(); }

    bool openURL(const QUrl& url) override { return QDesktopServices::openUrl(url); }

    void terminate() override {
        QApplication::closeAllWindows();
        // Queued, so that it also ends an event loop that has not started yet.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    }
};

// Not owned: whoever installs a host keeps it alive until another one or null is set.
std::atomic<UiHost*> installed = nullptr;

} // namespace

// The text is not used here: the event only names the object, and assistive technology then asks
// the object what it says.
void UiHost::announce(QObject* object, const QString&) {
    QAccessibleEvent event(object, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

QStringList chooserNameFilters(const OpenPanelOptions& options) {
    if (!options.canChooseFiles || options.nameFilters.isEmpty())
        return {};
    return options.nameFilters +
           QStringList{QCoreApplication::translate("UiHost", "All files (*)")};
}

// Tries the explicit index, then the title "Cancel", then the last button. For "Retry", "Cancel",
// "Quit" with no index set, the answer is 1001; without "Cancel" among three titles it is 1002. An
// index out of range counts as absent, and an empty list gives 1000.
long escapeAnswer(const AlertContent& content) {
    const qsizetype count = content.buttonTitles.size();
    if (content.escapeButton && *content.escapeButton >= 0 && *content.escapeButton < count)
        return 1000 + *content.escapeButton;
    const qsizetype cancel = content.buttonTitles.indexOf(QStringLiteral("Cancel"));
    if (cancel >= 0)
        return 1000 + static_cast<long>(cancel);
    return 1000 + static_cast<long>(qMax<qsizetype>(count - 1, 0));
}

UiHost& UiHost::current() {
    static NativeUiHost native;
    UiHost* host = installed.load();
    return host ? *host : native;
}

void UiHost::setCurrent(UiHost* host) {
    installed.store(host);
}

} // namespace platform
