// libFuzzer target: documents read through the JSON input archive into Variants.
#include <cstddef>
#include <cstdint>

#include "JsonInputArchiveEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ov::fuzz::ReadJsonDocumentIntoVariants(data, size);
    return 0;
}
