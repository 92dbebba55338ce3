#include "ov/common/api/CommonObjects.h"

#include "internal/ov/common/ArchiveFactories.h"
#include "internal/ov/common/Variant.h"
#include "ov/common/api/abi/IArchive.h"
#include "ov/common/api/abi/ISerializable.h"
#include "ov/common/api/abi/IVariant.h"

namespace ov::common {

abi::IInterface* CreateCommonObject(const Uuid& interfaceId) noexcept {
    try {
        // The first matching test wins: IInterface and ISerializable ids make a Variant.
        if (abi::IVariant::IsA(interfaceId) || abi::ISerializable::IsA(interfaceId)) {
            abi::IVariant* variant = abi::impl_1_3s::Variant::Create();
            return variant;  // null when memory is short
        }
        if (abi::v1_3s::IInputArchiveFactory::IsA(interfaceId)) return detail::CreateInputArchiveFactoryObject();
        if (abi::v1_3s::IOutputArchiveFactory::IsA(interfaceId)) return detail::CreateOutputArchiveFactoryObject();
        // The image buffer is not made here yet.
        return nullptr;
    } catch (...) {
        return nullptr;
    }
}

const char* GetLibraryVersionString() noexcept { return "1.3.2.160121"; }

}  // namespace ov::common
