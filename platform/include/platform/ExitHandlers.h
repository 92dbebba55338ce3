#pragma once
// Exit handlers of a module. A handler registered by code of a shared object runs when that
// object is unloaded or, if it stays loaded, when the process exits; handlers run in the
// reverse order of registration, interleaved with the destructors of the module's static
// objects by the same rule (a handler registered after an object was constructed runs
// before that object is destroyed). This is inline on purpose: the registration belongs to
// the module whose code calls it.
#include <cstdlib>

#include "platform/Types.h"

namespace platform {

using ExitHandler = void (*)();

// 0 when the handler was registered, non-zero when it could not be.
inline int32_t RegisterExitHandler(ExitHandler handler) noexcept {
    return handler != nullptr ? std::atexit(handler) : -1;
}

}  // namespace platform
