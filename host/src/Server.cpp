/*
 * Loads the material server's shared library and obtains its repository over COM: dlopen, then the
 * exported DllGetClassObject, then the class factory, then CreateInstance. Each step needs the one
 * before, and a failure throws CommandError with the reason. The library handle isn't kept, and
 * nothing here closes it.
 */
#include "Server.h"

#include <dlfcn.h>

#include "Failure.h"

namespace vrelhost {

using GetClassObjectFunction = HRESULT (*)(platform::REFCLSID, platform::REFIID, void**) noexcept;

Server::Server(const std::string& libraryPath) {
    void* library = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        Fail("cannot load the server " + libraryPath + ": " + (reason != nullptr ? reason : "unknown reason"));
    }
    const auto getClassObject = reinterpret_cast<GetClassObjectFunction>(dlsym(library, "DllGetClassObject"));
    if (getClassObject == nullptr) Fail(libraryPath + " has no DllGetClassObject");

    void* factoryFace = nullptr;
    HRESULT result = getClassObject(tovanel::CLSID_VrelRepository, platform::IID_IClassFactory, &factoryFace);
    if (platform::FAILED(result) || factoryFace == nullptr) {
        Fail("the server gives no class factory for the repository: " + HResultText(result));
    }
    // Adopt takes over the reference the call returned without adding one; the factory is released
    // when the constructor ends, also on failure.
    const auto factory = ComPtr<platform::IClassFactory>::Adopt(static_cast<platform::IClassFactory*>(factoryFace));

    void* repositoryFace = nullptr;
    result = factory->CreateInstance(nullptr, tovanel::IID_IVrelRepository, &repositoryFace);
    if (platform::FAILED(result) || repositoryFace == nullptr) {
        Fail("the class factory makes no repository: " + HResultText(result));
    }
    m_repository = ComPtr<tovanel::IVrelRepository>::Adopt(static_cast<tovanel::IVrelRepository*>(repositoryFace));
}

}  // namespace vrelhost
