/*
 * Keeps registry keys and values in memory and fills them from an exported registry text. FromFile
 * reads the bytes and hands them to FromText, which converts them to UTF-8 and lets TextParser
 * walk the lines; a usable entry ends in AddKey or SetValue. Keys lie in m_keys, and m_index maps
 * a case-folded path to a position there, so lookups ignore ASCII case while the first spelling is
 * kept. A malformed line is skipped and its number reported, whereas a file that cannot be read or
 * decoded yields an empty store.
 */
#include "platform/RegistryStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <limits>
#include <optional>
#include <system_error>

#include "platform/Registry.h"
#include "platform/Unicode.h"

namespace platform {
namespace {

// KeyPathOf accepts no other root, so an abbreviation such as HKCU is refused.
constexpr std::u16string_view kRootNames[] = {u"HKEY_CURRENT_USER", u"HKEY_LOCAL_MACHINE"};

// Folds ASCII letters only, so two names that differ in the case of an accented letter are
// different names.
char16_t FoldCase(char16_t c) noexcept { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; }

std::u16string Folded(std::u16string_view text) {
    std::u16string folded(text);
    std::transform(folded.begin(), folded.end(), folded.begin(), FoldCase);
    return folded;
}

// The sizes are compared first because std::equal takes its length from a alone and would read
// past a shorter b.
bool EqualFolded(std::u16string_view a, std::u16string_view b) noexcept {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
               return FoldCase(x) == FoldCase(y);
           });
}

// Lays the text out low byte first whatever the host's byte order: "Hi" with a terminator becomes
// 48 00 69 00 00 00.
std::vector<BYTE> Utf16Bytes(std::u16string_view text, bool terminate) {
    std::vector<BYTE> bytes;
    bytes.reserve((text.size() + 1) * 2);
    for (char16_t c : text) {
        bytes.push_back(BYTE(c & 0xFF));
        bytes.push_back(BYTE(c >> 8));
    }
    if (terminate) bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

// --- the text form ---

bool IsBlank(char c) noexcept { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) noexcept {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Only text is folded, so the prefix must be given in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) noexcept {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        const char c = text[i];
        if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != prefix[i]) return false;
    }
    return true;
}

// Reads all of digits as one number; an empty text, a sign, a blank or a 0x prefix is refused.
// Each digit shifts the value by four bits, so "1F" goes to 1 and then to 1 * 16 + 15 = 31.
// maxDigits must not exceed 8, or the upper digits would be shifted out of the 32 bits.
std::optional<uint32_t> HexValue(std::string_view digits, size_t maxDigits) noexcept {
    if (digits.empty() || digits.size() > maxDigits) return std::nullopt;
    uint32_t value = 0;
    for (char c : digits) {
        uint32_t digit;
        if (c >= '0' && c <= '9') digit = uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f') digit = uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = uint32_t(c - 'A' + 10);
        else return std::nullopt;
        value = value << 4 | digit;
    }
    return value;
}

// A quoted text at the start of `text` (which begins with the opening quote), with the
// escapes \\ and \"; `text` is advanced past the closing quote.
std::optional<std::u16string> ReadQuoted(std::string_view& text) {
    // Collected as bytes and decoded once at the end. In UTF-8 a quote or backslash byte is never
    // part of a longer character, so the scan cannot split one.
    std::string raw;
    size_t i = 1;
    for (;; ++i) {
        if (i >= text.size()) return std::nullopt;
        const char c = text[i];
        if (c == '"') break;
        if (c == '\\') {
            // A backslash before any other character, or at the end of the line, refuses the whole
            // text, so a folder has to be written as "C:\\Dir".
            if (i + 1 >= text.size() || (text[i + 1] != '\\' && text[i + 1] != '"')) return std::nullopt;
            raw.push_back(text[++i]);
        } else {
            raw.push_back(c);
        }
    }
    text.remove_prefix(i + 1);
    return Utf8ToUtf16(raw);
}

// The key path of a header's inside, with its root spelled as in kRootNames.
std::optional<std::u16string> KeyPathOf(std::string_view inside) {
    std::optional<std::u16string> path = Utf8ToUtf16(inside);
    if (!path) return std::nullopt;
    // Without a backslash find gives npos and substr takes the whole path, so a bare root is
    // accepted as a key too.
    const std::u16string_view root = std::u16string_view(*path).substr(0, path->find(u'\\'));
    const auto known = std::find_if(std::begin(kRootNames), std::end(kRootNames),
                                    [&](std::u16string_view name) { return EqualFolded(name, root); });
    if (known == std::end(kRootNames)) return std::nullopt;
    // Every part of the path has a name, and the path can be given as a terminated text.
    if (path->back() == u'\\' || path->find(u"\\\\") != std::u16string::npos ||
        path->find(u'\0') != std::u16string::npos) {
        return std::nullopt;
    }
    // EqualFolded has matched, so both spellings have the same length and the rest of the path
    // does not move: "hkey_current_user\a" becomes "HKEY_CURRENT_USER\a".
    path->replace(0, known->size(), *known);
    return path;
}

