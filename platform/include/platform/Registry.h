#pragma once
// The registry: open a key, query its values, close it. Keys are read from a store (see
// RegistryStore.h): the store installed by a test, else the registry-export file named by
// the environment variable TOVANEL_REGISTRY, else an empty registry. A named file that
// cannot be read, or holds lines that cannot be used, is told in the debugger output with
// its name and the cause; the registry then holds what could be read. The 32-bit and the
// 64-bit views see the same keys. Key and value names compare case-insensitively (ASCII
// letters); other characters compare exactly.
#include "platform/Types.h"

namespace platform {

struct RegistryKey;
using HKEY = RegistryKey*;
using REGSAM = DWORD;

extern const HKEY HKEY_CURRENT_USER;
extern const HKEY HKEY_LOCAL_MACHINE;

inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;

// Value types.
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;

// Results of the registry routines (not HRESULTs).
inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_OUTOFMEMORY = 14;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_MORE_DATA = 234;

// Opens `subKey` (backslash-separated; null or empty: `key` itself) below `key` for reading.
// A key exists when the store lists it or a key below it. `options` must be 0; `access` is
// not checked, since nothing here writes. The store is taken when a key is opened from a
// root: a key already open keeps reading the store it was opened in.
// ERROR_FILE_NOT_FOUND (result null) when there is no such key; ERROR_INVALID_HANDLE for a
// key that is not open; ERROR_INVALID_PARAMETER for a null result or options not 0.
LONG RegOpenKeyEx(HKEY key, const char16_t* subKey, DWORD options, REGSAM access, HKEY* result) noexcept;

// Reads the value `valueName` (null or empty: the key's default value). `reserved` must be
// null. When `type` is not null it receives the value's type (also with ERROR_MORE_DATA).
// With `data` null, `*dataSize` receives the value's size in bytes (a REG_SZ counts its
// terminator when it was stored with one). With `data`, `*dataSize` gives the buffer's size
// and receives the value's size; a value larger than the buffer gives ERROR_MORE_DATA and
// writes no data. ERROR_FILE_NOT_FOUND for a missing value; ERROR_INVALID_PARAMETER for
// `reserved` not null or `data` without `dataSize`.
LONG RegQueryValueEx(HKEY key, const char16_t* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                     DWORD* dataSize) noexcept;

// Closes a key opened by RegOpenKeyEx; closing a root key does nothing. ERROR_INVALID_HANDLE
// for a key that is not open (closed already, or never opened).
LONG RegCloseKey(HKEY key) noexcept;

}  // namespace platform
