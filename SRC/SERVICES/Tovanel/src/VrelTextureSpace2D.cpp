/*
 * Gives access to a 2D texture transform and to the generator of its texture coordinates. The
 * transform wrapper binds a local or global view once, in its constructor, and then reads and
 * writes by handle number through that view. The coordinates wrapper fixes only the kind at
 * construction and fetches the space from its parameter again in each call that reads or writes a
 * value. Both hold the material, which the record conversions need, and the owner of their
 * parameter. Calls that do not suit the kind end early with a default or a fixed result code.
 */
#include "VrelTextureSpace2D.h"

#include <algorithm>
#include <string_view>

#include "ParameterVariant.h"

namespace tovanel {

namespace {

using ov::common::ParameterHandle;

// Handles of both transform views.
constexpr size_t SCALE = 0;
// The local and global views share this numbering, so a number needs no translation when the kind
// changes.
constexpr size_t TRANSLATION = 1;
constexpr size_t ROTATION = 2;
constexpr size_t ORIGIN = 3;
constexpr size_t TEXTURE_COORDINATES_SOURCE = 4;

// Projection parameters, as the planar, spherical and cylindrical spaces number them.
constexpr size_t PROJECTION_UP = 0;
// These count from 0 without the box's extra leading "Scale"; WithProjectionParameter makes up the
// difference.
constexpr size_t PROJECTION_ORIGIN = 1;
constexpr size_t PROJECTION_NORMAL = 2;
constexpr size_t PROJECTION_COORDINATE_SPACE = 3;

struct CoordinatesClass {
    std::string_view typeName;
    TextureCoordinatesKind kind;
};

// Matched whole and with case; a type not listed leaves the kind at None.
constexpr CoordinatesClass COORDINATES_CLASSES[] = {
    {"UVTextureSpace", TextureCoordinatesKind::UV},
    {"BoxTextureSpace", TextureCoordinatesKind::Box},
    {"PlanarTextureSpace", TextureCoordinatesKind::Planar},
    {"SphericalTextureSpace", TextureCoordinatesKind::Spherical},
    {"CylindricalTextureSpace", TextureCoordinatesKind::Cylindrical},
};

// Calls `use` with projection parameter k of the space `holder` holds now, viewed as the
// class of `kind` (an empty view, and so a null handle, when it holds another class).
template <class Use>
auto WithProjectionParameter(TextureCoordinatesKind kind, const ParameterHandle& holder, size_t k, Use&& use) {
    // Callers must check IsProjection first: None and UV would fall into the default branch and be
    // viewed as a cylindrical space.
    switch (kind) {
    case TextureCoordinatesKind::Box: {
        const auto space = holder.GetValueAs<ov::vrel::BoxTextureSpaceView>();
        // The box has "Scale" at 0, which shifts the rest by one: "Normal", k = 2, is handle 3
        // here and handle 2 in the other spaces.
        return use(space.Parameter(k + 1));
    }
    case TextureCoordinatesKind::Planar: {
        // The view is a local that lives until `use` returns. The handle is passed to a callback
        // instead of being returned, so it is used while the view still exists.
        const auto space = holder.GetValueAs<ov::vrel::PlanarTextureSpaceView>();
        return use(space.Parameter(k));
    }
    case TextureCoordinatesKind::Spherical: {
        const auto space = holder.GetValueAs<ov::vrel::SphericalTextureSpaceView>();
        return use(space.Parameter(k));
    }
    default: {
        const auto space = holder.GetValueAs<ov::vrel::CylindricalTextureSpaceView>();
        return use(space.Parameter(k));
    }
    }
}

}  // namespace

OwnedParameter::OwnedParameter(const ParameterHandle& handle) : parameter(handle) {
    // A null handle leaves the owner null as well; asking it for its collection would go through a
    // null pointer.
    if (!parameter) return;
    ov::common::abi::IParameterCollection* collection = nullptr;
    OV_CHECK_STATUS(parameter.Get()->GetCollection(&collection));
    owner = ov::common::InterfaceRef<ov::common::abi::IParameterCollection>(collection, ov::common::Borrow);
}

// VrelTextureSpace2D

VrelTextureSpace2D::VrelTextureSpace2D(const ParameterHandle& parameter, VrelMaterial& material)
    : m_material(material), m_parameter(parameter) {
    // The view taken here is kept for the wrapper's life. If the parameter is later given another
    // transform, the getters and setters built on TransformParameter go on using the first one. A
    // null parameter or another type name leaves the wrapper unbound.
    if (!parameter) return;
    const std::string_view typeName = parameter.GetValueSourceTypeName();
    if (typeName == "LocalTextureSpaceTransform2D") {
        m_local = parameter.GetValueAs<ov::vrel::LocalTextureSpaceTransform2DView>();
        m_kind = TextureSpaceKind::Local;
    } else if (typeName == "GlobalTextureSpaceTransform2D") {
        m_global = parameter.GetValueAs<ov::vrel::GlobalTextureSpaceTransform2DView>();
        m_kind = TextureSpaceKind::Global;
    }
}

VrelTextureSpace2D::~VrelTextureSpace2D() = default;

bool VrelTextureSpace2D::IsBound() const noexcept { return m_kind != TextureSpaceKind::None; }

ParameterHandle& VrelTextureSpace2D::TransformParameter(size_t k) noexcept {
    // Anything but Local goes to the global view, so callers check IsBound before they call this.
    return m_kind == TextureSpaceKind::Local ? m_local.Parameter(k) : m_global.Parameter(k);
}

ParameterVariant VrelTextureSpace2D::GetTransformValue(size_t k) noexcept {
    if (!IsBound()) return ParameterVariant();
    return GetParameterVariant(TransformParameter(k), *m_material);
}

HRESULT VrelTextureSpace2D::SetTransformValue(size_t k, const ParameterVariant& value) noexcept {
    // An unbound wrapper ignores the value and still answers S_OK, so success alone does not prove
    // that something was written.
    if (!IsBound()) return platform::S_OK;
    return CallReportingFailure(platform::E_FAIL, [&] {
        // Passes a copy, so the conversion cannot change the caller's record.
        return SetParameterVariant(TransformParameter(k), *m_material, ParameterVariant(value));
    });
}

int32_t VrelTextureSpace2D::GetKind() noexcept { return static_cast<int32_t>(m_kind); }

HRESULT VrelTextureSpace2D::SetKind(int32_t) noexcept { return platform::E_NOTIMPL; }

ParameterVariant VrelTextureSpace2D::GetScale() noexcept { return GetTransformValue(SCALE); }
HRESULT VrelTextureSpace2D::SetScale(const ParameterVariant& value) noexcept {
    return SetTransformValue(SCALE, value);
}
ParameterVariant VrelTextureSpace2D::GetTranslation() noexcept { return GetTransformValue(TRANSLATION); }
HRESULT VrelTextureSpace2D::SetTranslation(const ParameterVariant& value) noexcept {
    return SetTransformValue(TRANSLATION, value);
}
ParameterVariant VrelTextureSpace2D::GetOrigin() noexcept { return GetTransformValue(ORIGIN); }
HRESULT VrelTextureSpace2D::SetOrigin(const ParameterVariant& value) noexcept {
    return SetTransformValue(ORIGIN, value);
}

float VrelTextureSpace2D::GetRotation() noexcept {
    const ParameterVariant record = GetTransformValue(ROTATION);
    // Only a record of exactly one value counts as a rotation: { 0.5 } gives 0.5, while the empty
    // record of an unbound wrapper gives 0.
    return record.values.size() == 1 ? record.values.front() : 0.0f;
}

HRESULT VrelTextureSpace2D::SetRotation(float value) noexcept {
    if (!IsBound()) return platform::S_OK;
    return CallReportingFailure(platform::E_FAIL, [&] {
        // Writes the plain float straight to the parameter; no record is built, unlike in the
        // other transform setters.
        TransformParameter(ROTATION).SetValueAs(value);
        return platform::S_OK;
    });
}

ParameterVariant VrelTextureSpace2D::GetTextureCoordinatesSource() noexcept {
    return GetTransformValue(TEXTURE_COORDINATES_SOURCE);
}

HRESULT VrelTextureSpace2D::SetTextureCoordinatesSource(const ParameterVariant&) noexcept { return platform::S_OK; }

int32_t VrelTextureSpace2D::GetOverrideGlobalTransform() noexcept {
    // Only the local transform has this flag, so a global or unbound one answers 0.
    if (m_kind != TextureSpaceKind::Local) return 0;
    return CallReportingFailure(int32_t{0}, [&] {
        // The transform the parameter holds now, which may differ from the bound one.
        const auto current = m_parameter.parameter.GetValueAs<ov::vrel::LocalTextureSpaceTransform2DView>();
        // The view is empty when the parameter no longer holds a local transform; the flag then
        // reads as 0.
        if (!current) return 0;
        return current.OverrideGlobalTransform().GetValueAs<bool>() ? 1 : 0;
    });
}

HRESULT VrelTextureSpace2D::SetOverrideGlobalTransform(int32_t) noexcept { return platform::S_OK; }

// VrelTextureCoordinatesSource

VrelTextureCoordinatesSource::VrelTextureCoordinatesSource(const ParameterHandle& parameter, VrelMaterial& material)
    : m_material(material), m_parameter(parameter) {
    // The null test must come first, since the name is read through the handle. A parameter with
    // another name keeps kind None, even if it holds one of the listed spaces.
    if (!parameter || parameter.GetName() != "Texture Coordinates Source") return;
    const std::string_view typeName = parameter.GetValueSourceTypeName();
    const auto* found = std::find_if(std::begin(COORDINATES_CLASSES), std::end(COORDINATES_CLASSES),
                                     [&](const CoordinatesClass& c) { return c.typeName == typeName; });
    if (found != std::end(COORDINATES_CLASSES)) m_kind = found->kind;
}

VrelTextureCoordinatesSource::~VrelTextureCoordinatesSource() = default;

int32_t VrelTextureCoordinatesSource::GetKind() noexcept { return static_cast<int32_t>(m_kind); }

HRESULT VrelTextureCoordinatesSource::SetKind(int32_t kind) noexcept {
    const bool toBox = kind == static_cast<int32_t>(TextureCoordinatesKind::Box);
    return toBox && m_kind != TextureCoordinatesKind::Box ? platform::E_NOTIMPL : platform::S_OK;
}

int32_t VrelTextureCoordinatesSource::GetChannel() noexcept {
    // Channels belong to UV spaces only. The 0 for other kinds looks the same as a real channel 0,
    // so callers should check GetKind first.
    if (m_kind != TextureCoordinatesKind::UV) return 0;
    return CallReportingFailure(int32_t{0}, [&] {
        const auto space = m_parameter.parameter.GetValueAs<ov::vrel::UVTextureSpaceView>();
        // The parameter may have been given another class of space since construction; the view is
        // then empty.
        if (!space) return 0;
        return space.Channel().GetValueAs<int32_t>();
    });
}

HRESULT VrelTextureCoordinatesSource::SetChannel(int32_t) noexcept { return platform::E_NOTIMPL; }

ParameterVariant VrelTextureCoordinatesSource::GetScale() noexcept {
    // "Scale" exists on the box alone, so it has its own path instead of a projection number.
    if (m_kind != TextureCoordinatesKind::Box) return ParameterVariant();
    return CallReportingFailure(ParameterVariant(), [&] {
        const auto box = m_parameter.parameter.GetValueAs<ov::vrel::BoxTextureSpaceView>();
        return GetParameterVariant(box.Scale(), *m_material);
    });
}

HRESULT VrelTextureCoordinatesSource::SetScale(const ParameterVariant& value) noexcept {
    // E_NOTIMPL means that the kind has no scale, whereas E_FAIL reports a write that failed.
    if (m_kind != TextureCoordinatesKind::Box) return platform::E_NOTIMPL;
    return CallReportingFailure(platform::E_FAIL, [&] {
        const auto box = m_parameter.parameter.GetValueAs<ov::vrel::BoxTextureSpaceView>();
        return SetParameterVariant(box.Scale(), *m_material, ParameterVariant(value));
    });
}

// Guards WithProjectionParameter. A new kind with these parameters must be added both here and in
// that function's switch, or it would be treated as cylindrical.
bool VrelTextureCoordinatesSource::IsProjection() const noexcept {
    return m_kind == TextureCoordinatesKind::Box || m_kind == TextureCoordinatesKind::Planar ||
           m_kind == TextureCoordinatesKind::Spherical || m_kind == TextureCoordinatesKind::Cylindrical;
}

// The kind remembered from construction picks the class of view, but the space itself is the one
// the parameter holds now. An empty record is the answer for None, UV and a failed read.
ParameterVariant VrelTextureCoordinatesSource::GetProjectionValue(size_t k) noexcept {
    if (!IsProjection()) return ParameterVariant();
    return CallReportingFailure(ParameterVariant(), [&] {
        return WithProjectionParameter(m_kind, m_parameter.parameter, k, [&](const ParameterHandle& parameter) {
            return GetParameterVariant(parameter, *m_material);
        });
    });
}

HRESULT VrelTextureCoordinatesSource::SetProjectionValue(size_t k, const ParameterVariant& value) noexcept {
    // None and UV are refused before the parameter is touched.
    if (!IsProjection()) return platform::E_NOTIMPL;
    return CallReportingFailure(platform::E_FAIL, [&] {
        return WithProjectionParameter(m_kind, m_parameter.parameter, k, [&](const ParameterHandle& parameter) {
            return SetParameterVariant(parameter, *m_material, ParameterVariant(value));
        });
    });
}

ParameterVariant VrelTextureCoordinatesSource::GetUp() noexcept { return GetProjectionValue(PROJECTION_UP); }
HRESULT VrelTextureCoordinatesSource::SetUp(const ParameterVariant& value) noexcept {
    return SetProjectionValue(PROJECTION_UP, value);
}
ParameterVariant VrelTextureCoordinatesSource::GetOrigin() noexcept { return GetProjectionValue(PROJECTION_ORIGIN); }
HRESULT VrelTextureCoordinatesSource::SetOrigin(const ParameterVariant& value) noexcept {
    return SetProjectionValue(PROJECTION_ORIGIN, value);
}
ParameterVariant VrelTextureCoordinatesSource::GetNormal() noexcept { return GetProjectionValue(PROJECTION_NORMAL); }
HRESULT VrelTextureCoordinatesSource::SetNormal(const ParameterVariant& value) noexcept {
    return SetProjectionValue(PROJECTION_NORMAL, value);
}
ParameterVariant VrelTextureCoordinatesSource::GetCoordinateSpace() noexcept {
    // This is k = 3, the last projection number: handle 4 on a box and handle 3 on the planar,
    // spherical and cylindrical spaces.
    return GetProjectionValue(PROJECTION_COORDINATE_SPACE);
}
HRESULT VrelTextureCoordinatesSource::SetCoordinateSpace(const ParameterVariant& value) noexcept {
    return SetProjectionValue(PROJECTION_COORDINATE_SPACE, value);
}

}  // namespace tovanel
