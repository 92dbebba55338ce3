#pragma once
// Material archives: a document of one material in a "Materials" array, its archive
// versions, and the two routines that make such a document and read a material from one.
#include <cstdint>
#include <string_view>

#include "internal/ov/common/IInputArchive.h"
#include "ov/common/api/abi/IArchive.h"
#include "ov/vrel/api/abi/Interfaces.h"

namespace ov::vrel::abi::impl_1_3s {

using common::abi::v1_3s::IInputArchive;
using common::abi::v1_3s::IOutputArchive;

inline constexpr std::string_view MATERIAL_ARCHIVE_FORMAT = "VrelArchive";

// major x 1000 + minor; valid for majors 1 to 255 and minors below 100, else (0, 0).
struct ArchiveVersion {
    uint8_t major = 0;
    uint8_t minor = 0;
    bool valid = false;
};
ArchiveVersion DecodeArchiveVersion(uint32_t version) noexcept;

// Versions up to the current one are always read; a newer one only in the lenient and
// strict modes and only for 1.1 to 1.99.
bool IsReadableArchiveVersion(uint32_t version, uint32_t compatibilityMode) noexcept;

// Enters the array under `key` and its element 0, arming the two guards to leave them
// again; false when the member is no array or the element no object. A missing member or
// element throws.
bool EnterFirstElement(common::InputArchiveHandle& archive, std::string_view key,
                       common::InputArchiveScopeGuard& array, common::InputArchiveScopeGuard& element);

// A new version-1000 archive holding the material as the one element of "Materials".
// *out holds the archive also after a failed write of the material; the caller releases it.
// The answer is the material's own Serialize status once the archive exists.
Status BuildMaterialArchive(IMaterial* material, IOutputArchive** out) noexcept;

// A new material read from element 0 of "Materials". *out holds the material (one
// reference) from the moment it is made, whatever the answer; the caller hands it out
// only on 0.
Status ReadMaterialFromArchive(IInputArchive* archive, uint32_t compatibilityMode, IMaterial** out) noexcept;

}  // namespace ov::vrel::abi::impl_1_3s
