/*
 * Gathers one call's trace in memory and appends it to the trace file in a single write. The
 * constructor decides whether tracing is on; when it is off, the appending methods only return the
 * object, so calls can be chained without a check by the caller. Emit, called directly or by the
 * destructor, ends the line.
 */
#include "Trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pelcon {

namespace {
constexpr size_t kMaxTracedText = 4096;
const char* TracePath() {
  // Read anew on each call; a variable set to an empty text counts as unset.
  const char* path = std::getenv("PELCON_TRACE");
  return path != nullptr && *path != '\0' ? path : nullptr;
}
}  // namespace

std::string_view BoundedText(const char* text) {
  if (text == nullptr) return {};
  // The view points into the caller's text, so it is usable only as long as that text is. Longer
  // text is cut without a mark.
  return std::string_view(text, strnlen(text, kMaxTracedText));
}

std::string QuoteText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  // Unsigned, so that bytes from 0x80 up compare as large values and print as two digits: 0xE9
  // gives \xE9, without sign extension.
  for (unsigned char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c > 0x7E) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          out += hex;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
  return out;
}

bool TraceLine::Enabled() { return TracePath() != nullptr; }

TraceLine::TraceLine(std::string_view head) : enabled_(Enabled()) {
  if (enabled_) line_.assign(head);
}

TraceLine& TraceLine::Int(std::string_view name, int64_t value) {
  if (enabled_) {
    line_.append(" ").append(name).append("=").append(std::to_string(value));
  }
  return *this;
}

TraceLine& TraceLine::Float(std::string_view name, double value) {
  if (enabled_) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    line_.append(" ").append(name).append("=").append(text);
  }
  return *this;
}

TraceLine& TraceLine::Text(std::string_view name, const char* text) {
  if (enabled_) {
    line_.append(" ").append(name).append("=");
    // A null pointer shows without quotes, which tells it from the text "null" in quotes.
    line_.append(text == nullptr ? std::string("null") : QuoteText(BoundedText(text)));
  }
  return *this;
}

TraceLine& TraceLine::Bytes(std::string_view name, std::string_view bytes) {
  // Takes the whole view with its zero bytes, and unlike Text sets no length limit.
  if (enabled_) line_.append(" ").append(name).append("=").append(QuoteText(bytes));
  return *this;
}

TraceLine& TraceLine::Pointer(std::string_view name, const void* pointer) {
  if (enabled_) line_.append(" ").append(name).append(pointer != nullptr ? "=ptr" : "=null");
  return *this;
}

TraceLine& TraceLine::Function(std::string_view name, bool present) {
  if (enabled_) line_.append(" ").append(name).append(present ? "=fn" : "=null");
  return *this;
}

TraceLine& TraceLine::Word(std::string_view word) {
  if (enabled_) line_.append(" ").append(word);
  return *this;
}

TraceLine& TraceLine::Result(int64_t value) {
  if (enabled_) line_.append(" -> ").append(std::to_string(value));
  return *this;
}

void TraceLine::Emit() {
  if (!enabled_ || emitted_) return;
  // Set before the file is opened, so a line whose file can't be opened is dropped and not tried
  // again by the destructor.
  emitted_ = true;
  // The path is looked up again here: if the variable was cleared since construction, nothing is
  // written.
  const char* path = TracePath();
  if (path == nullptr) return;
  if (FILE* file = std::fopen(path, "a")) {
    line_.push_back('\n');
    std::fwrite(line_.data(), 1, line_.size(), file);
    std::fclose(file);
  }
}

TraceLine::~TraceLine() { Emit(); }

}  // namespace pelcon
