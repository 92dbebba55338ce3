#pragma once
// What the repository takes from its host: the style-palette root folder (from the host's
// registry settings), the user's language and locale, and the style-name table (a file
// found through the host's utility library or named by the host), with the helpers that
// read and decode registry values and collapse doubled separators.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "platform/Registry.h"
#include "platform/Types.h"
#include "platform/Variant.h"

namespace tovanel {

// The separator the service inserts into file paths and collapses when doubled.
inline constexpr char16_t kPathSeparator = u'/';

// The host's shared folder when its registry names none; the materials live below it in
// kMaterialsSubfolder.
inline constexpr std::u16string_view kDefaultPreferencesPath = u"/srv/Common/";
inline constexpr std::u16string_view kMaterialsSubfolder = u"/Materials/Quellmark/";

// The host's registry settings the root folder is read from.
inline constexpr const char16_t* kPreferencesKey =
    u"SOFTWARE\\Halvorn\\Brandwick\\Version 226\\CurrentVersion";
inline constexpr const char16_t* kPreferencesValue = u"PreferencesPath";
inline constexpr const char16_t* kDebugKey = u"SOFTWARE\\Halvorn\\Brandwick\\Version 226\\DEBUG";
inline constexpr const char16_t* kStylePaletteRootValue = u"STYLE_PALETTE_ROOT_FOLDER";

// The style-name file the host's utility library is asked for.
inline constexpr const char16_t* kStyleNameFileName = u"Quellmark.csv";

using StyleNameMap = std::map<std::u16string, std::u16string>;

struct StyleSettings {
    uint32_t languageId = 0;  // a Windows LANGID in the low half
    std::u16string localeName;
    std::u16string styleMapPath;
    StyleNameMap styleMap;
};

// Keys of the repository's option map.
enum RepositoryOption : int32_t {
    REPOSITORY_OPTION_FLAGS = 1,          // VT_UI4
    REPOSITORY_OPTION_ROOT_FOLDER = 2,    // VT_BSTR
    REPOSITORY_OPTION_LANGUAGE_ID = 3,    // VT_UI4
    REPOSITORY_OPTION_LOCALE_NAME = 4,    // VT_BSTR
    REPOSITORY_OPTION_STYLE_MAP_PATH = 5  // VT_BSTR
};

// Repository flag: ScanMaterials renames its entries through MapStyleName.
inline constexpr uint32_t kMapStyleNames = 0x10;

// A VARIANT that clears itself.
class ScopedVariant {
public:
    ScopedVariant() noexcept { platform::VariantInit(&m_value); }
    explicit ScopedVariant(const platform::VARIANT& adopted) noexcept : m_value(adopted) {}
    ~ScopedVariant() { platform::VariantClear(&m_value); }
    ScopedVariant(const ScopedVariant&) = delete;
    ScopedVariant& operator=(const ScopedVariant&) = delete;

    const platform::VARIANT& Get() const noexcept { return m_value; }
    platform::VARIANT* Put() noexcept { return &m_value; }

private:
    platform::VARIANT m_value;
};

// The value `valueName` of `subKey` below `root` (the 32-bit view first): VT_BSTR of a
// REG_SZ, VT_UI4 of a REG_DWORD, the decoded blob of a REG_BINARY; VT_BSTR of
// `defaultText` when the key or value is missing, empty or of another type. The caller
// owns the result (VariantClear).
platform::VARIANT ReadRegistryValue(platform::HKEY root, const char16_t* subKey, const char16_t* valueName,
                                    std::u16string_view defaultText);

// A typed blob: a 32-bit tag, four bytes not read, then the value (1 VT_INT, 2 VT_I4,
// 3 VT_R4, 4 VT_R8, 5 VT_BSTR of zero-terminated UTF-16, 6 VT_BOOL of a 32-bit value).
// VT_EMPTY for another tag and for a value that does not fit the blob; a text without
// terminator ends with the blob. The caller owns the result.
platform::VARIANT DecodeRegistryBinaryValue(std::span<const platform::BYTE> blob);

// The text of a VARIANT used as a path or name: a VT_BSTR as it is, other types converted
// to VT_BSTR; false when the value has no text form.
bool VariantToText(const platform::VARIANT& value, std::u16string& text);

// `text` with every occurrence of a pattern replaced, left to right: at each position the
// patterns are tried in map order, the first that matches is replaced and the scan goes on
// behind it; where none matches the character is copied.
std::u16string ReplaceAllFromMap(std::u16string_view text,
                                 const std::map<std::u16string, std::u16string>& patterns);

// `text` with every doubled separator collapsed to one.
std::u16string CollapseDoubledSeparators(std::u16string_view text);

// The root folder for `path` (null or empty: from the registry), ending in a separator.
std::u16string ComputeRootFolder(const char16_t* path);

// Replaces `map` by the entries of a style-name file's bytes: UTF-8, a leading byte-order
// mark skipped, one "key<sep>value" a line where <sep> is the first tab, else the first
// "|", else the first ","; lines without any, and lines that are not valid UTF-8, are
// skipped; a later key replaces an earlier one.
void ParseStyleNameFile(std::string_view bytes, StyleNameMap& map);

// Loads the style settings: clears the map; with a null path asks the host's utility
// library (when the process has loaded it) for the file and the user's language first.
// A missing file leaves the map empty.
void LoadStyleSettings(StyleSettings& settings, const char16_t* path);

}  // namespace tovanel
