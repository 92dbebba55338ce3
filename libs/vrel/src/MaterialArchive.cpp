/*
 * Turns one material into an output archive and reads one back, and decides which archive versions
 * may be read. Writing opens "Materials" and one unnamed object, lets the material serialize
 * itself there, then finalizes. Reading makes a fresh material first, checks the version, enters
 * the same two levels and lets the material deserialize itself. Handles only borrow the archive,
 * so material and handle work at the same archive position, and scope guards close the levels in
 * reverse order.
 */
#include "MaterialArchive.h"

#include <cstring>
#include <utility>

#include "MaterialFactory.h"
#include "VrelObjectFactory.h"
#include "internal/ov/common/IInputArchive.h"
#include "internal/ov/common/IOutputArchive.h"
#include "internal/ov/common/ImplementInterface.h"
#include "internal/ov/common/ValueSourceSerialization.h"
#include "ov/common/api/CommonObjects.h"
#include "ov/common/api/IInterface.h"
#include "ov/common/api/abi/ISerializable.h"
#include "ov/vrel/api/MaterialView.h"

namespace ov::vrel::abi::impl_1_3s {

using namespace common;
using common::abi::ISerializable;
using common::abi::v1_3s::IInputArchiveFactory;
using common::abi::v1_3s::IObjectFactory;
using common::abi::v1_3s::IOutputArchiveFactory;

// 1005 gives (1, 5). 1100 leaves a remainder of 100 and is refused, as are 999 (major 0) and
// 256000 (major 256).
ArchiveVersion DecodeArchiveVersion(uint32_t version) noexcept {
    const uint32_t major = version / 1000;
    const uint32_t minor = version % 1000;
    if (major < 1 || major > 255 || minor >= 100) return {};
    return {static_cast<uint8_t>(major), static_cast<uint8_t>(minor), true};
}

bool IsReadableArchiveVersion(uint32_t version, uint32_t compatibilityMode) noexcept {
    if (version <= static_cast<uint32_t>(CURRENT_ARCHIVE_VERSION)) return true;
    // Reached only by versions above the current one. Modes are ordered, so everything above
    // Strict refuses newer archives here.
    if (compatibilityMode > ToUnderlying(common::abi::v1_3s::ArchiveCompatibility::Strict)) return false;
    const ArchiveVersion decoded = DecodeArchiveVersion(version);
    return decoded.valid && decoded.major == 1;
}

bool EnterFirstElement(InputArchiveHandle& archive, std::string_view key, InputArchiveScopeGuard& array,
                       InputArchiveScopeGuard& element) {
    archive.Begin(key);
    // Armed straight after Begin, so the array is left again even if entering element 0 throws.
    array.Arm(archive);
    if (!archive.IsCurrentArray()) return false;
    archive.BeginAt(0);
    element.Arm(archive);
    return archive.IsCurrentObject();
}

Status BuildMaterialArchive(IMaterial* material, IOutputArchive** out) noexcept {
    if (material == nullptr || out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
    return GuardedCall([&]() -> Status {
        const MaterialView view(material, Borrow);
        const auto serializable = InterfaceRef<ISerializable>::QueryFrom(view.Get());
        if (!serializable) return STATUS_ERROR_INVALID_ARGUMENT;
        const InterfaceRef<IInterface> object(CreateCommonObject(IOutputArchiveFactory::InterfaceId));
        const auto factory = InterfaceRef<IOutputArchiveFactory>::QueryFrom(object);
        if (!factory) return STATUS_ERROR;
        // Earlier failures leave the caller's old object alone. The pointer is cleared before
        // Release, so it never refers to a released object.
        if (*out != nullptr) std::exchange(*out, nullptr)->Release();
        const char* version = GetLibraryVersionString();
        if (factory->CreateArchive(CURRENT_ARCHIVE_VERSION, version, std::strlen(version),
                                   MATERIAL_ARCHIVE_FORMAT.data(), MATERIAL_ARCHIVE_FORMAT.size(), out) != STATUS_OK)
            return STATUS_ERROR;

        OutputArchiveHandle archive(*out, Borrow);
        Status result = STATUS_OK;
        {
            // The block ends both scopes, element first, before Finalize runs, also when Serialize
            // answers a failure.
            archive.BeginArrayScope("Materials");
            OutputArchiveScopeGuard materials(archive);
            archive.BeginObjectScope({});
            OutputArchiveScopeGuard element(archive);
            result = serializable->Serialize(archive.Get());
        }
        archive.Finalize();
        return result;
    });
}

Status ReadMaterialFromArchive(IInputArchive* archive, uint32_t compatibilityMode, IMaterial** out) noexcept {
    if (archive == nullptr || out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
    if (*out != nullptr) std::exchange(*out, nullptr)->Release();
    const Status created = GetMaterialFactory().CreateMaterial(nullptr, 0, nullptr, 0, out);
    if (created != STATUS_OK) return created;
    return GuardedCall([&]() -> Status {
        const auto serializable = InterfaceRef<ISerializable>::QueryFrom(*out);
        if (!serializable) return STATUS_ERROR;
        InputArchiveHandle handle(archive, Borrow);
        if (!handle.HasData()) return STATUS_ERROR;
        // Nested objects (textures, texture spaces, emissions) are re-created by class id.
        const InterfaceRef<IObjectFactory> objects(new detail::VrelObjectFactory());
        // Must come before Deserialize, which re-creates nested objects through this factory.
        handle.RegisterObjectFactory(objects.Get());
        (void)handle.GetStringView("Version String");
        if (!IsReadableArchiveVersion(static_cast<uint32_t>(handle.GetVersion()), compatibilityMode))
            return STATUS_ERROR;
        // Declared in this order so that destruction leaves the element before the array. Both
        // stay open while Deserialize runs, which therefore starts inside element 0.
        InputArchiveScopeGuard materials, element;
        if (!EnterFirstElement(handle, "Materials", materials, element)) return STATUS_ERROR;
        return serializable->Deserialize(archive);
    });
}

}  // namespace ov::vrel::abi::impl_1_3s
