#include "MaterialFactory.h"

namespace ov::vrel::abi::impl_1_3s {

using common::STATUS_ERROR_NOT_IMPLEMENTED;

MaterialFactory& GetMaterialFactory() {
    static MaterialFactory factory;
    return factory;
}

Status MaterialFactory::CreateMaterial(const char*, size_t, const char*, size_t, IMaterial**) noexcept {
    return STATUS_ERROR_NOT_IMPLEMENTED;
}
Status MaterialFactory::CreateDecalMaterial(const char*, size_t, const char*, size_t, IMaterial**) noexcept {
    return STATUS_ERROR_NOT_IMPLEMENTED;
}
Status MaterialFactory::ReadMaterialFromFileArchive(const char*, size_t, uint32_t, IMaterial**) noexcept {
    return STATUS_ERROR_NOT_IMPLEMENTED;
}
Status MaterialFactory::ReadMaterialFromStringArchive(const char*, size_t, uint32_t, IMaterial**) noexcept {
    return STATUS_ERROR_NOT_IMPLEMENTED;
}
Status MaterialFactory::GetArchiveVersion(uint8_t*, uint8_t*) noexcept { return STATUS_ERROR_NOT_IMPLEMENTED; }
Status MaterialFactory::GetFileArchiveVersion(const char*, size_t, uint8_t*, uint8_t*) noexcept {
    return STATUS_ERROR_NOT_IMPLEMENTED;
}
Status MaterialFactory::GetStringArchiveVersion(const char*, size_t, uint8_t*, uint8_t*) noexcept {
    return STATUS_ERROR_NOT_IMPLEMENTED;
}
Status MaterialFactory::WriteMaterialToFile(IMaterial*, const char*, size_t) noexcept {
    return STATUS_ERROR_NOT_IMPLEMENTED;
}
Status MaterialFactory::WriteMaterialToString(IMaterial*, IVariant*) noexcept { return STATUS_ERROR_NOT_IMPLEMENTED; }
Status MaterialFactory::RegisterNamedObject(const char*, size_t, IInterface*, uint64_t*) noexcept {
    return STATUS_ERROR_NOT_IMPLEMENTED;
}
Status MaterialFactory::UnregisterNamedObject(uint64_t, uint32_t) noexcept { return STATUS_ERROR_NOT_IMPLEMENTED; }
Status MaterialFactory::GetNamedObject(uint64_t, IInterface**) noexcept { return STATUS_ERROR_NOT_IMPLEMENTED; }
Status MaterialFactory::RegisterNamedValue(uint64_t, const char*, size_t, void*, uint64_t*) noexcept {
    return STATUS_ERROR_NOT_IMPLEMENTED;
}
Status MaterialFactory::ClearNamedValue(uint64_t, uint64_t) noexcept { return STATUS_ERROR_NOT_IMPLEMENTED; }
Status MaterialFactory::GetNamedValue(uint64_t, uint64_t, void**) noexcept { return STATUS_ERROR_NOT_IMPLEMENTED; }

}  // namespace ov::vrel::abi::impl_1_3s
