#pragma once
// Creation of the material model's objects by interface id.
#include "ov/common/api/Uuid.h"
#include "ov/common/api/abi/IInterface.h"

namespace ov::vrel {

// A new object of the first class that answers the id, with one reference for the caller;
// the process-wide material factory (uncounted) for the factory's id and its bases; the
// common framework's objects for every other id; null for an unknown id or when memory is
// short. An exception of a class's constructor passes through.
common::abi::IInterface* CreateLibraryObject(const common::Uuid& interfaceId);

}  // namespace ov::vrel
