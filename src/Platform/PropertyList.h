#pragma once

#include "PlistParse.h"
#include "Problem.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>

namespace PList {
class Dictionary;
}

namespace platform {

// The root node of a property list in XML or binary form, for libplist's C interface (the
// caller frees it); null when the bytes are none.
void* parsePropertyList(const QByteArray& data);

// Reads a property list (XML or binary) whose root is a dictionary; null otherwise.
std::unique_ptr<PList::Dictionary> readDictionary(const QString& path);

// Writes the dictionary as an XML property list, atomically.
bool writeDictionaryXml(const PList::Dictionary& dictionary, const QString& path,
                        QString* problem = nullptr);

// The text value of a key; absent when missing or not a text.
std::optional<QString> stringValue(const PList::Dictionary& dictionary, const QString& key);
// The texts of an array value; absent when missing or not an array of texts.
std::optional<QStringList> stringArrayValue(const PList::Dictionary& dictionary,
                                            const QString& key);
// Whether a key holds the boolean true.
bool boolValue(const PList::Dictionary& dictionary, const QString& key);
// The value of a key that holds a whole number; absent when missing or not one.
std::optional<qint64> integerValue(const PList::Dictionary& dictionary, const QString& key);

void setStringArrayValue(PList::Dictionary& dictionary, const QString& key,
                         const QStringList& values);

} // namespace platform
