#pragma once
// The keys and values behind the registry routines of Registry.h.
//
// The text form is the registry-export syntax, read as UTF-8 (a leading byte-order mark is
// skipped) or, when it starts with the UTF-16LE byte-order mark (FF FE), as UTF-16LE, which
// is what the registry editor exports by default; lines end in LF or CR LF:
//   ; a comment
//   [HKEY_CURRENT_USER\SOFTWARE\Maker\Product]      a key (HKEY_LOCAL_MACHINE as well)
//   "Name"="text with \\ and \" escapes"            REG_SZ, stored with its terminator
//   "Count"=dword:0000002a                          REG_DWORD, 1 to 8 hex digits
//   "Blob"=hex:01,02,ff,\                           REG_BINARY; a line ending in a
//          03                                        backslash continues on the next
//   "Other"=hex(7):41,00,00,00                      any other type: its number, then bytes
//   @="the key's default value"
// Blanks around "=" and around list items are allowed. A later value of the same name (in
// any case) replaces an earlier one; a key named twice gathers the values of both. Lines
// that fit none of these forms are skipped, as are the values that follow a key header that
// cannot be used (an unknown root, an empty name part, a deletion "[-...]"); the header line
// of an export ("Windows Registry Editor Version 5.00", "REGEDIT4") is ignored.
#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"

namespace platform {

struct RegistryValue {
    std::u16string name;  // empty: the key's default value
    DWORD type = 0;
    std::vector<BYTE> data;
};

struct RegistryKeyData {
    std::u16string path;  // from the root, e.g. HKEY_CURRENT_USER\SOFTWARE\Maker
    std::vector<RegistryValue> values;
};

class RegistryStore {
public:
    // Parses the text form, given as the bytes of a file; the numbers (from 1) of the lines
    // that were skipped are appended to `skippedLines` when it is given. Text that starts
    // with the UTF-16LE byte-order mark but is not well-formed UTF-16LE (an odd number of
    // bytes, an unpaired surrogate) gives an empty store, and `problem`, when given, says so.
    static RegistryStore FromText(std::string_view text, std::vector<size_t>* skippedLines = nullptr,
                                  std::string* problem = nullptr);
    // The store of the file's text; an empty store when the file cannot be read or decoded.
    // `problem`, when given, receives what went wrong, worded to follow the file's name:
    // "cannot be read: <cause>; no keys are read from it" (the cause: "it does not exist",
    // "it is a folder", the system's error text, or that UTF-16LE text is not well-formed),
    // or "has lines that could not be used, which were skipped: lines 3 and 5"; it is empty
    // when every line was read.
    static RegistryStore FromFile(const std::string& path, std::string* problem = nullptr);

    // Adds a key (a path from a root, as in RegistryKeyData) when it is not there yet.
    void AddKey(std::u16string_view path);
    // Adds the key when needed and sets the value, replacing one of the same name.
    void SetValue(std::u16string_view keyPath, std::u16string_view name, DWORD type, std::vector<BYTE> data);
    // REG_SZ of the text with its terminator.
    void SetString(std::u16string_view keyPath, std::u16string_view name, std::u16string_view text);
    void SetDword(std::u16string_view keyPath, std::u16string_view name, DWORD value);
    void SetBinary(std::u16string_view keyPath, std::u16string_view name, std::span<const BYTE> data);

    // True for a listed key and for every key on the path to one.
    bool HasKey(std::u16string_view path) const;
    const RegistryValue* FindValue(std::u16string_view keyPath, std::u16string_view name) const;
    // The keys in the order they were first added.
    const std::vector<RegistryKeyData>& Keys() const { return m_keys; }

private:
    RegistryKeyData& KeyAt(std::u16string_view path);

    std::vector<RegistryKeyData> m_keys;
    std::map<std::u16string, size_t> m_index;  // case-folded path -> position in m_keys
};

// From now on keys opened from a root read `store` instead of the file (for tests).
void InstallRegistryStore(RegistryStore store);
// Back to the file named by TOVANEL_REGISTRY.
void ClearRegistryStore();

}  // namespace platform
