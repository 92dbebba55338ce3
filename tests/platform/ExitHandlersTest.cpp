/*
 * Checks that exit handlers registered by a shared object run last to first, and before its static
 * objects are destroyed, both on dlclose and at process exit. Each test loads the probe library
 * and hands it a callback, through which the probe reports its events.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using ExitProbeRegisterRoutine = int (*)(void (*report)(const char* event));

// Global because the callback is a plain function pointer and carries no context.
std::string g_events;

void Record(const char* event) { g_events += event; }
// Writes straight to the descriptor, so no stream buffer needs flushing during exit.
void WriteToStandardError(const char* event) { (void)!write(STDERR_FILENO, event, std::strlen(event)); }

ExitProbeRegisterRoutine Register(void* probe) {
    return reinterpret_cast<ExitProbeRegisterRoutine>(dlsym(probe, "ExitProbeRegister"));
}

TEST(ExitHandlersTest, UnloadingASharedObjectRunsItsHandlersInReverseOrderBeforeItsStaticObjectsGo) {
    void* probe = dlopen(EXIT_PROBE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(probe, nullptr) << dlerror();
    ASSERT_NE(Register(probe), nullptr);
    ASSERT_EQ(Register(probe)(&Record), 0);
    EXPECT_EQ(g_events, "");
    // Unloading must run the handlers now, while Record can still be called.
    ASSERT_EQ(dlclose(probe), 0);
    EXPECT_EQ(g_events, "third;second;first;load-time object destroyed;");
}

TEST(ExitHandlersTest, AtProcessExitTheHandlersOfALoadedObjectRunInReverseOrder) {
    // The statement runs in a child process. Exit code 3 marks a failed load or registration.
    EXPECT_EXIT(
        {
            void* probe = dlopen(EXIT_PROBE_PATH, RTLD_NOW | RTLD_LOCAL);
            if (probe == nullptr || Register(probe)(&WriteToStandardError) != 0) std::_Exit(3);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "third;second;first;load-time object destroyed;");
}

}  // namespace
