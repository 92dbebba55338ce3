#pragma once
// Creation of the common framework's objects by interface id, and the library version.
#include "ov/common/api/Uuid.h"
#include "ov/common/api/abi/IInterface.h"

namespace ov::common {

// A new object answering the id, as its main face with reference count 1 (the caller
// owns that reference), or null for an id no common object answers. Never throws.
abi::IInterface* CreateCommonObject(const Uuid& interfaceId) noexcept;

// The library version text, "1.3.2.160121" (static storage).
const char* GetLibraryVersionString() noexcept;

}  // namespace ov::common
