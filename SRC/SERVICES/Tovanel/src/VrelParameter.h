#pragma once
// The COM face of one parameter of a material.
#include <cstdint>

#include "ComObject.h"
#include "VrelMaterial.h"
#include "ov/common/api/Parameter.h"
#include "tovanel/VrelInterfaces.h"

namespace tovanel {

class VrelParameter final : public ComObject<IVrelParameter, IID_IVrelParameter> {
public:
    // `parameter` belongs to `material`'s library material; the wrapper keeps the material.
    VrelParameter(ov::common::ParameterHandle parameter, VrelMaterial& material) noexcept;

    bool IsValid() noexcept override;
    ComString GetName() noexcept override;
    int32_t GetType() noexcept override;
    ComString GetDescription() noexcept override;
    uint32_t GetIndex() noexcept override;
    ParameterVariant GetValue() noexcept override;
    HRESULT SetValue(const ParameterVariant& value) noexcept override;
    bool HasValueSource() noexcept override;
    bool HasUniformValue() noexcept override;
    bool IsSetToDefaultValue() noexcept override;
    ParameterVariant GetDefaultValue() noexcept override;
    HRESULT ResetValueToDefault() noexcept override;
    bool HasRange() noexcept override;
    ParameterVariant GetRangeMinimum() noexcept override;
    ParameterVariant GetRangeMaximum() noexcept override;
    bool IsModified() noexcept override;
    bool HasChanges() noexcept override;

private:
    ~VrelParameter() override;

    // Released in reverse order: the parameter goes before the material that owns it.
    VrelMaterialRef m_material;
    ov::common::ParameterHandle m_parameter;
};

}  // namespace tovanel
