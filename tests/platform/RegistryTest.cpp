/*
 * Checks the registry calls in two settings: against a store that the fixture installs, and
 * against an export file named by an environment variable. The first group covers opening keys,
 * the size rules of a query, the error codes and the life of an open handle. The second changes
 * the file between opens and watches both the results and the messages sent to the debugger
 * output. The installed store, the environment variable and the output hook are shared by the
 * whole process, so each has to be put back after use.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/DebugOutput.h"
#include "platform/Registry.h"
#include "platform/RegistryStore.h"

namespace {

using namespace platform;

// Has no root in front, because the open call takes the root as a handle; SetUp adds it for the
// store, whose keys are full paths.
constexpr const char16_t* kDebugKey = u"SOFTWARE\\Halvorn\\Brandwick\\Version 226\\DEBUG";

class RegistryTest : public testing::Test {
protected:
    void SetUp() override {
        RegistryStore store;
        const std::u16string key = std::u16string(u"HKEY_CURRENT_USER\\") + kDebugKey;
        store.SetString(key, u"STYLE_PALETTE_ROOT_FOLDER", u"D:\\Styles");
        store.SetDword(key, u"Count", 42);
        const BYTE blob[] = {6, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
        store.SetBinary(key, u"Blob", blob);
        // Present but without data, which a query must report as success with size 0 and not as a
        // missing value.
        store.SetBinary(key, u"Nothing", {});
        // A text stored without its terminator, as another writer may leave it.
        store.SetValue(key, u"Unterminated", REG_SZ, {'a', 0, 'b', 0});
        // The empty name stands for the key's default value, which a query reaches with a null
        // name.
        store.SetString(key, u"", u"default");
        InstallRegistryStore(std::move(store));
    }
    void TearDown() override { ClearRegistryStore(); }

    // The caller has to close the returned key. If opening fails, the check records it and the
    // result stays null.
    HKEY Open(const char16_t* subKey = kDebugKey) {
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, subKey, 0, KEY_READ | KEY_WOW64_32KEY, &key), ERROR_SUCCESS);
        return key;
    }
};

TEST_F(RegistryTest, KeysOpenInEitherViewWithoutCaseAndOnThePathToAKey) {
    // The store has one set of keys, so asking for the 32-bit view or for none must find the same
    // key.
    for (REGSAM access : {KEY_READ | KEY_WOW64_32KEY, KEY_READ}) {
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"software\\HALVORN\\Brandwick\\version 226\\debug", 0, access,
                               &key),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    }
    // The store has no values at this key; it exists only as part of a longer path, yet it opens
    // and can serve as the parent of a relative open.
    HKEY parent = Open(u"SOFTWARE\\Halvorn");
    HKEY child = nullptr;
    ASSERT_EQ(RegOpenKeyEx(parent, u"Brandwick\\Version 226\\DEBUG", 0, KEY_READ, &child), ERROR_SUCCESS);
    DWORD value = 0;
    DWORD size = sizeof value;
    EXPECT_EQ(RegQueryValueEx(child, u"Count", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 42u);
    EXPECT_EQ(RegCloseKey(child), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(parent), ERROR_SUCCESS);

    // Starts as a non-null pointer, so the check after the call proves that a failed open sets the
    // result to null.
    HKEY missing = reinterpret_cast<HKEY>(&value);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"SOFTWARE\\Halv", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kDebugKey, 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, QueryFollowsTheSizeContract) {
    HKEY key = Open();
    DWORD type = 0;
    DWORD size = 0;
    // Size first, as the service asks: the text counts its terminator.
    ASSERT_EQ(RegQueryValueEx(key, u"style_palette_root_folder", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    // "D:\Styles" has 9 units, and with the terminator 10, which makes 20 bytes.
    EXPECT_EQ(size, 20u);

    // Four spare bytes and the 0xEE filling show how far a query writes. The first attempt offers
    // 19 bytes, one too few: it must fail, yet still report the type and the 20 bytes needed.
    std::vector<BYTE> buffer(size + 4, 0xEE);
    DWORD capacity = size - 1;
    type = 0;
    EXPECT_EQ(RegQueryValueEx(key, u"STYLE_PALETTE_ROOT_FOLDER", nullptr, &type, buffer.data(), &capacity),
              ERROR_MORE_DATA);
    EXPECT_EQ(capacity, 20u);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(buffer[0], 0xEE);  // nothing written

    capacity = DWORD(buffer.size());
    ASSERT_EQ(RegQueryValueEx(key, u"STYLE_PALETTE_ROOT_FOLDER", nullptr, nullptr, buffer.data(), &capacity),
              ERROR_SUCCESS);
    // The size goes in as the capacity, 24, and comes back as the bytes used, 20.
    EXPECT_EQ(capacity, 20u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer.data())), u"D:\\Styles");
    EXPECT_EQ(buffer[20], 0xEE);  // nothing beyond the value

    // Stored without terminator: the size says so.
    ASSERT_EQ(RegQueryValueEx(key, u"Unterminated", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    // Two units of two bytes each: the query adds no terminator and does not count one, so a
    // reader cannot rely on the text ending in zero.
    EXPECT_EQ(size, 4u);

    // Empty data: size 0, and a zero-sized buffer suffices.
    ASSERT_EQ(RegQueryValueEx(key, u"Nothing", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(size, 0u);
    // size is still 0 from the query before, so this passes a real buffer with no capacity.
    EXPECT_EQ(RegQueryValueEx(key, u"Nothing", nullptr, &type, buffer.data(), &size), ERROR_SUCCESS);

    // Type only; a null name reads the default value.
    EXPECT_EQ(RegQueryValueEx(key, u"Blob", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    ASSERT_EQ(RegQueryValueEx(key, nullptr, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    // "default" and its terminator are 8 units, so 16 bytes.
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(RegistryTest, ErrorsOfQueryOpenAndClose) {
    HKEY key = Open();
    DWORD size = 4;
    DWORD reserved = 0;
    BYTE data[4];
    // size is 4, enough for Count, so each error here comes from the argument under test and not
    // from a buffer that is too small.
    EXPECT_EQ(RegQueryValueEx(key, u"Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueEx(key, u"Count", &reserved, nullptr, data, &size), ERROR_INVALID_PARAMETER);
    // A buffer without a size is refused, since its capacity would be unknown; leaving out both is
    // allowed.
    EXPECT_EQ(RegQueryValueEx(key, u"Count", nullptr, nullptr, data, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kDebugKey, 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
    HKEY other = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kDebugKey, 1, KEY_READ, &other), ERROR_INVALID_PARAMETER);

    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // A closed handle has to be recognised as such by close, query and open alike, so its value
    // must still be checkable after the first close.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);  // closed already
    EXPECT_EQ(RegQueryValueEx(key, u"Count", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyEx(key, nullptr, 0, KEY_READ, &other), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
    // The predefined roots are not opened by anyone, and closing one succeeds.
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
}

TEST_F(RegistryTest, AnOpenKeyKeepsTheStoreItWasOpenedIn) {
    HKEY key = Open();
    // Clearing only affects later opens through a root. The open handle still reads the old store,
    // and so does a key opened from it; the null subkey opens the same key again.
    ClearRegistryStore();
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueEx(key, u"Count", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    HKEY child = nullptr;
    EXPECT_EQ(RegOpenKeyEx(key, nullptr, 0, KEY_READ, &child), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(child), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

// Without an installed store the registry is the file named by TOVANEL_REGISTRY.
class RegistryFileTest : public testing::Test {
protected:
    // An installed store would hide the file, so it is cleared first. The path is only made up
    // here: each test starts with no file there.
    void SetUp() override {
        ClearRegistryStore();
        m_path = std::filesystem::temp_directory_path() / ("ov-registry-" + std::to_string(getpid()) + ".reg");
    }
    void TearDown() override {
        unsetenv("TOVANEL_REGISTRY");
        std::filesystem::remove(m_path);
    }
    std::filesystem::path m_path;
};

TEST_F(RegistryFileTest, TheFileIsReadWhenAKeyIsOpened) {
    HKEY key = nullptr;
    unsetenv("TOVANEL_REGISTRY");
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    // The variable now names a file that does not exist yet, which gives the same result as no
    // variable at all.
    setenv("TOVANEL_REGISTRY", m_path.c_str(), 1);
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);

    // Nothing is reset between writing the file and the next open, so the open itself must notice
    // that the file has appeared.
    std::ofstream(m_path) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvorn]\n\"PreferencesPath\"=\"D:\\\\Prefs\"\n";
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Halvorn", 0, KEY_READ | KEY_WOW64_32KEY, &key),
              ERROR_SUCCESS);
    // The 32 bytes are more than the 18 that the value needs: 8 units and the terminator.
    char16_t text[16] = {};
    DWORD size = sizeof text;
    ASSERT_EQ(RegQueryValueEx(key, u"PreferencesPath", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(text), u"D:\\Prefs");
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    // A store installed by a test takes the file's place.
    InstallRegistryStore(RegistryStore{});
    // Even an empty store counts as installed, so the key in the file is no longer found.
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Halvorn", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    ClearRegistryStore();
}

// A UTF-16LE export is read like a UTF-8 one. A file that cannot be read or is read in part
// is told in the debugger output, naming the file and the cause, once while it stays so; the
// registry then holds what could be read.
TEST_F(RegistryFileTest, AUtf16ExportIsReadAndAFileInTroubleIsTold) {
    std::vector<std::string> told;
    // The hook keeps a reference to told, so the previous hook must be back in place before this
    // test returns.
    const DebugOutputHook previous = SetDebugOutputHook([&](std::string_view text) { told.emplace_back(text); });
    setenv("TOVANEL_REGISTRY", m_path.c_str(), 1);
    // Closes what it opens, so it can be called repeatedly; each call is one more chance for the
    // file to be read and reported.
    const auto opens = [] {
        HKEY key = nullptr;
        const LONG result = RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Halvorn", 0, KEY_READ, &key);
        if (result == ERROR_SUCCESS) RegCloseKey(key);
        return result == ERROR_SUCCESS;
    };

    // The two failed opens must produce a single message, as the file's state did not change
    // between them.
    EXPECT_FALSE(opens());
    EXPECT_FALSE(opens());
    const std::string file = m_path.string();
    EXPECT_EQ(told, std::vector<std::string>{"registry file " + file +
                                             " (TOVANEL_REGISTRY) cannot be read: it does not exist; no keys are read "
                                             "from it\n"});

    const std::u16string text = u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvorn]\r\nnot a line\r\n";
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) bytes += {char(c & 0xFF), char(c >> 8)};
    std::ofstream(m_path, std::ios::binary) << bytes;
    told.clear();
    // The good header still gives a key although the second line is reported.
    EXPECT_TRUE(opens());
    EXPECT_EQ(told, std::vector<std::string>{"registry file " + file +
                                             " (TOVANEL_REGISTRY) has lines that could not be used, which were "
                                             "skipped: line 2\n"});

    // The second line has 10 characters and its line end, so 12 units or 24 bytes. Opening the
    // stream again replaces the old content.
    std::ofstream(m_path, std::ios::binary) << bytes.substr(0, bytes.size() - 24);  // drops the second line
    told.clear();
    EXPECT_TRUE(opens());
    // told.front() is evaluated only if the check fails, so it is not called on an empty list.
    EXPECT_TRUE(told.empty()) << told.front();
    SetDebugOutputHook(previous);
}

}  // namespace
