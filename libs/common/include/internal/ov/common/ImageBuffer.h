#pragma once
// Construction of the in-memory pixel buffer, for the common object creation.
#include "ov/common/api/abi/IInterface.h"

namespace ov::common::detail {

// A new ImageBuffer without pixels, as its IImageBuffer face with count 1, or null when it
// cannot be made.
abi::IInterface* CreateImageBufferObject() noexcept;

}  // namespace ov::common::detail
