#pragma once
// One line of the call trace. Lines go to the file named by PELCON_TRACE
// (appended, opened per line so the variable may change between calls).
#include <cstdint>
#include <string>
#include <string_view>

namespace pelcon {

class TraceLine {
 public:
  explicit TraceLine(std::string_view head);
  TraceLine(const TraceLine&) = delete;
  TraceLine& operator=(const TraceLine&) = delete;

  TraceLine& Int(std::string_view name, int64_t value);
  TraceLine& Float(std::string_view name, double value);
  TraceLine& Text(std::string_view name, const char* text);  // null shows as null
  TraceLine& Bytes(std::string_view name, std::string_view bytes);
  TraceLine& Pointer(std::string_view name, const void* pointer);  // "ptr" or "null"
  TraceLine& Function(std::string_view name, bool present);       // "fn" or "null"
  TraceLine& Word(std::string_view word);                          // a bare word
  TraceLine& Result(int64_t value);                                // "-> value"

  // Writes the line (once); the destructor writes it when Emit was not called.
  void Emit();
  ~TraceLine();

  static bool Enabled();

 private:
  bool enabled_;
  bool emitted_ = false;
  std::string line_;
};

// Quotes a text as the trace shows it: "..." with \\ \" \n \r \t and \xHH escapes.
std::string QuoteText(std::string_view text);

// Reads a terminated text of at most 4096 bytes.
std::string_view BoundedText(const char* text);

}  // namespace pelcon
