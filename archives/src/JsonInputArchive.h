#pragma once
// Opening of JSON input archives. The archive class itself lives in JsonInputArchive.cpp,
// the one place (with the output archive's source) that includes the JSON library.
#include <cstdint>
#include <string_view>

#include "ov/common/api/abi/IArchive.h"

namespace ov::common::detail {

// Deepest scope nesting an input archive enters: Begin, BeginAt, GetVariant and
// GetVariantAt answer STATUS_ERROR rather than go deeper, so that no document, however
// deeply nested, can drive the readers' recursion into a stack overflow. Real documents
// nest about a dozen levels.
inline constexpr size_t MAX_INPUT_SCOPE_DEPTH = 256;

// A new input archive (count 1) over the file at the UTF-8 path. The file's first JSON
// value is parsed and any text after it ignored; a file that cannot be opened or parsed,
// or whose root is not accepted, gives an archive without data and still answers 0. A
// path that is not valid UTF-8, holds a NUL byte or is too long answers STATUS_ERROR and
// leaves *out null.
Status CreateJsonInputArchiveFromFile(std::string_view path, uint32_t compatibilityMode,
                                      abi::v1_3s::IInputArchive** out) noexcept;

// A new input archive (count 1) over the text, which must hold exactly one JSON value
// (whitespace may follow); otherwise the archive has no data. Answers 0, or
// STATUS_ERROR when the archive cannot be made.
Status CreateJsonInputArchiveFromString(std::string_view text, uint32_t compatibilityMode,
                                        abi::v1_3s::IInputArchive** out) noexcept;

}  // namespace ov::common::detail
