// libFuzzer target: image files (JPEG, PNG, TIFF, BMP or anything else) put into an image document.
#include <cstddef>
#include <cstdint>

#include "ImageDocumentEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pelcon::fuzz::AddImageBytes(data, size);
    return 0;
}
