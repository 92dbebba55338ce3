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
    void operator()(abi::IInterface* object) const noexcept {
        if (object != nullptr) object->Release();
    }
};

template <class T>
using Owned = std::unique_ptr<T, Releaser>;

inline Owned<abi::IVariant> NewVariant() { return Owned<abi::IVariant>(abi::impl_1_3s::Variant::Create()); }

class ITestThing : public abi::DeclareInterface<0x3c1e2d4f, 0x5a6b, 0x5c7d, 0x8e, 0x9f, 0x0a1b, 0x2c3d4e5f,
                                                abi::IInterface> {
public:
    virtual int Tag() noexcept = 0;

protected:
    ~ITestThing() = default;
};

// A counted object that does not offer ICloneable: copies of every kind share it.
class TestThing final
    : public ov::common::ImplementInterface<TestThing, ov::common::detail::InterfaceList<ITestThing>> {
public:
    static constexpr std::string_view ClassNameString = "variant_test::TestThing";
    int Tag() noexcept override { return 42; }
};

inline Owned<TestThing> NewThing() { return Owned<TestThing>(new TestThing()); }

// Offers ICloneable (but not IVariant); Clone answers `status` and hands out `result`
// (with a reference of its own when not null).
class FakeCloneable final
    : public ov::common::ImplementInterface<FakeCloneable, ov::common::detail::InterfaceList<abi::ICloneable>> {
public:
    static constexpr std::string_view ClassNameString = "variant_test::FakeCloneable";
    Status Clone(abi::IVariant** out) noexcept override {
        ++cloneCalls;
        if (out == nullptr) return ov::common::STATUS_ERROR_INVALID_ARGUMENT;
        *out = result;
        if (result != nullptr) result->AddRef();
        return status;
    }

    Status status = ov::common::STATUS_OK;
    abi::IVariant* result = nullptr;
    int cloneCalls = 0;
};

inline uint32_t CountOf(abi::IInterface* object) { return object->GetRefCount(); }

}  // namespace variant_test
