#include "internal/ov/common/VariantRecord.h"

namespace ov::common::detail {

// Archive records are not written or read yet.

Status SerializeVariantRecord(abi::IVariant&, abi::v1_3s::IOutputArchive*) noexcept {
    return STATUS_ERROR_NOT_IMPLEMENTED;
}

Status DeserializeVariantRecord(abi::IVariant&, abi::v1_3s::IInputArchive*) noexcept {
    return STATUS_ERROR_NOT_IMPLEMENTED;
}

Status WriteVariantData(abi::v1_3s::IOutputArchive*, DataType, const abi::impl_1_3s::VariantStorage&) noexcept {
    return STATUS_ERROR_NOT_IMPLEMENTED;
}

Status ReadVariantData(abi::v1_3s::IInputArchive*, DataType, abi::impl_1_3s::VariantStorage&) noexcept {
    return STATUS_ERROR_NOT_IMPLEMENTED;
}

}  // namespace ov::common::detail
