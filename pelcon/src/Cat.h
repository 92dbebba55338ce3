#pragma once
// Joins texts and numbers into one string (appending, which also keeps g++ 12's
// false -Wrestrict warning on `"literal" + std::string` away).
#include <string>
#include <string_view>
#include <type_traits>

namespace pelcon {

namespace detail {
inline void AppendPart(std::string& out, std::string_view text) { out.append(text); }
inline void AppendPart(std::string& out, const char* text) { out.append(text); }
inline void AppendPart(std::string& out, const std::string& text) { out.append(text); }
template <typename Number, typename = std::enable_if_t<std::is_integral_v<Number>>>
void AppendPart(std::string& out, Number value) {
  out.append(std::to_string(value));
}
}  // namespace detail

template <typename... Parts>
std::string Cat(const Parts&... parts) {
  std::string out;
  (detail::AppendPart(out, parts), ...);
  return out;
}

}  // namespace pelcon
