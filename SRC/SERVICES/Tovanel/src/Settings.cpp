/*
 * Resolves a root folder and a style-name table from registry values, a utility library already
 * loaded in the process, and a text file. Registry data travels as VARIANTs, becomes text in
 * VariantToText, and has doubled separators collapsed before it serves as a root. For the style
 * table, the library can name a file and a language; the file is then read whole and its lines
 * fill the map. The library's routines and the path buffer it writes to are process-wide state.
 * Failed lookups and reads end in a default, an empty result or an unfilled map.
 */
#include "Settings.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <type_traits>
#include <vector>

#include "platform/Bstr.h"
#include "platform/Corvix.h"
#include "platform/Locale.h"
#include "platform/Module.h"
#include "platform/Unicode.h"

namespace tovanel {
namespace {

using platform::BYTE;
using platform::DWORD;
using platform::VARIANT;

// The returned VARIANT owns a newly allocated BSTR, so each caller has to clear it or hand it to a
// ScopedVariant.
VARIANT TextVariant(std::u16string_view text) noexcept {
    VARIANT value;
    platform::VariantInit(&value);
    value.vt = platform::VT_BSTR;
    value.bstrVal = platform::SysAllocStringLen(text.data(), static_cast<platform::UINT>(text.size()));
    return value;
}

// Reads a value of type T at `offset` of the blob, when it fits.
template <class T>
std::optional<T> ReadAt(std::span<const BYTE> blob, size_t offset) noexcept {
    // The offset is compared first so that the unsigned subtraction cannot wrap. With offset 8 and
    // a 12-byte blob, 4 bytes remain: a 32-bit value fits, a double does not.
    if (blob.size() < offset || blob.size() - offset < sizeof(T)) return std::nullopt;
    T value;
    // Copying the bytes avoids reading through a pointer that may not be aligned for T.
    std::memcpy(&value, blob.data() + offset, sizeof(T));
    return value;
}

// The UTF-16 text of `bytes`, up to its first zero character or its end (an odd last byte
// is not a character).
std::u16string TextOfBytes(std::span<const BYTE> bytes) {
    std::u16string text(bytes.size() / sizeof(char16_t), u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * sizeof(char16_t));
    // Without a zero character find gives npos, and the minimum then keeps the full length. Five
    // bytes hold two characters, and the fifth byte is dropped.
    text.resize(std::min(text.find(u'\0'), text.size()));
    return text;
}

const std::map<std::u16string, std::u16string>& DoubledSeparator() {
    static const std::map<std::u16string, std::u16string> patterns{
        {std::u16string(2, kPathSeparator), std::u16string(1, kPathSeparator)}};
    return patterns;
}

bool FileExists(std::u16string_view path) {
    // A path with an embedded zero is refused because c_str() would end there and stat would test
    // a different, shorter path.
    const std::optional<std::string> narrow = platform::Utf16ToUtf8(path);
    struct stat status {};
    return narrow && narrow->find('\0') == std::string::npos && stat(narrow->c_str(), &status) == 0;
}

std::optional<std::string> ReadFileBytes(std::u16string_view path) {
    const std::optional<std::string> narrow = platform::Utf16ToUtf8(path);
    if (!narrow || narrow->empty() || narrow->find('\0') != std::string::npos) return std::nullopt;
    struct stat status {};
    // Only regular files are read; a directory also passes stat but has no bytes to parse. An
    // empty file gives an empty string, which differs from the nullopt of a failure.
    if (stat(narrow->c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    std::ifstream in(*narrow, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The host utility library's two routines, looked up once per process, and only when the
// host has already loaded the library.
struct CorvixRoutines {
    platform::CrvFindResourceFileRoutine findResourceFile = nullptr;
    platform::CrvGetBrandwickUserLangIDRoutine getUserLangID = nullptr;
};

const CorvixRoutines& Corvix() {
    // The lookup result is kept even when the module was not found, so a first call made before
    // the host loads the library leaves both pointers null for the rest of the process.
    static const CorvixRoutines routines = [] {
        CorvixRoutines found;
        if (platform::HMODULE module = platform::GetModuleHandle(platform::kCorvixModuleName)) {
            found.findResourceFile = reinterpret_cast<platform::CrvFindResourceFileRoutine>(
                platform::GetProcAddress(module, platform::kCrvFindResourceFileName));
            found.getUserLangID = reinterpret_cast<platform::CrvGetBrandwickUserLangIDRoutine>(
                platform::GetProcAddress(module, platform::kCrvGetBrandwickUserLangIDName));
        }
        return found;
    }();
    return routines;
}

// Receives the style file's path from the host's utility library.
char16_t g_resourcePath[platform::MAX_PATH];

// The style file's path as the utility library answers it for `flags`, or empty: the call
// must succeed and leave a terminated, non-empty path to an existing file in the buffer.
std::u16string FindResourceFile(platform::CrvFindResourceFileRoutine find, int32_t flags) {
    // Clearing the shared buffer keeps a path left by an earlier call from being taken as this
    // call's answer.
    std::fill(std::begin(g_resourcePath), std::end(g_resourcePath), u'\0');
    if (find(kStyleNameFileName, flags, g_resourcePath, int32_t(platform::MAX_PATH)) < 0) return {};
    const auto end = std::find(std::begin(g_resourcePath), std::end(g_resourcePath), u'\0');
    // No zero within MAX_PATH characters means the path has no terminator, so it is rejected
    // rather than used cut off.
    if (end == std::end(g_resourcePath)) return {};
    std::u16string path(std::begin(g_resourcePath), end);
    if (path.empty() || !FileExists(path)) return {};
    return path;
}

}  // namespace

VARIANT ReadRegistryValue(platform::HKEY root, const char16_t* subKey, const char16_t* valueName,
                          std::u16string_view defaultText) {
    platform::HKEY key = nullptr;
    if (platform::RegOpenKeyEx(root, subKey, 0, platform::KEY_READ | platform::KEY_WOW64_32KEY, &key) !=
            platform::ERROR_SUCCESS &&
        platform::RegOpenKeyEx(root, subKey, 0, platform::KEY_READ, &key) != platform::ERROR_SUCCESS) {
        return TextVariant(defaultText);
    }
    // Closes the key on every return below, including the early ones that answer the default text.
    struct KeyCloser {
        platform::HKEY key;
        ~KeyCloser() { platform::RegCloseKey(key); }
    } closer{key};

    DWORD type = 0;
    DWORD size = 0;
    // The first query passes no buffer and only learns the size; the second fetches the data.
    if (platform::RegQueryValueEx(key, valueName, nullptr, &type, nullptr, &size) !=
            platform::ERROR_SUCCESS ||
        size == 0) {
        return TextVariant(defaultText);
    }
    std::vector<BYTE> data(size);
    if (platform::RegQueryValueEx(key, valueName, nullptr, &type, data.data(), &size) !=
        platform::ERROR_SUCCESS) {
        return TextVariant(defaultText);
    }
    // The second query may report fewer bytes than the first, so the tail that was not filled is
    // dropped before decoding.
    data.resize(std::min<size_t>(size, data.size()));
    switch (type) {
        case platform::REG_SZ:
            return TextVariant(TextOfBytes(data));
        case platform::REG_DWORD:
            // A REG_DWORD with fewer than four bytes breaks out of the switch and ends in the
            // default text.
            if (const auto number = ReadAt<uint32_t>(data, 0)) {
                VARIANT value;
                platform::VariantInit(&value);
                value.vt = platform::VT_UI4;
                value.ulVal = *number;
                return value;
            }
            break;
        case platform::REG_BINARY:
            // A blob that cannot be decoded comes back as VT_EMPTY and not as the default text, so
            // callers needing a fallback must check the result themselves.
            return DecodeRegistryBinaryValue(data);
        default:
            break;
    }
    return TextVariant(defaultText);
}

VARIANT DecodeRegistryBinaryValue(std::span<const BYTE> blob) {
    constexpr size_t kValueOffset = 8;  // the tag, then four bytes that are not read
    VARIANT value;
    platform::VariantInit(&value);
    const std::optional<uint32_t> tag = ReadAt<uint32_t>(blob, 0);
    if (!tag || blob.size() < kValueOffset) return value;
    // The value at the offset into `field`, typed `type`, when it fits the blob.
    const auto take = [&](platform::VARTYPE type, auto VARIANT::*field) {
        using Field = std::remove_reference_t<decltype(value.*field)>;
        // The type is set only together with the value, so a value that does not fit leaves
        // VT_EMPTY. Tag 4 needs 16 bytes in all: 8 before the value and 8 for the double.
        if (const auto number = ReadAt<Field>(blob, kValueOffset)) {
            value.vt = type;
            value.*field = *number;
        }
    };
    switch (*tag) {
        case 1:
            take(platform::VT_INT, &VARIANT::intVal);
            break;
        case 2:
            take(platform::VT_I4, &VARIANT::lVal);
            break;
        case 3:
            take(platform::VT_R4, &VARIANT::fltVal);
            break;
        case 4:
            take(platform::VT_R8, &VARIANT::dblVal);
            break;
        case 5:
            // The size check above guarantees that the subspan is valid; a blob of exactly 8 bytes
            // gives an empty text.
            return TextVariant(TextOfBytes(blob.subspan(kValueOffset)));
        case 6:
            if (const auto number = ReadAt<uint32_t>(blob, kValueOffset)) {
                value.vt = platform::VT_BOOL;
                // Comparing all 32 bits matters because boolVal has only 16: 0x10000 is true here,
                // but would become 0 if it were narrowed.
                value.boolVal = *number != 0 ? platform::VARIANT_TRUE : platform::VARIANT_FALSE;
            }
            break;
        default:
            break;
    }
    return value;
}

bool VariantToText(const VARIANT& value, std::u16string& text) {
    if (value.vt == platform::VT_BSTR) {
        // The length comes from the BSTR and not from a terminator, so embedded zeros are kept. A
        // null BSTR is an empty text of length 0.
        text.assign(value.bstrVal != nullptr ? value.bstrVal : u"", platform::SysStringLen(value.bstrVal));
        return true;
    }
    ScopedVariant converted;
    if (platform::FAILED(platform::VariantChangeType(converted.Put(), &value, 0, platform::VT_BSTR)))
        return false;
    text.assign(converted.Get().bstrVal != nullptr ? converted.Get().bstrVal : u"",
                platform::SysStringLen(converted.Get().bstrVal));
    return true;
}

std::u16string ReplaceAllFromMap(std::u16string_view text,
                                 const std::map<std::u16string, std::u16string>& patterns) {
    std::u16string result;
    result.reserve(text.size());
    size_t position = 0;
    while (position < text.size()) {
        const std::u16string_view rest = text.substr(position);
        // An empty pattern would match everywhere without moving on.
        const auto match = std::find_if(patterns.begin(), patterns.end(), [rest](const auto& pair) {
            return !pair.first.empty() && rest.starts_with(pair.first);
        });
        if (match != patterns.end()) {
            // The replacement goes to the output and is not scanned again, so a replacement
            // containing its own pattern cannot loop. With the doubled-separator map, "a//b"
            // becomes "a/b" and "////" becomes "//".
            result += match->second;
            position += match->first.size();
        } else {
            result += text[position++];
        }
    }
    return result;
}

std::u16string CollapseDoubledSeparators(std::u16string_view text) {
    return ReplaceAllFromMap(text, DoubledSeparator());
}

// A given path is used as it stands apart from the final separator. Otherwise the per-user value
// wins over the folder built from the machine-wide preferences.
std::u16string ComputeRootFolder(const char16_t* path) {
    std::u16string root = path != nullptr ? path : u"";
    if (root.empty()) {
        std::u16string preferences;
        {
            const ScopedVariant value(ReadRegistryValue(platform::HKEY_LOCAL_MACHINE, kPreferencesKey,
                                                        kPreferencesValue, kDefaultPreferencesPath));
            if (!VariantToText(value.Get(), preferences)) preferences.clear();
        }
        // Both constants carry a separator where they join, so the default gives
        // "/srv/Common//Materials/Quellmark/", which the collapse below turns into
        // "/srv/Common/Materials/Quellmark/".
        const std::u16string candidate =
            (preferences.empty() ? std::u16string(kDefaultPreferencesPath) : preferences) +
            std::u16string(kMaterialsSubfolder);
        std::u16string user;
        {
            const ScopedVariant value(
                ReadRegistryValue(platform::HKEY_CURRENT_USER, kDebugKey, kStylePaletteRootValue, candidate));
            // The candidate already served as the default text of this read; clearing here covers
            // a value that exists but has no text form, and line by line the same fallback then
            // applies as for an empty one.
            if (!VariantToText(value.Get(), user)) user.clear();
        }
        root = CollapseDoubledSeparators(user.empty() ? candidate : user);
    }
    if (!root.empty() && root.back() != kPathSeparator) root += kPathSeparator;
    return root;
}

void ParseStyleNameFile(std::string_view bytes, StyleNameMap& map) {
    map.clear();
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
    while (!bytes.empty()) {
        const size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        // Line ends as a text-mode read gives them: CR LF is one line end.
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);

        // The kind of separator decides, not its position: "A,B|C" splits at the bar into "A,B"
        // and "C". Neither side is trimmed.
        size_t separator = line.find('\t');
        if (separator == std::string_view::npos) separator = line.find('|');
        if (separator == std::string_view::npos) separator = line.find(',');
        if (separator == std::string_view::npos) continue;
        std::optional<std::u16string> key = platform::Utf8ToUtf16(line.substr(0, separator));
        std::optional<std::u16string> value = platform::Utf8ToUtf16(line.substr(separator + 1));
        if (!key || !value) continue;
        map.insert_or_assign(std::move(*key), std::move(*value));
    }
}

void LoadStyleSettings(StyleSettings& settings, const char16_t* path) {
    settings.styleMap.clear();
    std::u16string found;
    if (path == nullptr) {
        const CorvixRoutines& corvix = Corvix();
        if (corvix.findResourceFile != nullptr) {
            // The second set of flags is tried only when the first yields no path to an existing
            // file.
            found = FindResourceFile(corvix.findResourceFile, 3);
            if (found.empty()) found = FindResourceFile(corvix.findResourceFile, 0x43);
        }
        if (corvix.getUserLangID != nullptr) {
            // Only the low 16 bits are kept, so 0x10409 would become 0x0409. A result of 0 skips
            // the name lookup below and leaves localeName unchanged.
            settings.languageId = uint32_t(corvix.getUserLangID()) & 0xFFFFu;
            char16_t name[platform::LOCALE_NAME_MAX_LENGTH] = {};
            const platform::LCID locale = platform::MakeLcid(platform::LANGID(settings.languageId));
            const int32_t written =
                settings.languageId != 0
                    ? platform::LCIDToLocaleName(locale, name, platform::LOCALE_NAME_MAX_LENGTH, 0)
                    : 0;
            if (written > 0) {
                // The count from LCIDToLocaleName includes the terminator, so the text is cut at
                // the first zero.
                const std::u16string_view text(name, std::min<size_t>(size_t(written), std::size(name)));
                settings.localeName = text.substr(0, text.find(u'\0'));
            }
        }
        // Language and locale are already stored at this point; styleMapPath keeps its previous
        // value.
        if (found.empty()) return;
        // The pointer stays valid because `found` lives to the end of the function and is not
        // changed again.
        path = found.c_str();
    }
    settings.styleMapPath = CollapseDoubledSeparators(path);
    if (const std::optional<std::string> bytes = ReadFileBytes(settings.styleMapPath)) {
        ParseStyleNameFile(*bytes, settings.styleMap);
    }
}

}  // namespace tovanel
