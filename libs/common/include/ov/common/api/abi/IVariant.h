/*
 * Declares one holder for a value of any listed type, with the type lists expanded into virtual
 * slots. Callers ask GetType first and then use the matching getter, as Parameter does before it
 * reads an interface pointer. The lists' order is the slot order, so inserting or moving an entry
 * shifts every later slot and breaks callers built against the old layout.
 */
#pragma once
// The typed value holder: management and copy slots, one getter and setter per
// fixed-size type in code order, then get, view and set of the variable-length types.
#include "ov/common/api/DataType.h"
#include "ov/common/api/ValueTypes.h"
#include "ov/common/api/abi/ICloneable.h"

namespace ov::common::abi {

class IVariant
    : public DeclareInterface<0x0a3929f3, 0x009e, 0x5689, 0x94, 0x5c, 0x24e7, 0x0fecc5c2, ICloneable> {
public:
    virtual Status HasValue(bool* out) noexcept = 0;
    virtual Status Reset() noexcept = 0;
    virtual Status GetType(DataType* out) noexcept = 0;
    virtual Status GetElementCount(size_t* out) noexcept = 0;
    virtual Status GetElementSize(size_t* out) noexcept = 0;
    virtual Status GetByteSize(size_t* out) noexcept = 0;
    virtual Status MakeCopy(IVariant** out) noexcept = 0;
    virtual Status CopyFrom(IVariant* source) noexcept = 0;
    virtual Status CloneFrom(IVariant* source) noexcept = 0;
    virtual Status MoveFrom(IVariant* source) noexcept = 0;

// Each list entry yields a getter directly followed by its setter; Code plays no part in the
// signatures.
#define OV_DECLARE_SCALAR_SLOTS(Name, Code, Type)           \
    virtual Status Get##Name(Type* out) noexcept = 0; \
    virtual Status Set##Name(Type value) noexcept = 0;
    OV_SCALAR_TYPES(OV_DECLARE_SCALAR_SLOTS)
#undef OV_DECLARE_SCALAR_SLOTS

    virtual Status GetPointer(void** out) noexcept = 0;
    virtual Status SetPointer(void* value) noexcept = 0;
    // STATUS_OK can come with a null pointer: Parameter accepts a null interface value as one
    // without a value source.
    virtual Status GetInterfacePointer(IInterface** out) noexcept = 0;
    virtual Status SetInterfacePointer(IInterface* value) noexcept = 0;

// Values pass as a bare pointer to their first component. Count is not part of the signature, so
// the caller must know from the type how many components the array holds.
#define OV_DECLARE_AGGREGATE_SLOTS(Name, Code, ValueType, Component, Count) \
    virtual Status Get##Name(Component* out) noexcept = 0;                 \
    virtual Status Set##Name(const Component* value) noexcept = 0;
    OV_AGGREGATE_TYPES(OV_DECLARE_AGGREGATE_SLOTS)
#undef OV_DECLARE_AGGREGATE_SLOTS

    virtual Status GetString(char* destination, size_t* length) noexcept = 0;
    virtual Status ViewString(const char** data, size_t* length) noexcept = 0;
    virtual Status SetString(const char* data, size_t length) noexcept = 0;

// Each entry takes three slots, in the order get, view, set, the same pattern as the string slots
// above.
#define OV_DECLARE_SEQUENCE_SLOTS(Name, Code, Element)                        \
    virtual Status Get##Name(Element* destination, size_t* count) noexcept = 0; \
    virtual Status View##Name(const Element** data, size_t* count) noexcept = 0; \
    virtual Status Set##Name(const Element* data, size_t count) noexcept = 0;
    OV_SEQUENCE_TYPES(OV_DECLARE_SEQUENCE_SLOTS)
#undef OV_DECLARE_SEQUENCE_SLOTS

protected:
    ~IVariant() = default;
};

}  // namespace ov::common::abi
