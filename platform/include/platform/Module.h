#pragma once
// Module and symbol lookup. Looking a module up never loads it: a shared object is found
// only when the process has already loaded it. A few system modules ("Kernel32.dll") are
// built in and answer their routines from a table of our own.
#include "platform/Types.h"

namespace platform {

using HMODULE = void*;
using FARPROC = void (*)();

// The module of that name when it is loaded (or built in), else null. Built-in module names
// compare case-insensitively; other names go to the dynamic loader unchanged, which finds a
// library loaded from any folder by its bare file name when that is the library's SONAME.
HMODULE GetModuleHandle(const char* name) noexcept;

// The routine of that name in the module, else null (also for a null module or name).
FARPROC GetProcAddress(HMODULE module, const char* name) noexcept;

// Signature of the built-in system-time routines "GetSystemTimePreciseAsFileTime" and
// "GetSystemTimeAsFileTime" of "Kernel32.dll".
using GetSystemTimeRoutine = void (*)(FILETIME* fileTime);

}  // namespace platform
