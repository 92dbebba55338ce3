#pragma once
// Debugger output. Text goes, in this order of preference, to the hook a test installed,
// to the end of the file named by the environment variable TOVANEL_DEBUG_LOG, or to
// standard error (also when that file cannot be opened). Each call is passed on as it
// comes: no newline is added. Wide text is converted to UTF-8, an unpaired surrogate
// becoming U+FFFD; narrow text is taken as UTF-8 and passed on unchanged. A null text
// writes nothing.
#include <functional>
#include <string_view>

namespace platform {

void OutputDebugString(const char* text) noexcept;
void OutputDebugString(const char16_t* text) noexcept;
void OutputDebugString(std::string_view text) noexcept;
void OutputDebugString(std::u16string_view text) noexcept;

// Receives the UTF-8 text of every call in place of the file or standard error; an empty
// hook restores them. Answers the hook it replaces. The hook is called without any lock
// held, and should not throw (what it throws is dropped).
using DebugOutputHook = std::function<void(std::string_view text)>;
DebugOutputHook SetDebugOutputHook(DebugOutputHook hook);

}  // namespace platform
