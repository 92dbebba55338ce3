/*
 * Gives names to the positions of the parameter handles that TypedView fetches when a view is
 * constructed. Shared leading parameters sit in template bases that take the interface and the
 * total count, and derived views continue at the next free index. Those indices must match the
 * order in which the object reports its parameters, since no name is checked. The accessor macro
 * stays defined at the end because MaterialView.h uses it as well.
 */
#pragma once
// The typed views of the textures, texture spaces and emission distributions, each with
// an accessor per parameter named after it. The material's view is in MaterialView.h.
#include "ov/vrel/api/TypedView.h"
#include "ov/vrel/api/abi/Interfaces.h"

// An accessor of the view's parameter handle at index K.
#define OV_VREL_VIEW_PARAMETER(Name, K)                                                     \
    const ::ov::common::ParameterHandle& Name() const noexcept { return this->Parameter(K); } \
    ::ov::common::ParameterHandle& Name() noexcept { return this->Parameter(K); }

namespace ov::vrel {

// The seven parameters every texture starts with.
template <class I, size_t N>
class Texture2DView : public TypedView<I, N> {
public:
    using TypedView<I, N>::TypedView;
    // Indices 0 to 6 match the getter order of ITexture2D, so a derived view's own parameters
    // begin at 7.
    OV_VREL_VIEW_PARAMETER(TextureSpace, 0)
    OV_VREL_VIEW_PARAMETER(Filename, 1)
    OV_VREL_VIEW_PARAMETER(Image, 2)
    OV_VREL_VIEW_PARAMETER(FlipU, 3)
    OV_VREL_VIEW_PARAMETER(FlipV, 4)
    OV_VREL_VIEW_PARAMETER(WrapU, 5)
    OV_VREL_VIEW_PARAMETER(WrapV, 6)
};

// The 11 counts the seven shared parameters plus the four below.
class ColorTexture2DView : public Texture2DView<abi::IColorTexture2D, 11> {
public:
    using Texture2DView::Texture2DView;
    OV_VREL_VIEW_PARAMETER(ColorOffset, 7)
    OV_VREL_VIEW_PARAMETER(ColorScale, 8)
    OV_VREL_VIEW_PARAMETER(ColorFilter, 9)
    OV_VREL_VIEW_PARAMETER(Gamma, 10)
};

// Same count as the colour texture but another layout: Gamma is at 9 here and at 10 there, so code
// that uses raw indices cannot treat the two alike.
class FloatTexture2DView : public Texture2DView<abi::IFloatTexture2D, 11> {
public:
    using Texture2DView::Texture2DView;
    OV_VREL_VIEW_PARAMETER(ColorOffset, 7)
    OV_VREL_VIEW_PARAMETER(ColorScale, 8)
    OV_VREL_VIEW_PARAMETER(Gamma, 9)
    OV_VREL_VIEW_PARAMETER(ConversionMode, 10)
};

// Seven shared parameters and one of its own make 8.
class NormalMapTexture2DView : public Texture2DView<abi::INormalMapTexture2D, 8> {
public:
    using Texture2DView::Texture2DView;
    OV_VREL_VIEW_PARAMETER(Amplitude, 7)
};

// The count is a template argument so that the base fetches the derived view's handles too: 3 for
// diffuse emission, 6 for goniometric emission.
template <class I, size_t N>
class EmissionView : public TypedView<I, N> {
public:
    using TypedView<I, N>::TypedView;
    OV_VREL_VIEW_PARAMETER(Intensity, 0)
    OV_VREL_VIEW_PARAMETER(IntensityUnits, 1)
    OV_VREL_VIEW_PARAMETER(ColorAdapt, 2)
};

using DiffuseEmissionView = EmissionView<abi::IDiffuseEmission, 3>;

class GoniometricEmissionView : public EmissionView<abi::IGoniometricEmission, 6> {
public:
    using EmissionView::EmissionView;
    // Continues after the three shared emission parameters, at indices 3 to 5.
    OV_VREL_VIEW_PARAMETER(LightProfile, 3)
    OV_VREL_VIEW_PARAMETER(ProfileRotation, 4)
    OV_VREL_VIEW_PARAMETER(NormalizeProfile, 5)
};

class UVTextureSpaceView : public TypedView<abi::IUVTextureSpace, 1> {
public:
    using TypedView::TypedView;
    OV_VREL_VIEW_PARAMETER(Channel, 0)
};

// Has its own layout, because Scale comes first and moves the rest up by one: Normal is at 3 here
// and at 2 in ProjectionTextureSpaceView.
class BoxTextureSpaceView : public TypedView<abi::IBoxTextureSpace, 5> {
public:
    using TypedView::TypedView;
    OV_VREL_VIEW_PARAMETER(Scale, 0)
    OV_VREL_VIEW_PARAMETER(Up, 1)
    OV_VREL_VIEW_PARAMETER(Origin, 2)
    OV_VREL_VIEW_PARAMETER(Normal, 3)
    OV_VREL_VIEW_PARAMETER(CoordinateSpace, 4)
};

// The planar, spherical and cylindrical projections share one layout.
template <class I>
class ProjectionTextureSpaceView : public TypedView<I, 4> {
public:
    using TypedView<I, 4>::TypedView;
    OV_VREL_VIEW_PARAMETER(Up, 0)
    OV_VREL_VIEW_PARAMETER(Origin, 1)
    OV_VREL_VIEW_PARAMETER(Normal, 2)
    OV_VREL_VIEW_PARAMETER(CoordinateSpace, 3)
};

using PlanarTextureSpaceView = ProjectionTextureSpaceView<abi::IPlanarTextureSpace>;
using SphericalTextureSpaceView = ProjectionTextureSpaceView<abi::ISphericalTextureSpace>;
using CylindricalTextureSpaceView = ProjectionTextureSpaceView<abi::ICylindricalTextureSpace>;

// The global transform's five parameters; the local transform adds a sixth.
template <class I, size_t N>
class TextureSpaceTransform2DView : public TypedView<I, N> {
public:
    using TypedView<I, N>::TypedView;
    // These five indices hold for both transforms, so code templated on the view can use them
    // without knowing which one it has.
    OV_VREL_VIEW_PARAMETER(Scale, 0)
    OV_VREL_VIEW_PARAMETER(Translation, 1)
    OV_VREL_VIEW_PARAMETER(Rotation, 2)
    OV_VREL_VIEW_PARAMETER(Origin, 3)
    OV_VREL_VIEW_PARAMETER(TextureCoordinatesSource, 4)
};

using GlobalTextureSpaceTransform2DView = TextureSpaceTransform2DView<abi::IGlobalTextureSpaceTransform2D, 5>;

class LocalTextureSpaceTransform2DView
    : public TextureSpaceTransform2DView<abi::ILocalTextureSpaceTransform2D, 6> {
public:
    using TextureSpaceTransform2DView::TextureSpaceTransform2DView;
    // Follows the five shared parameters, which is why this view asks for 6 handles.
    OV_VREL_VIEW_PARAMETER(OverrideGlobalTransform, 5)
};

}  // namespace ov::vrel
