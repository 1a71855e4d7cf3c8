#pragma once

#include "Platform/Ui/UiHost.h"

#include <QList>
#include <deque>
#include <vector>

namespace testing {

// Stands in for every dialog and for leaving the application: alerts and choosers take their
// answers from a script, and everything asked is recorded. Installed for its lifetime.
class ScriptedUi final : public platform::UiHost {
public:
    ScriptedUi();
    ~ScriptedUi() override;
    ScriptedUi(const ScriptedUi&) = delete;
    ScriptedUi& operator=(const ScriptedUi&) = delete;

    // The next alert answers with this; without a scripted answer an alert answers 1000.
    void answerAlert(long response) { alertAnswers_.push_back(response); }
    // Stands for Escape or closing the alert's window: the alert answers as the native one does.
    static constexpr long escape = -1;
    void answerOpenPanel(long response, const QStringList& paths = {}) {
        panelAnswers_.push_back({response, paths});
    }

    const std::vector<platform::AlertContent>& alerts() const { return alerts_; }
    const std::vector<platform::OpenPanelOptions>& openPanels() const { return openPanels_; }
    const QList<QUrl>& openedURLs() const { return openedURLs_; }
    int beeps() const { return beeps_; }
    int terminations() const { return terminations_; }

    long runAlert(const platform::AlertContent& content) override;
    platform::OpenPanelAnswer runOpenPanel(const platform::OpenPanelOptions& options) override;
    void beep() override { ++beeps_; }
    bool openURL(const QUrl& url) override {
        openedURLs_.append(url);
        return true;
    }
    void terminate() override { ++terminations_; }
    void announce(QObject*, const QString& text) override { announcements_.append(text); }
    // What was said to assistive technology at once, in order.
    const QStringList& announcements() const { return announcements_; }

private:
    std::deque<long> alertAnswers_;
    std::deque<platform::OpenPanelAnswer> panelAnswers_;
    std::vector<platform::AlertContent> alerts_;
    std::vector<platform::OpenPanelOptions> openPanels_;
    QList<QUrl> openedURLs_;
    int beeps_ = 0;
    int terminations_ = 0;
    QStringList announcements_;
};

// Runs every job queued on the main queue so far, and the jobs those queue.
void drainMainQueue();

} // namespace testing
