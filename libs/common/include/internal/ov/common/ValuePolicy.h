#pragma once
// Value policies: the per-type work of a Variant (building a storage from another Variant,
// releasing, measuring, archive data), one stateless object per data type in one
// process-wide table.
#include <cstddef>
#include <string>
#include <vector>

#include "internal/ov/common/Variant.h"
#include "internal/ov/common/VariantRecord.h"

namespace ov::common::abi::impl_1_3s {

class PolicyBase {
public:
    virtual ~PolicyBase() = default;

    // Builds `target` from the source's value of this policy's type, read through the
    // source's own accessors (shallow: interface values are shared). A failing accessor's
    // status is answered and the target is left as it was.
    virtual Status CopyFrom(VariantStorage& target, IVariant& source) const noexcept = 0;
    // Deep: as CopyFrom unless the policy says otherwise.
    virtual Status CloneFrom(VariantStorage& target, IVariant& source) const noexcept;
    // Moving: as CopyFrom unless the policy says otherwise.
    virtual Status MoveFrom(VariantStorage& target, IVariant& source) const noexcept;
    // Releases whatever the storage holds and leaves it empty.
    virtual Status Reset(VariantStorage& storage) const noexcept;
    virtual Status GetElementCount(const VariantStorage& storage, size_t* out) const noexcept = 0;
    virtual Status GetElementSize(const VariantStorage& storage, size_t* out) const noexcept = 0;
    // Element count times element size.
    virtual Status GetByteSize(const VariantStorage& storage, size_t* out) const noexcept;
    // The "Data" of an archive record.
    virtual Status Write(v1_3s::IOutputArchive* archive, DataType type, const VariantStorage& storage) const noexcept = 0;
    virtual Status Read(v1_3s::IInputArchive* archive, DataType type, VariantStorage& storage) const noexcept = 0;

protected:
    PolicyBase() = default;
    PolicyBase(const PolicyBase&) = default;
    PolicyBase& operator=(const PolicyBase&) = default;
};

// The policy of a data type code; null for TYPE_ENUM, TYPE_ARRAY_STRING and codes beyond
// 64. Not owned by the caller; valid for the whole life of the process, exit included.
const PolicyBase* GetPolicy(DataType code) noexcept;

namespace detail {

// The source accessors of each value type.
template <class T>
struct SourceAccess;

#define OV_SOURCE_SCALAR(Name, Code, Type)                                                             \
    template <>                                                                                        \
    struct SourceAccess<Type> {                                                                        \
        static Status Get(IVariant& source, Type* out) noexcept { return source.Get##Name(out); }      \
    };
OV_SCALAR_TYPES(OV_SOURCE_SCALAR)
#undef OV_SOURCE_SCALAR

template <>
struct SourceAccess<void*> {
    static Status Get(IVariant& source, void** out) noexcept { return source.GetPointer(out); }
};

#define OV_SOURCE_AGGREGATE(Name, Code, ValueType, Component, Count)                                   \
    template <>                                                                                        \
    struct SourceAccess<ValueType> {                                                                   \
        static Status Get(IVariant& source, Component* out) noexcept { return source.Get##Name(out); } \
    };
OV_AGGREGATE_TYPES(OV_SOURCE_AGGREGATE)
#undef OV_SOURCE_AGGREGATE

#define OV_SOURCE_SEQUENCE(Name, Code, Element)                                        \
    template <>                                                                        \
    struct SourceAccess<std::vector<Element>> {                                        \
        static Status View(IVariant& source, const Element** data, size_t* count) noexcept { \
            return source.View##Name(data, count);                                     \
        }                                                                              \
    };
OV_SEQUENCE_TYPES(OV_SOURCE_SEQUENCE)
#undef OV_SOURCE_SEQUENCE

template <>
struct SourceAccess<std::string> {
    static Status View(IVariant& source, const char** data, size_t* count) noexcept {
        return source.ViewString(data, count);
    }
};

inline Status WriteSize(size_t* out, size_t value) noexcept {
    if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
    *out = value;
    return STATUS_OK;
}

}  // namespace detail

// TYPE_VOID: no value.
class VoidPolicy final : public PolicyBase {
public:
    Status CopyFrom(VariantStorage& target, IVariant& source) const noexcept override;
    Status GetElementCount(const VariantStorage&, size_t* out) const noexcept override {
        return detail::WriteSize(out, 0);
    }
    Status GetElementSize(const VariantStorage&, size_t* out) const noexcept override {
        return detail::WriteSize(out, 0);
    }
    Status Write(v1_3s::IOutputArchive* archive, DataType type, const VariantStorage& storage) const noexcept override {
        return common::detail::WriteVariantData(archive, type, storage);
    }
    Status Read(v1_3s::IInputArchive* archive, DataType type, VariantStorage& storage) const noexcept override {
        return common::detail::ReadVariantData(archive, type, storage);
    }
};

// The nine numeric scalars and the untyped pointer.
template <class T>
class ScalarPolicy final : public PolicyBase {
public:
    Status CopyFrom(VariantStorage& target, IVariant& source) const noexcept override {
        T value{};
        const Status status = detail::SourceAccess<T>::Get(source, &value);
        if (status != STATUS_OK) return status;
        StoreScalar(target, value);
        return STATUS_OK;
    }
    Status GetElementCount(const VariantStorage&, size_t* out) const noexcept override {
        return detail::WriteSize(out, 1);
    }
    Status GetElementSize(const VariantStorage&, size_t* out) const noexcept override {
        return detail::WriteSize(out, sizeof(T));
    }
    Status Write(v1_3s::IOutputArchive* archive, DataType type, const VariantStorage& storage) const noexcept override {
        return common::detail::WriteVariantData(archive, type, storage);
    }
    Status Read(v1_3s::IInputArchive* archive, DataType type, VariantStorage& storage) const noexcept override {
        return common::detail::ReadVariantData(archive, type, storage);
    }
};

// TYPE_INTERFACE: a counted reference; deep copies clone objects that offer ICloneable,
// moves take the reference away from the source.
class InterfacePolicy final : public PolicyBase {
public:
    Status CopyFrom(VariantStorage& target, IVariant& source) const noexcept override;
    Status CloneFrom(VariantStorage& target, IVariant& source) const noexcept override;
    Status MoveFrom(VariantStorage& target, IVariant& source) const noexcept override;
    Status GetElementCount(const VariantStorage&, size_t* out) const noexcept override {
        return detail::WriteSize(out, 1);
    }
    Status GetElementSize(const VariantStorage&, size_t* out) const noexcept override {
        return detail::WriteSize(out, sizeof(IInterface*));
    }
    Status Write(v1_3s::IOutputArchive* archive, DataType type, const VariantStorage& storage) const noexcept override {
        return common::detail::WriteVariantData(archive, type, storage);
    }
    Status Read(v1_3s::IInputArchive* archive, DataType type, VariantStorage& storage) const noexcept override {
        return common::detail::ReadVariantData(archive, type, storage);
    }
};

// One of the 44 vector, point, normal, colour and matrix types.
template <class T>
class AggregatePolicy final : public PolicyBase {
public:
    using Component = typename T::ComponentType;
    static constexpr size_t Count = T::ComponentCount;

