/*
 * Lets an object be held as a parameter's value and know its holder. Parameter calls Disconnect
 * before it replaces a value and Connect once the new one is in place, naming itself and the
 * selector each time.
 */
#pragma once
// Objects that drive a parameter of interface type, and the connection and change
// notification faces between them and their owner parameter.
#include "ov/common/api/abi/IParameterCollection.h"

namespace ov::common::abi {

class IValueSource
    : public DeclareInterface<0x03cedb44, 0x3ee0, 0x5f9e, 0xbf, 0x35, 0x3cc1, 0x03ca12e9, IParameterCollection> {
public:
    virtual Status GetTypeName(const char** name, uint64_t* length) noexcept = 0;
    virtual Status GetOwner(IParameter** out) noexcept = 0;

protected:
    ~IValueSource() = default;
};

}  // namespace ov::common::abi

namespace ov::common::abi::v1_3s {

class IValueSourceConnection
    : public DeclareInterface<0x0e8e6563, 0xf478, 0x5eb3, 0x94, 0x10, 0xa7fd, 0x98d80a7d, IInterface> {
public:
    virtual Status Connect(IParameter* owner, int32_t selector) noexcept = 0;
    // Parameter takes STATUS_ERROR_INVALID_OPERATION and STATUS_ERROR_INVALID_ARGUMENT to mean
    // there was nothing to disconnect; another failure makes its SetValue stop.
    virtual Status Disconnect(IParameter* owner, int32_t selector) noexcept = 0;
    virtual Status Commit(IParameter* owner) noexcept = 0;

protected:
    ~IValueSourceConnection() = default;
};

class IParameterChangeHandler
    : public DeclareInterface<0x011c84c5, 0xdcef, 0x5339, 0x9e, 0x53, 0xeaad, 0x8cb50f84, IInterface> {
public:
    // Parameter passes commitNow as true; only STATUS_OK together with false postpones the commit.
    virtual Status OnParameterChanged(IParameterCollection* collection, IParameter* parameter,
                                      bool* commitNow) noexcept = 0;
    // Parameter's SetValue ends with this call after a successful commit and returns its status; a
    // separate Commit does not make it.
    virtual Status OnParameterCommitted(IParameterCollection* collection, IParameter* parameter) noexcept = 0;

protected:
    ~IParameterChangeHandler() = default;
};

}  // namespace ov::common::abi::v1_3s

namespace ov::common::abi {
using v1_3s::IParameterChangeHandler;
using v1_3s::IValueSourceConnection;
}  // namespace ov::common::abi
