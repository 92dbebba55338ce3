#pragma once
// Reads one text, given as bytes, through the material factory's ReadMaterialFromStringArchive
// in each compatibility mode 0 to 2. Every material read must write itself out and read
// back from what it wrote, and a text that a stricter mode reads, every more lenient mode
// reads too. A broken rule aborts, so the fuzzer reports it.
#include <cstddef>
#include <cstdint>

namespace ov::fuzz {

void ReadMaterialTextInEveryMode(const uint8_t* data, size_t size);

}  // namespace ov::fuzz
