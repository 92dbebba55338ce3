#pragma once
// The archive record of a Variant ("Type" and "Data") and the "Data" form of each type.
#include "ov/common/api/DataType.h"
#include "ov/common/api/abi/IArchive.h"
#include "ov/common/api/abi/IVariant.h"

namespace ov::common::abi::impl_1_3s {
struct VariantStorage;
}

namespace ov::common::detail {

// Writes "Type" and "Data" of the variant into the archive's current object scope.
// The variant is always an impl_1_3s::Variant (its Serialize slot calls this).
Status SerializeVariantRecord(abi::IVariant& variant, abi::v1_3s::IOutputArchive* archive) noexcept;
// Reads "Type" and "Data" from the archive's current object into the variant; on failure
// the variant keeps its type and value.
Status DeserializeVariantRecord(abi::IVariant& variant, abi::v1_3s::IInputArchive* archive) noexcept;

// "Data" of one value: the Write and Read operations of the value policies call these.
// Write reads the storage, which holds the alternative of `type`; Read fills a fresh,
// empty storage with a value of `type`.
Status WriteVariantData(abi::v1_3s::IOutputArchive* archive, DataType type,
                        const abi::impl_1_3s::VariantStorage& storage) noexcept;
Status ReadVariantData(abi::v1_3s::IInputArchive* archive, DataType type,
                       abi::impl_1_3s::VariantStorage& storage) noexcept;

}  // namespace ov::common::detail
