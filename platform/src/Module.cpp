/*
 * Answers module and routine lookups in the Windows style, from a built-in table first and the
 * dynamic loader second. GetModuleHandle returns either the address of a table entry or a dlopen
 * handle, and GetProcAddress tells the two apart by that address before it searches. The built-in
 * routines read the real-time clock as a FILETIME.
 */
#include "platform/Module.h"

#include <dlfcn.h>
#include <strings.h>
#include <time.h>

#include <cstring>
#include <iterator>

namespace platform {
namespace {

// Seconds between 1601-01-01 and 1970-01-01, in 100-nanosecond intervals.
constexpr int64_t kUnixEpochAsFileTime = 116444736000000000;

void ReadRealTimeAsFileTime(FILETIME* fileTime) noexcept {
    if (fileTime == nullptr) return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // At the Unix epoch itself the sum is 116444736000000000, or 0x019DB1DED53E8000, which is
    // split into high 0x019DB1DE and low 0xD53E8000.
    const uint64_t ticks =
        uint64_t(int64_t(now.tv_sec) * 10000000 + int64_t(now.tv_nsec) / 100 + kUnixEpochAsFileTime);
    fileTime->lowDateTime = DWORD(ticks);
    fileTime->highDateTime = DWORD(ticks >> 32);
}

struct BuiltinRoutine {
    const char* name;
    FARPROC address;
};

struct BuiltinModule {
    const char* name;
    const BuiltinRoutine* routines;
    size_t routineCount;
};

const BuiltinRoutine kKernel32Routines[] = {
    {"GetSystemTimePreciseAsFileTime", reinterpret_cast<FARPROC>(&ReadRealTimeAsFileTime)},
    {"GetSystemTimeAsFileTime", reinterpret_cast<FARPROC>(&ReadRealTimeAsFileTime)},
};

const BuiltinModule kBuiltinModules[] = {
    {"Kernel32.dll", kKernel32Routines, std::size(kKernel32Routines)},
};

// Compares addresses only and does not read through the handle, so a dlopen handle can be passed
// as well.
const BuiltinModule* FindBuiltin(HMODULE module) noexcept {
    for (const BuiltinModule& builtin : kBuiltinModules) {
        if (module == &builtin) return &builtin;
    }
    return nullptr;
}

}  // namespace

HMODULE GetModuleHandle(const char* name) noexcept {
    if (name == nullptr) return nullptr;
    for (const BuiltinModule& builtin : kBuiltinModules) {
        // Module names match in any ASCII case, while GetProcAddress compares routine names
        // exactly. The const_cast only fits the handle type; the entry is not written to.
        if (strcasecmp(name, builtin.name) == 0) return const_cast<BuiltinModule*>(&builtin);
    }
    // RTLD_NOLOAD answers only a library that is already loaded. The handle keeps its
    // library loaded; callers keep module handles for the life of the process.
    return dlopen(name, RTLD_NOLOAD | RTLD_LAZY);
}

FARPROC GetProcAddress(HMODULE module, const char* name) noexcept {
    if (module == nullptr || name == nullptr) return nullptr;
    if (const BuiltinModule* builtin = FindBuiltin(module)) {
        for (size_t i = 0; i < builtin->routineCount; ++i) {
            if (std::strcmp(name, builtin->routines[i].name) == 0) return builtin->routines[i].address;
        }
        // A table entry must not reach dlsym, which expects a handle from the loader.
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(dlsym(module, name));
}

}  // namespace platform
