#pragma once
// The standard material: 32 parameters, a name, a material ID that changes with every
// committed edit, commit modes, a cache of extension objects made by providers registered
// in the material factory, and its archive form with readers for older archives.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "ValueSourceClass.h"
#include "internal/ov/common/IInputArchive.h"
#include "internal/ov/common/ImplementInterface.h"
#include "internal/ov/common/ParameterCollection.h"
#include "ov/common/api/DataType.h"
#include "ov/common/api/IInterface.h"
#include "ov/common/api/Uuid.h"
#include "ov/common/api/ValueTypes.h"
#include "ov/common/api/Variant.h"
#include "ov/common/api/abi/ISerializable.h"
#include "ov/common/api/abi/IValueSource.h"
#include "ov/vrel/api/abi/Interfaces.h"

namespace ov::vrel::abi::impl_1_3s {

using common::abi::IParameterChangeHandler;
using common::abi::ISerializable;

// Identifies a material's look: a uuid replaced on every committed change and a value
// that only archives bring.
struct MaterialID {
    Uuid uuid{};
    uint32_t value = 0;

    bool operator==(const MaterialID&) const = default;
};

// Characters of the text form: the uuid's 36, a separator and 8 hexadecimal digits.
inline constexpr size_t MATERIAL_ID_TEXT_LENGTH = 45;

// "<uuid>-<value as 8 lower-case hex digits>".
std::string MaterialIDToString(const MaterialID& id);

// The ID of a "MID" text. Refused (none): fewer than 37 characters, a nil or unreadable
// uuid in the first 36, or a value that is not read from exactly the 8 characters after
// the separator (character 36, not checked). The value is read as a base-16 conversion to
// a 32-bit unsigned long reads it: leading white space, one sign ("-" negates modulo
// 2^32) and a "0x"/"0X" prefix are taken and count towards the 8 characters; digits of
// either case; a value beyond 32 bits is refused. Text after the 8 characters is ignored.
std::optional<MaterialID> MaterialIDFromString(std::string_view text) noexcept;

enum class CommitMode : int32_t { Immediate = 0, Deferred = 1 };

// What the reader of the texture-space record of archives older than version 310 yields;
// all zero when the record is absent.
struct LegacyUVTextureSpaceRecord {
    int32_t channel = 0;
    common::Point2f origin;
    float rotation = 0.0f;
    common::Vec2f scale;
    common::Vec2f translation;
    bool present = false;
};

class Material final
    : public common::v1_3s::ImplementWithMixins<
          Material, common::detail::InterfaceList<IMaterial, ISerializable, IParameterChangeHandler>,
          common::abi::impl_1_3s::ParameterCollectionImpl> {
public:
    static constexpr std::string_view ClassNameString = "ov::vrel::Material";

    // The ID of every new material, 1ebde135-01e3-6fc8-a11e-ebaff3e1605d-00010000, and
    // the one the factory gives a decal material, 1ebde135-da0f-6e1f-a974-5f9874b128ad-00010000.
    static constexpr MaterialID NewMaterialID{
        common::MakeUuid(0x1ebde135, 0x01e3, 0x6fc8, 0xa1, 0x1e, 0xebaf, 0xf3e1605d), 0x10000};
    static constexpr MaterialID DecalMaterialID{
        common::MakeUuid(0x1ebde135, 0xda0f, 0x6e1f, 0xa9, 0x74, 0x5f98, 0x74b128ad), 0x10000};

    // Build the whole parameter set or throw; the factory pointer is not counted.
    explicit Material(IMaterialFactory* factory);
    Material(std::string_view name, IMaterialFactory* factory);

    // IMaterial
    Status GetFactory(IMaterialFactory** out) noexcept override;
    Status GetType(const char** text, uint64_t* length) noexcept override;
    Status SetName(const char* text, uint64_t length) noexcept override;
    Status GetName(const char** text, uint64_t* length) noexcept override;
    Status GetMaterialID(Uuid* uuid, uint32_t* value) noexcept override;
    Status RegenerateMaterialID() noexcept override;
    Status GetOrCreateExtension(uint64_t providerId, uint64_t valueId, IInterface** out) noexcept override;
    Status GetExtension(uint64_t providerId, uint64_t valueId, IInterface** out) noexcept override;
    Status RemoveExtension(uint64_t providerId, uint64_t valueId) noexcept override;
    Status RemoveExtensions(uint64_t providerId) noexcept override;
    Status ClearExtensions() noexcept override;
    Status SetCommitMode(int32_t mode) noexcept override;
    Status GetCommitMode(int32_t* mode) noexcept override;
    Status Commit() noexcept override;
    // Slots 30 to 61: each answers the parameter of that name.
    OV_VREL_PARAMETER_SLOT(GetAlbedo, "Albedo")
    OV_VREL_PARAMETER_SLOT(GetMetallic, "Metallic")
    OV_VREL_PARAMETER_SLOT(GetRoughness, "Roughness")
    OV_VREL_PARAMETER_SLOT(GetSpecular, "Specular")
    OV_VREL_PARAMETER_SLOT(GetSpecularTint, "Specular Tint")
    OV_VREL_PARAMETER_SLOT(GetNormal, "Normal")
    OV_VREL_PARAMETER_SLOT(GetOpacity, "Opacity")
    OV_VREL_PARAMETER_SLOT(GetAnisotropy, "Anisotropy")
    OV_VREL_PARAMETER_SLOT(GetAnisotropyRotation, "Anisotropy Rotation")
    OV_VREL_PARAMETER_SLOT(GetSheen, "Sheen")
    OV_VREL_PARAMETER_SLOT(GetSheenTint, "Sheen Tint")
    OV_VREL_PARAMETER_SLOT(GetClearCoatWeight, "Clear Coat Weight")
    OV_VREL_PARAMETER_SLOT(GetClearCoatRoughness, "Clear Coat Roughness")
    OV_VREL_PARAMETER_SLOT(GetClearCoatNormal, "Clear Coat Normal")
    OV_VREL_PARAMETER_SLOT(GetTransmissionWeight, "Transmission Weight")
    OV_VREL_PARAMETER_SLOT(GetTransmissionRoughness, "Transmission Roughness")
    OV_VREL_PARAMETER_SLOT(GetIOR, "IOR")
    OV_VREL_PARAMETER_SLOT(GetAbbeNumber, "Abbe Number")
    OV_VREL_PARAMETER_SLOT(GetSolidVolume, "Solid Volume")
    OV_VREL_PARAMETER_SLOT(GetAttenuationColor, "Attenuation Color")
    OV_VREL_PARAMETER_SLOT(GetAttenuationDistance, "Attenuation Distance")
    OV_VREL_PARAMETER_SLOT(GetSubsurfaceScatteringDistance, "Subsurface Scattering Distance")
    OV_VREL_PARAMETER_SLOT(GetEmissionColor, "Emission Color")
    OV_VREL_PARAMETER_SLOT(GetEmissionIntensity, "Emission Intensity")
    OV_VREL_PARAMETER_SLOT(GetDisplacementHeight, "Displacement Height")
    OV_VREL_PARAMETER_SLOT(GetMicrosurfaceShadow, "Microsurface Shadow")
    OV_VREL_PARAMETER_SLOT(GetRoundedCornerRadius, "Rounded Corner Radius")
    OV_VREL_PARAMETER_SLOT(GetTextureSpace, "Texture Space")
    OV_VREL_PARAMETER_SLOT(GetApplyAsDecal, "Apply As Decal")
    OV_VREL_PARAMETER_SLOT(GetDecalPriority, "Decal Priority")
    OV_VREL_PARAMETER_SLOT(GetUDecalExtents, "U Decal Extents")
    OV_VREL_PARAMETER_SLOT(GetVDecalExtents, "V Decal Extents")
    Status Reserved62() noexcept override;

    // ISerializable
    Status Serialize(common::abi::v1_3s::IOutputArchive* archive) noexcept override;
    Status Deserialize(common::abi::v1_3s::IInputArchive* archive) noexcept override;
    Status IsTransient(bool* out) noexcept override;

    // IParameterChangeHandler
    Status OnParameterChanged(IParameterCollection* collection, IParameter* parameter,
                              bool* commitNow) noexcept override;
    Status OnParameterCommitted(IParameterCollection* collection, IParameter* parameter) noexcept override;

    ~Material() override = default;

    // For the factory, which gives decal materials their own ID.
    void SetMaterialID(const MaterialID& id) noexcept { m_materialID = id; }

private:
    using ExtensionCacheEntry = common::InterfaceRef<IInterface>;
    using ProviderExtensions = std::unordered_map<uint64_t, ExtensionCacheEntry>;
    using ExtensionCache = std::unordered_map<uint64_t, ProviderExtensions>;
    static constexpr size_t EXTENSION_CACHE_BUCKETS = 8;

    void AddMaterialParameter(std::string_view name, common::DataType dt, const std::optional<Uuid>& vsIID,
                              const common::VariantHandle& variant,
                              common::abi::Transient transient = common::abi::Transient::No);

    // Tells every cached extension object of a change, each with a reference of its own.
    void NotifyExtensions();
    // Commits every parameter in index order; the first failure ends the walk.
    Status CommitParameters() noexcept;

    // Readers chosen by the archive version; a failing archive call throws.
    Status ReadCurrentVersion(common::InputArchiveHandle& archive);
    Status ReadNewerVersion(common::InputArchiveHandle& archive);
    Status ReadLegacyVersion(common::InputArchiveHandle& archive);
    // "MID", then "Versions"[0]."Parameters" with every non-transient parameter; the ID
    // is taken only when the parameters were read.
    enum class ParameterFailure { FailsRead, EndsReadWithItsStatus, IsSkipped };
    Status ReadVersionedDocument(common::InputArchiveHandle& archive, bool requireCurrentVersion,
                                 ParameterFailure onFailure);
    // The legacy reader's steps inside "Parameters".
    void ReadParameterByName(common::InputArchiveHandle& archive, std::string_view name);
    Status ConvertLegacyTint(common::InputArchiveHandle& archive, std::string_view name, bool isSheen);
    Status ApplyLegacyUVTextureSpace(const LegacyUVTextureSpaceRecord& record);
    static LegacyUVTextureSpaceRecord ReadLegacyUVTextureSpace(common::InputArchiveHandle& archive) noexcept;
    template <class T>
    static std::optional<T> ReadLegacyTypedValue(common::InputArchiveHandle& archive, std::string_view key,
                                                 common::DataType expected);

    // Destroyed in reverse: the name, then the cache (its objects released), then, with
    // the collection, the parameters.
    ExtensionCache m_extensions{EXTENSION_CACHE_BUCKETS};
    std::string m_name;
    MaterialID m_materialID{};
    IMaterialFactory* m_factory = nullptr;  // not counted: the factory outlives every material
    int32_t m_commitMode = static_cast<int32_t>(CommitMode::Immediate);
};

}  // namespace ov::vrel::abi::impl_1_3s
