#pragma once

#include "Error.h"

#include <QString>
#include <optional>

namespace platform {

// Reads a whole text file, detecting its encoding: a byte-order mark names UTF-8, UTF-16 or
// UTF-32; without one the file must be UTF-8. Absent, with the error, when the file cannot be
// read or does not decode.
std::optional<QString> readTextFile(const QString& path, OptionalError* error = nullptr);

// Writes the text in UTF-8 without a byte-order mark, atomically: readers see the old file or
// the whole new one, and a failed write leaves the old file as it was.
bool writeTextFileAtomically(const QString& path, const QString& text,
                             OptionalError* error = nullptr);

// Whether the text begins with the prefix, compared without regard to letter case or
// diacritical marks ("Pört=" begins with "port").
bool beginsWithIgnoringCaseAndDiacritics(const QString& text, const QString& prefix);

} // namespace platform
