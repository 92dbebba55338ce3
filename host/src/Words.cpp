/*
 * Cuts a line into words in one left-to-right pass and turns single words into numbers. Bad input
 * comes back as an empty optional. The number parsers share one template that must consume the
 * whole word.
 */
#include "Words.h"

#include <charconv>
#include <cmath>

namespace vrelhost {

std::optional<std::vector<std::string>> SplitWords(std::string_view line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (true) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        // A blank line ends here with an empty list, which differs from the empty optional of a
        // bad quote.
        if (i == line.size()) return words;
        std::string word;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            // Quotes may open in mid-word: a"b c"d is the one word ab cd.
            if (line[i] != '"') {
                word += line[i++];
                continue;
            }
            ++i;
            while (true) {
                if (i == line.size()) return std::nullopt;
                const char c = line[i++];
                if (c == '"') break;
                // Before other characters a backslash stays as typed: "C:\dir" keeps it, but
                // "C:\dir\" escapes its closing quote and ends unterminated.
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

// The word as one number of type T: invalid_argument when it holds anything else (or
// nothing), result_out_of_range when the number is beyond T.
template <class T>
std::errc ParseWhole(std::string_view word, T& value) {
    const char* end = word.data() + word.size();
    const auto [stop, error] = std::from_chars(word.data(), end, value);
    // Tested ahead of the range error, so 1e999x counts as malformed, not out of range.
    if (word.empty() || stop != end) return std::errc::invalid_argument;
    return error;
}

template <class T>
std::optional<T> ParseWholeInteger(std::string_view word) {
    T value{};
    if (ParseWhole(word, value) != std::errc()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<float> ParseFloat(std::string_view word, std::string* refusal) {
    float value = 0;
    const std::errc error = ParseWhole(word, value);
    // from_chars accepts nan and inf without error, hence the separate finiteness test.
    const char* why = error == std::errc::result_out_of_range ? "beyond the range of a float: "
                      : error != std::errc()                  ? "not a number: "
                      : !std::isfinite(value)                 ? "not a finite number: "
                                                              : nullptr;
    if (why == nullptr) return value;
    if (refusal != nullptr) *refusal = why + std::string(word);
    return std::nullopt;
}

// from_chars takes no leading plus, and a minus only for signed types: -1 parses here but not as
// uint32_t.
std::optional<int32_t> ParseInt32(std::string_view word) { return ParseWholeInteger<int32_t>(word); }
std::optional<uint32_t> ParseUint32(std::string_view word) { return ParseWholeInteger<uint32_t>(word); }

}  // namespace vrelhost
