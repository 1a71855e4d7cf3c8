#pragma once

#include "Problem.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace platform {

// Reads a whole text file, detecting its encoding: a byte-order mark names UTF-8, UTF-16 or
// UTF-32; without one the file must be UTF-8. Absent, with the problem, when the file cannot be
// read or does not decode.
std::optional<QString> readTextFile(const QString& path, QString* problem = nullptr);

// Writes the text in UTF-8 without a byte-order mark, atomically: readers see the old file or
// the whole new one, and a failed write leaves the old file as it was. A link at the path is
// written through (the agent settings file may be kept elsewhere).
bool writeTextFileAtomically(const QString& path, const QString& text, QString* problem = nullptr);

// A text file's lines as UTF-8, one at a time, with the encoding detected as readTextFile does:
// the pieces of the text split at every line feed, so a text that ends with one gives an empty
// last piece, and an empty text gives none. A UTF-8 file is read in small blocks, so memory does
// not grow with the file (only with its longest line).
class TextLineReader {
public:
    explicit TextLineReader(QString path);
    ~TextLineReader();
    TextLineReader(const TextLineReader&) = delete;
    TextLineReader& operator=(const TextLineReader&) = delete;

    bool open(QString* problem = nullptr);
    // The next piece; false after the last one, or when the text does not decode (problem()
    // then tells, and the pieces handed out before are not to be trusted).
    bool next(QByteArray* line);
    // Empty while nothing has failed.
    const QString& problem() const { return problem_; }

private:
    bool fill();
    bool fail(const QString& why);

    QString path_;
    int fd_ = -1;
    QByteArray block_;
    qsizetype position_ = 0;
    bool atEnd_ = false;
    bool anyText_ = false;
    bool done_ = false;
    // A file in UTF-16 or UTF-32, decoded whole.
    std::optional<QList<QByteArray>> decoded_;
    qsizetype decodedPosition_ = 0;
    QString problem_;
};

// Whether the text begins with the prefix, compared without regard to letter case or
// diacritical marks ("Pört=" begins with "port").
bool beginsWithIgnoringCaseAndDiacritics(const QString& text, const QString& prefix);

} // namespace platform
