/*
 * Wraps a material object so that its parameters are reached by name at fixed positions and its
 * own operations are called directly. The base view fetches the parameter handles once, during
 * construction, and the accessors merely index that array. Copies of a view refer to the same
 * material, so a name set through one is a change to the object they share. Text and ID results
 * are returned as values that do not depend on the view's lifetime.
 */
#pragma once
// The material's typed view: its 32 parameter handles and the material's own operations,
// each a single call whose non-zero status becomes an Exception.
#include <cstdint>
#include <string>
#include <string_view>

#include "ov/common/api/Uuid.h"
#include "ov/vrel/api/TypedView.h"
#include "ov/vrel/api/Views.h"
#include "ov/vrel/api/abi/Interfaces.h"

namespace ov::vrel {

// A material ID as the view answers it: the uuid in text byte order and the 32-bit value.
struct MaterialId {
    // Keeps the uuid private but lends a writable pointer, so that GetMaterialID can have the
    // interface call fill it in place.
    class UuidValue {
    public:
        common::Uuid* GetUUID() noexcept { return &m_uuid; }
        const common::Uuid& Get() const noexcept { return m_uuid; }

    private:
        common::Uuid m_uuid{};
    };

    UuidValue uuid;
    uint32_t value = 0;
};

// The count must cover the highest index below, 31, because Parameter does no range check.
class MaterialView : public TypedView<abi::IMaterial, 32> {
public:
    using Self = MaterialView;
    using TypedView::TypedView;

    // The indices follow the order of the parameter getters in IMaterial, from GetAlbedo at 0 to
    // GetVDecalExtents at 31. A changed index would still compile but return another parameter's
    // handle.
    OV_VREL_VIEW_PARAMETER(Albedo, 0)
    OV_VREL_VIEW_PARAMETER(Metallic, 1)
    OV_VREL_VIEW_PARAMETER(Roughness, 2)
    OV_VREL_VIEW_PARAMETER(Specular, 3)
    OV_VREL_VIEW_PARAMETER(SpecularTint, 4)
    OV_VREL_VIEW_PARAMETER(Normal, 5)
    OV_VREL_VIEW_PARAMETER(Opacity, 6)
    OV_VREL_VIEW_PARAMETER(Anisotropy, 7)
    OV_VREL_VIEW_PARAMETER(AnisotropyRotation, 8)
    OV_VREL_VIEW_PARAMETER(Sheen, 9)
    OV_VREL_VIEW_PARAMETER(SheenTint, 10)
    OV_VREL_VIEW_PARAMETER(ClearCoatWeight, 11)
    OV_VREL_VIEW_PARAMETER(ClearCoatRoughness, 12)
    OV_VREL_VIEW_PARAMETER(ClearCoatNormal, 13)
    OV_VREL_VIEW_PARAMETER(TransmissionWeight, 14)
    OV_VREL_VIEW_PARAMETER(TransmissionRoughness, 15)
    OV_VREL_VIEW_PARAMETER(IOR, 16)
    OV_VREL_VIEW_PARAMETER(AbbeNumber, 17)
    OV_VREL_VIEW_PARAMETER(SolidVolume, 18)
    OV_VREL_VIEW_PARAMETER(AttenuationColor, 19)
    OV_VREL_VIEW_PARAMETER(AttenuationDistance, 20)
    OV_VREL_VIEW_PARAMETER(SubsurfaceScatteringDistance, 21)
    OV_VREL_VIEW_PARAMETER(EmissionColor, 22)
    OV_VREL_VIEW_PARAMETER(EmissionIntensity, 23)
    OV_VREL_VIEW_PARAMETER(DisplacementHeight, 24)
    OV_VREL_VIEW_PARAMETER(MicrosurfaceShadow, 25)
    OV_VREL_VIEW_PARAMETER(RoundedCornerRadius, 26)
    OV_VREL_VIEW_PARAMETER(TextureSpace, 27)
    OV_VREL_VIEW_PARAMETER(ApplyAsDecal, 28)
    OV_VREL_VIEW_PARAMETER(DecalPriority, 29)
    OV_VREL_VIEW_PARAMETER(UDecalExtents, 30)
    OV_VREL_VIEW_PARAMETER(VDecalExtents, 31)

    // The material type name.
    std::string GetType() const {
        // The object lends a pointer and a length; the text is copied at once, and a null pointer
        // becomes an empty string.
        const char* s = nullptr;
        uint64_t length = 0;
        OV_CHECK_STATUS(Interface<Self>()->GetType(&s, &length));
        return s != nullptr ? std::string(s, length) : std::string();
    }

    std::string GetName() const {
        const char* s = nullptr;
        uint64_t length = 0;
        OV_CHECK_STATUS(Interface<Self>()->GetName(&s, &length));
        return s != nullptr ? std::string(s, length) : std::string();
    }

    // The length travels with the pointer, so the name needs no terminator.
    void SetName(std::string_view name) { OV_CHECK_STATUS(Interface<Self>()->SetName(name.data(), name.size())); }

    // One call fills both halves; if it fails, the exception discards the partly filled result.
    MaterialId GetMaterialID() const {
        MaterialId mid;
        OV_CHECK_STATUS(Interface<Self>()->GetMaterialID(mid.uuid.GetUUID(), &mid.value));
        return mid;
    }

    void Commit() { OV_CHECK_STATUS(Interface<Self>()->Commit()); }
};

}  // namespace ov::vrel
