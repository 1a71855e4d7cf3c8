/*
 * Plays the user for tests: each alert or open panel is recorded first, then answered from the
 * front of its queue.
 */
#include "ScriptedUi.h"

#include <QCoreApplication>

namespace testing {

ScriptedUi::ScriptedUi() {
    platform::UiHost::setCurrent(this);
}

ScriptedUi::~ScriptedUi() {
    platform::UiHost::setCurrent(nullptr);
}

long ScriptedUi::runAlert(const platform::AlertContent& content) {
    alerts_.push_back(content);
    if (alertAnswers_.empty())
        return 1000;
    const long answer = alertAnswers_.front();
    alertAnswers_.pop_front();
    // Escape is resolved only now, because its answer depends on the alert being shown.
    return answer == escape ? platform::escapeAnswer(content) : answer;
}

platform::OpenPanelAnswer ScriptedUi::runOpenPanel(const platform::OpenPanelOptions& options) {
    openPanels_.push_back(options);
    if (panelAnswers_.empty())
        return {0, {}};
    platform::OpenPanelAnswer answer = panelAnswers_.front();
    panelAnswers_.pop_front();
    return answer;
}

void drainMainQueue() {
    // Jobs queued by a job may need a later round; the fixed count ends the loop even if jobs keep
    // queueing more.
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

} // namespace testing
