#pragma once
// The host's utility library, used only when the host process has already loaded it (look
// it up with GetModuleHandle, never load it): its module name here and the two routines the
// service calls, looked up by name with GetProcAddress.
#include "platform/Types.h"

namespace platform {

inline constexpr const char* kCorvixModuleName = "libCorvix.so";

// Finds a resource file of the host by name. Answers 0 or more when found; `buffer` (of
// `bufferSize` characters) then holds the file's full path, terminated.
inline constexpr const char* kCrvFindResourceFileName = "CrvFindResourceFile";
using CrvFindResourceFileRoutine = int32_t (*)(const char16_t* fileName, int32_t flags, char16_t* buffer,
                                               int32_t bufferSize);

// The host user's Windows language id in the low 16 bits.
inline constexpr const char* kCrvGetBrandwickUserLangIDName = "CrvGetBrandwickUserLangID";
using CrvGetBrandwickUserLangIDRoutine = int32_t (*)();

}  // namespace platform
