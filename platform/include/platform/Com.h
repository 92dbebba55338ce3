#pragma once
// The COM base interfaces. An interface is an abstract class whose virtual slots appear in
// the vtable in declaration order: no virtual destructor (it would take two slots), no
// data members, no overloaded slots. The protected destructor keeps anyone from deleting
// an object through an interface pointer; objects free themselves in Release.
#include "platform/Guid.h"
#include "platform/HResult.h"
#include "platform/Types.h"

namespace platform {

inline constexpr IID IID_IUnknown = MakeGuid("00000000-0000-0000-C000-000000000046");
inline constexpr IID IID_IClassFactory = MakeGuid("00000001-0000-0000-C000-000000000046");
// Not implemented by any object here; callers ask for it to be refused.
inline constexpr IID IID_IDispatch = MakeGuid("00020400-0000-0000-C000-000000000046");

class IUnknown {
public:
    virtual HRESULT QueryInterface(REFIID iid, void** object) noexcept = 0;
    virtual ULONG AddRef() noexcept = 0;
    virtual ULONG Release() noexcept = 0;

protected:
    ~IUnknown() = default;
};

class IClassFactory : public IUnknown {
public:
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) noexcept = 0;
    virtual HRESULT LockServer(BOOL lock) noexcept = 0;

protected:
    ~IClassFactory() = default;
};

// Reasons given to a library's DllMain.
inline constexpr DWORD DLL_PROCESS_DETACH = 0;
inline constexpr DWORD DLL_PROCESS_ATTACH = 1;
inline constexpr DWORD DLL_THREAD_ATTACH = 2;
inline constexpr DWORD DLL_THREAD_DETACH = 3;

}  // namespace platform
