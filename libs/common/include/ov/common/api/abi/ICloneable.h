/*
 * Declares the duplicating slot that IVariant inherits; IVariant is only forward-declared here
 * because its own header includes this one.
 */
#pragma once
#include "ov/common/api/abi/IInterface.h"

namespace ov::common::abi {

class IVariant;

class ICloneable
    : public DeclareInterface<0x05f5a638, 0x4245, 0x5b61, 0xb4, 0x79, 0x9efd, 0xef412eb4, IInterface> {
public:
    virtual Status Clone(IVariant** out) noexcept = 0;

protected:
    ~ICloneable() = default;
};

}  // namespace ov::common::abi
