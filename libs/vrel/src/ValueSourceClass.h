#pragma once
// What the material model's value-source classes (texture spaces, textures, emission
// distributions) share: the interface list and mixin stack they are made from, the form
// of their own slots, and the Variant their constructors set each default into.
#include <cstdint>
#include <string_view>

#include "internal/ov/common/ImplementInterface.h"
#include "internal/ov/common/ParameterCollection.h"
#include "internal/ov/common/ValueSource.h"
#include "internal/ov/common/ValueSourceSerialization.h"
#include "ov/common/api/CommonObjects.h"
#include "ov/common/api/IInterface.h"
#include "ov/common/api/abi/ISerializable.h"
#include "ov/common/api/abi/IValueSource.h"
#include "ov/common/api/abi/IVariant.h"
#include "ov/vrel/api/abi/Interfaces.h"

namespace ov::vrel::abi::impl_1_3s {

using common::abi::ISerializable;
using common::abi::IParameterChangeHandler;
using common::abi::IValueSourceConnection;

template <class Main>
using ValueSourceInterfaces =
    common::detail::InterfaceList<Main, ISerializable, IValueSourceConnection, IParameterChangeHandler>;

// Serialization over value source over parameter collection over interface lookup and
// reference counting.
template <class Class, class Main>
using ValueSourceClass =
    common::v1_3s::ImplementWithMixins<Class, ValueSourceInterfaces<Main>, common::abi::impl_1_3s::ParameterCollectionImpl,
                                       common::abi::impl_1_3s::ValueSourceImpl, ValueSourceSerializationImpl>;

// The answer of an own slot: 3 for a null out pointer, else the parameter of that name.
template <class Collection>
Status GetNamedParameter(Collection* collection, std::string_view name, IParameter** out) noexcept {
    if (out == nullptr) return common::STATUS_ERROR_INVALID_ARGUMENT;
    return collection->GetParameter(name.data(), static_cast<uint64_t>(name.size()), out);
}

// A new Variant for a constructor's defaults; none throws status 1 "STATUS_ERROR" with
// the constructor's file and line.
inline common::InterfaceRef<IVariant> NewDefaultsVariant(const char* file, uint64_t line) {
    common::InterfaceRef<IInterface> object(common::CreateCommonObject(IVariant::InterfaceId));
    auto variant = common::InterfaceRef<IVariant>::TryQueryFrom(object);
    if (!variant) common::ThrowException(common::STATUS_ERROR, "STATUS_ERROR", file, line);
    return variant;
}

}  // namespace ov::vrel::abi::impl_1_3s

// An own slot answering the parameter of that name.
#define OV_VREL_PARAMETER_SLOT(Slot, Name) \
    Status Slot(IParameter** out) noexcept override { return GetNamedParameter(this, Name, out); }
