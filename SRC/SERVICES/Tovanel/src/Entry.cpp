// The library's three exports.
#include "ComObject.h"
#include "VrelRepository.h"
#include "platform/Com.h"
#include "platform/HResult.h"
#include "platform/Types.h"
#include "tovanel/VrelIds.h"

// C linkage keeps the plain names by which a loader looks the exports up; default visibility
// exports them even when the library is built with hidden symbols.
#define TOVANEL_EXPORT extern "C" __attribute__((visibility("default")))

// A new repository serving as class factory; each call makes another one. The process-wide
// repository comes from its CreateInstance.
TOVANEL_EXPORT platform::HRESULT DllGetClassObject(platform::REFCLSID clsid, platform::REFIID iid,
                                                   void** out) noexcept {
    if (out == nullptr) return platform::E_NOINTERFACE;
    if (iid != platform::IID_IClassFactory && iid != platform::IID_IUnknown) return platform::E_NOINTERFACE;
    // IID_IVrelRepository has the same digits as this class id, yet it is refused above as an
    // interface id.
    if (clsid != tovanel::CLSID_VrelRepository) return platform::E_NOINTERFACE;
    tovanel::VrelRepository* repository = tovanel::VrelRepository::New();
    if (repository == nullptr) return platform::E_NOINTERFACE;
    *out = static_cast<platform::IClassFactory*>(repository);
    return platform::S_OK;
}

TOVANEL_EXPORT platform::HRESULT DllCanUnloadNow() noexcept {
    // Either count alone keeps the library loaded: a server lock with no objects still gives
    // S_FALSE.
    return tovanel::ServerLockCount != 0 || tovanel::LiveObjectCount != 0 ? platform::S_FALSE
                                                                          : platform::S_OK;
}

TOVANEL_EXPORT platform::BOOL DllMain(platform::HINSTANCE, platform::DWORD, platform::LPVOID) noexcept {
    return platform::TRUE;
}
