#pragma once

#include "Error.h"

#include <QStringList>
#include <optional>

namespace platform {

// The entry names of a folder, one level deep, hidden ones included, in the order the file
// system lists them; absent, with the error, when the folder cannot be read.
std::optional<QStringList> contentsOfDirectory(const QString& path, OptionalError* error = nullptr);

// Whether the path exists (a link is followed), and whether it is a folder.
bool fileExists(const QString& path, bool* isDirectory = nullptr);

// Creates the folder with any missing parents; an existing folder is no failure.
bool createDirectory(const QString& path, OptionalError* error = nullptr);

// Removes a file, or a folder with its contents.
bool removeItem(const QString& path, OptionalError* error = nullptr);

// Copies a file, keeping its permission bits; fails when the destination exists.
bool copyItem(const QString& source, const QString& destination, OptionalError* error = nullptr);

// Writes the data to a temporary file beside the target and then puts it in the target's place,
// so that readers see the old or the whole new file. Every write is checked: a short write (a
// full disk, a file size limit) fails, and leaves the target as it was. An existing target's
// permission bits are kept.
bool writeFileAtomically(const QString& path, const QByteArray& data,
                         OptionalError* error = nullptr);

} // namespace platform