    Status CopyFrom(VariantStorage& target, IVariant& source) const noexcept override {
        T value{};  // zeros; the identity for a matrix
        const Status status = detail::SourceAccess<T>::Get(source, value.data());
        if (status != STATUS_OK) return status;
        StoreAggregate<Component, Count>(target, value.data());
        return STATUS_OK;
    }
    Status GetElementCount(const VariantStorage&, size_t* out) const noexcept override {
        return detail::WriteSize(out, Count);
    }
    Status GetElementSize(const VariantStorage&, size_t* out) const noexcept override {
        return detail::WriteSize(out, sizeof(Component));
    }
    Status Write(v1_3s::IOutputArchive* archive, DataType type, const VariantStorage& storage) const noexcept override {
        return common::detail::WriteVariantData(archive, type, storage);
    }
    Status Read(v1_3s::IInputArchive* archive, DataType type, VariantStorage& storage) const noexcept override {
        return common::detail::ReadVariantData(archive, type, storage);
    }
};

// TYPE_STRING (std::string of char) and the six sequences (std::vector of the element).
template <class Container, class Element>
class ArrayPolicy final : public PolicyBase {
public:
    Status CopyFrom(VariantStorage& target, IVariant& source) const noexcept override {
        const Element* data = nullptr;
        size_t count = 0;
        const Status status = detail::SourceAccess<Container>::View(source, &data, &count);
        if (status != STATUS_OK) return status;
        return GuardedCall([&] {
            Container copy;
            if (data != nullptr && count != 0) copy.assign(data, data + count);
            target.value.template emplace<Container>(std::move(copy));
            return STATUS_OK;
        });
    }
    Status GetElementCount(const VariantStorage& storage, size_t* out) const noexcept override {
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        const auto* held = std::get_if<Container>(&storage.value);
        *out = held != nullptr ? held->size() : 0;
        return held != nullptr ? STATUS_OK : STATUS_ERROR;
    }
    Status GetElementSize(const VariantStorage&, size_t* out) const noexcept override {
        return detail::WriteSize(out, sizeof(Element));
    }
    Status Write(v1_3s::IOutputArchive* archive, DataType type, const VariantStorage& storage) const noexcept override {
        return common::detail::WriteVariantData(archive, type, storage);
    }
    Status Read(v1_3s::IInputArchive* archive, DataType type, VariantStorage& storage) const noexcept override {
        return common::detail::ReadVariantData(archive, type, storage);
    }
};

}  // namespace ov::common::abi::impl_1_3s
