#pragma once
// The COM faces of texture spaces: the 2D transform a "Texture Space" parameter holds
// (bound when the wrapper is made) and the coordinates generator a transform's "Texture
// Coordinates Source" holds (looked up again on every call).
#include <cstddef>
#include <cstdint>

#include "ComObject.h"
#include "VrelMaterial.h"
#include "ov/common/api/Parameter.h"
#include "ov/common/api/abi/IParameterCollection.h"
#include "ov/vrel/api/Views.h"
#include "tovanel/VrelInterfaces.h"

namespace tovanel {

enum class TextureSpaceKind : int32_t { None = 0, Local = 1, Global = 2 };

enum class TextureCoordinatesKind : int32_t { None = 0, UV = 1, Box = 2, Planar = 3, Spherical = 4, Cylindrical = 5 };

// A parameter handle together with a counted reference on the object that owns the
// parameter. The parameters of textures and transforms belong to those objects, not to
// the material; a texture may be dropped from the shared texture views while a wrapper
// of its texture space lives on, so the wrapper keeps the owner alive itself.
struct OwnedParameter {
    explicit OwnedParameter(const ov::common::ParameterHandle& handle);

    // Released in reverse order: the handle before the object it belongs to.
    ov::common::InterfaceRef<ov::common::abi::IParameterCollection> owner;
    ov::common::ParameterHandle parameter;
};

class VrelTextureSpace2D final : public ComObject<IVrelTextureSpace2D, IID_IVrelTextureSpace2D> {
public:
    VrelTextureSpace2D(const ov::common::ParameterHandle& parameter, VrelMaterial& material);

    int32_t GetKind() noexcept override;
    HRESULT SetKind(int32_t kind) noexcept override;
    ParameterVariant GetScale() noexcept override;
    HRESULT SetScale(const ParameterVariant& value) noexcept override;
    ParameterVariant GetTranslation() noexcept override;
    HRESULT SetTranslation(const ParameterVariant& value) noexcept override;
    float GetRotation() noexcept override;
    HRESULT SetRotation(float value) noexcept override;
    ParameterVariant GetOrigin() noexcept override;
    HRESULT SetOrigin(const ParameterVariant& value) noexcept override;
    ParameterVariant GetTextureCoordinatesSource() noexcept override;
    HRESULT SetTextureCoordinatesSource(const ParameterVariant& value) noexcept override;
    int32_t GetOverrideGlobalTransform() noexcept override;
    HRESULT SetOverrideGlobalTransform(int32_t flag) noexcept override;

private:
    ~VrelTextureSpace2D() override;

    // Handle k of the bound transform's view (the kind is Local or Global).
    ov::common::ParameterHandle& TransformParameter(size_t k) noexcept;
    bool IsBound() const noexcept;
    ParameterVariant GetTransformValue(size_t k) noexcept;
    HRESULT SetTransformValue(size_t k, const ParameterVariant& value) noexcept;

    VrelMaterialRef m_material;
    OwnedParameter m_parameter;
    TextureSpaceKind m_kind = TextureSpaceKind::None;
    // Destroyed global first, then local.
    ov::vrel::LocalTextureSpaceTransform2DView m_local;
    ov::vrel::GlobalTextureSpaceTransform2DView m_global;
};

class VrelTextureCoordinatesSource final
    : public ComObject<IVrelTextureCoordinatesSource, IID_IVrelTextureCoordinatesSource> {
public:
    VrelTextureCoordinatesSource(const ov::common::ParameterHandle& parameter, VrelMaterial& material);

    int32_t GetKind() noexcept override;
    HRESULT SetKind(int32_t kind) noexcept override;
    int32_t GetChannel() noexcept override;
    HRESULT SetChannel(int32_t channel) noexcept override;
    ParameterVariant GetScale() noexcept override;
    HRESULT SetScale(const ParameterVariant& value) noexcept override;
    ParameterVariant GetUp() noexcept override;
    HRESULT SetUp(const ParameterVariant& value) noexcept override;
    ParameterVariant GetOrigin() noexcept override;
    HRESULT SetOrigin(const ParameterVariant& value) noexcept override;
    ParameterVariant GetNormal() noexcept override;
    HRESULT SetNormal(const ParameterVariant& value) noexcept override;
    ParameterVariant GetCoordinateSpace() noexcept override;
    HRESULT SetCoordinateSpace(const ParameterVariant& value) noexcept override;

private:
    ~VrelTextureCoordinatesSource() override;

    // Whether the kind has the projection parameters "Up", "Origin", "Normal" and
    // "Coordinate Space".
    bool IsProjection() const noexcept;
    // Projection parameter k (0 "Up" to 3 "Coordinate Space") of the space the parameter
    // holds now; the box has "Scale" before them.
    ParameterVariant GetProjectionValue(size_t k) noexcept;
    HRESULT SetProjectionValue(size_t k, const ParameterVariant& value) noexcept;

    VrelMaterialRef m_material;
    OwnedParameter m_parameter;
    TextureCoordinatesKind m_kind = TextureCoordinatesKind::None;
};

}  // namespace tovanel
