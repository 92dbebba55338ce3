/*
 * Aborts unless a parsed registry export, the store built from it and the registry routines agree
 * on each key and value. The input is parsed once, compared with a second parse of the same text
 * in another encoding, looked up in the store itself, and last read back through open, query and
 * close calls. The routines are not handed the store, so it must be installed before those reads
 * and cleared after them.
 */
#include "RegistryFileEntry.h"

#include <algorithm>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Registry.h"
#include "platform/RegistryStore.h"
#include "platform/Unicode.h"

namespace ov::fuzz {
namespace {

using namespace platform;

// Uses abort rather than assert, so the checks also hold in builds with NDEBUG, and the process
// ends at the first broken rule.
void Check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "registry contract broken: %s\n", what);
    std::abort();
}

constexpr BYTE kGuard = 0xA5;
constexpr size_t kGuardSize = 8;

// Reads one value through an open key three ways and compares it with the store.
void ReadBack(HKEY key, const RegistryValue& value) {
    const std::u16string& name = value.name;
    const auto size = DWORD(value.data.size());
    DWORD type = 0;
    DWORD reported = 0;
    Check(RegQueryValueEx(key, name.c_str(), nullptr, &type, nullptr, &reported) == ERROR_SUCCESS, "size query");
    Check(type == value.type && reported == size, "type and size");

    // For a 4-byte value the buffer holds 12 guard bytes: the short call offers 3 and must leave
    // all 12 alone, the large call offers 12 and must change none past the first 4.
    std::vector<BYTE> buffer(size + kGuardSize, kGuard);
    // An empty value has no shorter buffer, and size - 1 would wrap to the largest DWORD.
    if (size != 0) {
        DWORD capacity = size - 1;
        Check(RegQueryValueEx(key, name.c_str(), nullptr, nullptr, buffer.data(), &capacity) == ERROR_MORE_DATA,
              "short buffer");
        Check(capacity == size, "size after a short buffer");
        for (BYTE byte : buffer) Check(byte == kGuard, "a short buffer was written");
    }
    DWORD capacity = DWORD(buffer.size());
    Check(RegQueryValueEx(key, name.c_str(), nullptr, &type, buffer.data(), &capacity) == ERROR_SUCCESS,
          "large buffer");
    Check(capacity == size && std::equal(value.data.begin(), value.data.end(), buffer.begin()), "data");
    for (size_t i = size; i < buffer.size(); ++i) Check(buffer[i] == kGuard, "written beyond the value");
}

void ReadKey(const RegistryKeyData& keyData) {
    const std::u16string_view path = keyData.path;
    const size_t separator = path.find(u'\\');
    const std::u16string_view rootName = path.substr(0, separator);
    // Any other root name falls to HKEY_LOCAL_MACHINE here, so the check below compares the name
    // itself.
    const HKEY root = rootName == u"HKEY_CURRENT_USER" ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    Check(root == HKEY_CURRENT_USER || rootName == u"HKEY_LOCAL_MACHINE", "a key under a known root");
    // "HKEY_CURRENT_USER\A\B" gives the subkey "A\B"; a path without a backslash gives an empty
    // subkey, which stands for the root itself.
    const std::u16string subKey(separator == std::u16string_view::npos ? u"" : path.substr(separator + 1));

    HKEY key = nullptr;
    Check(RegOpenKeyEx(root, subKey.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &key) == ERROR_SUCCESS, "open");
    for (const RegistryValue& value : keyData.values) ReadBack(key, value);
    Check(RegCloseKey(key) == ERROR_SUCCESS, "close");
}

bool SameKeys(const RegistryStore& a, const RegistryStore& b) {
    // Order counts, for keys and for values within a key. Passing both ends makes lists of
    // different length unequal instead of reading past the shorter one.
    return std::equal(a.Keys().begin(), a.Keys().end(), b.Keys().begin(), b.Keys().end(),
                      [](const RegistryKeyData& x, const RegistryKeyData& y) {
                          return x.path == y.path &&
                                 std::equal(x.values.begin(), x.values.end(), y.values.begin(), y.values.end(),
                                            [](const RegistryValue& v, const RegistryValue& w) {
                                                return v.name == w.name && v.type == w.type && v.data == w.data;
                                            });
                      });
}

// Well-formed UTF-8 text (after an optional byte-order mark) exported again as UTF-16LE with
// its byte-order mark reads the same keys and skips the same lines.
void CheckUtf16LeExport(std::string_view text, const RegistryStore& store, const std::vector<size_t>& skipped) {
    // Input that already starts with the UTF-16LE mark is not UTF-8 text, so there is nothing to
    // convert.
    if (text.substr(0, 2) == "\xFF\xFE") return;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    const std::optional<std::u16string> units = Utf8ToUtf16(text);
    if (!units) return;
    std::string bytes = "\xFF\xFE";
    bytes.reserve(2 + 2 * units->size());
    // Low byte first: U+20AC becomes AC 20.
    for (char16_t c : *units) bytes += {char(c & 0xFF), char(c >> 8)};
    std::vector<size_t> skippedAgain;
    std::string problem;
    const RegistryStore again = RegistryStore::FromText(bytes, &skippedAgain, &problem);
    Check(problem.empty(), "a UTF-16LE export of UTF-8 text decodes");
    Check(skippedAgain == skipped && SameKeys(again, store), "a UTF-16LE export reads as its UTF-8 text");
}

}  // namespace

void ReadRegistryFile(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<size_t> skipped;
    std::string problem;
    RegistryStore store = RegistryStore::FromText(text, &skipped, &problem);
    // Strictly rising, so a line reported twice aborts too.
    for (size_t i = 1; i < skipped.size(); ++i) Check(skipped[i - 1] < skipped[i], "skipped lines in order");
    if (!problem.empty()) Check(store.Keys().empty() && skipped.empty(), "text that does not decode gives nothing");
    CheckUtf16LeExport(text, store, skipped);

    for (const RegistryKeyData& key : store.Keys()) {
        Check(store.HasKey(key.path), "a listed key exists");
        for (const RegistryValue& value : key.values) {
            // Compares addresses, not contents: two values of one name under a key could not both
            // be found as themselves.
            Check(store.FindValue(key.path, value.name) == &value, "a listed value is found as itself");
        }
    }
    // Copied before the move, because the store gives up its contents when installed and ReadKey
    // still needs the expected values.
    const std::vector<RegistryKeyData> keys = store.Keys();
    InstallRegistryStore(std::move(store));
    for (const RegistryKeyData& key : keys) ReadKey(key);
    ClearRegistryStore();
}

}  // namespace ov::fuzz
