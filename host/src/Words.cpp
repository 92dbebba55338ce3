/*
 * Splits text into words in one left-to-right scan, and converts a word to a number through one
 * template shared by the three public parsers. Bad input comes back as an empty optional, and no
 * state is kept between calls.
 */
#include "Words.h"

#include <charconv>

namespace vrelhost {

std::optional<std::vector<std::string>> SplitWords(std::string_view line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (true) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i == line.size()) return words;
        std::string word;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            // A quote may open inside a word and joins its neighbours: a"b c"d yields the single
            // word ab cd.
            if (line[i] != '"') {
                word += line[i++];
                continue;
            }
            ++i;
            while (true) {
                if (i == line.size()) return std::nullopt;
                const char c = line[i++];
                if (c == '"') break;
                // A backslash before any other character stays literal, so "a\n" keeps both
                // characters.
                if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) {
                    word += line[i++];
                } else {
                    word += c;
                }
            }
        }
        words.push_back(std::move(word));
    }
}

namespace {

template <class T>
std::optional<T> ParseWhole(std::string_view word) {
    T value{};
    const char* end = word.data() + word.size();
    const auto [stop, error] = std::from_chars(word.data(), end, value);
    // from_chars stops at the first character it cannot use, so 12x leaves stop short of end; an
    // out-of-range number sets error instead.
    if (word.empty() || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

}  // namespace

// from_chars also accepts inf and nan, so callers needing a finite value must check.
std::optional<float> ParseFloat(std::string_view word) { return ParseWhole<float>(word); }
std::optional<int32_t> ParseInt32(std::string_view word) { return ParseWhole<int32_t>(word); }
std::optional<uint32_t> ParseUint32(std::string_view word) { return ParseWhole<uint32_t>(word); }

}  // namespace vrelhost
