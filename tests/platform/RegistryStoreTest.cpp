/*
 * Checks how RegistryStore parses the text of a registry export into keys and values and how it
 * finds them again. FromText builds the store and can report the numbers of the lines it skipped,
 * and FromFile does the same job from a path. The tests look values up through Find and
 * ExpectValue, or inspect Keys directly where the count and order matter. Values are compared as
 * raw bytes, so text is first turned into UTF-16 bytes by Utf16Bytes.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Registry.h"
#include "platform/RegistryStore.h"

namespace {

using namespace std::string_view_literals;
using platform::BYTE;
using platform::RegistryStore;
using platform::RegistryValue;

// Spelled with the root in capitals, the form in which the store reports it.
constexpr std::u16string_view kDebugKey = u"HKEY_CURRENT_USER\\SOFTWARE\\Halvorn\\Brandwick\\Version 226\\DEBUG";

std::vector<BYTE> Utf16Bytes(std::u16string_view text) {
    std::vector<BYTE> bytes;
    // Low byte first, the order in which the registry stores text: U+00E9 becomes E9 00.
    for (char16_t c : text) bytes.insert(bytes.end(), {BYTE(c & 0xFF), BYTE(c >> 8)});
    return bytes;
}

// The value's type and bytes, or type 0 with no bytes when it is missing.
RegistryValue Find(const RegistryStore& store, std::u16string_view key, std::u16string_view name) {
    const RegistryValue* value = store.FindValue(key, name);
    // Returns a copy, so a missing value becomes a failed comparison in ExpectValue instead of a
    // null access.
    return value != nullptr ? *value : RegistryValue{};
}

void ExpectValue(const RegistryStore& store, std::u16string_view key, std::u16string_view name, uint32_t type,
                 const std::vector<BYTE>& data) {
    const RegistryValue value = Find(store, key, name);
    EXPECT_EQ(value.type, type);
    EXPECT_EQ(value.data, data);
}

TEST(RegistryStoreTest, ReadsEveryValueFormOfAnExport) {
    // The text mixes what exports may contain: a byte order mark, CRLF and plain LF line ends, a
    // comment, a root in small letters, spaces around the equals sign and data continued on a
    // second line.
    const std::string text =
        "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
        "\r\n"
        "; settings of the host\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvorn\\Brandwick\\Version 226\\CurrentVersion]\r\n"
        "\"PreferencesPath\"=\"D:\\\\Prefs\\\\\"\r\n"
        "\"Quoted \\\"name\\\"\"=\"say \\\"hi\\\"\"\r\n"
        "@=\"default \xC3\xA9\"\r\n"
        "\n"
        "[hkey_current_user\\SOFTWARE\\Halvorn\\Brandwick\\Version 226\\DEBUG]\n"
        "\"Count\"=dword:0000002a\n"
        "\"Short\" = dword:FF\n"
        "\"Blob\"=hex:04,00,00,00,00,00,00,00,\\\n"
        "  00,00,00,00,00,00,04,40\n"
        "\"Empty\"=hex:\n"
        "\"Multi\"=hex(7):41,00,00,00,00,00\n"
        "\"Text\"=\"\"\n";
    std::vector<size_t> skipped;
    // Blank lines, the comment and the title line are not counted as skipped.
    const RegistryStore store = RegistryStore::FromText(text, &skipped);
    EXPECT_TRUE(skipped.empty()) << testing::PrintToString(skipped);

    const std::u16string_view current = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvorn\\Brandwick\\Version 226\\CurrentVersion";
    // The sv suffix keeps the null at the end of the literal. It stands for the terminator that
    // the store adds to text, so it must be among the expected bytes.
    ExpectValue(store, current, u"PreferencesPath", platform::REG_SZ, Utf16Bytes(u"D:\\Prefs\\\0"sv));
    ExpectValue(store, current, u"Quoted \"name\"", platform::REG_SZ, Utf16Bytes(u"say \"hi\"\0"sv));
    // The @ line sets the default value, which is found under the empty name.
    ExpectValue(store, current, u"", platform::REG_SZ, Utf16Bytes(u"default \u00E9\0"sv));
    // Numbers are stored low byte first: 0000002a becomes 2A 00 00 00.
    ExpectValue(store, kDebugKey, u"Count", platform::REG_DWORD, {0x2a, 0, 0, 0});
    // Fewer than eight digits are accepted and the value is filled up with zeros.
    ExpectValue(store, kDebugKey, u"Short", platform::REG_DWORD, {0xFF, 0, 0, 0});
    ExpectValue(store, kDebugKey, u"Blob", platform::REG_BINARY,
                {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x04, 0x40});
    ExpectValue(store, kDebugKey, u"Empty", platform::REG_BINARY, {});
    // The number in the brackets becomes the type, and the bytes are kept as written.
    ExpectValue(store, kDebugKey, u"Multi", 7, {0x41, 0, 0, 0, 0, 0});
    // Empty text still holds its terminator, two zero bytes.
    ExpectValue(store, kDebugKey, u"Text", platform::REG_SZ, {0, 0});

    ASSERT_EQ(store.Keys().size(), 2u);
    EXPECT_EQ(store.Keys()[1].path, kDebugKey);  // the root takes its usual spelling
}

TEST(RegistryStoreTest, NamesCompareWithoutCaseAndLaterValuesWin) {
    const RegistryStore store = RegistryStore::FromText(
        "[HKEY_CURRENT_USER\\Software\\Maker]\n"
        "\"Path\"=\"first\"\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\MAKER]\n"
        "\"PATH\"=\"second\"\n"
        "\"Other\"=dword:1\n");
    // Both headers name one key, as case does not count.
    ASSERT_EQ(store.Keys().size(), 1u);
    // Three value lines leave two values, because PATH replaces Path.
    EXPECT_EQ(store.Keys()[0].values.size(), 2u);
    ExpectValue(store, u"hkey_current_user\\software\\maker", u"path", platform::REG_SZ,
                Utf16Bytes(u"second\0"sv));
    EXPECT_TRUE(store.HasKey(u"HKEY_CURRENT_USER\\SOFTWARE"));  // on the path to a key
    EXPECT_TRUE(store.HasKey(u"HKEY_CURRENT_USER"));
    // Paths match by whole name parts, so the beginning of SOFTWARE is not enough.
    EXPECT_FALSE(store.HasKey(u"HKEY_CURRENT_USER\\SOFT"));
    // A root under which nothing is stored does not exist either.
    EXPECT_FALSE(store.HasKey(u"HKEY_LOCAL_MACHINE"));
    // A key that exists only as part of a longer path holds no values of its own.
    EXPECT_EQ(store.FindValue(u"HKEY_CURRENT_USER\\SOFTWARE", u"Path"), nullptr);
}

TEST(RegistryStoreTest, MalformedLinesAreSkippedAndTheirNeighboursKept) {
    // Each bad line stands between two good ones; values after a bad header are lost.
    const std::string text =
        "[HKEY_CURRENT_USER\\A]\n"           // 1
        "\"v1\"=dword:1\n"                   // 2
        "\"unterminated=\"x\"\n"             // 3
        "\"v2\"=\"a\\tb\"\n"                 // 4  an escape other than \\ and \"
        "\"v3\"=dword:123456789\n"           // 5  nine digits
        "\"v4\"=dword:xyz\n"                 // 6
        "\"v5\"=hex:1,22,333\n"              // 7  a three-digit byte
        "\"v6\"=hex:01,\n"                   // 8  a trailing comma
        "\"v7\"=hex(zz):01\n"                // 9
        "\"v8\"=\"text\" trailing\n"         // 10
        "\"v9\"=-\n"                         // 11 a deletion
        "\"v10\"\n"                          // 12 no data
        "\"\xC3\x28\"=dword:1\n"             // 13 a name that is not UTF-8
        "garbage\n"                          // 14
        "\"v11\"=dword:2\n"                  // 15
        "[HKEY_CLASSES_ROOT\\B]\n"           // 16 a root this registry does not hold
        "\"lost\"=dword:3\n"                 // 17
        "[-HKEY_CURRENT_USER\\C]\n"          // 18 a deletion
        "\"lost\"=dword:3\n"                 // 19
        "[HKEY_CURRENT_USER\\D\\\\E]\n"      // 20 an empty name part
        "[HKEY_CURRENT_USER\\F\n"            // 21 no closing bracket
        "[HKEY_CURRENT_USER\\A]\n"           // 22
        "\"v12\"=hex:01,\\\n"                // 23 continued...
        "  02,\\\n"                          // 24
        "  03\n"                             // 25 ...to here
        "\"v13\"=hex:01,\\";                 // 26 a continuation at the end of the text
    std::vector<size_t> skipped;
    const RegistryStore store = RegistryStore::FromText(text, &skipped);
    EXPECT_EQ(skipped, (std::vector<size_t>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 18, 19, 20, 21, 26}));
    // Rejected headers leave no key behind, and the second header for A adds to the first.
    ASSERT_EQ(store.Keys().size(), 1u);
    const auto& values = store.Keys()[0].values;
    // Of the values, v1 and v11 come from the first block of A and v12 from the block that reopens
    // it. The order of the file is kept.
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].name, u"v1");
    EXPECT_EQ(values[1].name, u"v11");
    EXPECT_EQ(values[2].name, u"v12");
    EXPECT_EQ(values[2].data, (std::vector<BYTE>{1, 2, 3}));
}

TEST(RegistryStoreTest, AFileThatCannotBeReadGivesAnEmptyStore) {
    EXPECT_TRUE(RegistryStore::FromFile("/nonexistent/registry.reg").Keys().empty());
    // The path exists but is a folder, which cannot be read as a file.
    EXPECT_TRUE(RegistryStore::FromFile(std::filesystem::temp_directory_path().string()).Keys().empty());
    EXPECT_TRUE(RegistryStore::FromText("").Keys().empty());
}

}  // namespace
