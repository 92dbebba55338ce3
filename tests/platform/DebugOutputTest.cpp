/*
 * Checks where platform::OutputDebugString sends its text: to an installed hook first, else to the
 * file named by TOVANEL_DEBUG_LOG, else to standard error. The hook and the environment variable
 * are state of the whole process, so the fixture resets both around each test. The tests also fix
 * the conversion of UTF-16 text to UTF-8.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "platform/DebugOutput.h"

namespace {

using namespace std::string_view_literals;

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class DebugOutputTest : public testing::Test {
protected:
    void SetUp() override {
        unsetenv("TOVANEL_DEBUG_LOG");
        // The process id keeps test processes that run at the same time from sharing a log.
        m_log = std::filesystem::temp_directory_path() / ("ov-debug-" + std::to_string(getpid()) + ".log");
    }
    void TearDown() override {
        // The hook holds a reference to a local vector of the test, so it must not outlive it.
        platform::SetDebugOutputHook({});
        unsetenv("TOVANEL_DEBUG_LOG");
        std::filesystem::remove(m_log);
    }
    std::filesystem::path m_log;
};

TEST_F(DebugOutputTest, TheHookReceivesEachCallAsUtf8) {
    std::vector<std::string> calls;
    platform::SetDebugOutputHook([&](std::string_view text) { calls.emplace_back(text); });
    setenv("TOVANEL_DEBUG_LOG", m_log.c_str(), 1);  // the hook still wins

    platform::OutputDebugString(u"Caf\u00E9 \U0001F3A8");
    platform::OutputDebugString("\n");
    // The literal is split because b is a hex digit and would be read as part of the escape.
    platform::OutputDebugString(u"a\xD800" u"b"sv);  // an unpaired surrogate
    platform::OutputDebugString("narrow \xFF stays as given");
    platform::OutputDebugString(static_cast<const char*>(nullptr));
    platform::OutputDebugString(static_cast<const char16_t*>(nullptr));

    // Six calls give four entries: the two null texts never reach the hook. The lone surrogate
    // arrives as U+FFFD, the bytes EF BF BD.
    EXPECT_EQ(calls, (std::vector<std::string>{"Caf\xC3\xA9 \xF0\x9F\x8E\xA8", "\n", "a\xEF\xBF\xBD" "b",
                                               "narrow \xFF stays as given"}));
    EXPECT_FALSE(std::filesystem::exists(m_log));
}

TEST_F(DebugOutputTest, TheLogFileIsAppendedTo) {
    // The temporary stream closes at the end of the statement, so its text is in the file before
    // the first append.
    std::ofstream(m_log) << "earlier\n";
    setenv("TOVANEL_DEBUG_LOG", m_log.c_str(), 1);
    platform::OutputDebugString(u"Failed to create material factory.");
    platform::OutputDebugString("\n");
    EXPECT_EQ(ReadFile(m_log), "earlier\nFailed to create material factory.\n");
}

TEST_F(DebugOutputTest, StandardErrorWithoutLogFileOrWhenItCannotBeOpened) {
    testing::internal::CaptureStderr();
    platform::OutputDebugString(u"one\n");
    // The folder does not exist, so opening the log fails and the text falls back to standard
    // error.
    setenv("TOVANEL_DEBUG_LOG", "/nonexistent/folder/debug.log", 1);
    platform::OutputDebugString("two\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "one\ntwo\n");
}

}  // namespace
