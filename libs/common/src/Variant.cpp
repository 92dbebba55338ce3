/*
 * Holds one value of a runtime-chosen type, with m_type naming the alternative kept in
 * m_storage.value. Setters and copies build the new value in a local VariantStorage and give it to
 * ReplaceValue, which swaps it in and releases the old one, so a failed copy leaves the held value
 * alone. Typed getters refuse a null output and a type code other than m_type, without converting.
 * Copying, sizes and release go through the type's policy, while saving and loading go to the
 * record functions.
 */
#include "internal/ov/common/Variant.h"

#include <algorithm>
#include <new>

#include "internal/ov/common/ValuePolicy.h"
#include "internal/ov/common/VariantRecord.h"

namespace ov::common::abi::impl_1_3s {

// Plain new would throw inside a noexcept function and end the process, so a failed allocation
// comes back as null, which MakeVariant checks.
Variant* Variant::Create() noexcept { return new (std::nothrow) Variant(); }

// Storage and code change together, so they stay a pair. Going from the string "abc" to the
// integer 5, fresh arrives with 5, leaves the swap with "abc", and the string policy releases it.
// Callers must touch no member afterwards; they return a constant status. m_type must hold a code
// that has a policy.
void Variant::ReplaceValue(DataType type, VariantStorage& fresh) noexcept {
    const DataType previous = m_type;
    std::swap(m_storage.value, fresh.value);
    m_type = type;
    // Last step: releasing the old value may run arbitrary code, even destroy this object.
    GetPolicy(previous)->Reset(fresh);
}

// --- Management

Status Variant::HasValue(bool* out) noexcept {
    // A null interface pointer or an empty string still counts as a value, since the type code
    // alone decides.
    if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
    *out = m_type != TYPE_VOID;
    return STATUS_OK;
}

Status Variant::Reset() noexcept {
    VariantStorage empty;
    ReplaceValue(TYPE_VOID, empty);
    return STATUS_OK;
}

Status Variant::GetType(DataType* out) noexcept {
    if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
    *out = m_type;
    return STATUS_OK;
}

Status Variant::GetElementCount(size_t* out) noexcept {
    if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
    return GetPolicy(m_type)->GetElementCount(m_storage, out);
}

Status Variant::GetElementSize(size_t* out) noexcept {
    if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
    return GetPolicy(m_type)->GetElementSize(m_storage, out);
}

Status Variant::GetByteSize(size_t* out) noexcept {
    if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
    return GetPolicy(m_type)->GetByteSize(m_storage, out);
}

// --- Copies

namespace {

// These wrappers give the policy methods one plain function signature that CopyOperation can take
// as a pointer. It has already checked that the policy exists.
Status PolicyCopyFrom(DataType type, VariantStorage& target, IVariant& source) noexcept {
    return GetPolicy(type)->CopyFrom(target, source);
}
Status PolicyCloneFrom(DataType type, VariantStorage& target, IVariant& source) noexcept {
    return GetPolicy(type)->CloneFrom(target, source);
}
Status PolicyMoveFrom(DataType type, VariantStorage& target, IVariant& source) noexcept {
    return GetPolicy(type)->MoveFrom(target, source);
}

}  // namespace

// Shared path of copy, clone and move: the source's type picks the policy, which fills a fresh
// storage that is then swapped in. Errors return before ReplaceValue, so this Variant keeps its
// old value and type.
Status Variant::CopyOperation(IVariant* source, PolicyCopy copy) noexcept {
    if (source == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
    // Without this exit, MoveFrom on itself would use the same object as source and target.
    if (source == static_cast<IVariant*>(this)) return STATUS_OK;
    return GuardedCall([&] {
        DataType type = TYPE_VOID;
        Status status = source->GetType(&type);
        if (status != STATUS_OK) return status;
        // Another implementation of IVariant may answer any code: only codes with a
        // policy are values.
        if (GetPolicy(type) == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        VariantStorage fresh;
        status = copy(type, fresh, *source);
        if (status != STATUS_OK) return status;
        ReplaceValue(type, fresh);
        return STATUS_OK;
    });
}

Status Variant::CopyFrom(IVariant* source) noexcept { return CopyOperation(source, &PolicyCopyFrom); }
Status Variant::CloneFrom(IVariant* source) noexcept { return CopyOperation(source, &PolicyCloneFrom); }
Status Variant::MoveFrom(IVariant* source) noexcept { return CopyOperation(source, &PolicyMoveFrom); }

// Runs CopyOperation with the roles turned round: the new object is the target and this one the
// source. The output is cleared first and set again on success, so a failing call leaves null
// there.
Status Variant::MakeVariant(IVariant** out, PolicyCopy copy) noexcept {
    if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
    *out = nullptr;
    Variant* made = Create();
    if (made == nullptr) return STATUS_ERROR;
    const Status status = made->CopyOperation(this, copy);
    if (status != STATUS_OK) {
        // The new Variant has no other owner yet, so without this call it would leak.
        made->Release();
        return status;
    }
    *out = made;
    return STATUS_OK;
}

Status Variant::Clone(IVariant** out) noexcept { return MakeVariant(out, &PolicyCloneFrom); }
Status Variant::MakeCopy(IVariant** out) noexcept { return MakeVariant(out, &PolicyCopyFrom); }

// --- Typed accessors

template <DataType Code, class T>
Status Variant::GetScalarValue(T* out) const noexcept {
    if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
    // The code must match exactly: a Variant set as TYPE_INT32 and read as TYPE_INT64 answers this
    // error, with no widening.
    if (m_type != Code) return STATUS_ERROR_INVALID_OPERATION;
    return LoadScalar(m_storage, out) ? STATUS_OK : STATUS_ERROR;
}

template <DataType Code, class T>
Status Variant::SetScalarValue(T value) noexcept {
    VariantStorage fresh;
    StoreScalar(fresh, value);
    ReplaceValue(Code, fresh);
    return STATUS_OK;
}

template <DataType Code, class T, size_t N>
Status Variant::GetAggregateValue(T* out) const noexcept {
    if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
    if (m_type != Code) return STATUS_ERROR_INVALID_OPERATION;
    return LoadAggregate<T, N>(m_storage, out) ? STATUS_OK : STATUS_ERROR;
}

template <DataType Code, class T, size_t N>
Status Variant::SetAggregateValue(const T* value) noexcept {
    VariantStorage fresh;
    StoreAggregate<T, N>(fresh, value);  // a null pointer stores zeros
    ReplaceValue(Code, fresh);
    return STATUS_OK;
}

template <DataType Code, class Container>
Status Variant::GetSequenceValue(typename Container::value_type* destination, size_t* count) const noexcept {
    // The destination must have room for the whole value, as no capacity is passed; the matching
    // View call gives the size beforehand. Strings are copied without a terminator: "abc" writes
    // three characters and reports 3.
    if (destination == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
    if (m_type != Code) return STATUS_ERROR_INVALID_OPERATION;
    const auto* held = std::get_if<Container>(&m_storage.value);
    if (held == nullptr) return STATUS_ERROR;
    std::copy(held->begin(), held->end(), destination);
    if (count != nullptr) *count = held->size();
    return STATUS_OK;
}

template <DataType Code, class Container>
Status Variant::ViewSequenceValue(const typename Container::value_type** data, size_t* count) const noexcept {
    // Gives a pointer into the held container instead of a copy. It stays usable until this
    // Variant gets another value or is destroyed, and the caller must not free it.
    if (data == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
    if (m_type != Code) return STATUS_ERROR_INVALID_OPERATION;
    const auto* held = std::get_if<Container>(&m_storage.value);
    if (held == nullptr) return STATUS_ERROR;
    *data = held->data();
    if (count != nullptr) *count = held->size();
    return STATUS_OK;
}

template <DataType Code, class Container>
Status Variant::SetSequenceValue(const typename Container::value_type* data, size_t count) noexcept {
    return GuardedCall([&] {
        // Built beside the old value, which `data` may point into.
        VariantStorage fresh;
        auto& copy = fresh.value.template emplace<Container>();
        // Null data or a zero count stores an empty container, so null with a count of 5 still
        // sets the type, with no elements.
        if (data != nullptr && count != 0) {
            if (count > copy.max_size()) return STATUS_ERROR;  // more than any string or sequence holds
            copy.assign(data, data + count);
        }
        // The old value is released after assign has finished reading from data, so a pointer
        // obtained from a View call can be passed straight back in.
        ReplaceValue(Code, fresh);
        return STATUS_OK;
    });
}

// Each list entry becomes one getter and one setter with its type code fixed at compile time.
// Pointers are not in that list and follow by hand.
#define OV_DEFINE_SCALAR_SLOTS(Name, Code, Type)                                              \
    Status Variant::Get##Name(Type* out) noexcept { return GetScalarValue<Code>(out); }       \
    Status Variant::Set##Name(Type value) noexcept { return SetScalarValue<Code>(value); }
OV_SCALAR_TYPES(OV_DEFINE_SCALAR_SLOTS)
#undef OV_DEFINE_SCALAR_SLOTS

Status Variant::GetPointer(void** out) noexcept { return GetScalarValue<TYPE_POINTER>(out); }
Status Variant::SetPointer(void* value) noexcept { return SetScalarValue<TYPE_POINTER>(value); }

// A held null pointer succeeds and gives null. Otherwise the caller receives its own reference and
// has to release it, so the object survives a later change of this Variant.
Status Variant::GetInterfacePointer(IInterface** out) noexcept {
    if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
    if (m_type != TYPE_INTERFACE) return STATUS_ERROR_INVALID_OPERATION;
    const auto* held = std::get_if<InterfaceReference>(&m_storage.value);
    if (held == nullptr) return STATUS_ERROR;
    *out = held->Get();
    if (*out != nullptr) (*out)->AddRef();
    return STATUS_OK;
}

Status Variant::SetInterfacePointer(IInterface* value) noexcept {
    VariantStorage fresh;
    // The new reference is taken before the old one is released, so storing the object
    // this Variant already holds is safe even when it holds the only reference.
    fresh.value.emplace<InterfaceReference>(InterfaceReference::Share(value));
    ReplaceValue(TYPE_INTERFACE, fresh);
    return STATUS_OK;
}

// Aggregates travel as a pointer to Count consecutive components, so a non-null array must have at
// least that many elements.
#define OV_DEFINE_AGGREGATE_SLOTS(Name, Code, ValueType, Component, Count)                                \
    Status Variant::Get##Name(Component* out) noexcept { return GetAggregateValue<Code, Component, Count>(out); } \
    Status Variant::Set##Name(const Component* value) noexcept {                                          \
        return SetAggregateValue<Code, Component, Count>(value);                                          \
    }
OV_AGGREGATE_TYPES(OV_DEFINE_AGGREGATE_SLOTS)
#undef OV_DEFINE_AGGREGATE_SLOTS

Status Variant::GetString(char* destination, size_t* length) noexcept {
    return GetSequenceValue<TYPE_STRING, std::string>(destination, length);
}
Status Variant::ViewString(const char** data, size_t* length) noexcept {
    return ViewSequenceValue<TYPE_STRING, std::string>(data, length);
}
Status Variant::SetString(const char* data, size_t length) noexcept {
    return SetSequenceValue<TYPE_STRING, std::string>(data, length);
}

#define OV_DEFINE_SEQUENCE_SLOTS(Name, Code, Element)                                      \
    Status Variant::Get##Name(Element* destination, size_t* count) noexcept {              \
        return GetSequenceValue<Code, std::vector<Element>>(destination, count);           \
    }                                                                                      \
    Status Variant::View##Name(const Element** data, size_t* count) noexcept {             \
        return ViewSequenceValue<Code, std::vector<Element>>(data, count);                 \
    }                                                                                      \
    Status Variant::Set##Name(const Element* data, size_t count) noexcept {                \
        return SetSequenceValue<Code, std::vector<Element>>(data, count);                  \
    }
OV_SEQUENCE_TYPES(OV_DEFINE_SEQUENCE_SLOTS)
#undef OV_DEFINE_SEQUENCE_SLOTS

// --- ISerializable

Status Variant::Serialize(v1_3s::IOutputArchive* archive) noexcept {
    return common::detail::SerializeVariantRecord(*this, archive);
}

Status Variant::Deserialize(v1_3s::IInputArchive* archive) noexcept {
    // The record code calls a setter after the value has been read, so a failed read leaves the
    // current value in place.
    return common::detail::DeserializeVariantRecord(*this, archive);
}

Status Variant::IsTransient(bool* out) noexcept {
    if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
    *out = false;
    return STATUS_OK;
}

}  // namespace ov::common::abi::impl_1_3s
