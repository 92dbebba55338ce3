#pragma once
// The textures: value sources that drive a material's colour, scalar and normal
// parameters from an image file, with their own texture space.
#include <array>
#include <string_view>

#include "ValueSourceClass.h"
#include "internal/ov/common/IInputArchive.h"

namespace ov::vrel::abi::impl_1_3s {

// The seven parameters every texture starts with, and the reader of archives older
// than version 1000. `Class` lists, for that reader, the parameters that archives of
// every old version carry after "Filename" (`LegacyParameters`) and the one that only
// version 310 and later carry (`LegacyParametersFrom310`, may be empty).
template <class Class, class Main>
class Texture2D : public ValueSourceClass<Class, Main> {
public:
    OV_VREL_PARAMETER_SLOT(GetTextureSpace, "Texture Space")
    OV_VREL_PARAMETER_SLOT(GetFilename, "Filename")
    OV_VREL_PARAMETER_SLOT(GetImage, "Image")
    OV_VREL_PARAMETER_SLOT(GetFlipU, "Flip U")
    OV_VREL_PARAMETER_SLOT(GetFlipV, "Flip V")
    OV_VREL_PARAMETER_SLOT(GetWrapU, "Wrap U")
    OV_VREL_PARAMETER_SLOT(GetWrapV, "Wrap V")

protected:
    using ValueSourceClass<Class, Main>::AddParameter;
    void AddCommonParameters(const common::InterfaceRef<IVariant>& v);
    // Adds "Color Offset" and "Color Scale" (colour and float textures) with their defaults.
    void AddColorAdjustmentParameters(const common::InterfaceRef<IVariant>& v);
    common::Status ReadOlderVersion(common::InputArchiveHandle& archive) override;

private:
    void ReadParameterByName(common::InputArchiveHandle& archive, std::string_view name);
    void ApplyLegacyTextureSpace(common::InputArchiveHandle& archive);
};

class ColorTexture2D final : public Texture2D<ColorTexture2D, IColorTexture2D> {
public:
    static constexpr std::string_view ClassNameString = "ov::vrel::ColorTexture2D";
    static constexpr std::array<std::string_view, 3> LegacyParameters = {"Color Offset", "Color Scale", "Gamma"};
    static constexpr std::array<std::string_view, 1> LegacyParametersFrom310 = {"Color Filter"};
    ColorTexture2D();
    OV_VREL_PARAMETER_SLOT(GetColorOffset, "Color Offset")
    OV_VREL_PARAMETER_SLOT(GetColorScale, "Color Scale")
    OV_VREL_PARAMETER_SLOT(GetColorFilter, "Color Filter")
    OV_VREL_PARAMETER_SLOT(GetGamma, "Gamma")
};

class FloatTexture2D final : public Texture2D<FloatTexture2D, IFloatTexture2D> {
public:
    static constexpr std::string_view ClassNameString = "ov::vrel::FloatTexture2D";
    static constexpr std::array<std::string_view, 3> LegacyParameters = {"Color Offset", "Color Scale", "Gamma"};
    static constexpr std::array<std::string_view, 1> LegacyParametersFrom310 = {"Conversion Mode"};
    FloatTexture2D();
    OV_VREL_PARAMETER_SLOT(GetColorOffset, "Color Offset")
    OV_VREL_PARAMETER_SLOT(GetColorScale, "Color Scale")
    OV_VREL_PARAMETER_SLOT(GetGamma, "Gamma")
    OV_VREL_PARAMETER_SLOT(GetConversionMode, "Conversion Mode")
};

class NormalMapTexture2D final : public Texture2D<NormalMapTexture2D, INormalMapTexture2D> {
public:
    static constexpr std::string_view ClassNameString = "ov::vrel::NormalMapTexture2D";
    static constexpr std::array<std::string_view, 1> LegacyParameters = {"Amplitude"};
    static constexpr std::array<std::string_view, 0> LegacyParametersFrom310 = {};
    NormalMapTexture2D();
    OV_VREL_PARAMETER_SLOT(GetAmplitude, "Amplitude")
};

}  // namespace ov::vrel::abi::impl_1_3s
