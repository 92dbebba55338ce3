#include "ov/common/api/CommonObjects.h"

namespace ov::common {

abi::IInterface* CreateCommonObject(const Uuid&) noexcept { return nullptr; }

const char* GetLibraryVersionString() noexcept { return "1.3.2.160121"; }

}  // namespace ov::common
