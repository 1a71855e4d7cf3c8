#pragma once

#include <QObject>

// The application's delegate: nothing to do once launching has finished.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    void applicationDidFinishLaunching() {}
};
