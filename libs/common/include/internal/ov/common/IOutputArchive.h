#pragma once
// Client handle over an output archive, and the guard that ends a scope it began.
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "ov/common/api/DataType.h"
#include "ov/common/api/IInterface.h"
#include "ov/common/api/ValueTypes.h"
#include "ov/common/api/abi/IArchive.h"

namespace ov::common {

class OutputArchiveHandle : public detail::InterfaceHandle<abi::v1_3s::IOutputArchive> {
public:
    using Self = OutputArchiveHandle;
    using IOutputArchive = abi::v1_3s::IOutputArchive;

    OutputArchiveHandle() noexcept = default;
    // Adopts the caller's reference.
    explicit OutputArchiveHandle(IOutputArchive* archive) noexcept : InterfaceHandle(archive) {}
    // Adds a reference of its own.
    OutputArchiveHandle(IOutputArchive* archive, BorrowReference) noexcept : InterfaceHandle(archive, Borrow) {}
    explicit OutputArchiveHandle(InterfaceRef<IOutputArchive> archive) noexcept
        : InterfaceHandle(std::move(archive)) {}

    void Finalize() { OV_CHECK_STATUS(Interface<Self>()->Finalize()); }

    bool IsCurrentObject() const {
        bool isObject = false;
        OV_CHECK_STATUS(Interface<Self>()->IsCurrentObject(&isObject));
        return isObject;
    }

    // Begins a scope; an OutputArchiveScopeGuard armed right after ends it.
    void BeginArrayScope(std::string_view key) {
        OV_CHECK_STATUS(Interface<Self>()->BeginArrayScope(key.data(), key.size()));
    }

    void BeginObjectScope(std::string_view key) {
        OV_CHECK_STATUS(Interface<Self>()->BeginObjectScope(key.data(), key.size()));
    }

    void EndScope() { OV_CHECK_STATUS(Interface<Self>()->EndScope()); }

    void AddNull(std::string_view key) { OV_CHECK_STATUS(Interface<Self>()->AddNull(key.data(), key.size())); }

    void AddPointer(std::string_view key, const void* pointer) {
        OV_CHECK_STATUS(Interface<Self>()->AddPointer(key.data(), key.size(), pointer));
    }

    void AddBool(std::string_view key, bool value) {
        OV_CHECK_STATUS(Interface<Self>()->AddBool(key.data(), key.size(), value));
    }

    // An integer of type T (char, the integers, unsigned char), passed as its 64 bits.
    template <class T>
        requires std::is_integral_v<T>
    void AddIntegral(std::string_view key, T value) {
        OV_CHECK_STATUS(Interface<Self>()->AddIntegral(key.data(), key.size(), DataTypeFromTypeV<T>,
                                                       static_cast<int64_t>(value)));
    }

    template <class T>
        requires std::is_floating_point_v<T>
    void AddFloatingPointNumber(std::string_view key, T value) {
        OV_CHECK_STATUS(Interface<Self>()->AddFloatingPointNumber(key.data(), key.size(), DataTypeFromTypeV<T>,
                                                                  static_cast<double>(value)));
    }

    void AddString(std::string_view key, std::string_view text) {
        OV_CHECK_STATUS(Interface<Self>()->AddString(key.data(), key.size(), text.data(), text.size()));
    }

    // Count elements under the given data type code (a sequence's or an aggregate's).
    void AddArray(std::string_view key, DataType dataType, const void* elements, uint64_t count) {
        OV_CHECK_STATUS(Interface<Self>()->AddArray(key.data(), key.size(), dataType, elements, count));
    }

    // A sequence under its own data type code.
    template <class T>
    void AddArray(std::string_view key, const std::vector<T>& elements) {
        AddArray(key, DataTypeFromTypeV<std::vector<T>>, elements.data(), elements.size());
    }

    // Lets a serializable object (a Variant, for instance) write itself under the key.
    void AddVariant(std::string_view key, abi::IInterface* variant) {
        OV_CHECK_STATUS(Interface<Self>()->AddVariant(key.data(), key.size(), variant));
    }
};

// Ends the scope begun by the BeginObjectScope or BeginArrayScope that precedes its
// arming: armed, it holds one extra reference on the archive, and closing (at
// destruction at the latest) ends the scope and gives that reference back. Nothing
// leaves Close. The guard must not outlive the handle it was armed with.
class OutputArchiveScopeGuard {
public:
    OutputArchiveScopeGuard() noexcept = default;
    explicit OutputArchiveScopeGuard(OutputArchiveHandle& archive) noexcept { Arm(archive); }

    OutputArchiveScopeGuard(const OutputArchiveScopeGuard&) = delete;
    OutputArchiveScopeGuard& operator=(const OutputArchiveScopeGuard&) = delete;

    OutputArchiveScopeGuard(OutputArchiveScopeGuard&& other) noexcept
        : m_armed(std::exchange(other.m_armed, false)),
          m_archive(std::exchange(other.m_archive, nullptr)),
          m_object(std::exchange(other.m_object, nullptr)) {}

    OutputArchiveScopeGuard& operator=(OutputArchiveScopeGuard&& other) noexcept {
        if (this != &other) {
            Close();
            m_armed = std::exchange(other.m_armed, false);
            m_archive = std::exchange(other.m_archive, nullptr);
            m_object = std::exchange(other.m_object, nullptr);
        }
        return *this;
    }

    ~OutputArchiveScopeGuard() { Close(); }

    // Arms the guard for the scope just begun on the archive; a guard armed before ends
    // its own scope first. An empty handle leaves the guard unarmed.
    void Arm(OutputArchiveHandle& archive) noexcept {
        Close();
        if (archive.Get() == nullptr) return;
        m_archive = &archive;
        m_object = archive.Get();
        m_object->AddRef();
        m_armed = true;
    }

    bool IsArmed() const noexcept { return m_armed; }

    void Close() noexcept {
        if (!m_armed) return;
        m_armed = false;
        try {
            OV_CHECK_STATUS(m_object->EndScope());
        } catch (...) {
            // Ending the scope is best effort: a failure stays inside the guard.
        }
        // When the guard's reference is the last one, the handle's pointer would dangle
        // after the release: clear it first.
        if (m_object->GetRefCount() <= 1 && m_archive->Get() == m_object) (void)m_archive->Detach();
        std::exchange(m_object, nullptr)->Release();
        m_archive = nullptr;
    }

private:
    bool m_armed = false;
    OutputArchiveHandle* m_archive = nullptr;
    abi::v1_3s::IOutputArchive* m_object = nullptr;
};

}  // namespace ov::common
