/*
 * Checks GetModuleHandle and GetProcAddress, which answer for a built-in Kernel32.dll and for
 * shared libraries already loaded into the process. A handle comes from the first call and a
 * routine from the second, and the tests cast that routine to its real type before calling it.
 * Lookups must not load anything, which the tests confirm with dlopen and RTLD_NOLOAD. The host
 * library is played by FakeCorvix.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include "FakeCorvix.h"
#include "platform/Corvix.h"
#include "platform/Module.h"

namespace {

uint64_t RealTimeAsFileTime() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // FILETIME counts steps of 100 nanoseconds from 1601, so seconds are multiplied by 10000000,
    // nanoseconds divided by 100, and the span from 1601 to 1970 added.
    return uint64_t(now.tv_sec) * 10000000 + uint64_t(now.tv_nsec) / 100 + 116444736000000000;
}

TEST(ModuleTest, Kernel32IsBuiltInWhateverTheCase) {
    platform::HMODULE kernel = platform::GetModuleHandle("Kernel32.dll");
    ASSERT_NE(kernel, nullptr);
    EXPECT_EQ(platform::GetModuleHandle("KERNEL32.DLL"), kernel);
    EXPECT_EQ(platform::GetModuleHandle("kernel32.dll"), kernel);
    // The extension is part of the name and is not added for the caller.
    EXPECT_EQ(platform::GetModuleHandle("Kernel32"), nullptr);
}

TEST(ModuleTest, SystemTimeRoutinesReadTheRealTimeAsFileTime) {
    platform::HMODULE kernel = platform::GetModuleHandle("Kernel32.dll");
    for (const char* name : {"GetSystemTimePreciseAsFileTime", "GetSystemTimeAsFileTime"}) {
        SCOPED_TRACE(name);
        platform::FARPROC proc = platform::GetProcAddress(kernel, name);
        ASSERT_NE(proc, nullptr);
        auto routine = reinterpret_cast<platform::GetSystemTimeRoutine>(proc);
        // Reading the clock before and after brackets the routine's own reading, so no tolerance
        // is needed.
        const uint64_t before = RealTimeAsFileTime();
        platform::FILETIME fileTime{};
        routine(&fileTime);
        const uint64_t after = RealTimeAsFileTime();
        // The high half is widened before the shift. As a 32-bit value it could not be shifted by
        // 32.
        const uint64_t read = uint64_t(fileTime.highDateTime) << 32 | fileTime.lowDateTime;
        EXPECT_LE(before, read);
        EXPECT_LE(read, after);
    }
}

TEST(ModuleTest, UnknownRoutinesAndNullArgumentsFindNothing) {
    platform::HMODULE kernel = platform::GetModuleHandle("Kernel32.dll");
    // The process does have a getpid, but the built-in module offers only its own routines.
    EXPECT_EQ(platform::GetProcAddress(kernel, "getpid"), nullptr);
    // Module names ignore case, routine names do not.
    EXPECT_EQ(platform::GetProcAddress(kernel, "getsystemtimeasfiletime"), nullptr);
    EXPECT_EQ(platform::GetProcAddress(kernel, nullptr), nullptr);
    EXPECT_EQ(platform::GetProcAddress(nullptr, "GetSystemTimeAsFileTime"), nullptr);
    EXPECT_EQ(platform::GetModuleHandle(nullptr), nullptr);
}

TEST(ModuleTest, LoadedLibraryIsFoundAndItsSymbolsResolve) {
    platform::HMODULE libc = platform::GetModuleHandle("libc.so.6");
    ASSERT_NE(libc, nullptr);
    platform::FARPROC proc = platform::GetProcAddress(libc, "getpid");
    ASSERT_NE(proc, nullptr);
    // Calling the routine proves that the address is the real one, not merely non-null.
    EXPECT_EQ(reinterpret_cast<pid_t (*)()>(proc)(), getpid());
    EXPECT_EQ(platform::GetProcAddress(libc, "NoSuchRoutineAnywhere"), nullptr);
}

TEST(ModuleTest, LookupNeverLoadsALibrary) {
    // libanl ships with the C library but nothing here links it.
    ASSERT_EQ(dlopen("libanl.so.1", RTLD_NOLOAD | RTLD_LAZY), nullptr);
    EXPECT_EQ(platform::GetModuleHandle("libanl.so.1"), nullptr);
    // Asks again after the lookup, because a lookup that loaded the library would show up here.
    EXPECT_EQ(dlopen("libanl.so.1", RTLD_NOLOAD | RTLD_LAZY), nullptr);
    EXPECT_EQ(platform::GetModuleHandle("libNoSuchLibrary.so"), nullptr);
}

TEST(ModuleTest, TheHostLibraryIsFoundByItsNameOnlyOnceTheHostHasLoadedIt) {
    // Not loaded: neither its name nor its full path loads it.
    EXPECT_EQ(platform::GetModuleHandle(platform::kCorvixModuleName), nullptr);
    EXPECT_EQ(platform::GetModuleHandle(FAKE_CORVIX_PATH), nullptr);
    // The failed lookups must have left the library unloaded, or the success below would prove
    // nothing about the host.
    ASSERT_EQ(dlopen(FAKE_CORVIX_PATH, RTLD_NOLOAD | RTLD_LAZY), nullptr);

    // The host loads it from its own folder.
    const FakeCorvix host;
    // Only folder id 3 is set up, so the search with another id has to fail.
    host.SetUserLangID(0x0407);
    host.SetResourceFolder(3, u"/styles");
    platform::HMODULE corvix = platform::GetModuleHandle(platform::kCorvixModuleName);
    ASSERT_NE(corvix, nullptr);
    auto langId = reinterpret_cast<platform::CrvGetBrandwickUserLangIDRoutine>(
        platform::GetProcAddress(corvix, platform::kCrvGetBrandwickUserLangIDName));
    auto find = reinterpret_cast<platform::CrvFindResourceFileRoutine>(
        platform::GetProcAddress(corvix, platform::kCrvFindResourceFileName));
    ASSERT_NE(langId, nullptr);
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(langId(), 0x0407);
    char16_t buffer[platform::MAX_PATH] = {};
    // 0x43 is 67, the number that the call log shows for this search.
    EXPECT_EQ(find(u"Quellmark.csv", 0x43, buffer, platform::MAX_PATH), -1);
    EXPECT_EQ(find(u"Quellmark.csv", 3, buffer, platform::MAX_PATH), 0);
    EXPECT_EQ(std::u16string(buffer), u"/styles/Quellmark.csv");
    // The path has 21 characters and needs room for 22.
    EXPECT_EQ(find(u"Quellmark.csv", 3, buffer, 21), -1);  // one short of the terminator
    // Failed searches are logged as well, so all three calls appear, in order.
    EXPECT_EQ(host.CallLog(), u"Quellmark.csv|67\nQuellmark.csv|3\nQuellmark.csv|3\n");
    // The module handle goes to dlclose unchanged, so for a loaded library it has to be a handle
    // that dlopen would give.
    dlclose(corvix);
}

}  // namespace
