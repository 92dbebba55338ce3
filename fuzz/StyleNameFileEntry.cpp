#include "StyleNameFileEntry.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Settings.h"
#include "platform/Unicode.h"

namespace ov::fuzz {
namespace {

void Check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "style-name file contract broken: %s\n", what);
    std::abort();
}

}  // namespace

void ReadStyleNameFile(const uint8_t* data, size_t size) {
    tovanel::StyleNameMap map;
    tovanel::ParseStyleNameFile(std::string_view(reinterpret_cast<const char*>(data), size), map);

    // A byte-order mark first, so that a key beginning with one keeps it.
    std::string file = "\xEF\xBB\xBF";
    tovanel::StyleNameMap expected;
    for (const auto& [key, value] : map) {
        Check(key.find_first_of(u"\t\n") == std::u16string::npos, "a key holds a tab or a line end");
        Check(value.find(u'\n') == std::u16string::npos, "a value holds a line end");
        const auto narrowKey = platform::Utf16ToUtf8(key);
        const auto narrowValue = platform::Utf16ToUtf8(value);
        Check(narrowKey && narrowValue, "an entry is not valid UTF-16");
        file += *narrowKey + "\t" + *narrowValue + "\n";
        // Written before a line end, a value's last carriage return becomes part of it.
        expected[key] = value.ends_with(u'\r') ? value.substr(0, value.size() - 1) : value;
    }
    tovanel::StyleNameMap again;
    tovanel::ParseStyleNameFile(file, again);
    Check(again == expected, "the map written back reads otherwise");
}

}  // namespace ov::fuzz
