#include "Platform/PropertyList.h"

#include <QtTest>
#include <plist/plist.h>

using namespace platform;

namespace {
// plist_from_memory as libplist before 2.3 and from 2.3 on declare it.
int threeArgumentCalls = 0;
int fourArgumentCalls = 0;
void parseThree(const char*, uint32_t length, void** root) {
    ++threeArgumentCalls;
    *root = reinterpret_cast<void*>(uintptr_t(length));
}
int parseFour(const char*, uint32_t length, void** root, int* format) {
    ++fourArgumentCalls;
    *root = reinterpret_cast<void*>(uintptr_t(length));
    return format == nullptr ? 0 : -1;
}
} // namespace

class PropertyListTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Either form of libplist's parser is called with what it takes.
    void eitherParserForm() {
        void* root = nullptr;
        parseWith(&parseThree, "abc", 3, &root);
        QCOMPARE(threeArgumentCalls, 1);
        QCOMPARE(uintptr_t(root), uintptr_t(3));
        parseWith(&parseFour, "abcd", 4, &root);
        QCOMPARE(fourArgumentCalls, 1);
        QCOMPARE(uintptr_t(root), uintptr_t(4));
    }

    // The installed libplist reads both forms a property list comes in; anything else is none.
    void parsesXmlAndBinary_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("dictionary");
        plist_t dict = plist_new_dict();
        plist_dict_set_item(dict, "Label", plist_new_string("com.example.job"));
        char* bytes = nullptr;
        uint32_t length = 0;
        plist_to_xml(dict, &bytes, &length);
        QTest::newRow("XML") << QByteArray(bytes, int(length)) << true;
        std::free(bytes);
        bytes = nullptr; // libplist writes only into a null pointer
        plist_to_bin(dict, &bytes, &length);
        QTest::newRow("binary") << QByteArray(bytes, int(length)) << true;
        std::free(bytes);
        plist_free(dict);
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("not a property list") << QByteArray("\x01\x02\x03", 3) << false;
    }
    void parsesXmlAndBinary() {
        QFETCH(QByteArray, data);
        QFETCH(bool, dictionary);
        plist_t root = parsePropertyList(data);
        QCOMPARE(root != nullptr && plist_get_node_type(root) == PLIST_DICT, dictionary);
        if (root)
            plist_free(root);
    }
};

QTEST_GUILESS_MAIN(PropertyListTest)
#include "PropertyListTest.moc"
