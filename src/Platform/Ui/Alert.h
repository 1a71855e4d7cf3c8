#pragma once

#include "UiHost.h"

namespace platform {

constexpr long AlertFirstButtonReturn = 1000;
constexpr long AlertSecondButtonReturn = 1001;

// A modal alert: set it up, then runModal blocks until a button is pressed.
class Alert {
public:
    void setAlertStyle(AlertStyle style) { content_.style = style; }
    void setWindowTitle(const QString& title) { content_.windowTitle = title; }
    void setMessageText(const QString& text) { content_.messageText = text; }
    void setInformativeText(const QString& text) { content_.informativeText = text; }
    void addButtonWithTitle(const QString& title) { content_.buttonTitles.append(title); }
    // The button that Escape and closing the alert answer with (0 for the first).
    void setEscapeButtonIndex(int index) { content_.escapeButton = index; }
    // The button that Return presses (0 for the first, which it is unless set).
    void setDefaultButtonIndex(int index) { content_.defaultButton = index; }
    const AlertContent& content() const { return content_; }

    // 1000 for the first button added, 1001 for the second, and so on.
    long runModal() const { return UiHost::current().runAlert(content_); }

private:
    AlertContent content_;
};

} // namespace platform
