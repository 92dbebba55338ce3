#include "internal/ov/common/ValuePolicy.h"

#include <new>

#include "ov/common/api/abi/ICloneable.h"

namespace ov::common::abi::impl_1_3s {

Status PolicyBase::CloneFrom(VariantStorage& target, IVariant& source) const noexcept {
    return CopyFrom(target, source);
}

Status PolicyBase::MoveFrom(VariantStorage& target, IVariant& source) const noexcept {
    return CopyFrom(target, source);
}

Status PolicyBase::Reset(VariantStorage& storage) const noexcept {
    if (storage.IsEmpty()) return STATUS_OK;
    // Empty the storage before releasing: code run by the release (an object's destructor)
    // then finds it empty rather than half released.
    VariantStorage old;
    std::swap(old.value, storage.value);
    return STATUS_OK;
}

Status PolicyBase::GetByteSize(const VariantStorage& storage, size_t* out) const noexcept {
    if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
    *out = 0;
    size_t count = 0;
    size_t size = 0;
    Status status = GetElementCount(storage, &count);
    if (status != STATUS_OK) return status;
    status = GetElementSize(storage, &size);
    if (status != STATUS_OK) return status;
    *out = count * size;
    return STATUS_OK;
}

Status VoidPolicy::CopyFrom(VariantStorage& target, IVariant&) const noexcept { return Reset(target); }

Status InterfacePolicy::CopyFrom(VariantStorage& target, IVariant& source) const noexcept {
    IInterface* object = nullptr;
    const Status status = source.GetInterfacePointer(&object);
    if (status != STATUS_OK) return status;
    // The getter's reference becomes the target's own.
    target.value.emplace<InterfaceReference>(InterfaceReference::Adopt(object));
    return STATUS_OK;
}

Status InterfacePolicy::CloneFrom(VariantStorage& target, IVariant& source) const noexcept {
    IInterface* object = nullptr;
    const Status status = source.GetInterfacePointer(&object);
    if (status != STATUS_OK) return status;
    InterfaceReference original = InterfaceReference::Adopt(object);
    void* face = nullptr;
    if (object != nullptr && object->QueryInterface(ICloneable::InterfaceId, &face) == STATUS_OK && face != nullptr) {
        InterfaceReference cloneable = InterfaceReference::Adopt(static_cast<ICloneable*>(face));
        IVariant* clone = nullptr;
        const Status cloned = static_cast<ICloneable*>(face)->Clone(&clone);
        if (cloned != STATUS_OK) {
            if (clone != nullptr) clone->Release();
            return cloned;
        }
        if (clone == nullptr) return STATUS_ERROR;
        target.value.emplace<InterfaceReference>(InterfaceReference::Adopt(clone));
        return STATUS_OK;
    }
    // Null, or an object that cannot be cloned: shared.
    target.value.emplace<InterfaceReference>(std::move(original));
    return STATUS_OK;
}

Status InterfacePolicy::MoveFrom(VariantStorage& target, IVariant& source) const noexcept {
    IInterface* object = nullptr;
    const Status status = source.GetInterfacePointer(&object);
    if (status != STATUS_OK) return status;
    // The getter's reference stays with the target; the source drops its own.
    target.value.emplace<InterfaceReference>(InterfaceReference::Adopt(object));
    source.Reset();
    return STATUS_OK;
}

namespace {

// Policy objects live in static storage that is never destroyed, so a Variant released by
// a static destructor late in process exit still finds its policies.
template <class Policy>
const PolicyBase* MakeLastingPolicy() noexcept {
    alignas(Policy) static unsigned char storage[sizeof(Policy)];
    return ::new (static_cast<void*>(storage)) Policy();
}

struct PolicyTable {
    const PolicyBase* entries[DATA_TYPE_COUNT] = {};
};

PolicyTable BuildPolicyTable() noexcept {
    PolicyTable table;  // TYPE_ENUM and TYPE_ARRAY_STRING stay empty
    table.entries[TYPE_VOID] = MakeLastingPolicy<VoidPolicy>();
    table.entries[TYPE_POINTER] = MakeLastingPolicy<ScalarPolicy<void*>>();
    table.entries[TYPE_INTERFACE] = MakeLastingPolicy<InterfacePolicy>();
#define OV_SCALAR_ENTRY(Name, Code, Type) table.entries[Code] = MakeLastingPolicy<ScalarPolicy<Type>>();
    OV_SCALAR_TYPES(OV_SCALAR_ENTRY)
#undef OV_SCALAR_ENTRY
#define OV_AGGREGATE_ENTRY(Name, Code, ValueType, Component, Count) \
    table.entries[Code] = MakeLastingPolicy<AggregatePolicy<ValueType>>();
    OV_AGGREGATE_TYPES(OV_AGGREGATE_ENTRY)
#undef OV_AGGREGATE_ENTRY
    table.entries[TYPE_STRING] = MakeLastingPolicy<ArrayPolicy<std::string, char>>();
#define OV_SEQUENCE_ENTRY(Name, Code, Element) \
    table.entries[Code] = MakeLastingPolicy<ArrayPolicy<std::vector<Element>, Element>>();
    OV_SEQUENCE_TYPES(OV_SEQUENCE_ENTRY)
#undef OV_SEQUENCE_ENTRY
    return table;
}

}  // namespace

const PolicyBase* GetPolicy(DataType code) noexcept {
    // Built once under the thread-safe initialisation of a local static; the table holds
    // plain pointers, so nothing is registered for destruction at exit.
    static const PolicyTable table = BuildPolicyTable();
    return code < DATA_TYPE_COUNT ? table.entries[code] : nullptr;
}

}  // namespace ov::common::abi::impl_1_3s
