#include "ov/common/api/CommonObjects.h"

#include "internal/ov/common/ArchiveFactories.h"
#include "internal/ov/common/ImageBuffer.h"
#include "internal/ov/common/Variant.h"
#include "ov/common/api/abi/IArchive.h"
#include "ov/common/api/abi/IImage.h"
#include "ov/common/api/abi/ISerializable.h"
#include "ov/common/api/abi/IValueSource.h"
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
        // IImageBuffer and its bases, and the buffer's other faces (its ISerializable id made a
        // Variant above).
        if (abi::IImageBuffer::IsA(interfaceId) || abi::IValueSourceConnection::IsA(interfaceId) ||
            abi::IParameterChangeHandler::IsA(interfaceId))
            return detail::CreateImageBufferObject();
        return nullptr;
    } catch (...) {
        return nullptr;
    }
}

const char* GetLibraryVersionString() noexcept { return "1.3.2.160121"; }

}  // namespace ov::common
