// libFuzzer target: documents read through the JSON input archive into Variants.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "JsonInputArchiveEntry.h"
#include "platform/DebugOutput.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Every malformed document sends the parser's reason to the debugger output: dropped here,
    // so that the fuzzer's own output stays readable and its speed is not spent on it.
    platform::SetDebugOutputHook([](std::string_view) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ov::fuzz::ReadJsonDocumentIntoVariants(data, size);
    return 0;
}
