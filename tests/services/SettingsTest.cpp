// The repository's settings: the root folder from the registry, registry values and blobs,
// the separator collapse, the style-name file, and the option map. The host's utility
// library is never loaded in this program (StyleNameLookupTest covers it).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "RepositoryTestSupport.h"
#include "Settings.h"
#include "VrelRepository.h"
#include "platform/Bstr.h"
#include "platform/Variant.h"

namespace tovanel::testing {
namespace {

using platform::BYTE;
using platform::VARIANT;

// The store takes the root name as part of the key, while ReadRegistryValue takes the root as a
// constant and only the rest as the subkey; ReadRegistryValueByType therefore spells this key
// again without its root.
constexpr std::u16string_view kMachineKey =
    u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvorn\\Brandwick\\Version 226\\CurrentVersion";
constexpr std::u16string_view kUserKey =
    u"HKEY_CURRENT_USER\\SOFTWARE\\Halvorn\\Brandwick\\Version 226\\DEBUG";

// Reads by the stored length, so a zero inside the text would show up in a comparison instead of
// ending it. A value of another type records a test failure and then gives an empty text, so even
// a check that expects u"" fails for it. A null string pointer counts as empty text.
std::u16string TextOf(const VARIANT& value) {
    EXPECT_EQ(value.vt, platform::VT_BSTR);
    if (value.vt != platform::VT_BSTR || value.bstrVal == nullptr) return {};
    return std::u16string(value.bstrVal, platform::SysStringLen(value.bstrVal));
}

// The caller owns the allocated string: put the value in an Options, or clear it, or it leaks. The
// length is passed along, so the view needs no terminator.
VARIANT Text(std::u16string_view text) {
    VARIANT value;
    platform::VariantInit(&value);
    value.vt = platform::VT_BSTR;
    value.bstrVal = platform::SysAllocStringLen(text.data(), platform::UINT(text.size()));
    return value;
}

VARIANT Unsigned(uint32_t number) {
    VARIANT value;
    platform::VariantInit(&value);
    value.vt = platform::VT_UI4;
    value.ulVal = number;
    return value;
}

// An option map that clears its values at the end.
struct Options {
    OptionMap map;
    // Frees the strings the test put in as well as those GetOptions wrote into the map. LoadFile
    // lets its Options end before the tests look at the settings, so the repository has to keep
    // copies of its own.
    ~Options() {
        for (auto& [key, value] : map) platform::VariantClear(&value);
    }
};

// Builds a registry blob: the tag in bytes 0 to 3, filler in bytes 4 to 7, the value from byte 8.
// Blob(4, &half, 8) is 16 bytes long. The filler is 0xEE rather than zero, so a decoder that took
// the value from byte 4 would give a visibly wrong result.
std::vector<BYTE> Blob(uint32_t tag, const void* value, size_t size) {
    std::vector<BYTE> blob(8 + size, 0xEE);
    std::memcpy(blob.data(), &tag, 4);
    // With size 0 the value may be null, which gives a blob of the eight header bytes alone.
    if (size != 0) std::memcpy(blob.data() + 8, value, size);
    return blob;
}

class SettingsTest : public RepositoryFixture {
protected:
    // SetRootFolder(nullptr) makes the repository work out its folder again, so the registry has
    // to be installed before that call and stay until it is done. The result is copied out before
    // the guard clears the registry. The store is consumed, so each call needs one of its own.
    std::u16string RootFolderFrom(platform::RegistryStore store) {
        const InstalledRegistry registry(std::move(store));
        m_repository->SetRootFolder(nullptr);
        return m_repository->RootFolder();
    }
};

TEST_F(SettingsTest, RootFolderFromTheRegistry) {
    struct Case {
        const char* what;
        const char16_t* preferences;  // null: no value
        const char16_t* user;
        std::u16string_view expected;
    };
    // The rows fix the precedence: a non-empty user value, then non-empty preferences with the
    // materials subfolder appended, then the default. An empty value counts as a missing one.
    // Separators are collapsed in a single pass: in "/data///Prefs" the first two become one and
    // the third stays, which leaves "/data//Prefs".
    const Case cases[] = {
        {"no registry keys", nullptr, nullptr, u"/srv/Common/Materials/Quellmark/"},
        {"preferences without a trailing separator", u"/data/Prefs", nullptr,
         u"/data/Prefs/Materials/Quellmark/"},
        {"preferences with a trailing separator", u"/data/Prefs/", nullptr,
         u"/data/Prefs/Materials/Quellmark/"},
        {"empty preferences", u"", nullptr, u"/srv/Common/Materials/Quellmark/"},
        {"three separators become two", u"/data///Prefs", nullptr, u"/data//Prefs/Materials/Quellmark/"},
        {"the user's folder wins and gains a separator", u"/data/Prefs", u"/home/styles", u"/home/styles/"},
        {"the user's leading pair collapses", nullptr, u"//home/styles/", u"/home/styles/"},
        {"an empty user value keeps the candidate", u"/data/Prefs", u"", u"/data/Prefs/Materials/Quellmark/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew in each round, so that no value of one case reaches the next.
        platform::RegistryStore store;
        if (c.preferences != nullptr) store.SetString(kMachineKey, u"PreferencesPath", c.preferences);
        if (c.user != nullptr) store.SetString(kUserKey, u"STYLE_PALETTE_ROOT_FOLDER", c.user);
        EXPECT_EQ(RootFolderFrom(std::move(store)), c.expected);
    }
}

TEST_F(SettingsTest, RootFolderFromValuesOfOtherTypes) {
    // A number reads as its decimal text; a blob text as the text; a blob of an unknown tag
    // is empty and leaves the default; a value of another registry type keeps the default.
    platform::RegistryStore number;
    number.SetDword(kMachineKey, u"PreferencesPath", 42);
    EXPECT_EQ(RootFolderFrom(std::move(number)), u"42/Materials/Quellmark/");

    const char16_t text[] = u"/blob/prefs";
    platform::RegistryStore blob;
    // sizeof counts the terminator too: 12 characters, 24 bytes. It must not end up in the folder,
    // where it would stand before the added separator.
    blob.SetBinary(kUserKey, u"STYLE_PALETTE_ROOT_FOLDER", Blob(5, text, sizeof text));
    EXPECT_EQ(RootFolderFrom(std::move(blob)), u"/blob/prefs/");

    platform::RegistryStore unknownTag;
    unknownTag.SetBinary(kMachineKey, u"PreferencesPath", Blob(9, text, sizeof text));
    EXPECT_EQ(RootFolderFrom(std::move(unknownTag)), u"/srv/Common/Materials/Quellmark/");

    platform::RegistryStore otherType;
    // The bytes spell "/x" in UTF-16LE with a terminator, a usable folder by content, so getting
    // the default shows that the registry type alone rules the value out.
    otherType.SetValue(kMachineKey, u"PreferencesPath", 7, {'/', 0, 'x', 0, 0, 0});
    EXPECT_EQ(RootFolderFrom(std::move(otherType)), u"/srv/Common/Materials/Quellmark/");
}

// The registry file named by TOVANEL_REGISTRY, as the registry editor exports it by default
// (UTF-16LE with a byte-order mark), gives the root folder; a file that cannot be read is
// told in the debugger output and leaves the defaults.
TEST_F(SettingsTest, RootFolderFromARegistryExportFile) {
    // The process ID in the name keeps test programs running at the same time from sharing the
    // file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("settings-registry-" + std::to_string(::getpid()) + ".reg");
    const std::u16string text =
        u"Windows Registry Editor Version 5.00\r\n\r\n"
        u"[HKEY_CURRENT_USER\\SOFTWARE\\Halvorn\\Brandwick\\Version 226\\DEBUG]\r\n"
        u"\"STYLE_PALETTE_ROOT_FOLDER\"=\"/home/r\u00E9my/styles\"\r\n";
    // The byte-order mark FF FE comes first, then each character with its low byte first: U+00E9
    // becomes E9 00.
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) bytes += {char(c & 0xFF), char(c >> 8)};
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the repository reads the file.
    std::ofstream(file, std::ios::binary) << bytes;

    std::string told;
    const platform::DebugOutputHook previous =
        platform::SetDebugOutputHook([&](std::string_view piece) { told += piece; });
    ::setenv("TOVANEL_REGISTRY", file.c_str(), 1);
    // No store is installed here, so the keys come from the file. It is consulted again on each
    // recomputation: the same call after the file is removed gives the default and the message.
    m_repository->SetRootFolder(nullptr);
    EXPECT_EQ(m_repository->RootFolder(), u"/home/r\u00E9my/styles/");
    EXPECT_EQ(told, "");

    std::filesystem::remove(file);
    m_repository->SetRootFolder(nullptr);
    EXPECT_EQ(m_repository->RootFolder(), u"/srv/Common/Materials/Quellmark/");
    EXPECT_EQ(told, "registry file " + file.string() +
                        " (TOVANEL_REGISTRY) cannot be read: it does not exist; no keys are read from it\n");
    ::unsetenv("TOVANEL_REGISTRY");
    // The hook refers to the local text, so it must be replaced before the test returns. The
    // variable is unset for the same reason of order: later tests would otherwise look for the
    // removed file.
    platform::SetDebugOutputHook(previous);
}

// The registry stays installed for the whole test because the empty option in the second half
// falls back to it.
TEST_F(SettingsTest, RootFolderOptionTakesTheFolderAsGivenOrRecomputesWhenEmpty) {
    platform::RegistryStore store;
    store.SetString(kMachineKey, u"PreferencesPath", u"/data/Prefs");
    const InstalledRegistry registry(std::move(store));
    Options options;
    options.map[REPOSITORY_OPTION_ROOT_FOLDER] = Text(u"//my//folder");
    m_repository->SetOptions(options.map);
    // Only the closing separator is added. Unlike a folder from the registry, where
    // "//home/styles/" becomes "/home/styles/", doubled separators given through the option are
    // kept.
    EXPECT_EQ(m_repository->RootFolder(), u"//my//folder/");

    Options empty;
    empty.map[REPOSITORY_OPTION_ROOT_FOLDER] = Text(u"");
    m_repository->SetOptions(empty.map);
    EXPECT_EQ(m_repository->RootFolder(), u"/data/Prefs/Materials/Quellmark/");
}

TEST_F(SettingsTest, ReadRegistryValueByType) {
    platform::RegistryStore store;
    store.SetDword(kMachineKey, u"Number", 0x2a);
    store.SetString(kMachineKey, u"Text", u"hello");
    const double half = 2.5;
    store.SetBinary(kMachineKey, u"Blob", Blob(4, &half, sizeof half));
    store.SetValue(kMachineKey, u"Empty", platform::REG_BINARY, {});
    // Without its terminator, and with an odd byte count: the text ends with the data.
    store.SetValue(kMachineKey, u"Bare", platform::REG_SZ, {'a', 0, 'b', 0, 'c'});
    const InstalledRegistry registry(std::move(store));
    // The wrapper takes over the returned value and clears it. The fallback text differs from
    // every stored one, so a result of "default" can only mean that no usable value was found.
    const auto read = [](const char16_t* subKey, const char16_t* name) {
        return ScopedVariant(ReadRegistryValue(platform::HKEY_LOCAL_MACHINE, subKey, name, u"default"));
    };
    const char16_t* key = u"SOFTWARE\\Halvorn\\Brandwick\\Version 226\\CurrentVersion";

    const ScopedVariant number = read(key, u"number");  // names compare without case
    EXPECT_EQ(number.Get().vt, platform::VT_UI4);
    EXPECT_EQ(number.Get().ulVal, 0x2au);
    EXPECT_EQ(TextOf(read(key, u"Text").Get()), u"hello");
    const ScopedVariant blob = read(key, u"Blob");
    EXPECT_EQ(blob.Get().vt, platform::VT_R8);
    EXPECT_EQ(blob.Get().dblVal, 2.5);
    // Five bytes hold two whole characters, and the fifth byte is dropped.
    EXPECT_EQ(TextOf(read(key, u"Bare").Get()), u"ab");
    // A value that exists but holds no bytes gives the fallback, just like a missing name or a
    // missing key.
    EXPECT_EQ(TextOf(read(key, u"Empty").Get()), u"default");
    EXPECT_EQ(TextOf(read(key, u"Missing").Get()), u"default");
    EXPECT_EQ(TextOf(read(u"SOFTWARE\\Nowhere", u"Text").Get()), u"default");
}

TEST(RegistryBlobTest, DecodesEveryTagAndBoundsEveryRead) {
    const int32_t minusSeven = -7;
    const float quarter = 0.25f;
    const double half = 2.5;
    // The true value is 2 and not 1, so the test sees that any such nonzero number is turned into
    // VARIANT_TRUE rather than copied.
    const uint32_t yes = 2, no = 0;
    const char16_t terminated[] = u"ab\0cd";
    // Without a terminator, the end of the blob is the only thing that stops the read.
    const char16_t unterminated[] = {u'x', u'y'};

    const ScopedVariant asInt(DecodeRegistryBinaryValue(Blob(1, &minusSeven, 4)));
    EXPECT_EQ(asInt.Get().vt, platform::VT_INT);
    EXPECT_EQ(asInt.Get().intVal, -7);
    const ScopedVariant asI4(DecodeRegistryBinaryValue(Blob(2, &minusSeven, 4)));
    EXPECT_EQ(asI4.Get().vt, platform::VT_I4);
    EXPECT_EQ(asI4.Get().lVal, -7);
    const ScopedVariant asR4(DecodeRegistryBinaryValue(Blob(3, &quarter, 4)));
    EXPECT_EQ(asR4.Get().vt, platform::VT_R4);
    EXPECT_EQ(asR4.Get().fltVal, 0.25f);
    const ScopedVariant asR8(DecodeRegistryBinaryValue(Blob(4, &half, 8)));
    EXPECT_EQ(asR8.Get().vt, platform::VT_R8);
    EXPECT_EQ(asR8.Get().dblVal, 2.5);
    // The text ends at its first zero, so "cd" is left out although it lies within the blob. The
    // temporary wrapper lives until the end of the statement, which keeps the string valid while
    // TextOf copies it.
    EXPECT_EQ(TextOf(ScopedVariant(DecodeRegistryBinaryValue(Blob(5, terminated, sizeof terminated))).Get()),
              u"ab");
    EXPECT_EQ(
        TextOf(ScopedVariant(DecodeRegistryBinaryValue(Blob(5, unterminated, sizeof unterminated))).Get()),
        u"xy");
    std::vector<BYTE> oddText = Blob(5, unterminated, sizeof unterminated);
    oddText.push_back('z');
    EXPECT_EQ(TextOf(ScopedVariant(DecodeRegistryBinaryValue(oddText)).Get()), u"xy");
    // A complete header with no value bytes is an empty text, not an empty variant; TextOf checks
    // the type.
    EXPECT_EQ(TextOf(ScopedVariant(DecodeRegistryBinaryValue(Blob(5, nullptr, 0))).Get()), u"");
    const ScopedVariant truth(DecodeRegistryBinaryValue(Blob(6, &yes, 4)));
    EXPECT_EQ(truth.Get().vt, platform::VT_BOOL);
    EXPECT_EQ(truth.Get().boolVal, platform::VARIANT_TRUE);
    const ScopedVariant falsehood(DecodeRegistryBinaryValue(Blob(6, &no, 4)));
    EXPECT_EQ(falsehood.Get().boolVal, platform::VARIANT_FALSE);

    // Unknown tags, and values that do not fit the blob, are empty.
    struct Short {
        const char* what;
        std::vector<BYTE> blob;
    };
    // Leaves 15 bytes, 8 of header and 7 of value, one fewer than a double needs.
    std::vector<BYTE> r8Short = Blob(4, &half, 8);
    r8Short.pop_back();
    // The five-byte row carries the text tag but not the full header, so it is refused, whereas
    // the header-only text blob above is accepted.
    const Short empties[] = {
        {"unknown tag", Blob(7, &yes, 4)},
        {"no bytes", {}},
        {"three bytes", {1, 0, 0}},
        {"tag without the reserved bytes", {5, 0, 0, 0, 0}},
        {"INT without a value", Blob(1, nullptr, 0)},
        {"I4 with three value bytes", Blob(2, &minusSeven, 3)},
        {"R4 with two value bytes", Blob(3, &quarter, 2)},
        {"R8 with seven value bytes", r8Short},
        {"BOOL with one value byte", Blob(6, &yes, 1)},
    };
    for (const Short& s : empties) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(ScopedVariant(DecodeRegistryBinaryValue(s.blob)).Get().vt, platform::VT_EMPTY);
    }
}

TEST(ReplaceAllFromMapTest, ReplacesLeftToRightTryingPatternsInMapOrder) {
    EXPECT_EQ(CollapseDoubledSeparators(u"a//b"), u"a/b");
    // The first two separators become one and the scan goes on behind them, so the replacement
    // never pairs with the third.
    EXPECT_EQ(CollapseDoubledSeparators(u"///"), u"//");
    EXPECT_EQ(CollapseDoubledSeparators(u"////"), u"//");
    EXPECT_EQ(CollapseDoubledSeparators(u""), u"");
    // "ab" sorts before "b": at the position of "ab" it wins, and the scan resumes behind it.
    const std::map<std::u16string, std::u16string> patterns{{u"ab", u"X"}, {u"b", u"Y"}, {u"", u"never"}};
    // Traced: "ab" gives X, "b" gives Y, "ab" gives X, and "-c" matches nothing and is copied. The
    // empty pattern has to be passed over, since it would match everywhere without moving the scan
    // on.
    EXPECT_EQ(ReplaceAllFromMap(u"abbab-c", patterns), u"XYX-c");
}

// Style-name files, read through option key 5.
class StyleNameFileTest : public SettingsTest {
protected:
    // Goes through SetOptions rather than LoadStyleNameMap, so the path is handled as a caller's
    // option would be.
    void LoadFile(const fs::path& path) {
        Options options;
        options.map[REPOSITORY_OPTION_STYLE_MAP_PATH] = Text(Wide(path.string()));
        m_repository->SetOptions(options.map);
    }
    TempFolder m_folder;
};

TEST_F(StyleNameFileTest, SeparatorsByteOrderMarkLineEndsAndLaterKeys) {
    // Twelve lines give nine entries: the line without a separator and the one with invalid UTF-8
    // are skipped, and the second "twice" replaces the first. The mark has a literal of its own
    // because a hex escape would otherwise take in the F of "First".
    LoadFile(m_folder.Write("Quellmark.csv",
                            "\xEF\xBB\xBF"
                            "First\tone\r\n"
                            "tab\tbefore|bar,comma\n"
                            "bar|before,comma\n"
                            "comma,only\n"
                            "no separator at all\n"
                            "twice|early\n"
                            "twice|late\n"
                            "\tempty key\n"
                            "empty value|\n"
                            "Stahl\tAcier \xC3\xA9tir\xC3\xA9\n"
                            "bad\xFF|skipped\n"
                            "last,without line end"));
    const StyleNameMap expected{
        {u"First", u"one"},
        {u"tab", u"before|bar,comma"},
        {u"bar", u"before,comma"},
        {u"comma", u"only"},
        {u"twice", u"late"},
        {u"", u"empty key"},
        {u"empty value", u""},
        {u"Stahl", u"Acier \u00e9tir\u00e9"},
        {u"last", u"without line end"},
    };
    EXPECT_EQ(m_repository->Settings().styleMap, expected);
}

TEST_F(StyleNameFileTest, MapStyleNameAnswersTheStoredValueOrTheArgumentItself) {
    LoadFile(m_folder.Write("names.csv", "Steel|Stahl\n"));
    const char16_t* absent = u"Oak";
    // Compares pointers: a name without an entry comes back as the very argument, not as a copy.
    EXPECT_EQ(m_repository->MapStyleName(absent), absent);
    EXPECT_EQ(std::u16string_view(m_repository->MapStyleName(u"Steel")), u"Stahl");
    EXPECT_EQ(m_repository->MapStyleName(u"steel"), std::u16string_view(u"steel"));
    EXPECT_EQ(m_repository->MapStyleName(nullptr), nullptr);
}

TEST_F(StyleNameFileTest, AMissingFileEmptiesTheMapAndKeepsItsCollapsedPath) {
    LoadFile(m_folder.Write("names.csv", "Steel|Stahl\n"));
    // Makes sure there is an entry to lose; otherwise the empty map below would prove nothing.
    ASSERT_EQ(m_repository->Settings().styleMap.size(), 1u);
    LoadFile(m_folder.Path() / "missing//names.csv");
    EXPECT_TRUE(m_repository->Settings().styleMap.empty());
    EXPECT_EQ(m_repository->Settings().styleMapPath, Wide((m_folder.Path() / "missing/names.csv").string()));

    // An empty path, and a folder in place of a file, leave it empty as well.
    LoadFile("");
    EXPECT_TRUE(m_repository->Settings().styleMap.empty());
    LoadFile(m_folder.Path());
    EXPECT_TRUE(m_repository->Settings().styleMap.empty());
}

TEST_F(SettingsTest, WithoutTheHostLibraryNoPathLoadsNothing) {
    Options options;
    options.map[REPOSITORY_OPTION_LANGUAGE_ID] = Unsigned(0x0407);
    options.map[REPOSITORY_OPTION_LOCALE_NAME] = Text(u"de-DE");
    m_repository->SetOptions(options.map);
    // A null path asks for a file found through the host library. The language and locale set
    // above do not replace it, and the failed call leaves them as they were.
    EXPECT_EQ(m_repository->LoadStyleNameMap(nullptr), platform::E_NOTIMPL);
    EXPECT_TRUE(m_repository->Settings().styleMap.empty());
    EXPECT_EQ(m_repository->Settings().languageId, 0x0407u);
    EXPECT_EQ(m_repository->Settings().localeName, u"de-DE");
    EXPECT_EQ(m_repository->Settings().styleMapPath, u"");
}

TEST_F(SettingsTest, SetOptionsConvertsValuesAndSkipsThoseWithoutAForm) {
    Options options;
    options.map[REPOSITORY_OPTION_FLAGS] = Text(u"16");
    options.map[REPOSITORY_OPTION_LANGUAGE_ID] = Text(u"1031");
    VARIANT locale;
    platform::VariantInit(&locale);
    locale.vt = platform::VT_I4;
    locale.lVal = 7;
    options.map[REPOSITORY_OPTION_LOCALE_NAME] = locale;
    // An unknown key is passed over and does not stop the others from being applied.
    options.map[42] = Text(u"not an option");
    m_repository->SetOptions(options.map);
    EXPECT_EQ(m_repository->Settings().languageId, 1031u);
    EXPECT_EQ(m_repository->Settings().localeName, u"7");

    // A text that is no number, or a negative number, leaves the language as it was.
    Options bad;
    bad.map[REPOSITORY_OPTION_LANGUAGE_ID] = Text(u"German");
    m_repository->SetOptions(bad.map);
    EXPECT_EQ(m_repository->Settings().languageId, 1031u);
    VARIANT negative;
    platform::VariantInit(&negative);
    negative.vt = platform::VT_I4;
    // Must be refused rather than wrapped round to 0xFFFFFFFF.
    negative.lVal = -1;
    Options below;
    below.map[REPOSITORY_OPTION_LANGUAGE_ID] = negative;
    m_repository->SetOptions(below.map);
    EXPECT_EQ(m_repository->Settings().languageId, 1031u);

    Options flags;
    // The empty value only makes the key present, which is how a caller asks for a single option.
    // The flags were set by the first SetOptions call, so the check also shows that the two later
    // calls, which lack that key, left them alone.
    flags.map[REPOSITORY_OPTION_FLAGS] = VARIANT{};
    m_repository->GetOptions(flags.map);
    EXPECT_EQ(flags.map[REPOSITORY_OPTION_FLAGS].vt, platform::VT_UI4);
    EXPECT_EQ(flags.map[REPOSITORY_OPTION_FLAGS].ulVal, kMapStyleNames);
}

TEST_F(SettingsTest, GetOptionsFillsAnEmptyMapOrOnlyTheKeysPresent) {
    Options set;
    set.map[REPOSITORY_OPTION_ROOT_FOLDER] = Text(u"/styles");
    set.map[REPOSITORY_OPTION_LANGUAGE_ID] = Unsigned(0x0409);
    set.map[REPOSITORY_OPTION_LOCALE_NAME] = Text(u"en-US");
    m_repository->SetOptions(set.map);

    Options all;
    EXPECT_EQ(m_repository->GetOptions(all.map), platform::S_OK);
    // Stops the test here if a key is missing, because the lookups below would insert it.
    ASSERT_EQ(all.map.size(), 5u);
    EXPECT_EQ(all.map[REPOSITORY_OPTION_FLAGS].vt, platform::VT_UI4);
    EXPECT_EQ(all.map[REPOSITORY_OPTION_FLAGS].ulVal, 0u);
    EXPECT_EQ(TextOf(all.map[REPOSITORY_OPTION_ROOT_FOLDER]), u"/styles/");
    EXPECT_EQ(all.map[REPOSITORY_OPTION_LANGUAGE_ID].ulVal, 0x0409u);
    EXPECT_EQ(TextOf(all.map[REPOSITORY_OPTION_LOCALE_NAME]), u"en-US");
    EXPECT_EQ(TextOf(all.map[REPOSITORY_OPTION_STYLE_MAP_PATH]), u"");

    // Key 4 holds a number before: it is cleared and retyped; key 9 is left alone.
    Options some;
    some.map[REPOSITORY_OPTION_LOCALE_NAME] = Unsigned(5);
    some.map[9] = Text(u"mine");
    m_repository->GetOptions(some.map);
    ASSERT_EQ(some.map.size(), 2u);
    EXPECT_EQ(TextOf(some.map[REPOSITORY_OPTION_LOCALE_NAME]), u"en-US");
    EXPECT_EQ(TextOf(some.map[9]), u"mine");
}

}  // namespace
}  // namespace tovanel::testing
