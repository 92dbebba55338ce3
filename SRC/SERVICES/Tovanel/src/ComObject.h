#pragma once
// What every COM object of the service shares: the process-wide counters, the exit flag
// that makes Release harmless once the process is shutting down, and the common slots.
#include <cstdint>

#include "platform/Com.h"
#include "platform/Guid.h"
#include "platform/HResult.h"
#include "platform/Types.h"

namespace tovanel {

using platform::HRESULT;
using platform::IUnknown;
using platform::REFIID;
using platform::ULONG;

// COM objects of any class alive: +1 in every constructor, -1 as each object goes.
extern int32_t LiveObjectCount;
// Changed only by IClassFactory::LockServer.
extern int32_t ServerLockCount;
// Set at process exit or unload; from then on Release frees nothing.
extern bool ProcessExiting;

void SetProcessExiting() noexcept;

// The base record every COM class carries after its interfaces: the result of registering
// SetProcessExiting with the exit-handler list. The handler is registered once, by the
// first COM construction of the process (so it runs before the objects made at load are
// destroyed); later constructions keep that first result.
struct VrelEXIT {
    VrelEXIT() noexcept;
    int32_t exitRegistration;
};

// A class with one interface face (`Interface`, answered for IUnknown and `InterfaceId`):
// reference count starting at 1, counted in LiveObjectCount while it lives.
template <class Interface, const platform::IID& InterfaceId>
class ComObject : public Interface, public VrelEXIT {
public:
    HRESULT QueryInterface(REFIID iid, void** out) noexcept override {
        if (out == nullptr) return platform::E_NOINTERFACE;
        *out = nullptr;
        if (iid != platform::IID_IUnknown && iid != InterfaceId) return platform::E_NOINTERFACE;
        Interface* face = this;
        face->AddRef();
        *out = face;
        return platform::S_OK;
    }

    ULONG AddRef() noexcept override { return static_cast<ULONG>(++m_refCount); }

    ULONG Release() noexcept override {
        if (ProcessExiting) return 0;
        if (--m_refCount > 0) return static_cast<ULONG>(m_refCount);
        delete this;
        return 0;
    }

    int32_t GetRefCountForTesting() const noexcept { return m_refCount; }

protected:
    ComObject() noexcept { ++LiveObjectCount; }
    virtual ~ComObject() { --LiveObjectCount; }

    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

private:
    int32_t m_refCount = 1;
};

}  // namespace tovanel
