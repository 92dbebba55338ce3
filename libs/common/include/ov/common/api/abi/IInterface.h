#pragma once
// The root interface, status codes and the interface declaration template.
#include <cstddef>
#include <cstdint>

#include "ov/common/api/Uuid.h"

namespace ov::common {

using Status = uint32_t;

inline constexpr Status STATUS_OK = 0;
inline constexpr Status STATUS_ERROR = 1;
inline constexpr Status STATUS_ERROR_INTERFACE_NOT_SUPPORTED = 2;
inline constexpr Status STATUS_ERROR_INVALID_ARGUMENT = 3;
inline constexpr Status STATUS_ERROR_INVALID_OPERATION = 4;
inline constexpr Status STATUS_ERROR_NOT_IMPLEMENTED = 5;
inline constexpr Status STATUS_ERROR_NOT_FOUND = 6;

}  // namespace ov::common

namespace ov::common::abi {

// Slots 0 to 7 of every interface. Interfaces have no virtual destructor: objects are
// destroyed through Release, and the implementation's destructor follows the last slot.
class IInterface {
public:
    static constexpr Uuid InterfaceId = MakeUuid(0x0f823822, 0x95bb, 0x55d9, 0xb0, 0x18, 0x62d4, 0xb519d271);
    static constexpr bool IsA(const Uuid& id) noexcept { return id == InterfaceId; }

    virtual uint32_t AddRef() noexcept = 0;
    virtual uint32_t Release() noexcept = 0;
    virtual uint32_t GetRefCount() noexcept = 0;
    virtual Status QueryInterface(const Uuid& id, void** out) noexcept = 0;
    virtual Status SupportsInterface(const Uuid& id, bool* out) noexcept = 0;
    virtual Status Reserved() noexcept = 0;
    virtual Status GetClassNameString(const char** name, size_t* length) noexcept = 0;
    virtual Status GetClassUUID(Uuid* out) noexcept = 0;

protected:
    IInterface() = default;
    IInterface(const IInterface&) = default;
    IInterface& operator=(const IInterface&) = default;
    ~IInterface() = default;
};

// Declares an interface with its id (seven parts) and its base: the interface derives
// from this template, which derives from the base.
template <uint32_t D1, uint16_t D2, uint16_t D3, uint8_t D4, uint8_t D5, uint16_t D6, uint32_t D7, class Base>
class DeclareInterface : public Base {
public:
    using BaseInterface = Base;
    static constexpr Uuid InterfaceId = MakeUuid(D1, D2, D3, D4, D5, D6, D7);
    static constexpr bool IsA(const Uuid& id) noexcept { return id == InterfaceId || Base::IsA(id); }

protected:
    DeclareInterface() = default;
    DeclareInterface(const DeclareInterface&) = default;
    DeclareInterface& operator=(const DeclareInterface&) = default;
    ~DeclareInterface() = default;
};

}  // namespace ov::common::abi
