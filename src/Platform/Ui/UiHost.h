#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace platform {

enum class AlertStyle { Warning, Informational, Critical };

// What a modal alert shows. Its buttons answer 1000, 1001, ... in the order they were added.
struct AlertContent {
    AlertStyle style = AlertStyle::Warning;
    QString windowTitle;
    QString messageText;
    QString informativeText;
    QStringList buttonTitles;
    // The button that Escape and closing the alert's window answer with, by index; absent: the
    // button titled "Cancel", or else the last one.
    std::optional<int> escapeButton;
    // The button that Return presses, by index; absent: the first one.
    std::optional<int> defaultButton;
};

// What Escape or closing the alert answers: 1000 for the first button, and so on.
long escapeAnswer(const AlertContent& content);

// What an open panel offers. An empty directory leaves the starting folder to the platform.
struct OpenPanelOptions {
    bool allowsMultipleSelection = false;
    bool canChooseFiles = true;
    bool canChooseDirectories = false;
    bool canCreateDirectories = false;
    QString directory;
    // What the chooser is for, as its window's title ("Choose Kestrune Driver").
    QString title;
    // Filters offered for files, as "Drivers (*.jar)"; the chooser always adds "All files".
    QStringList nameFilters;
};

// The filters a file chooser offers: the given ones, then always all files.
QStringList chooserNameFilters(const OpenPanelOptions& options);

struct OpenPanelAnswer {
    long response = 0;
    QStringList paths;
};

// Everything that waits on the user or leaves the application goes through here, so that tests
// can answer by script. Main thread only.
class UiHost {
public:
    virtual ~UiHost() = default;
    virtual long runAlert(const AlertContent& content) = 0;
    virtual OpenPanelAnswer runOpenPanel(const OpenPanelOptions& options) = 0;
    virtual void beep() = 0;
    virtual bool openURL(const QUrl& url) = 0;
    virtual void terminate() = 0;
    // Tells assistive technology at once, wherever the focus is, what the object now says (an
    // alert event for it).
    virtual void announce(QObject* object, const QString& text);

    // The native host unless a test has installed another; null puts the native one back.
    static UiHost& current();
    static void setCurrent(UiHost* host);
};

} // namespace platform
