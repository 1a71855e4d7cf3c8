#pragma once

#include "InstallationSettings.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>
#include <functional>

// How an installation rewrites the agent settings file from its settings, bytes from bytes: its
// lines go to the top, and the old lines of their keys, commented or not, make way for them.
// The old file passes through line by line, so memory does not grow with it.
class SettingsRewrite {
public:
    explicit SettingsRewrite(const InstallationSettings& settings);

    // The new lines (UTF-8), joined by line feeds, without a final one.
    const QByteArray& newLines() const { return newLines_; }
    // Whether a line of the old file (UTF-8, without its line feed) stays.
    bool keeps(const QByteArray& line) const;
    // The values that are not written, one text each: a port that is no port, a value that
    // holds a line break (its key's old lines stay).
    const QStringList& problems() const { return problems_; }

    // The rewritten file: the new lines, then each old line that stays, each after a line feed.
    // nextOldLine hands out the old file's lines (false after the last).
    void write(const std::function<bool(QByteArray*)>& nextOldLine,
               const std::function<void(QByteArrayView)>& out) const;

private:
    QByteArray newLines_;
    QStringList removedPrefixes_;
    QStringList problems_;
};
