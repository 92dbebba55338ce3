// libFuzzer target: arbitrary text read as a material archive in every compatibility mode.
#include <cstddef>
#include <cstdint>

#include "MaterialStringArchiveEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ov::fuzz::ReadMaterialTextInEveryMode(data, size);
    return 0;
}
