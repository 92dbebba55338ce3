/*
 * Defines how one member of a collection is read, changed and committed. A new value first becomes
 * the current one; unless the change handler postpones it, the same SetValue call then copies it
 * to the committed value. A postponed value stays marked as modified until Commit on IParameterExt
 * completes the copy.
 */
#pragma once
// A named, typed member of a parameter collection, and its collection-side face.
#include "ov/common/api/DataType.h"
#include "ov/common/api/abi/IInterface.h"

namespace ov::common::abi {

class IVariant;
class IParameterCollection;

// Whether a parameter is written into archives.
enum class Transient : uint32_t { No = 0, Yes = 1 };

class IParameter
    : public DeclareInterface<0x0ae18080, 0x11e1, 0x5ddb, 0x99, 0xca, 0x0f37, 0xbef108a7, IInterface> {
public:
    // Which of a parameter's three values an operation means.
    enum ValueSelector : int32_t { CURRENT_VALUE = 0, COMMITTED_VALUE = 1, DEFAULT_VALUE = 2 };

    // The text belongs to the parameter and lasts no longer than it does; length may be null.
    virtual Status GetName(const char** text, size_t* length) noexcept = 0;
    virtual Status GetType(DataType* dataType, DataType* valueSourceType) noexcept = 0;
    virtual Status GetValueSourceType(DataType* out) noexcept = 0;
    // Parameter hands out its stored pointer without adding a reference.
    virtual Status GetCollection(IParameterCollection** out) noexcept = 0;
    virtual Status HasUniformValue(int32_t selector, bool* out) noexcept = 0;
    virtual Status HasValueSource(int32_t selector, bool* out) noexcept = 0;
    virtual Status GetValue(IVariant* value) noexcept = 0;
    virtual Status SetValue(const IVariant* value) noexcept = 0;
    virtual Status GetCommittedValue(IVariant* value) noexcept = 0;
    virtual Status GetDefaultValue(IVariant* value) noexcept = 0;
    virtual Status IsSetToDefaultValue(bool* out) noexcept = 0;
    virtual Status ResetValueToDefault() noexcept = 0;
    virtual Status GetIndex(uint64_t* out) noexcept = 0;
    virtual Status IsModified(bool* out) noexcept = 0;
    virtual Status HasChanges(bool* out) noexcept = 0;
    virtual Status GetDescription(const char** text, size_t* length) noexcept = 0;
    virtual Status HasRange(bool* out) noexcept = 0;
    virtual Status Reserved25() noexcept = 0;
    virtual Status Reserved26() noexcept = 0;
    virtual Status Reserved27() noexcept = 0;
    // Parameter has reference counting disabled, so this call ends its life; neither it nor its
    // name text may be used afterwards.
    virtual Status Destroy() noexcept = 0;

protected:
    ~IParameter() = default;
};

}  // namespace ov::common::abi

namespace ov::common::abi::v1_3s {

class IParameterExt
    : public DeclareInterface<0x05837756, 0x2ccb, 0x5e6f, 0xa0, 0xd9, 0x0ce1, 0xcbc32ff8, IInterface> {
public:
    virtual Status Commit() noexcept = 0;
    virtual Status SetModified(bool modified) noexcept = 0;
    // Without a handler, Parameter answers STATUS_OK and leaves commitNow untouched, so the caller
    // must set it beforehand.
    virtual Status ForwardToChangeHandler(IParameterCollection* collection, IParameter* parameter,
                                          bool* commitNow) noexcept = 0;

protected:
    ~IParameterExt() = default;
};

}  // namespace ov::common::abi::v1_3s

namespace ov::common::abi {
using v1_3s::IParameterExt;
}

namespace ovca = ov::common::abi;
