#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <mutex>
#include <optional>
#include <vector>

// The progress texts of one installation, for both the wizard and the unattended mode, saved
// into the installation folder at the end so that administrators find them afterwards.
//
// Safe to fill from any thread. Texts are kept as they come: secrets are masked where the
// installer puts them (the import arguments), never by looking for their text in other lines.
class InstallationLog {
public:
    explicit InstallationLog(QDateTime started = QDateTime::currentDateTime());

    // Keeps the text with the time it came (empty texts are dropped, as the log pane drops
    // them) and returns it.
    QString append(const QString& text, const QDateTime& at = QDateTime::currentDateTimeUtc());
    QStringList entries() const;

    const QDateTime& started() const { return started_; }
    // Whether a finish report ends the installation: the empty report after the registration,
    // the registration refused for an old Java, or no agent jar to run.
    static bool isFinalReport(const QString& finishText);
    // The saved file's text.
    QString text() const;
    // "Installation log 2026-12-31 04-20-06.log": it tells its date, and it must never look
    // like one of the agent's files (a ".jar" or ".properties" name) to the folder search.
    static QString fileNameForDate(const QDateTime& date);

    // Writes the log atomically into the folder under a name of its date (with a counter when
    // that name is taken), readable by the user only, and returns the file's path; absent, with
    // the problem, when it cannot. A link at the name is replaced, never written through. Each
    // line starts with the UTC time its text came at, "2026-12-31T04:20:06.123Z ".
    std::optional<QString> saveInFolder(const QString& folder, QString* problem = nullptr) const;

    // As saveInFolder, and where the folder cannot take it (it does not exist, or cannot be
    // written), into the user's state folder; the problem is the folder's when both fail.
    std::optional<QString> saveInFolderOrUserState(const QString& folder,
                                                   QString* problem = nullptr) const;

private:
    QDateTime started_;
    struct Entry {
        QDateTime at;
        QString text;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};
