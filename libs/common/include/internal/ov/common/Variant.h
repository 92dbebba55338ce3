#pragma once
// The Variant implementation and its value storage: a tagged union in which every data
// type keeps its value widened (signed integers as int64, unsigned ones and bools as
// uint64, floats as double), so that a few alternatives serve all types.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "internal/ov/common/ImplementInterface.h"
#include "ov/common/api/DataType.h"
#include "ov/common/api/ValueTypes.h"
#include "ov/common/api/abi/IArchive.h"
#include "ov/common/api/abi/ISerializable.h"
#include "ov/common/api/abi/IVariant.h"

namespace ov::common::abi::impl_1_3s {

// One counted reference to an object, or null. Moving hands the reference on.
class InterfaceReference {
public:
    InterfaceReference() noexcept = default;
    // Takes over a reference the caller already holds.
    static InterfaceReference Adopt(IInterface* object) noexcept { return InterfaceReference(object); }
    // Adds a reference of its own.
    static InterfaceReference Share(IInterface* object) noexcept {
        if (object != nullptr) object->AddRef();
        return InterfaceReference(object);
    }

    InterfaceReference(InterfaceReference&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    InterfaceReference& operator=(InterfaceReference&& other) noexcept {
        InterfaceReference old(std::move(*this));
        m_object = std::exchange(other.m_object, nullptr);
        return *this;
    }
    InterfaceReference(const InterfaceReference&) = delete;
    InterfaceReference& operator=(const InterfaceReference&) = delete;
    ~InterfaceReference() {
        if (m_object != nullptr) m_object->Release();
    }

    IInterface* Get() const noexcept { return m_object; }

private:
    explicit InterfaceReference(IInterface* object) noexcept : m_object(object) {}
    IInterface* m_object = nullptr;
};

// The 18 alternatives, in index order.
using VariantAlternatives = std::variant<std::monostate,             // 0 TYPE_VOID
                                         int64_t,                    // 1 char, int32, int64
                                         uint64_t,                   // 2 bool, uint32, uint64, byte
                                         double,                     // 3 float, double
                                         void*,                      // 4 TYPE_POINTER
                                         InterfaceReference,         // 5 TYPE_INTERFACE
                                         std::array<int64_t, 4>,     // 6 signed vectors and points
                                         std::array<uint64_t, 4>,    // 7 unsigned and bool vectors, points
                                         std::array<double, 4>,      // 8 float and double aggregates
                                         std::array<double, 16>,     // 9 matrices
                                         std::string,                // 10 TYPE_STRING
                                         std::vector<int32_t>,       // 11
                                         std::vector<uint32_t>,      // 12
                                         std::vector<int64_t>,       // 13
                                         std::vector<uint64_t>,      // 14
                                         std::vector<float>,         // 15
                                         std::vector<double>,        // 16
                                         std::vector<std::string>>;  // 17 reserved, never set

static_assert(std::variant_size_v<VariantAlternatives> == 18);
// One area of 16 doubles and a small index.
static_assert(sizeof(VariantAlternatives) <= 16 * sizeof(double) + alignof(double));

// The value of a Variant. A fresh storage is empty; the alternative always belongs to the
// Variant's data type, and both change together.
struct VariantStorage {
    VariantAlternatives value;

    bool IsEmpty() const noexcept { return value.index() == 0; }
    uint8_t Index() const noexcept { return static_cast<uint8_t>(value.index()); }
};

// --- Widening rules, shared by the Variant's accessors, the policies and the archive record.

// The stored form of a scalar or component type.
template <class T>
using WideOf = std::conditional_t<
    std::is_floating_point_v<T>, double,
    std::conditional_t<std::is_same_v<T, char>, int64_t,  // char is signed data on every platform
                       std::conditional_t<std::is_same_v<T, bool> || std::is_unsigned_v<T>, uint64_t, int64_t>>>;

template <class T>
constexpr WideOf<T> Widen(T value) noexcept {
    if constexpr (std::is_same_v<T, char>) {
        return static_cast<int64_t>(static_cast<signed char>(value));
    } else {
        return static_cast<WideOf<T>>(value);
    }
}

// Back to the declared type: low bits of integers, nearest float, bool when not 0.
template <class T>
constexpr T Narrow(WideOf<T> stored) noexcept {
    if constexpr (std::is_same_v<T, bool>) {
        return stored != 0;
    } else {
        return static_cast<T>(stored);
    }
}

// The alternative of an aggregate of N components of T: four wide components, or sixteen
// doubles for a matrix.
template <class T, size_t N>
using AggregateAlternative = std::conditional_t<(N > 4), std::array<double, 16>, std::array<WideOf<T>, 4>>;

template <class T>
void StoreScalar(VariantStorage& storage, T value) noexcept {
    if constexpr (std::is_same_v<T, void*>) {
        storage.value.template emplace<void*>(value);
    } else {
        storage.value.template emplace<WideOf<T>>(Widen(value));
    }
}

template <class T>
bool LoadScalar(const VariantStorage& storage, T* out) noexcept {
    if constexpr (std::is_same_v<T, void*>) {
        const auto* stored = std::get_if<void*>(&storage.value);
        if (stored == nullptr) return false;
        *out = *stored;
    } else {
        const auto* stored = std::get_if<WideOf<T>>(&storage.value);
        if (stored == nullptr) return false;
        *out = Narrow<T>(*stored);
    }
    return true;
}

// Stores N components; a null pointer stores zeros. Components beyond N are 0.
template <class T, size_t N>
void StoreAggregate(VariantStorage& storage, const T* components) noexcept {
    static_assert(N <= 4 || std::is_floating_point_v<T>, "only float and double matrices exist");
    AggregateAlternative<T, N> wide{};
    if (components != nullptr) {
        for (size_t i = 0; i < N; ++i) wide[i] = Widen(components[i]);
    }
    storage.value.template emplace<AggregateAlternative<T, N>>(wide);
}

template <class T, size_t N>
bool LoadAggregate(const VariantStorage& storage, T* out) noexcept {
    const auto* wide = std::get_if<AggregateAlternative<T, N>>(&storage.value);
    if (wide == nullptr) return false;
    for (size_t i = 0; i < N; ++i) out[i] = Narrow<T>((*wide)[i]);
    return true;
}

// --- The Variant class.

class Variant final : public ImplementInterface<Variant, common::detail::InterfaceList<IVariant, ISerializable>> {
public:
    static constexpr std::string_view ClassNameString = "ov::common::Variant";

