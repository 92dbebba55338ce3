#pragma once
// Construction of the two archive factories, for the common object creation. Both are
// defined in ov_archives.
#include "ov/common/api/abi/IInterface.h"

namespace ov::common::detail {

// A new InputArchiveFactory's IInputArchiveFactory face with count 1, or null.
abi::IInterface* CreateInputArchiveFactoryObject() noexcept;

// A new OutputArchiveFactory's IOutputArchiveFactory face with count 1, or null.
abi::IInterface* CreateOutputArchiveFactoryObject() noexcept;

}  // namespace ov::common::detail
