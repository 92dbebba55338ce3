// The fake host utility library; see FakeCorvix.h for what it answers.
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>

#include "platform/Corvix.h"

namespace {

constexpr int32_t kDefaultUserLangID = 0x0409;

int32_t g_userLangID = kDefaultUserLangID;
std::map<int32_t, std::u16string> g_folders;
std::u16string g_callLog;

// The digits and the minus sign are ASCII, so each char widens to one UTF-16 unit.
std::u16string Decimal(int32_t value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t CrvFindResourceFile(const char16_t* fileName, int32_t flags,
                                                                     char16_t* buffer, int32_t bufferSize) {
    const std::u16string name = fileName != nullptr ? fileName : u"";
    // Logged before any check, so refused lookups show up in the log too; a null name is logged as
    // an empty one.
    g_callLog += name + u"|" + Decimal(flags) + u"\n";
    const auto folder = g_folders.find(flags);
    if (folder == g_folders.end() || buffer == nullptr) return -1;
    const std::u16string path = folder->second + u"/" + name;
    // The negative size is tested first because the cast would turn it into a huge one. Equality
    // is refused since the terminator needs a unit of its own: a path of 9 units needs a buffer of
    // 10.
    if (bufferSize < 0 || path.size() >= size_t(bufferSize)) return -1;
    // std::u16string::copy writes no terminator, so the next line adds it.
    path.copy(buffer, path.size());
    buffer[path.size()] = u'\0';
    return 0;
}

__attribute__((visibility("default"))) int32_t CrvGetBrandwickUserLangID() { return g_userLangID; }

__attribute__((visibility("default"))) void FakeCorvixReset() {
    g_userLangID = kDefaultUserLangID;
    g_folders.clear();
    g_callLog.clear();
}

__attribute__((visibility("default"))) void FakeCorvixSetUserLangID(int32_t value) { g_userLangID = value; }

__attribute__((visibility("default"))) void FakeCorvixSetResourceFolder(int32_t flags, const char16_t* folder) {
    if (folder == nullptr || *folder == u'\0') {
        g_folders.erase(flags);
    } else {
        g_folders[flags] = folder;
    }
}

// The pointer is into the live log and holds only until the next lookup or reset, so callers copy
// the text.
__attribute__((visibility("default"))) const char16_t* FakeCorvixCallLog() { return g_callLog.c_str(); }

}  // extern "C"

// The host routines have the signatures the service looks them up with.
static_assert(std::is_same_v<decltype(&CrvFindResourceFile), platform::CrvFindResourceFileRoutine>);
static_assert(std::is_same_v<decltype(&CrvGetBrandwickUserLangID), platform::CrvGetBrandwickUserLangIDRoutine>);
