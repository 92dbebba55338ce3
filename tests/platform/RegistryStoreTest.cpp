/*
 * Feeds registry export text to the store's parser and checks the keys, value types and raw bytes
 * that come out, along with the numbers of the lines it had to skip. Most tests parse from memory
 * with FromText; the last one writes files and checks the exact problem text that FromFile
 * reports. The helpers build UTF-16LE bytes, both as the expected data of text values and as whole
 * exports. A failed lookup is turned into a value of type 0, so it shows up as a mismatch.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Registry.h"
#include "platform/RegistryStore.h"
#include "platform/Unicode.h"

namespace {

using namespace std::string_view_literals;
using platform::BYTE;
using platform::RegistryStore;
using platform::RegistryValue;

constexpr std::u16string_view kDebugKey = u"HKEY_CURRENT_USER\\SOFTWARE\\Halvorn\\Brandwick\\Version 226\\DEBUG";

std::vector<BYTE> Utf16Bytes(std::u16string_view text) {
    std::vector<BYTE> bytes;
    for (char16_t c : text) bytes.insert(bytes.end(), {BYTE(c & 0xFF), BYTE(c >> 8)});
    return bytes;
}

// The text as a UTF-16LE export: the byte-order mark, then each unit low byte first.
std::string Utf16LeExport(std::string_view utf8) {
    const std::optional<std::u16string> units = platform::Utf8ToUtf16(utf8);
    EXPECT_TRUE(units.has_value());
    std::string bytes = "\xFF\xFE";
    // If the conversion failed, the check above has already recorded it, and only the byte-order
    // mark is returned.
    for (char16_t c : units.value_or(u"")) bytes += {char(c & 0xFF), char(c >> 8)};
    return bytes;
}

// The value's type and bytes, or type 0 with no bytes when it is missing.
RegistryValue Find(const RegistryStore& store, std::u16string_view key, std::u16string_view name) {
    const RegistryValue* value = store.FindValue(key, name);
    return value != nullptr ? *value : RegistryValue{};
}

// The type is compared as well as the data because a missing value and an empty one both have no
// bytes; only the type, 0 or REG_BINARY, tells them apart.
void ExpectValue(const RegistryStore& store, std::u16string_view key, std::u16string_view name, uint32_t type,
                 const std::vector<BYTE>& data) {
    const RegistryValue value = Find(store, key, name);
    EXPECT_EQ(value.type, type);
    EXPECT_EQ(value.data, data);
}

TEST(RegistryStoreTest, ReadsEveryValueFormOfAnExport) {
    // The first key uses CRLF line ends and the second plain LF, so one text covers both.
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
    // The heading, the blank lines, the comment and the continuation line of Blob must not be
    // counted as skipped.
    const RegistryStore store = RegistryStore::FromText(text, &skipped);
    EXPECT_TRUE(skipped.empty()) << testing::PrintToString(skipped);

    const std::u16string_view current = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvorn\\Brandwick\\Version 226\\CurrentVersion";
    // The doubled backslashes of the file become single ones. The text is then 9 units, and with
    // its terminator the stored value is 20 bytes.
    ExpectValue(store, current, u"PreferencesPath", platform::REG_SZ, Utf16Bytes(u"D:\\Prefs\\\0"sv));
    ExpectValue(store, current, u"Quoted \"name\"", platform::REG_SZ, Utf16Bytes(u"say \"hi\"\0"sv));
    ExpectValue(store, current, u"", platform::REG_SZ, Utf16Bytes(u"default \u00E9\0"sv));
    // A dword is stored as four bytes, low byte first: 0000002a gives 2a 00 00 00. The shorter FF
    // below is filled up with zeros, and the spaces around its equals sign do no harm.
    ExpectValue(store, kDebugKey, u"Count", platform::REG_DWORD, {0x2a, 0, 0, 0});
    ExpectValue(store, kDebugKey, u"Short", platform::REG_DWORD, {0xFF, 0, 0, 0});
    // The two lines joined by the backslash give one value of 8 + 8 = 16 bytes.
    ExpectValue(store, kDebugKey, u"Blob", platform::REG_BINARY,
                {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x04, 0x40});
    ExpectValue(store, kDebugKey, u"Empty", platform::REG_BINARY, {});
    // The number in parentheses becomes the type, and the bytes are kept as written.
    ExpectValue(store, kDebugKey, u"Multi", 7, {0x41, 0, 0, 0, 0, 0});
    // Even an empty text is stored with its terminator, hence two zero bytes.
    ExpectValue(store, kDebugKey, u"Text", platform::REG_SZ, {0, 0});

    // Only keys with a header of their own are listed, in file order; parents such as SOFTWARE are
    // not.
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
    // Both headers name the same key, so it is listed once. It has two values because PATH
    // replaced the data of Path and did not add a third.
    ASSERT_EQ(store.Keys().size(), 1u);
    EXPECT_EQ(store.Keys()[0].values.size(), 2u);
    ExpectValue(store, u"hkey_current_user\\software\\maker", u"path", platform::REG_SZ,
                Utf16Bytes(u"second\0"sv));
    EXPECT_TRUE(store.HasKey(u"HKEY_CURRENT_USER\\SOFTWARE"));  // on the path to a key
    EXPECT_TRUE(store.HasKey(u"HKEY_CURRENT_USER"));
    // SOFT is a prefix of the text but not a whole part of the path, so it is no key.
    EXPECT_FALSE(store.HasKey(u"HKEY_CURRENT_USER\\SOFT"));
    EXPECT_FALSE(store.HasKey(u"HKEY_LOCAL_MACHINE"));
    // A parent key exists but does not show the values of the keys below it.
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
    ASSERT_EQ(store.Keys().size(), 1u);
    const auto& values = store.Keys()[0].values;
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].name, u"v1");
    EXPECT_EQ(values[1].name, u"v11");
    EXPECT_EQ(values[2].name, u"v12");
    EXPECT_EQ(values[2].data, (std::vector<BYTE>{1, 2, 3}));
}

// The registry editor exports UTF-16LE with a byte-order mark by default; UTF-8 comes with
// or without one. Each reads the same keys and values.
TEST(RegistryStoreTest, ReadsUtf8AndUtf16LeExports) {
    // Holds a two-byte and a four-byte UTF-8 character. The second, U+1F3A8, lies outside the
    // basic plane and becomes the surrogate pair D83C DFA8, so it takes four bytes in the stored
    // value.
    const std::string text =
        "Windows Registry Editor Version 5.00\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\Halvorn\\Brandwick\\Version 226\\DEBUG]\r\n"
        "\"STYLE_PALETTE_ROOT_FOLDER\"=\"/home/st\xC3\xA9phane/\xF0\x9F\x8E\xA8\"\r\n"
        "\"Count\"=dword:0000002a\r\n";
    const std::vector<BYTE> folder = Utf16Bytes(u"/home/st\u00E9phane/\U0001F3A8\0"sv);
    for (const std::string& bytes : {text, "\xEF\xBB\xBF" + text, Utf16LeExport(text)}) {
        SCOPED_TRACE(testing::PrintToString(bytes.substr(0, 4)));
        std::vector<size_t> skipped;
        std::string problem;
        const RegistryStore store = RegistryStore::FromText(bytes, &skipped, &problem);
        EXPECT_TRUE(skipped.empty()) << testing::PrintToString(skipped);
        EXPECT_EQ(problem, "");
        ExpectValue(store, kDebugKey, u"STYLE_PALETTE_ROOT_FOLDER", platform::REG_SZ, folder);
        ExpectValue(store, kDebugKey, u"Count", platform::REG_DWORD, {0x2a, 0, 0, 0});
    }

    // UTF-16LE that is not well-formed gives no keys at all: an odd number of bytes, or an
    // unpaired surrogate (units low byte first).
    for (const std::string& bytes : {Utf16LeExport(text) + "x", Utf16LeExport(text) + std::string("\x00\xD8", 2)}) {
        std::string problem;
        // Passing null for the skipped lines is allowed when only the problem text is wanted.
        EXPECT_TRUE(RegistryStore::FromText(bytes, nullptr, &problem).Keys().empty());
        EXPECT_EQ(problem, "it starts with a UTF-16LE byte-order mark but is not well-formed UTF-16LE text");
    }
}

// What FromFile says of a file it cannot read, or reads in part; nothing of a whole file.
TEST(RegistryStoreTest, AFileThatCannotBeReadGivesAnEmptyStoreAndItsCause) {
    // The process number in the name keeps test runs at the same time out of each other's files.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("ov-registry-store-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // Returns the full path, so a case below can create its file and name it in one expression.
    // The stream is a temporary, closed at the end of its statement, so the bytes are on disk
    // before anything reads them.
    const auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return (folder / name).string();
    };
    const std::string key = "[HKEY_CURRENT_USER\\SOFTWARE]\n";
    std::string manyBadLines = key;
    // The bad lines are 2 to 13. The message names the first ten, 2 to 11, and sums up the others
    // as "2 more".
    for (int i = 0; i < 12; ++i) manyBadLines += "bad\n";
    struct Case {
        std::string path;
        std::string problem;
        size_t keys;
    };
    // The literal for odd.reg ends at its zero, leaving three bytes, an odd number. The one for
    // binary.reg holds zeros that must be kept, so its length of 13 is given; its first byte is a
    // separate literal because the E and F after it would be read as hex digits.
    const Case cases[] = {
        {(folder / "missing.reg").string(), "cannot be read: it does not exist; no keys are read from it", 0},
        {folder.string(), "cannot be read: it is a folder; no keys are read from it", 0},
        {write("plain.reg", "") + "/below.reg", "cannot be read: Not a directory; no keys are read from it", 0},
        {write("odd.reg", "\xFF\xFE[\0"), "cannot be read: it starts with a UTF-16LE byte-order mark but is not "
                                           "well-formed UTF-16LE text; no keys are read from it", 0},
        {write("binary.reg", std::string("\x7F" "ELF\x02\x01\x01\0\0\n\xC3\x28\n", 13)),
         "has lines that could not be used, which were skipped: lines 1 and 2", 0},
        {write("one.reg", key + "\"v\"=dword:1\n\"w\"=dword:xyz\n"),
         "has lines that could not be used, which were skipped: line 3", 1},
        {write("many.reg", manyBadLines),
         "has lines that could not be used, which were skipped: lines 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 and 2 more", 1},
        {write("good.reg", Utf16LeExport(key + "\"v\"=dword:1\n")), "", 1},
        {write("empty.reg", ""), "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Starts with other text, so the cases that expect an empty problem prove that FromFile
        // clears it.
        std::string problem = "not set";
        EXPECT_EQ(RegistryStore::FromFile(c.path, &problem).Keys().size(), c.keys);
        EXPECT_EQ(problem, c.problem);
    }
    std::filesystem::remove_all(folder);
    EXPECT_TRUE(RegistryStore::FromText("").Keys().empty());
}

}  // namespace
