#pragma once

#include "Platform/Error.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <mutex>
#include <optional>

// The progress texts of one installation, for both the wizard and the unattended mode, saved
// into the installation folder at the end so that administrators find them afterwards.
//
// Safe to fill from any thread. Texts are masked before they are kept: a secret handed to
// addSecret() never reaches the saved file.
class InstallationLog {
public:
    explicit InstallationLog(QDateTime started = QDateTime::currentDateTime());

    // Every later text has each occurrence of the secret replaced by asterisks, for secrets of
    // at least minimumSecretLength characters.
    static constexpr qsizetype minimumSecretLength = 4;
    void addSecret(const QString& secret);
    // Keeps the text (empty texts are dropped, as the log pane drops them) and returns it as
    // kept, masked.
    QString append(const QString& text);
    QString mask(const QString& text) const;
    QStringList entries() const;

    const QDateTime& started() const { return started_; }
    // Whether a finish report ends the installation: the empty report after the registration,
    // the registration refused for an old Java, or no agent jar to run.
    static bool isFinalReport(const QString& finishText);
    // "Installation log 2026-12-31 04-20-06.log": it tells its date, and it must never look
    // like one of the agent's files (a ".jar" or ".properties" name) to the folder search.
    static QString fileNameForDate(const QDateTime& date);

    // Writes the log atomically into the folder under a name of its date (with a counter when
    // that name is taken) and returns the file's path; absent, with the error, when it cannot.
    std::optional<QString> saveInFolder(const QString& folder,
                                        platform::OptionalError* error = nullptr) const;

private:
    QDateTime started_;
    mutable std::mutex mutex_;
    QStringList secrets_;
    QStringList entries_;
};
