#pragma once
// Puts one image file, given as bytes, into an image document of the engine and saves it.
// Aborts when the engine answers anything but "added" or "not an image it can decode",
// when an added image is not saved, or when an image stream of the saved PDF does not
// decode to whole rows: the zlib stream ends with its check value, and data with PNG
// predictors is exactly one filter byte (0 to 4) and one row of samples per image row.
#include <cstddef>
#include <cstdint>

namespace pelcon::fuzz {

void AddImageBytes(const uint8_t* data, size_t size);

}  // namespace pelcon::fuzz
