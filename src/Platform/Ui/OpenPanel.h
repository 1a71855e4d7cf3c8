/*
 * Collects the options of a file or folder chooser and hands them to the current UiHost, which
 * shows it and waits. Set the options first, then call runModal, and read URLs after it.
 */
#pragma once

#include "UiHost.h"

namespace platform {

// The native host answers with the plain numbers 1 and 0, so these values and that code must
// change together.
constexpr long ModalResponseOK = 1;
constexpr long ModalResponseCancel = 0;

// A modal chooser for files or folders.
class OpenPanel {
public:
    void setAllowsMultipleSelection(bool value) { options_.allowsMultipleSelection = value; }
    void setCanChooseFiles(bool value) { options_.canChooseFiles = value; }
    void setCanChooseDirectories(bool value) { options_.canChooseDirectories = value; }
    void setCanCreateDirectories(bool value) { options_.canCreateDirectories = value; }
    void setDirectoryURL(const QString& path) { options_.directory = path; }
    void setNameFilters(const QStringList& filters) { options_.nameFilters = filters; }
    void setTitle(const QString& title) { options_.title = title; }
    const OpenPanelOptions& options() const { return options_; }

    // ModalResponseOK when the user confirms; the chosen paths are then in URLs.
    long runModal() {
        OpenPanelAnswer answer = UiHost::current().runOpenPanel(options_);
        // Each run replaces the earlier paths, so a cancelled second run leaves URLs empty.
        paths_ = answer.response == ModalResponseOK ? answer.paths : QStringList();
        return answer.response;
    }
    const QStringList& URLs() const { return paths_; }

private:
    OpenPanelOptions options_;
    QStringList paths_;
};

} // namespace platform
