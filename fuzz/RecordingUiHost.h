/*
 * Installs itself as the current UI host for its lifetime, turning beeps into a checkable number
 * and other UI requests into a crash.
 */
#pragma once

#include "Platform/Ui/UiHost.h"

#include <cstdlib>

// Counts beeps; anything else a formatter must never do.
class RecordingUiHost final : public platform::UiHost {
public:
    RecordingUiHost() { setCurrent(this); }
    ~RecordingUiHost() override { setCurrent(nullptr); }

    // Adds up across inputs while the host lives, so zero it before each check.
    int beeps = 0;

    long runAlert(const platform::AlertContent&) override { std::abort(); }
    platform::OpenPanelAnswer runOpenPanel(const platform::OpenPanelOptions&) override {
        std::abort();
    }
    void beep() override { ++beeps; }
    bool openURL(const QUrl&) override { std::abort(); }
    void terminate() override { std::abort(); }
};
