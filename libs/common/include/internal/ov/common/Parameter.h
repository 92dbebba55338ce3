#pragma once
// Creation of the library's parameters; only parameter collections make them.
#include <cstdint>
#include <optional>
#include <string_view>

#include "ov/common/api/DataType.h"
#include "ov/common/api/Uuid.h"
#include "ov/common/api/abi/IParameter.h"
#include "ov/common/api/abi/IParameterCollection.h"
#include "ov/common/api/abi/IValueSource.h"

namespace ov::common::abi {
class IVariant;
}

namespace ov::common::abi::impl_1_3s {

// A new parameter of `collection` at `index`, with a copy of `defaultValue` as its default,
// committed and current value, each connected to the value source it holds. A parameter
// with a `valueSourceId` takes interface values whose object supports that interface.
// Answers null for an empty name, a null default or any failure during construction.
// The parameter counts no references; its collection destroys it through Destroy.
IParameter* CreateParameter(std::string_view name, DataType dataType,
                            const std::optional<Uuid>& valueSourceId, IParameterCollection* collection,
                            uint64_t index, IVariant* defaultValue,
                            v1_3s::IParameterChangeHandler* changeHandler, Transient transient) noexcept;

}  // namespace ov::common::abi::impl_1_3s
