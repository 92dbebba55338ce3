/*
 * Delivers debug text to the installed hook, or else to the file named by an environment variable,
 * or else to standard error. The overloads all lead to Write, which takes UTF-8; UTF-16 text is
 * converted first, and a null pointer writes nothing. The hook is shared state guarded by g_mutex.
 */
#include "platform/DebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

#include "UnicodeCoding.h"

namespace platform {
namespace {

constexpr const char* kLogFileVariable = "TOVANEL_DEBUG_LOG";

constinit std::mutex g_mutex;

// Never destroyed, so that exit handlers of other files can still write.
DebugOutputHook& Hook() {
    static auto* hook = new DebugOutputHook;
    return *hook;
}

void WriteAll(std::FILE* file, std::string_view text) noexcept {
    std::fwrite(text.data(), 1, text.size(), file);
    std::fflush(file);
}

void Write(std::string_view text) noexcept {
    DebugOutputHook hook;
    try {
        {
            std::lock_guard lock(g_mutex);
            // The hook is copied under the lock and called after its release, so a hook may itself
            // call SetDebugOutputHook without deadlocking.
            hook = Hook();
        }
        if (hook) {
            hook(text);
            return;
        }
    } catch (...) {
        // Whatever a hook throws ends here, since Write is noexcept; the text is not written
        // elsewhere.
        return;
    }
    const char* path = std::getenv(kLogFileVariable);
    if (path != nullptr && *path != '\0') {
        if (std::FILE* file = std::fopen(path, "ab")) {
            WriteAll(file, text);
            std::fclose(file);
            return;
        }
    }
    WriteAll(stderr, text);
}

}  // namespace

void OutputDebugString(std::string_view text) noexcept { Write(text); }

void OutputDebugString(std::u16string_view text) noexcept {
    std::string narrow;
    try {
        narrow.reserve(text.size());
        for (size_t position = 0; position < text.size();) {
            const std::optional<char32_t> c = detail::DecodeUtf16(text, position);
            // A failed decode leaves position where it was, so without this step the loop would
            // not end.
            if (!c) ++position;  // an unpaired surrogate
            detail::AppendUtf8(narrow, c.value_or(detail::kReplacementCharacter));
        }
    } catch (...) {
        return;
    }
    Write(narrow);
}

void OutputDebugString(const char* text) noexcept {
    if (text != nullptr) OutputDebugString(std::string_view(text));
}

void OutputDebugString(const char16_t* text) noexcept {
    if (text != nullptr) OutputDebugString(std::u16string_view(text));
}

// Returns the previous hook so that a caller can put it back; an empty hook restores the file or
// stderr route.
DebugOutputHook SetDebugOutputHook(DebugOutputHook hook) {
    std::lock_guard lock(g_mutex);
    return std::exchange(Hook(), std::move(hook));
}

}  // namespace platform
