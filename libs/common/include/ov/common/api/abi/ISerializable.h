#pragma once
#include "ov/common/api/abi/IInterface.h"

namespace ov::common::abi::v1_3s {

class IInputArchive;
class IOutputArchive;

// Objects that write themselves into archives and read themselves back.
class ISerializable
    : public DeclareInterface<0x007a253d, 0x6d52, 0x55ad, 0xa7, 0x77, 0x20f3, 0x3d54e7d4, IInterface> {
public:
    virtual Status Serialize(IOutputArchive* archive) noexcept = 0;
    virtual Status Deserialize(IInputArchive* archive) noexcept = 0;
    virtual Status IsTransient(bool* out) noexcept = 0;

protected:
    ~ISerializable() = default;
};

}  // namespace ov::common::abi::v1_3s

namespace ov::common::abi {
using v1_3s::ISerializable;
}
