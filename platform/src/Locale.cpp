/*
 * Maps a fixed table of Windows locale identifiers to names such as en-US, copying the name into
 * the caller's buffer. An unlisted identifier, a negative capacity or a buffer that is too small
 * gives 0 and leaves the buffer untouched.
 */
#include "platform/Locale.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace platform {
namespace {

struct LocaleEntry {
    LCID id;
    std::u16string_view name;
};

constexpr LocaleEntry kLocales[] = {
    {0x0404, u"zh-TW"}, {0x0405, u"cs-CZ"}, {0x0406, u"da-DK"}, {0x0407, u"de-DE"}, {0x0408, u"el-GR"},
    {0x0409, u"en-US"}, {0x040B, u"fi-FI"}, {0x040C, u"fr-FR"}, {0x040E, u"hu-HU"}, {0x0410, u"it-IT"},
    {0x0411, u"ja-JP"}, {0x0412, u"ko-KR"}, {0x0413, u"nl-NL"}, {0x0414, u"nb-NO"}, {0x0415, u"pl-PL"},
    {0x0416, u"pt-BR"}, {0x0419, u"ru-RU"}, {0x041B, u"sk-SK"}, {0x041D, u"sv-SE"}, {0x041F, u"tr-TR"},
    {0x0804, u"zh-CN"}, {0x0807, u"de-CH"}, {0x0809, u"en-GB"}, {0x080C, u"fr-BE"}, {0x0816, u"pt-PT"},
    {0x0C07, u"de-AT"}, {0x0C0A, u"es-ES"}, {0x0C0C, u"fr-CA"}, {0x100C, u"fr-CH"},
};

}  // namespace

int32_t LCIDToLocaleName(LCID locale, char16_t* name, int32_t capacity, DWORD /*flags*/) noexcept {
    const auto entry = std::find_if(std::begin(kLocales), std::end(kLocales),
                                    [&](const LocaleEntry& e) { return e.id == locale; });
    if (entry == std::end(kLocales) || capacity < 0) return 0;
    const auto needed = int32_t(entry->name.size() + 1);
    // A capacity of 0 asks for the size, terminator included, and name may then be null: 0x0409
    // answers 6, for the five characters of en-US and the zero. A capacity of 5 fails below.
    if (capacity == 0) return needed;
    if (name == nullptr || capacity < needed) return 0;
    std::copy(entry->name.begin(), entry->name.end(), name);
    name[needed - 1] = u'\0';
    return needed;
}

}  // namespace platform
