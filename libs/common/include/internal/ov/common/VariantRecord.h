#pragma once
// The archive record of a Variant: an object holding "Type" (the data type's name without
// "TYPE_") and "Data" (the value; for interfaces null or an object with "$Class", "$UUID"
// and the object's own keys), and the mapping between type codes and type names.
#include <optional>
#include <string_view>

#include "ov/common/api/DataType.h"
#include "ov/common/api/abi/IArchive.h"
#include "ov/common/api/abi/IVariant.h"

namespace ov::common::abi::impl_1_3s {
struct VariantStorage;
}

namespace ov::common {

// The full name ("TYPE_...") of a code 0 to 64; empty for any other code.
std::string_view DataTypeToName(uint32_t code) noexcept;

// The text without a leading "TYPE_" when it is longer than 4 characters and starts with it.
std::string_view StripTypePrefix(std::string_view text) noexcept;

// The code whose name without "TYPE_" equals the text exactly (case matters); none otherwise.
std::optional<DataType> DataTypeFromName(std::string_view text) noexcept;

}  // namespace ov::common

namespace ov::common::detail {

// Interface records nested deeper than this are refused, on writing and on reading, so
// neither side recurses without bound (a Variant holding itself, a hostile document).
inline constexpr int MAX_INTERFACE_RECORD_DEPTH = 256;

// Writes "Type" and "Data" of the variant into the archive's current object scope, reading
// the value through the IVariant slots. 3 for a null archive, 1 when an archive call fails,
// else the status of the value's writer.
Status SerializeVariantRecord(abi::IVariant& variant, abi::v1_3s::IOutputArchive* archive) noexcept;

// Reads "Type" and "Data" from the archive's current object and replaces the variant's type
// and value through its setters. 3 for a null archive, 1 for a missing or unusable record; on
// any failure the variant keeps its old type and value.
Status DeserializeVariantRecord(abi::IVariant& variant, abi::v1_3s::IInputArchive* archive) noexcept;

// "Data" of one value: the Write and Read operations of the value policies call these.
// Write reads the storage, which holds the alternative of `type`; Read fills a fresh,
// empty storage with a value of `type`.
Status WriteVariantData(abi::v1_3s::IOutputArchive* archive, DataType type,
                        const abi::impl_1_3s::VariantStorage& storage) noexcept;
Status ReadVariantData(abi::v1_3s::IInputArchive* archive, DataType type,
                       abi::impl_1_3s::VariantStorage& storage) noexcept;

}  // namespace ov::common::detail
