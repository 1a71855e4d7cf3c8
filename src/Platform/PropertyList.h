#pragma once

#include "Error.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace PList {
class Dictionary;
}

namespace platform {

// Reads a property list (XML or binary) whose root is a dictionary; null otherwise.
std::unique_ptr<PList::Dictionary> readDictionary(const QString& path);

// Writes the dictionary as an XML property list, atomically.
bool writeDictionaryXml(const PList::Dictionary& dictionary, const QString& path,
                        OptionalError* error = nullptr);

// The text value of a key; absent when missing or not a text.
std::optional<QString> stringValue(const PList::Dictionary& dictionary, const QString& key);
// The texts of an array value; absent when missing or not an array of texts.
std::optional<QStringList> stringArrayValue(const PList::Dictionary& dictionary,
                                            const QString& key);
// Whether a key holds the boolean true.
bool boolValue(const PList::Dictionary& dictionary, const QString& key);

void setStringArrayValue(PList::Dictionary& dictionary, const QString& key,
                         const QStringList& values);

} // namespace platform
