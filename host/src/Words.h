#pragma once
// The words of one command line, and the numbers commands take.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrelhost {

// Splits a command line into words at blanks and tabs. A double-quoted part keeps its
// blanks ("Specular Tint"); inside it \" stands for a quote and \\ for a backslash. ""
// is an empty word. Answers nothing for an unterminated quote.
std::optional<std::vector<std::string>> SplitWords(std::string_view line);

// Whole-word numbers; nothing when the word holds anything else.
// A float must also be one a material file can hold: NaN, the infinities and words beyond
// the range of a float (1e999) are refused too. `refusal`, when given, receives why, as a
// message naming the word: "not a number: x", "not a finite number: nan" or "beyond the
// range of a float: 1e999".
std::optional<float> ParseFloat(std::string_view word, std::string* refusal = nullptr);
std::optional<int32_t> ParseInt32(std::string_view word);
std::optional<uint32_t> ParseUint32(std::string_view word);

}  // namespace vrelhost
