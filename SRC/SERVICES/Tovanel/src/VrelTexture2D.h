#pragma once
// The COM face of a texture connected to a material parameter. All wrappers of one kind
// work on the process-wide shared texture view of that kind; making one for a listed
// material parameter rebinds that view to the parameter's texture.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ComObject.h"
#include "VrelMaterial.h"
#include "ov/common/api/Parameter.h"
#include "tovanel/VrelInterfaces.h"

namespace tovanel {

enum class TextureKind : int32_t { None = 0, Color = 1, Float = 2, NormalMap = 3 };

class VrelTexture2D final : public ComObject<IVrelTexture2D, IID_IVrelTexture2D> {
public:
    // The kind comes from the type name of the parameter's value source; a failing
    // library call throws (the wrapper is then not made).
    VrelTexture2D(const ov::common::ParameterHandle& parameter, VrelMaterial& material);

    int32_t IsValid() noexcept override;
    std::string GetFilename() noexcept override;
    HRESULT SetFilename(const char16_t* name) noexcept override;
    ParameterVariant GetTextureSpace() noexcept override;
    HRESULT SetTextureSpace(const ParameterVariant& value) noexcept override;
    int32_t GetFlipU() noexcept override;
    HRESULT SetFlipU(int32_t flag) noexcept override;
    int32_t GetFlipV() noexcept override;
    HRESULT SetFlipV(int32_t flag) noexcept override;
    int32_t GetWrapU() noexcept override;
    HRESULT SetWrapU(int32_t flag) noexcept override;
    int32_t GetWrapV() noexcept override;
    HRESULT SetWrapV(int32_t flag) noexcept override;
    ParameterVariant GetColorScale() noexcept override;
    HRESULT SetColorScale(const ParameterVariant& value) noexcept override;
    ParameterVariant GetColorOffset() noexcept override;
    HRESULT SetColorOffset(const ParameterVariant& value) noexcept override;
    ParameterVariant GetColorFilter() noexcept override;
    HRESULT SetColorFilter(const ParameterVariant& value) noexcept override;
    int32_t GetConversionMode() noexcept override;
    HRESULT SetConversionMode(int32_t mode) noexcept override;
    float GetAmplitude() noexcept override;
    HRESULT SetAmplitude(float value) noexcept override;
    float GetGamma() noexcept override;
    HRESULT SetGamma(float value) noexcept override;

    TextureKind Kind() const noexcept { return m_kind; }

private:
    ~VrelTexture2D() override;

    // True when the kind is not None and its shared view holds a texture.
    bool HasTexture() const noexcept;
    // Handle k of the shared view of the wrapper's kind (only while HasTexture()).
    ov::common::ParameterHandle& SharedParameter(size_t k) const noexcept;

    int32_t GetFlag(size_t k) noexcept;
    HRESULT SetFlag(size_t k, int32_t flag) noexcept;
    ParameterVariant GetColorRecord(size_t k, bool floatTextureToo) noexcept;
    HRESULT SetColorRecord(size_t k, const ParameterVariant& value) noexcept;

    VrelMaterialRef m_material;
    TextureKind m_kind = TextureKind::None;
};

}  // namespace tovanel
