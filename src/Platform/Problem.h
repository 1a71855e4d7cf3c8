#pragma once

#include <QString>

// Failures come back as false (or absent) with one line a user can read in a QString* problem,
// which may be null when the caller does not want the reason.
namespace platform {

// The problem of a failed system call: what was being done, then the system's own words.
QString posixProblem(int errorNumber, const QString& what);

inline void setProblem(QString* problem, const QString& text) {
    if (problem)
        *problem = text;
}

} // namespace platform
