#pragma once
// The read-only COM face of the emission distribution a material's "Emission Intensity"
// holds. The emission is looked up on every call, never cached.
#include <cstdint>
#include <string>

#include "ComObject.h"
#include "VrelMaterial.h"
#include "ov/common/api/Parameter.h"
#include "tovanel/VrelInterfaces.h"

namespace tovanel {

enum class EmissionKind : int32_t { None = 0, Diffuse = 1, Goniometric = 2 };

class VrelEmissionDistribution final : public ComObject<IVrelEmissionDistribution, IID_IVrelEmissionDistribution> {
public:
    VrelEmissionDistribution(const ov::common::ParameterHandle& parameter, VrelMaterial& material);

    int32_t GetKind() noexcept override;
    HRESULT SetKind(int32_t kind) noexcept override;
    float GetIntensity() noexcept override;
    HRESULT SetIntensity(float value) noexcept override;
    int32_t GetIntensityUnits() noexcept override;
    HRESULT SetIntensityUnits(int32_t units) noexcept override;
    int32_t GetColorAdapt() noexcept override;
    HRESULT SetColorAdapt(int32_t flag) noexcept override;
    // Always an empty text: the profile is not handed out.
    std::string GetLightProfile() noexcept override;
    HRESULT SetLightProfile(const char16_t* profile) noexcept override;
    // Always an empty record: the rotation is not handed out.
    ParameterVariant GetProfileRotation() noexcept override;
    HRESULT SetProfileRotation(const ParameterVariant& value) noexcept override;
    int32_t GetNormalizeProfile() noexcept override;
    HRESULT SetNormalizeProfile(int32_t flag) noexcept override;

private:
    ~VrelEmissionDistribution() override;

    // Emission parameter k read as T from the emission the material holds now; T{} when
    // it now holds an emission of the other class (or none), or when `goniometricOnly`
    // and the wrapper is diffuse.
    template <class T>
    T ReadEmissionValue(size_t k, bool goniometricOnly) noexcept;

    VrelMaterialRef m_material;
    ov::common::ParameterHandle m_parameter;
    EmissionKind m_kind = EmissionKind::None;
};

}  // namespace tovanel
