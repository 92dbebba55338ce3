#include <dlfcn.h>
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include "platform/Module.h"

namespace {

uint64_t RealTimeAsFileTime() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return uint64_t(now.tv_sec) * 10000000 + uint64_t(now.tv_nsec) / 100 + 116444736000000000;
}

TEST(ModuleTest, Kernel32IsBuiltInWhateverTheCase) {
    platform::HMODULE kernel = platform::GetModuleHandle("Kernel32.dll");
    ASSERT_NE(kernel, nullptr);
    EXPECT_EQ(platform::GetModuleHandle("KERNEL32.DLL"), kernel);
    EXPECT_EQ(platform::GetModuleHandle("kernel32.dll"), kernel);
    EXPECT_EQ(platform::GetModuleHandle("Kernel32"), nullptr);
}

TEST(ModuleTest, SystemTimeRoutinesReadTheRealTimeAsFileTime) {
    platform::HMODULE kernel = platform::GetModuleHandle("Kernel32.dll");
    for (const char* name : {"GetSystemTimePreciseAsFileTime", "GetSystemTimeAsFileTime"}) {
        SCOPED_TRACE(name);
        platform::FARPROC proc = platform::GetProcAddress(kernel, name);
        ASSERT_NE(proc, nullptr);
        auto routine = reinterpret_cast<platform::GetSystemTimeRoutine>(proc);
        const uint64_t before = RealTimeAsFileTime();
        platform::FILETIME fileTime{};
        routine(&fileTime);
        const uint64_t after = RealTimeAsFileTime();
        const uint64_t read = uint64_t(fileTime.highDateTime) << 32 | fileTime.lowDateTime;
        EXPECT_LE(before, read);
        EXPECT_LE(read, after);
    }
}

TEST(ModuleTest, UnknownRoutinesAndNullArgumentsFindNothing) {
    platform::HMODULE kernel = platform::GetModuleHandle("Kernel32.dll");
    EXPECT_EQ(platform::GetProcAddress(kernel, "getpid"), nullptr);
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
    EXPECT_EQ(reinterpret_cast<pid_t (*)()>(proc)(), getpid());
    EXPECT_EQ(platform::GetProcAddress(libc, "NoSuchRoutineAnywhere"), nullptr);
}

TEST(ModuleTest, LookupNeverLoadsALibrary) {
    // libanl ships with the C library but nothing here links it.
    ASSERT_EQ(dlopen("libanl.so.1", RTLD_NOLOAD | RTLD_LAZY), nullptr);
    EXPECT_EQ(platform::GetModuleHandle("libanl.so.1"), nullptr);
    EXPECT_EQ(dlopen("libanl.so.1", RTLD_NOLOAD | RTLD_LAZY), nullptr);
    EXPECT_EQ(platform::GetModuleHandle("libNoSuchLibrary.so"), nullptr);
}

}  // namespace
