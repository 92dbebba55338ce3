// libFuzzer target: style-name files read into a style map and written back.
#include <cstddef>
#include <cstdint>

#include "StyleNameFileEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ov::fuzz::ReadStyleNameFile(data, size);
    return 0;
}
