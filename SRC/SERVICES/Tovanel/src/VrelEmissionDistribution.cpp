/*
 * Exposes a material's emission settings as plain numbers, read afresh on each call. The
 * constructor fixes the kind of emission once from the type name of the value source, and the
 * numeric getters then go through ReadEmissionValue, which picks the matching view by that kind.
 * Setters change nothing and answer E_NOTIMPL.
 */
#include "VrelEmissionDistribution.h"

#include "ParameterVariant.h"
#include "ov/vrel/api/Views.h"

namespace tovanel {

namespace {

// Positions of the parameters within an emission, passed to View::Parameter. They must match the
// parameter order of both views, except NORMALIZE_PROFILE, which is read from the goniometric view
// only.
constexpr size_t INTENSITY = 0;
constexpr size_t INTENSITY_UNITS = 1;
constexpr size_t COLOR_ADAPT = 2;
constexpr size_t NORMALIZE_PROFILE = 5;

// The current emission of the material's "Emission Intensity" as View; its parameter k as T.
template <class View, class T>
T ReadFromCurrentEmission(const ov::common::ParameterHandle& emissionIntensity, size_t k) {
    // An empty view gives the zero value of T instead of reaching Parameter(k).
    const View emission = emissionIntensity.GetValueSource<View>();
    if (!emission) return T{};
    return emission.Parameter(k).template GetValueAs<T>();
}

}  // namespace

VrelEmissionDistribution::VrelEmissionDistribution(const ov::common::ParameterHandle& parameter,
                                                   VrelMaterial& material)
    : m_material(material), m_parameter(parameter) {
    // The null test comes first because GetName is called on the handle. A null handle or another
    // name leaves m_kind at its initial value.
    if (!parameter || parameter.GetName() != "Emission Intensity") return;
    const std::string_view typeName = parameter.GetValueSourceTypeName();
    if (typeName == "DiffuseEmission") {
        m_kind = EmissionKind::Diffuse;
    } else if (typeName == "GoniometricEmission") {
        m_kind = EmissionKind::Goniometric;
    }
}

VrelEmissionDistribution::~VrelEmissionDistribution() = default;

template <class T>
T VrelEmissionDistribution::ReadEmissionValue(size_t k, bool goniometricOnly) noexcept {
    if (!m_parameter) return T{};
    // The value is read from the material's current "Emission Intensity", not from m_parameter,
    // which only serves as a guard here.
    const ov::common::ParameterHandle& emissionIntensity = m_material->View().EmissionIntensity();
    switch (m_kind) {
    case EmissionKind::Diffuse:
        // Keeps an index that is meant for the goniometric view from being applied to a diffuse
        // emission.
        if (goniometricOnly) return T{};
        return CallReportingFailure(T{}, [&] {
            return ReadFromCurrentEmission<ov::vrel::DiffuseEmissionView, T>(emissionIntensity, k);
        });
    case EmissionKind::Goniometric:
        // An exception while reading is reported and becomes T{}, so callers cannot tell a failure
        // from a stored zero.
        return CallReportingFailure(T{}, [&] {
            return ReadFromCurrentEmission<ov::vrel::GoniometricEmissionView, T>(emissionIntensity, k);
        });
    case EmissionKind::None: break;
    }
    return T{};
}

int32_t VrelEmissionDistribution::GetKind() noexcept { return static_cast<int32_t>(m_kind); }
HRESULT VrelEmissionDistribution::SetKind(int32_t) noexcept { return platform::E_NOTIMPL; }

float VrelEmissionDistribution::GetIntensity() noexcept { return ReadEmissionValue<float>(INTENSITY, false); }
HRESULT VrelEmissionDistribution::SetIntensity(float) noexcept { return platform::E_NOTIMPL; }

int32_t VrelEmissionDistribution::GetIntensityUnits() noexcept {
    return ReadEmissionValue<int32_t>(INTENSITY_UNITS, false);
}
HRESULT VrelEmissionDistribution::SetIntensityUnits(int32_t) noexcept { return platform::E_NOTIMPL; }

int32_t VrelEmissionDistribution::GetColorAdapt() noexcept {
    return ReadEmissionValue<bool>(COLOR_ADAPT, false) ? 1 : 0;
}
HRESULT VrelEmissionDistribution::SetColorAdapt(int32_t) noexcept { return platform::E_NOTIMPL; }

// The profile and its rotation are not read from the material; both getters answer an empty value
// for each kind.
std::string VrelEmissionDistribution::GetLightProfile() noexcept { return std::string(); }
HRESULT VrelEmissionDistribution::SetLightProfile(const char16_t*) noexcept { return platform::E_NOTIMPL; }

ParameterVariant VrelEmissionDistribution::GetProfileRotation() noexcept { return ParameterVariant(); }
HRESULT VrelEmissionDistribution::SetProfileRotation(const ParameterVariant&) noexcept { return platform::E_NOTIMPL; }

int32_t VrelEmissionDistribution::GetNormalizeProfile() noexcept {
    // Passing true makes this 0 for a diffuse emission without touching its parameters.
    return ReadEmissionValue<bool>(NORMALIZE_PROFILE, true) ? 1 : 0;
}
HRESULT VrelEmissionDistribution::SetNormalizeProfile(int32_t) noexcept { return platform::E_NOTIMPL; }

}  // namespace tovanel
