#pragma once
// The texture spaces: five coordinate generators (a UV channel and four projections) and
// the global and local 2D transforms that place a texture in those coordinates.
#include <string_view>

#include "ValueSourceClass.h"

namespace ov::vrel::abi::impl_1_3s {

class UVTextureSpace final : public ValueSourceClass<UVTextureSpace, IUVTextureSpace> {
public:
    static constexpr std::string_view ClassNameString = "ov::vrel::UVTextureSpace";
    UVTextureSpace();
    OV_VREL_PARAMETER_SLOT(GetChannel, "Channel")
};

// What the four projections share: "Up", "Origin", "Normal" and "Coordinate Space".
template <class Class, class Main>
class ProjectionTextureSpace : public ValueSourceClass<Class, Main> {
public:
    OV_VREL_PARAMETER_SLOT(GetUp, "Up")
    OV_VREL_PARAMETER_SLOT(GetOrigin, "Origin")
    OV_VREL_PARAMETER_SLOT(GetNormal, "Normal")
    OV_VREL_PARAMETER_SLOT(GetCoordinateSpace, "Coordinate Space")

protected:
    using ValueSourceClass<Class, Main>::AddParameter;
    // Adds "Up", "Origin", "Normal" and "Coordinate Space" with their defaults.
    void AddProjectionParameters(const common::InterfaceRef<IVariant>& v);
};

// The box projection has a "Scale" before the parameters of every projection.
class BoxTextureSpace final : public ProjectionTextureSpace<BoxTextureSpace, IBoxTextureSpace> {
public:
    static constexpr std::string_view ClassNameString = "ov::vrel::BoxTextureSpace";
    BoxTextureSpace();
    OV_VREL_PARAMETER_SLOT(GetScale, "Scale")
};

class PlanarTextureSpace final : public ProjectionTextureSpace<PlanarTextureSpace, IPlanarTextureSpace> {
public:
    static constexpr std::string_view ClassNameString = "ov::vrel::PlanarTextureSpace";
    PlanarTextureSpace();
};

class SphericalTextureSpace final : public ProjectionTextureSpace<SphericalTextureSpace, ISphericalTextureSpace> {
public:
    static constexpr std::string_view ClassNameString = "ov::vrel::SphericalTextureSpace";
    SphericalTextureSpace();
};

class CylindricalTextureSpace final
    : public ProjectionTextureSpace<CylindricalTextureSpace, ICylindricalTextureSpace> {
public:
    static constexpr std::string_view ClassNameString = "ov::vrel::CylindricalTextureSpace";
    CylindricalTextureSpace();
};

// The four placement parameters the global and local transforms share, then the
// coordinate source.
template <class Class, class Main>
class TextureSpaceTransform2D : public ValueSourceClass<Class, Main> {
public:
    OV_VREL_PARAMETER_SLOT(GetScale, "Scale")
    OV_VREL_PARAMETER_SLOT(GetTranslation, "Translation")
    OV_VREL_PARAMETER_SLOT(GetRotation, "Rotation")
    OV_VREL_PARAMETER_SLOT(GetOrigin, "Origin")
    OV_VREL_PARAMETER_SLOT(GetTextureCoordinatesSource, "Texture Coordinates Source")

protected:
    using ValueSourceClass<Class, Main>::AddParameter;
    // Adds "Scale", "Translation", "Rotation" and "Origin" with their defaults.
    void AddPlacementParameters(const common::InterfaceRef<IVariant>& v);
};

// The material's texture space: brings its own box projection as coordinate source.
class GlobalTextureSpaceTransform2D final
    : public TextureSpaceTransform2D<GlobalTextureSpaceTransform2D, IGlobalTextureSpaceTransform2D> {
public:
    static constexpr std::string_view ClassNameString = "ov::vrel::GlobalTextureSpaceTransform2D";
    GlobalTextureSpaceTransform2D();
};

// A texture's own texture space: no coordinate source of its own by default.
class LocalTextureSpaceTransform2D final
    : public TextureSpaceTransform2D<LocalTextureSpaceTransform2D, ILocalTextureSpaceTransform2D> {
public:
    static constexpr std::string_view ClassNameString = "ov::vrel::LocalTextureSpaceTransform2D";
    LocalTextureSpaceTransform2D();
    OV_VREL_PARAMETER_SLOT(GetOverrideGlobalTransform, "Override Global Transform")
};

}  // namespace ov::vrel::abi::impl_1_3s