// "01, ff" gives the bytes 1 and 255, and an empty list gives a valid value of no bytes. A
// trailing comma, as in "01,", leaves an empty item that HexValue refuses, so the whole list
// fails.
std::optional<std::vector<BYTE>> HexBytes(std::string_view list) {
    std::vector<BYTE> bytes;
    list = Trim(list);
    if (list.empty()) return bytes;
    for (;;) {
        const size_t comma = list.find(',');
        const std::optional<uint32_t> byte = HexValue(Trim(list.substr(0, comma)), 2);
        if (!byte) return std::nullopt;
        bytes.push_back(BYTE(*byte));
        if (comma == std::string_view::npos) return bytes;
        list.remove_prefix(comma + 1);
    }
}

// Holds views into the text and refers to the store and the skipped list, so all of them must
// outlive the parser.
class TextParser {
public:
    // A final line feed adds no empty line: "a\r\nb\n" gives the two lines "a" and "b".
    TextParser(std::string_view text, RegistryStore& store, std::vector<size_t>* skipped)
        : m_store(store), m_skipped(skipped) {
        while (!text.empty()) {
            const size_t end = text.find('\n');
            std::string_view line = text.substr(0, end);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            m_lines.push_back(line);
            if (end == std::string_view::npos) break;
            text.remove_prefix(end + 1);
        }
    }

    void Run() {
        for (m_next = 0; m_next < m_lines.size();) {
            // Taken before m_next moves on, so an entry spanning several lines is reported under
            // the one-based number of its first. m_next is already past that line when ReadLine
            // runs, which lets ReadHexValue take continuation lines from there.
            const size_t number = m_next + 1;
            const std::string_view line = Trim(m_lines[m_next++]);
            if (line.empty() || line.front() == ';' || line == "REGEDIT4" ||
                line == "Windows Registry Editor Version 5.00") {
                continue;
            }
            if (!ReadLine(line) && m_skipped != nullptr) m_skipped->push_back(number);
        }
    }

private:
    bool ReadLine(std::string_view line) {
        if (line.front() == '[') {
            // Forgotten before the new header is checked: after a refused header the value lines
            // below it are skipped too, instead of landing in the key before it.
            m_key.reset();
            if (line.back() != ']') return false;
            // A lone "[" has already failed the test for "]", so size() - 2 cannot wrap.
            m_key = KeyPathOf(line.substr(1, line.size() - 2));
            if (!m_key) return false;
            m_store.AddKey(*m_key);
            return true;
        }
        if (line.front() != '"' && line.front() != '@') return false;
        if (!m_key) return false;
        return ReadValue(line);
    }

    // Takes the name, the equals sign and the data from the front of line, which shrinks along the
    // way. m_key must be set, which ReadLine has checked. "@" stands for the value with the empty
    // name, the one RegQueryValueEx looks up for a null name. Data in an unknown form, such as a
    // bare "-", is refused.
    bool ReadValue(std::string_view line) {
        std::u16string name;
        if (line.front() == '@') {
            line.remove_prefix(1);
        } else {
            std::optional<std::u16string> quoted = ReadQuoted(line);
            // A name is asked for as a terminated text, so it cannot hold a zero.
            if (!quoted || quoted->find(u'\0') != std::u16string::npos) return false;
            name = std::move(*quoted);
        }
        line = Trim(line);
        if (line.empty() || line.front() != '=') return false;
        line = Trim(line.substr(1));

        if (!line.empty() && line.front() == '"') {
            std::optional<std::u16string> text = ReadQuoted(line);
            // Only blanks may follow the closing quote; even a comment there refuses the line.
            if (!text || !Trim(line).empty()) return false;
            m_store.SetString(*m_key, name, *text);
            return true;
        }
        if (StartsWithNoCase(line, "dword:")) {
            // "dword:1f" stores 31. The digits are not trimmed, so a blank after the colon refuses
            // the line.
            const std::optional<uint32_t> value = HexValue(line.substr(6), 8);
            if (!value) return false;
            m_store.SetDword(*m_key, name, *value);
            return true;
        }
        if (StartsWithNoCase(line, "hex")) return ReadHexValue(line.substr(3), name);
        return false;
    }

