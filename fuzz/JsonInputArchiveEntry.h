#pragma once
// Reads one document, given as bytes, through a JSON input archive: walks every scope the
// archive lets it enter, tries each getter with every data type on every member and
// element it meets, and reads each object into a fresh Variant, which it writes out again.
#include <cstddef>
#include <cstdint>

namespace ov::fuzz {

void ReadJsonDocumentIntoVariants(const uint8_t* data, size_t size);

}  // namespace ov::fuzz
