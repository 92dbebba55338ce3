// libFuzzer target: registry-export files parsed into a store and read back through the
// registry routines.
#include <cstddef>
#include <cstdint>

#include "RegistryFileEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ov::fuzz::ReadRegistryFile(data, size);
    return 0;
}