    // A new, empty Variant with reference count 1, or null when memory is short.
    static Variant* Create() noexcept;

    // ICloneable
    Status Clone(IVariant** out) noexcept override;

    // IVariant: management and copies
    Status HasValue(bool* out) noexcept override;
    Status Reset() noexcept override;
    Status GetType(DataType* out) noexcept override;
    Status GetElementCount(size_t* out) noexcept override;
    Status GetElementSize(size_t* out) noexcept override;
    Status GetByteSize(size_t* out) noexcept override;
    Status MakeCopy(IVariant** out) noexcept override;
    Status CopyFrom(IVariant* source) noexcept override;
    Status CloneFrom(IVariant* source) noexcept override;
    Status MoveFrom(IVariant* source) noexcept override;

    // IVariant: fixed-size values
#define OV_VARIANT_SCALAR_SLOTS(Name, Code, Type) \
    Status Get##Name(Type* out) noexcept override;   \
    Status Set##Name(Type value) noexcept override;
    OV_SCALAR_TYPES(OV_VARIANT_SCALAR_SLOTS)
#undef OV_VARIANT_SCALAR_SLOTS

    Status GetPointer(void** out) noexcept override;
    Status SetPointer(void* value) noexcept override;
    Status GetInterfacePointer(IInterface** out) noexcept override;
    Status SetInterfacePointer(IInterface* value) noexcept override;

#define OV_VARIANT_AGGREGATE_SLOTS(Name, Code, ValueType, Component, Count) \
    Status Get##Name(Component* out) noexcept override;                     \
    Status Set##Name(const Component* value) noexcept override;
    OV_AGGREGATE_TYPES(OV_VARIANT_AGGREGATE_SLOTS)
#undef OV_VARIANT_AGGREGATE_SLOTS

    // IVariant: variable-length values
    Status GetString(char* destination, size_t* length) noexcept override;
    Status ViewString(const char** data, size_t* length) noexcept override;
    Status SetString(const char* data, size_t length) noexcept override;

#define OV_VARIANT_SEQUENCE_SLOTS(Name, Code, Element)                         \
    Status Get##Name(Element* destination, size_t* count) noexcept override;   \
    Status View##Name(const Element** data, size_t* count) noexcept override;  \
    Status Set##Name(const Element* data, size_t count) noexcept override;
    OV_SEQUENCE_TYPES(OV_VARIANT_SEQUENCE_SLOTS)
#undef OV_VARIANT_SEQUENCE_SLOTS

    // ISerializable
    Status Serialize(v1_3s::IOutputArchive* archive) noexcept override;
    Status Deserialize(v1_3s::IInputArchive* archive) noexcept override;
    Status IsTransient(bool* out) noexcept override;

    // Direct access for the archive record, which reads the storage and replaces the value
    // it has read in a fresh storage.
    DataType Type() const noexcept { return m_type; }
    const VariantStorage& Storage() const noexcept { return m_storage; }
    // Exchanges `fresh` with the value, sets the type, then releases the old value (left in
    // `fresh`, then emptied). The object may be destroyed by that release when the old value
    // held its last reference, so callers touch it no more afterwards.
    void ReplaceValue(DataType type, VariantStorage& fresh) noexcept;

private:
    Variant() noexcept = default;
    ~Variant() override = default;

    using PolicyCopy = Status (*)(DataType type, VariantStorage& target, IVariant& source) noexcept;
    Status CopyOperation(IVariant* source, PolicyCopy copy) noexcept;
    Status MakeVariant(IVariant** out, PolicyCopy copy) noexcept;

    template <DataType Code, class T>
    Status GetScalarValue(T* out) const noexcept;
    template <DataType Code, class T>
    Status SetScalarValue(T value) noexcept;
    template <DataType Code, class T, size_t N>
    Status GetAggregateValue(T* out) const noexcept;
    template <DataType Code, class T, size_t N>
    Status SetAggregateValue(const T* value) noexcept;
    template <DataType Code, class Container>
    Status GetSequenceValue(typename Container::value_type* destination, size_t* count) const noexcept;
    template <DataType Code, class Container>
    Status ViewSequenceValue(const typename Container::value_type** data, size_t* count) const noexcept;
    template <DataType Code, class Container>
    Status SetSequenceValue(const typename Container::value_type* data, size_t count) noexcept;

    VariantStorage m_storage;
    DataType m_type = TYPE_VOID;
};

}  // namespace ov::common::abi::impl_1_3s
