#pragma once
// Reads one style-name file, given as bytes, into a style map, then writes the map back as
// a file of tab-separated lines and reads that again. Aborts when a key holds a line end or
// a tab, a value a line end, or the second reading differs from the first.
#include <cstddef>
#include <cstdint>

namespace ov::fuzz {

void ReadStyleNameFile(const uint8_t* data, size_t size);

}  // namespace ov::fuzz
