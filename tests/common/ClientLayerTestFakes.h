#pragma once
// Small hand-made objects behind the interfaces, for testing the client layer on its own:
// each counts its references without deleting itself (the test owns it) and can be told
// to fail its operations.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "ov/common/api/abi/IInterface.h"

namespace ov::common::testing {

// The common slots over one interface chain `I`. Reference counting is observed, not
// acted on: the count reaching 0 marks the object released.
template <class I>
class FakeInterface : public I {
public:
    uint32_t AddRef() noexcept override { return ++refCount; }
    uint32_t Release() noexcept override {
        if (refCount == 0) {
            ++overReleases;
            return 0;
        }
        if (--refCount == 0) ++timesReleasedToZero;
        return refCount;
    }
    uint32_t GetRefCount() noexcept override { return refCount; }

    Status QueryInterface(const Uuid& id, void** out) noexcept override {
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        *out = nullptr;
        if (queryStatus != STATUS_OK) return queryStatus;
        if (!I::IsA(id)) {
            if (extraFace != nullptr && extraFaceId == id) {
                *out = extraFace;
                extraFace->AddRef();
                return STATUS_OK;
            }
            return STATUS_ERROR_INTERFACE_NOT_SUPPORTED;
        }
        *out = static_cast<I*>(this);
        AddRef();
        return STATUS_OK;
    }

    Status SupportsInterface(const Uuid& id, bool* out) noexcept override {
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        *out = I::IsA(id);
        return STATUS_OK;
    }

    Status Reserved() noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }

    Status GetClassNameString(const char** name, size_t* length) noexcept override {
        if (classStatus != STATUS_OK) return classStatus;
        if (name != nullptr) *name = className.data();
        if (length != nullptr) *length = className.size();
        return STATUS_OK;
    }

    Status GetClassUUID(Uuid* out) noexcept override {
        if (classStatus != STATUS_OK) return classStatus;
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        *out = I::InterfaceId;
        return STATUS_OK;
    }

    uint32_t refCount = 1;
    int timesReleasedToZero = 0;
    int overReleases = 0;
    Status queryStatus = STATUS_OK;  // answered by every query when not 0
    Status classStatus = STATUS_OK;  // answered by slots 6 and 7 when not 0
    std::string_view className = "ov::test::Fake";
    // One further face answered for extraFaceId (another object standing in for it).
    abi::IInterface* extraFace = nullptr;
    Uuid extraFaceId{};
};

class FakeObject final : public FakeInterface<abi::IInterface> {};

}  // namespace ov::common::testing
