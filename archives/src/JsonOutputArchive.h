#pragma once
// Construction of the JSON output archive (the class itself lives in JsonOutputArchive.cpp,
// the only place besides the input archive that sees the JSON library).
#include <cstdint>
#include <string_view>

#include "ov/common/api/abi/IArchive.h"

namespace ov::common::detail {

// A new open JsonOutputArchive (count 1) whose root already holds "Format", "Version" (the
// 32 bits zero-extended, unsigned) and "Version String", in that order. Answers 0 and sets
// *out; 1 on any failure (out left as it was). Never throws.
Status CreateJsonOutputArchive(int32_t version, std::string_view versionString, std::string_view formatName,
                               abi::v1_3s::IOutputArchive** out) noexcept;

}  // namespace ov::common::detail
