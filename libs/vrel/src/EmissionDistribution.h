#pragma once
// The emission distributions: how a self-luminous material sends out its light.
#include <string_view>

#include "ValueSourceClass.h"

namespace ov::vrel::abi::impl_1_3s {

// "Intensity" in the material model's default unit.
inline constexpr float DEFAULT_EMISSION_INTENSITY = 800.0f;

// The three parameters both distributions start with.
template <class Class, class Main>
class EmissionDistribution : public ValueSourceClass<Class, Main> {
public:
    OV_VREL_PARAMETER_SLOT(GetIntensity, "Intensity")
    OV_VREL_PARAMETER_SLOT(GetIntensityUnits, "Intensity Units")
    OV_VREL_PARAMETER_SLOT(GetColorAdapt, "Color Adapt")

protected:
    using ValueSourceClass<Class, Main>::AddParameter;
    // Adds "Intensity", "Intensity Units" and "Color Adapt" with their defaults.
    void AddEmissionParameters(const common::InterfaceRef<IVariant>& v);
};

class DiffuseEmission final : public EmissionDistribution<DiffuseEmission, IDiffuseEmission> {
public:
    static constexpr std::string_view ClassNameString = "ov::vrel::DiffuseEmission";
    DiffuseEmission();
};

class GoniometricEmission final : public EmissionDistribution<GoniometricEmission, IGoniometricEmission> {
public:
    static constexpr std::string_view ClassNameString = "ov::vrel::GoniometricEmission";
    GoniometricEmission();
    OV_VREL_PARAMETER_SLOT(GetLightProfile, "Light Profile")
    OV_VREL_PARAMETER_SLOT(GetProfileRotation, "Profile Rotation")
    OV_VREL_PARAMETER_SLOT(GetNormalizeProfile, "Normalize Profile")
};

}  // namespace ov::vrel::abi::impl_1_3s
