#pragma once
// Client handle over an input archive, and the guard that leaves a scope it entered.
#include <cstdint>
#include <string>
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

class InputArchiveHandle : public detail::InterfaceHandle<abi::v1_3s::IInputArchive> {
public:
    using Self = InputArchiveHandle;
    using IInputArchive = abi::v1_3s::IInputArchive;

    InputArchiveHandle() noexcept = default;
    // Adopts the caller's reference.
    explicit InputArchiveHandle(IInputArchive* archive) noexcept : InterfaceHandle(archive) {}
    // Adds a reference of its own.
    InputArchiveHandle(IInputArchive* archive, BorrowReference) noexcept : InterfaceHandle(archive, Borrow) {}
    explicit InputArchiveHandle(InterfaceRef<IInputArchive> archive) noexcept : InterfaceHandle(std::move(archive)) {}

    bool HasData() const {
        bool hasData = false;
        OV_CHECK_STATUS(Interface<Self>()->HasData(&hasData));
        return hasData;
    }

    bool IsCurrentObject() const {
        bool isObject = false;
        OV_CHECK_STATUS(Interface<Self>()->IsCurrentObject(&isObject));
        return isObject;
    }

    bool IsCurrentArray() const {
        bool isArray = false;
        OV_CHECK_STATUS(Interface<Self>()->IsCurrentArray(&isArray));
        return isArray;
    }

    // Enters a member or element; an InputArchiveScopeGuard armed right after leaves it.
    void Begin(std::string_view key) { OV_CHECK_STATUS(Interface<Self>()->Begin(key.data(), key.size())); }
    void BeginAt(uint64_t index) { OV_CHECK_STATUS(Interface<Self>()->BeginAt(index)); }

    // Leaves the current scope; answers whether the root was reached.
    bool End() {
        bool isRoot = false;
        OV_CHECK_STATUS(Interface<Self>()->End(&isRoot));
        return isRoot;
    }

    int32_t GetVersion() const {
        int32_t version = 0;
        OV_CHECK_STATUS(Interface<Self>()->GetVersion(&version));
        return version;
    }

    abi::v1_3s::ArchiveCompatibility GetCompatibilityMode() const {
        uint32_t mode = 0;
        OV_CHECK_STATUS(Interface<Self>()->GetCompatibilityMode(&mode));
        return static_cast<abi::v1_3s::ArchiveCompatibility>(mode);
    }

    void RegisterObjectFactory(abi::v1_3s::IObjectFactory* factory) {
        OV_CHECK_STATUS(Interface<Self>()->RegisterObjectFactory(factory));
    }

    // A new object of the class, made by the archive's object factories.
    InterfaceRef<abi::IInterface> CreateObject(std::string_view className, const Uuid& classId) const {
        abi::IInterface* object = nullptr;
        OV_CHECK_STATUS(Interface<Self>()->CreateObject(className.data(), className.size(), classId, &object));
        return InterfaceRef<abi::IInterface>(object);
    }

    bool HasValue(std::string_view key) const {
        bool hasValue = false;
        OV_CHECK_STATUS(Interface<Self>()->HasValue(key.data(), key.size(), &hasValue));
        return hasValue;
    }

    // One scalar of type T (bool, char, the integers, float, double, unsigned char).
    template <class T>
    T GetScalar(std::string_view key) const {
        T value{};
        OV_CHECK_STATUS(Interface<Self>()->GetScalar(key.data(), key.size(), DataTypeFromTypeV<T>, &value));
        return value;
    }

    // One fixed-size value of type T (Vec3f, Color4d, Matrix3f, ...).
    template <class T>
    T GetAggregate(std::string_view key) const {
        T value;
        OV_CHECK_STATUS(Interface<Self>()->GetAggregate(key.data(), key.size(), DataTypeFromTypeV<T>, value.data()));
        return value;
    }

    // A text (std::string) or a sequence (std::vector of its element type): the first
    // call answers the element count, the second fills a container of that size.
    template <class Container>
    Container GetArray(std::string_view key) const {
        constexpr DataType dataType = DataTypeFromTypeV<Container>;
        uint64_t size = 0;
        OV_CHECK_STATUS(Interface<Self>()->GetArray(key.data(), key.size(), dataType, nullptr, &size));
        Container values(size, typename Container::value_type{});
        size = values.size();
        OV_CHECK_STATUS(Interface<Self>()->GetArray(key.data(), key.size(), dataType, values.data(), &size));
        if (size < values.size()) values.resize(size);
        return values;
    }

    // A view of a string member, valid while the archive holds its document.
    std::string_view GetStringView(std::string_view key) const {
        const char* data = nullptr;
        size_t length = 0;
        OV_CHECK_STATUS(Interface<Self>()->GetStringView(key.data(), key.size(), &data, &length));
        return data != nullptr ? std::string_view(data, length) : std::string_view();
    }

    // Lets a serializable object (a Variant, for instance) read itself from the member.
    void GetVariant(std::string_view key, abi::IInterface* variant) {
        OV_CHECK_STATUS(Interface<Self>()->GetVariant(key.data(), key.size(), variant));
    }
};

namespace detail {
inline Status LeaveInputScope(abi::v1_3s::IInputArchive* archive) noexcept {
    bool isRoot = false;
    return archive->End(&isRoot);
}
}  // namespace detail

// Leaves the scope entered by the Begin or BeginAt that precedes its arming.
using InputArchiveScopeGuard = detail::ArchiveScopeGuard<InputArchiveHandle, &detail::LeaveInputScope>;

}  // namespace ov::common
