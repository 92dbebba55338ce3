#pragma once
// Client handle over an output archive, and the guard that ends a scope it began.
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "ov/common/api/DataType.h"
#include "ov/common/api/IInterface.h"
#include "ov/common/api/ValueTypes.h"
#include "ov/common/api/abi/IArchive.h"
#include "internal/ov/common/ArchiveScopeGuard.h"

namespace ov::common {

class OutputArchiveHandle : public detail::InterfaceHandle<abi::v1_3s::IOutputArchive> {
public:
    using Self = OutputArchiveHandle;
    using IOutputArchive = abi::v1_3s::IOutputArchive;

    OutputArchiveHandle() noexcept = default;
    // Adopts the caller's reference.
    explicit OutputArchiveHandle(IOutputArchive* archive) noexcept : InterfaceHandle(archive) {}
    // Adds a reference of its own.
    OutputArchiveHandle(IOutputArchive* archive, BorrowReference) noexcept : InterfaceHandle(archive, Borrow) {}
    explicit OutputArchiveHandle(InterfaceRef<IOutputArchive> archive) noexcept
        : InterfaceHandle(std::move(archive)) {}

    void Finalize() { OV_CHECK_STATUS(Interface<Self>()->Finalize()); }

    bool IsCurrentObject() const {
        bool isObject = false;
        OV_CHECK_STATUS(Interface<Self>()->IsCurrentObject(&isObject));
        return isObject;
    }

    // Begins a scope; an OutputArchiveScopeGuard armed right after ends it.
    void BeginArrayScope(std::string_view key) {
        OV_CHECK_STATUS(Interface<Self>()->BeginArrayScope(key.data(), key.size()));
    }

    void BeginObjectScope(std::string_view key) {
        OV_CHECK_STATUS(Interface<Self>()->BeginObjectScope(key.data(), key.size()));
    }

    void EndScope() { OV_CHECK_STATUS(Interface<Self>()->EndScope()); }

    void AddNull(std::string_view key) { OV_CHECK_STATUS(Interface<Self>()->AddNull(key.data(), key.size())); }

    void AddPointer(std::string_view key, const void* pointer) {
        OV_CHECK_STATUS(Interface<Self>()->AddPointer(key.data(), key.size(), pointer));
    }

    void AddBool(std::string_view key, bool value) {
        OV_CHECK_STATUS(Interface<Self>()->AddBool(key.data(), key.size(), value));
    }

    // An integer of type T (char, the integers, unsigned char), passed as its 64 bits.
    template <class T>
        requires std::is_integral_v<T>
    void AddIntegral(std::string_view key, T value) {
        OV_CHECK_STATUS(Interface<Self>()->AddIntegral(key.data(), key.size(), DataTypeFromTypeV<T>,
                                                       static_cast<int64_t>(value)));
    }

    template <class T>
        requires std::is_floating_point_v<T>
    void AddFloatingPointNumber(std::string_view key, T value) {
        OV_CHECK_STATUS(Interface<Self>()->AddFloatingPointNumber(key.data(), key.size(), DataTypeFromTypeV<T>,
                                                                  static_cast<double>(value)));
    }

    void AddString(std::string_view key, std::string_view text) {
        OV_CHECK_STATUS(Interface<Self>()->AddString(key.data(), key.size(), text.data(), text.size()));
    }

    // Count elements under the given data type code (a sequence's or an aggregate's).
    void AddArray(std::string_view key, DataType dataType, const void* elements, uint64_t count) {
        OV_CHECK_STATUS(Interface<Self>()->AddArray(key.data(), key.size(), dataType, elements, count));
    }

    // A sequence under its own data type code.
    template <class T>
    void AddArray(std::string_view key, const std::vector<T>& elements) {
        AddArray(key, DataTypeFromTypeV<std::vector<T>>, elements.data(), elements.size());
    }

    // Lets a serializable object (a Variant, for instance) write itself under the key.
    void AddVariant(std::string_view key, abi::IInterface* variant) {
        OV_CHECK_STATUS(Interface<Self>()->AddVariant(key.data(), key.size(), variant));
    }
};

namespace detail {
inline Status LeaveOutputScope(abi::v1_3s::IOutputArchive* archive) noexcept { return archive->EndScope(); }
}  // namespace detail

// Ends the scope begun by the BeginObjectScope or BeginArrayScope that precedes its arming.
using OutputArchiveScopeGuard = detail::ArchiveScopeGuard<OutputArchiveHandle, &detail::LeaveOutputScope>;

}  // namespace ov::common
