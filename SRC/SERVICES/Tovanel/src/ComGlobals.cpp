#include "ComGlobals.h"

#include "ComObject.h"
#include "ov/vrel/api/LibraryObjects.h"
#include "platform/ExitHandlers.h"

namespace tovanel {

int32_t LiveObjectCount = 0;
int32_t ServerLockCount = 0;
bool ProcessExiting = false;

void SetProcessExiting() noexcept { ProcessExiting = true; }

namespace {

// A view adopting a new library object of its class; an empty view when none can be made.
template <class View>
View MakeSharedView() {
    try {
        using Interface = typename View::InterfaceType;
        ov::common::InterfaceRef<ov::common::abi::IInterface> object(ov::vrel::CreateLibraryObject(Interface::InterfaceId));
        return View(ov::common::InterfaceRef<Interface>::QueryFrom(object));
    } catch (...) {
        return View();
    }
}

int32_t RegisterSetProcessExitingOnce() noexcept {
    static const int32_t result = platform::RegisterExitHandler(&SetProcessExiting);
    return result;
}

}  // namespace

// Made when the library is loaded, in this order; their destructors run at unload or exit,
// after SetProcessExiting (registered later, by the first COM construction).
ov::vrel::ColorTexture2DView SharedColorTexture = MakeSharedView<ov::vrel::ColorTexture2DView>();
ov::vrel::FloatTexture2DView SharedFloatTexture = MakeSharedView<ov::vrel::FloatTexture2DView>();
ov::vrel::NormalMapTexture2DView SharedNormalMapTexture = MakeSharedView<ov::vrel::NormalMapTexture2DView>();

VrelEXIT::VrelEXIT() noexcept : exitRegistration(RegisterSetProcessExitingOnce()) {}

}  // namespace tovanel
