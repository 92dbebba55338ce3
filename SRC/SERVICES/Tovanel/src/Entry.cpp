// The library's three exports.
#include "platform/Com.h"
#include "platform/HResult.h"
#include "platform/Types.h"

#define TOVANEL_EXPORT extern "C" __attribute__((visibility("default")))

TOVANEL_EXPORT platform::HRESULT DllGetClassObject(platform::REFCLSID, platform::REFIID, void**) noexcept {
    return platform::E_NOINTERFACE;
}

TOVANEL_EXPORT platform::HRESULT DllCanUnloadNow() noexcept { return platform::S_OK; }

TOVANEL_EXPORT platform::BOOL DllMain(platform::HINSTANCE, platform::DWORD, platform::LPVOID) noexcept {
    return platform::TRUE;
}
