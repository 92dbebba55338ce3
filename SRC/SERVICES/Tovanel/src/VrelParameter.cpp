/*
 * Gives a host access to one material parameter by passing each call to the library's parameter
 * handle. The wrapper holds a reference on its VrelMaterial, so the handle stays usable after the
 * host has released the material itself. Values cross as ParameterVariant records, converted by
 * GetParameterVariant and SetParameterVariant, which are also given the material. Failures turn
 * into an empty, zero or false answer, or E_FAIL.
 */
#include "VrelParameter.h"

#include <utility>

#include "ParameterVariant.h"

namespace tovanel {

VrelParameter::VrelParameter(ov::common::ParameterHandle parameter, VrelMaterial& material) noexcept
    : m_material(material), m_parameter(std::move(parameter)) {}

VrelParameter::~VrelParameter() = default;

bool VrelParameter::IsValid() noexcept { return static_cast<bool>(m_parameter); }

ComString VrelParameter::GetName() noexcept {
    return CallReportingFailure(ComString(), [&] { return ComString(WideFromNarrow(m_parameter.GetName())); });
}

int32_t VrelParameter::GetType() noexcept {
    // An empty handle answers 0 quietly here, without going through the failure report.
    if (!m_parameter) return 0;
    return CallReportingFailure(int32_t{0}, [&] { return static_cast<int32_t>(m_parameter.GetType()); });
}

ComString VrelParameter::GetDescription() noexcept {
    return CallReportingFailure(ComString(),
                                [&] { return ComString(WideFromNarrow(m_parameter.GetDescription())); });
}

// A failure also answers 0, which is a real index too ("Albedo" in a material), so check IsValid
// first when the difference matters.
uint32_t VrelParameter::GetIndex() noexcept {
    return CallReportingFailure(uint32_t{0}, [&] { return static_cast<uint32_t>(m_parameter.GetIndex()); });
}

ParameterVariant VrelParameter::GetValue() noexcept { return GetParameterVariant(m_parameter, *m_material); }

HRESULT VrelParameter::SetValue(const ParameterVariant& value) noexcept {
    return CallReportingFailure(platform::E_FAIL, [&] {
        // Works on a copy, so the caller's const record stays as it was whatever the conversion
        // does with its argument.
        return SetParameterVariant(m_parameter, *m_material, ParameterVariant(value));
    });
}

// False can mean either "no" or a failed query, here and in the other yes/no calls below.
bool VrelParameter::HasValueSource() noexcept {
    return CallReportingFailure(false, [&] { return m_parameter.HasValueSource(); });
}

bool VrelParameter::HasUniformValue() noexcept {
    return CallReportingFailure(false, [&] { return m_parameter.HasUniformValue(); });
}

bool VrelParameter::IsSetToDefaultValue() noexcept {
    return CallReportingFailure(false, [&] { return m_parameter.IsSetToDefaultValue(); });
}

// Answers an empty record without asking the library; ResetValueToDefault is the call that reaches
// the library's default.
ParameterVariant VrelParameter::GetDefaultValue() noexcept { return ParameterVariant(); }

HRESULT VrelParameter::ResetValueToDefault() noexcept {
    return CallReportingFailure(platform::E_FAIL, [&] {
        m_parameter.ResetValueToDefault();
        return platform::S_OK;
    });
}

bool VrelParameter::HasRange() noexcept {
    return CallReportingFailure(false, [&] { return m_parameter.HasRange(); });
}

ParameterVariant VrelParameter::GetRangeMinimum() noexcept { return ParameterVariant(); }

ParameterVariant VrelParameter::GetRangeMaximum() noexcept { return ParameterVariant(); }

bool VrelParameter::IsModified() noexcept {
    return CallReportingFailure(false, [&] { return m_parameter.IsModified(); });
}

bool VrelParameter::HasChanges() noexcept {
    return CallReportingFailure(false, [&] { return m_parameter.HasChanges(); });
}

}  // namespace tovanel
