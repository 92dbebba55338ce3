#pragma once
// The scope guard shared by the input and output archive handles.
#include <type_traits>
#include <utility>

#include "ov/common/api/abi/IInterface.h"

namespace ov::common::detail {

// Leaves the scope entered by the Begin call that precedes its arming: armed, it holds
// one extra reference on the archive, and closing (at destruction at the latest) leaves
// the scope through `LeaveScope` and gives that reference back. Nothing leaves Close.
// The guard must not outlive the handle it was armed with.
template <class Handle, Status (*LeaveScope)(typename Handle::InterfaceType*) noexcept>
class ArchiveScopeGuard {
public:
    using Archive = typename Handle::InterfaceType;

    ArchiveScopeGuard() noexcept = default;
    explicit ArchiveScopeGuard(Handle& archive) noexcept { Arm(archive); }

    ArchiveScopeGuard(const ArchiveScopeGuard&) = delete;
    ArchiveScopeGuard& operator=(const ArchiveScopeGuard&) = delete;

    ArchiveScopeGuard(ArchiveScopeGuard&& other) noexcept
        : m_armed(std::exchange(other.m_armed, false)),
          m_archive(std::exchange(other.m_archive, nullptr)),
          m_object(std::exchange(other.m_object, nullptr)) {}

    ArchiveScopeGuard& operator=(ArchiveScopeGuard&& other) noexcept {
        if (this != &other) {
            Close();
            m_armed = std::exchange(other.m_armed, false);
            m_archive = std::exchange(other.m_archive, nullptr);
            m_object = std::exchange(other.m_object, nullptr);
        }
        return *this;
    }

    ~ArchiveScopeGuard() { Close(); }

    // Arms the guard for the scope just entered on the archive; a guard armed before
    // leaves its own scope first. An empty handle leaves the guard unarmed.
    void Arm(Handle& archive) noexcept {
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
        // Leaving the scope is best effort: a failure stays inside the guard.
        (void)LeaveScope(m_object);
        // When the guard's reference is the last one, the handle's pointer would dangle
        // after the release: clear it first.
        if (m_object->GetRefCount() <= 1 && m_archive->Get() == m_object) (void)m_archive->Detach();
        std::exchange(m_object, nullptr)->Release();
        m_archive = nullptr;
    }

private:
    bool m_armed = false;
    Handle* m_archive = nullptr;
    Archive* m_object = nullptr;
};

}  // namespace ov::common::detail
