#include "PropertyList.h"

#include "FileManager.h"

#include <QFile>
#include <cstdlib>
#include <plist/plist++.h>

namespace platform {

void* parsePropertyList(const QByteArray& data) {
    plist_t root = nullptr;
    if (!data.isEmpty())
        parseWith(&plist_from_memory, data.constData(), static_cast<uint32_t>(data.size()), &root);
    return root;
}

std::unique_ptr<PList::Dictionary> readDictionary(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray data = file.readAll();
    if (data.isEmpty())
        return nullptr;
    plist_t root = parsePropertyList(data);
    if (!root)
        return nullptr;
    if (plist_get_node_type(root) != PLIST_DICT) {
        plist_free(root);
        return nullptr;
    }
    // Takes ownership of the node.
    return std::make_unique<PList::Dictionary>(root);
}

bool writeDictionaryXml(const PList::Dictionary& dictionary, const QString& path,
                        QString* problem) {
    const std::string xml = dictionary.ToXml();
    return writeFileAtomically(path, QByteArray::fromStdString(xml), problem);
}

std::optional<QString> stringValue(const PList::Dictionary& dictionary, const QString& key) {
    const auto found = dictionary.Find(key.toStdString());
    if (found == dictionary.End() || found->second->GetType() != PLIST_STRING)
        return std::nullopt;
    return QString::fromStdString(static_cast<PList::String*>(found->second)->GetValue());
}

std::optional<QStringList> stringArrayValue(const PList::Dictionary& dictionary,
                                            const QString& key) {
    const auto found = dictionary.Find(key.toStdString());
    if (found == dictionary.End() || found->second->GetType() != PLIST_ARRAY)
        return std::nullopt;
    // Through the C nodes: libplist++ 2.2's Array::operator[] throws for every index.
    const plist_t array = found->second->GetPlist();
    QStringList values;
    const uint32_t size = plist_array_get_size(array);
    for (uint32_t i = 0; i < size; ++i) {
        const plist_t node = plist_array_get_item(array, i);
        if (!node || plist_get_node_type(node) != PLIST_STRING)
            return std::nullopt;
        char* text = nullptr;
        plist_get_string_val(node, &text);
        values.append(QString::fromUtf8(text ? text : ""));
        std::free(text);
    }
    return values;
}

bool boolValue(const PList::Dictionary& dictionary, const QString& key) {
    const auto found = dictionary.Find(key.toStdString());
    return found != dictionary.End() && found->second->GetType() == PLIST_BOOLEAN &&
           static_cast<PList::Boolean*>(found->second)->GetValue();
}

std::optional<qint64> integerValue(const PList::Dictionary& dictionary, const QString& key) {
    const auto found = dictionary.Find(key.toStdString());
    // PLIST_UINT before libplist 2.3, an alias of PLIST_INT since.
    if (found == dictionary.End() || found->second->GetType() != PLIST_UINT)
        return std::nullopt;
    uint64_t value = 0;
    plist_get_uint_val(found->second->GetPlist(), &value);
    return qint64(value);
}

void setStringArrayValue(PList::Dictionary& dictionary, const QString& key,
                         const QStringList& values) {
    PList::Array array;
    // Append stores a clone of the node it is given.
    for (const QString& value : values) {
        PList::String item(value.toStdString());
        array.Append(&item);
    }
    dictionary.Set(key.toStdString(), array);
}

} // namespace platform
