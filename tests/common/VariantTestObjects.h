/*
 * Gives tests an owning pointer that hands back one reference when it goes out of scope, plus
 * objects to store in a variant or to set against one. A test makes an object, sets the public
 * fields of the fakes to choose their answers, passes it to the code under test, then looks at the
 * call counter or the reference count. The fakes keep no hidden state, so a field changed between
 * two calls takes effect at the next call.
 */
#pragma once
// Small objects for the Variant, value-policy and common-object tests: an owning pointer
// that releases, a counted object without ICloneable, and a cloneable object whose Clone
// answers what the test asks.
#include <memory>
#include <string_view>

#include "internal/ov/common/ImplementInterface.h"
#include "internal/ov/common/Variant.h"
#include "ov/common/api/abi/ICloneable.h"
#include "ov/common/api/abi/IVariant.h"

namespace variant_test {

using ov::common::Status;
namespace abi = ov::common::abi;

struct Releaser {
    // Gives back one reference instead of deleting, so the object lives on while others still hold
    // it.
    void operator()(abi::IInterface* object) const noexcept {
        if (object != nullptr) object->Release();
    }
};

// Wrapping takes over a reference the pointer already carries and adds none. Wrap a borrowed
// pointer only after an AddRef, or the count drops once too often.
template <class T>
using Owned = std::unique_ptr<T, Releaser>;

inline Owned<abi::IVariant> NewVariant() { return Owned<abi::IVariant>(abi::impl_1_3s::Variant::Create()); }

class ITestThing : public abi::DeclareInterface<0x3c1e2d4f, 0x5a6b, 0x5c7d, 0x8e, 0x9f, 0x0a1b, 0x2c3d4e5f,
                                                abi::IInterface> {
public:
    virtual int Tag() noexcept = 0;

protected:
    // Protected and not virtual, so code holding an ITestThing pointer cannot delete through it
    // and has to use Release.
    ~ITestThing() = default;
};

// A counted object that does not offer ICloneable: copies of every kind share it.
class TestThing final
    : public ov::common::ImplementInterface<TestThing, ov::common::detail::InterfaceList<ITestThing>> {
public:
    static constexpr std::string_view ClassNameString = "variant_test::TestThing";
    int Tag() noexcept override { return 42; }
};

// No AddRef here: the single Release of the pointer must match the reference the new object starts
// with.
inline Owned<TestThing> NewThing() { return Owned<TestThing>(new TestThing()); }

// Offers ICloneable (but not IVariant); Clone answers `status` and hands out `result`
// (with a reference of its own when not null).
class FakeCloneable final
    : public ov::common::ImplementInterface<FakeCloneable, ov::common::detail::InterfaceList<abi::ICloneable>> {
public:
    static constexpr std::string_view ClassNameString = "variant_test::FakeCloneable";
    Status Clone(abi::IVariant** out) noexcept override {
        // Counted before the null check, so a refused call shows in the counter too.
        ++cloneCalls;
        if (out == nullptr) return ov::common::STATUS_ERROR_INVALID_ARGUMENT;
        *out = result;
        // The reference is added whatever `status` says. With a failing status and a result set,
        // the caller still receives a pointer with a reference to give back.
        if (result != nullptr) result->AddRef();
        return status;
    }

    Status status = ov::common::STATUS_OK;
    // Borrowed: this object neither adds nor drops a reference for itself, so the test must keep
    // the result alive as long as Clone may be called.
    abi::IVariant* result = nullptr;
    int cloneCalls = 0;
};

// Another implementation of IVariant: answers `type` (or `typeStatus`) from GetType and
// `getterStatus` from every getter and view; everything else answers 5.
class ForeignVariant final
    : public ov::common::ImplementInterface<ForeignVariant, ov::common::detail::InterfaceList<abi::IVariant>> {
public:
    static constexpr std::string_view ClassNameString = "variant_test::ForeignVariant";
    static constexpr Status kNotImplemented = ov::common::STATUS_ERROR_NOT_IMPLEMENTED;

    Status Clone(abi::IVariant**) noexcept override { return kNotImplemented; }
    Status HasValue(bool*) noexcept override { return kNotImplemented; }
    Status Reset() noexcept override { return kNotImplemented; }
    Status GetType(ov::common::DataType* out) noexcept override {
        // A failing typeStatus wins over `type` and leaves the output untouched.
        if (typeStatus != ov::common::STATUS_OK) return typeStatus;
        *out = type;
        return ov::common::STATUS_OK;
    }
    Status GetElementCount(size_t*) noexcept override { return kNotImplemented; }
    Status GetElementSize(size_t*) noexcept override { return kNotImplemented; }
    Status GetByteSize(size_t*) noexcept override { return kNotImplemented; }
    Status MakeCopy(abi::IVariant**) noexcept override { return kNotImplemented; }
    Status CopyFrom(abi::IVariant*) noexcept override { return kNotImplemented; }
    Status CloneFrom(abi::IVariant*) noexcept override { return kNotImplemented; }
    Status MoveFrom(abi::IVariant*) noexcept override { return kNotImplemented; }
// Expanded once per entry of the type list, so a type added there gets its overrides here without
// an edit. Getters write no output, even when getterStatus is set to STATUS_OK.
#define OV_FOREIGN_SCALAR(Name, Code, Type)                                   \
    Status Get##Name(Type*) noexcept override { return getterStatus; }        \
    Status Set##Name(Type) noexcept override { return kNotImplemented; }
    OV_SCALAR_TYPES(OV_FOREIGN_SCALAR)
#undef OV_FOREIGN_SCALAR
    Status GetPointer(void**) noexcept override { return getterStatus; }
    Status SetPointer(void*) noexcept override { return kNotImplemented; }
    Status GetInterfacePointer(abi::IInterface**) noexcept override { return getterStatus; }
    Status SetInterfacePointer(abi::IInterface*) noexcept override { return kNotImplemented; }
#define OV_FOREIGN_AGGREGATE(Name, Code, ValueType, Component, Count)         \
    Status Get##Name(Component*) noexcept override { return getterStatus; }   \
    Status Set##Name(const Component*) noexcept override { return kNotImplemented; }
    OV_AGGREGATE_TYPES(OV_FOREIGN_AGGREGATE)
#undef OV_FOREIGN_AGGREGATE
    Status GetString(char*, size_t*) noexcept override { return getterStatus; }
    Status ViewString(const char**, size_t*) noexcept override { return getterStatus; }
    Status SetString(const char*, size_t) noexcept override { return kNotImplemented; }
#define OV_FOREIGN_SEQUENCE(Name, Code, Element)                                       \
    Status Get##Name(Element*, size_t*) noexcept override { return getterStatus; }     \
    Status View##Name(const Element**, size_t*) noexcept override { return getterStatus; } \
    Status Set##Name(const Element*, size_t) noexcept override { return kNotImplemented; }
    OV_SEQUENCE_TYPES(OV_FOREIGN_SEQUENCE)
#undef OV_FOREIGN_SEQUENCE

    ov::common::DataType type = ov::common::TYPE_VOID;
    Status typeStatus = ov::common::STATUS_OK;
    // With the defaults GetType succeeds with TYPE_VOID while getters and views refuse, until a
    // test sets the fields.
    Status getterStatus = ov::common::STATUS_ERROR_INVALID_OPERATION;
};

inline uint32_t CountOf(abi::IInterface* object) { return object->GetRefCount(); }

}  // namespace variant_test
