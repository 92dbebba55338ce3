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
std::optional<float> ParseFloat(std::string_view word);
std::optional<int32_t> ParseInt32(std::string_view word);
std::optional<uint32_t> ParseUint32(std::string_view word);

}  // namespace vrelhost