    // `rest` follows "hex": ":" or "(type):", then the byte list, perhaps continued.
    bool ReadHexValue(std::string_view rest, const std::u16string& name) {
        // Plain "hex:" keeps this type. The number in parentheses is hexadecimal as well, so
        // "hex(b):" gives type 11.
        DWORD type = REG_BINARY;
        if (!rest.empty() && rest.front() == '(') {
            const size_t close = rest.find(')');
            if (close == std::string_view::npos) return false;
            const std::optional<uint32_t> number = HexValue(rest.substr(1, close - 1), 8);
            if (!number) return false;
            type = *number;
            rest.remove_prefix(close + 1);
        }
        if (rest.empty() || rest.front() != ':') return false;
        rest.remove_prefix(1);
        // Continuation lines are taken even when the value turns out malformed, so that
        // they are not read as lines of their own.
        std::string list(Trim(rest));
        // "01,\" followed by "  02" joins to "01,02". The joined line may itself end in a
        // backslash, hence the loop.
        while (!list.empty() && list.back() == '\\') {
            list.pop_back();
            // The backslash stood on the last line of the text, so the list is incomplete and the
            // value is refused.
            if (m_next == m_lines.size()) return false;
            list += Trim(m_lines[m_next++]);
        }
        std::optional<std::vector<BYTE>> bytes = HexBytes(list);
        if (!bytes || bytes->size() > std::numeric_limits<DWORD>::max()) return false;
        m_store.SetValue(*m_key, name, type, std::move(*bytes));
        return true;
    }

    RegistryStore& m_store;
    std::vector<size_t>* m_skipped;
    std::vector<std::string_view> m_lines;
    // Index of the next unread line, moved on by both Run and ReadHexValue.
    size_t m_next = 0;
    // Empty before the first valid header and after a refused one.
    std::optional<std::u16string> m_key;  // the key that value lines belong to
};

// The export's text as UTF-8, without its byte-order mark: UTF-16LE after its mark is
// converted strictly; anything else is taken as it is (the parser checks each text it keeps).
// Nothing when UTF-16LE text is not well-formed.
std::optional<std::string> ExportText(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return std::string(bytes.substr(3));
    if (bytes.substr(0, 2) != "\xFF\xFE") return std::string(bytes);
    bytes.remove_prefix(2);
    if (bytes.size() % 2 != 0) return std::nullopt;
    std::u16string units(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
        // The casts keep a negative char from setting the upper bits: the bytes E9 00 must give
        // 0x00E9, not 0xFFE9.
        units[i] = char16_t(static_cast<unsigned char>(bytes[2 * i]) | static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    }
    return Utf16ToUtf8(units);
}

std::string ErrorText(int error) { return std::error_code(error, std::generic_category()).message(); }

// "line 3", "lines 3, 5 and 9", "lines 3, 5, ... and 40 more": at most ten numbers.
std::string LineList(const std::vector<size_t>& lines) {
    constexpr size_t kShown = 10;
    std::string text = lines.size() == 1 ? "line " : "lines ";
    const size_t shown = std::min(lines.size(), kShown);
    for (size_t i = 0; i < shown; ++i) {
        // " and " goes before the last number only when all are shown; twelve lines give ten
        // numbers and then " and 2 more".
        if (i != 0) text += i + 1 == lines.size() ? " and " : ", ";
        text += std::to_string(lines[i]);
    }
    if (lines.size() > shown) text += " and " + std::to_string(lines.size() - shown) + " more";
    return text;
}

// The whole file's bytes, or the cause why they cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path, std::string& problem) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        problem = errno == ENOENT ? "it does not exist" : ErrorText(errno);
        return std::nullopt;
    }
    std::string bytes;
    struct stat status {};
    // Opening a folder for reading succeeds, so it has to be recognised here to get a plain
    // message.
    if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        problem = "it is a folder";
    } else {
        char buffer[8192];
        for (;;) {
            const ssize_t read = ::read(fd, buffer, sizeof buffer);
            if (read > 0) {
                bytes.append(buffer, size_t(read));
            } else if (read == 0) {
                break;
            } else if (errno != EINTR) {
                problem = ErrorText(errno);
                break;
            }
        }
    }
    ::close(fd);
    // problem doubles as the mark of failure, so it must be empty on entry. A read error midway
    // drops the bytes already collected.
    if (!problem.empty()) return std::nullopt;
    return bytes;
}

}  // namespace

