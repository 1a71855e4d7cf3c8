#pragma once

#include <QString>
#include <optional>

namespace platform {

// The failure report of a file or text operation.
struct Error {
    QString domain;
    qint64 code = 0;
    QString localizedDescription;

    friend bool operator==(const Error&, const Error&) = default;
};

// Absent means success.
using OptionalError = std::optional<Error>;

// The error of a failed system call, with a description a user can read.
Error posixError(int errorNumber, const QString& what);

} // namespace platform
