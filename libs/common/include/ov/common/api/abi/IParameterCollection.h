/*
 * Gives access to parameters by position or name and reports their changes. IValueSource derives
 * from it, so an object held as a parameter's value can have parameters of its own.
 */
#pragma once
#include "ov/common/api/abi/IInterface.h"

namespace ov::common::abi {

class IParameter;

// Ordered parameters found by index or name.
class IParameterCollection
    : public DeclareInterface<0x00cd0ae9, 0x83ca, 0x527a, 0x98, 0x6f, 0xb8a2, 0xf2ee6aec, IInterface> {
public:
    virtual Status GetParameterCount(uint64_t* out) noexcept = 0;
    virtual Status Reserved9() noexcept = 0;
    virtual Status Reserved10() noexcept = 0;
    // Indexes run from 0 to the count less one; Parameter uses the result without releasing it.
    virtual Status GetParameter(uint64_t index, IParameter** out) noexcept = 0;
    virtual Status GetParameter(const char* name, uint64_t length, IParameter** out) noexcept = 0;
    virtual Status IsModified(bool* out) noexcept = 0;
    virtual Status HasChanges(bool* out) noexcept = 0;
    virtual Status Reserved15() noexcept = 0;

protected:
    ~IParameterCollection() = default;
};

}  // namespace ov::common::abi