// Both pointers may be null. problem is written only when decoding fails and otherwise keeps what
// it held.
RegistryStore RegistryStore::FromText(std::string_view text, std::vector<size_t>* skippedLines, std::string* problem) {
    RegistryStore store;
    const std::optional<std::string> decoded = ExportText(text);
    if (!decoded) {
        if (problem != nullptr) *problem = "it starts with a UTF-16LE byte-order mark but is not well-formed UTF-16LE text";
        return store;
    }
    TextParser parser(*decoded, store, skippedLines);
    parser.Run();
    return store;
}

RegistryStore RegistryStore::FromFile(const std::string& path, std::string* problem) {
    std::string cause;
    const std::optional<std::string> bytes = ReadWholeFile(path, cause);
    // A file that cannot be read gives no keys rather than part of a file.
    RegistryStore store;
    std::vector<size_t> skipped;
    if (bytes) store = FromText(*bytes, &skipped, &cause);
    if (problem != nullptr) {
        // A failure to read or decode comes before skipped lines. The caller's problem ends up
        // empty only when neither occurred, which is how Warn recognises a file that was read
        // whole.
        if (!cause.empty()) {
            *problem = "cannot be read: " + cause + "; no keys are read from it";
        } else if (!skipped.empty()) {
            *problem = "has lines that could not be used, which were skipped: " + LineList(skipped);
        } else {
            problem->clear();
        }
    }
    return store;
}

// Finds the key or adds it. The number offered to try_emplace is the position the new key is about
// to take: with two keys present, a third gets 2. Keys may therefore only be appended to m_keys;
// removing or reordering them would make m_index point to the wrong ones.
RegistryKeyData& RegistryStore::KeyAt(std::u16string_view path) {
    const auto [position, added] = m_index.try_emplace(Folded(path), m_keys.size());
    if (added) m_keys.push_back(RegistryKeyData{std::u16string(path), {}});
    return m_keys[position->second];
}

void RegistryStore::AddKey(std::u16string_view path) { KeyAt(path); }

// Creates the key if needed. A name differing only in ASCII case overwrites: "Path" and then
// "PATH" leave one value, still named "Path", with the later type and data.
void RegistryStore::SetValue(std::u16string_view keyPath, std::u16string_view name, DWORD type,
                             std::vector<BYTE> data) {
    std::vector<RegistryValue>& values = KeyAt(keyPath).values;
    const auto same = std::find_if(values.begin(), values.end(),
                                   [&](const RegistryValue& value) { return EqualFolded(value.name, name); });
    if (same != values.end()) {
        same->type = type;
        same->data = std::move(data);
    } else {
        values.push_back(RegistryValue{std::u16string(name), type, std::move(data)});
    }
}

// The terminator is part of the stored data, so RegQueryValueEx reports 6 bytes for "Hi".
void RegistryStore::SetString(std::u16string_view keyPath, std::u16string_view name, std::u16string_view text) {
    SetValue(keyPath, name, REG_SZ, Utf16Bytes(text, true));
}

// Stored low byte first: 31 becomes 1F 00 00 00.
void RegistryStore::SetDword(std::u16string_view keyPath, std::u16string_view name, DWORD value) {
    SetValue(keyPath, name, REG_DWORD,
             {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)});
}

void RegistryStore::SetBinary(std::u16string_view keyPath, std::u16string_view name, std::span<const BYTE> data) {
    SetValue(keyPath, name, REG_BINARY, std::vector<BYTE>(data.begin(), data.end()));
}

// A path also exists when only a key below it was stored: "HKEY_CURRENT_USER\A\B" makes
// "HKEY_CURRENT_USER\A" exist. The added backslash keeps "HKEY_CURRENT_USER\AB" from doing the
// same. The search relies on m_index being ordered.
bool RegistryStore::HasKey(std::u16string_view path) const {
    const std::u16string folded = Folded(path);
    if (m_index.count(folded) != 0) return true;
    // A key below it: the first path after "<path>\" in order starts with that text.
    const std::u16string below = folded + u'\\';
    const auto next = m_index.lower_bound(below);
    return next != m_index.end() && next->first.compare(0, below.size(), below) == 0;
}

// The result points into the store, so it must not be used after the store is changed or gone. A
// key that exists only through keys below it has no entry of its own and gives null, like a
// missing value.
const RegistryValue* RegistryStore::FindValue(std::u16string_view keyPath, std::u16string_view name) const {
    const auto key = m_index.find(Folded(keyPath));
    if (key == m_index.end()) return nullptr;
    for (const RegistryValue& value : m_keys[key->second].values) {
        if (EqualFolded(value.name, name)) return &value;
    }
    return nullptr;
}

}  // namespace platform
