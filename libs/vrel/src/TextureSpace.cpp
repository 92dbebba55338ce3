/*
 * Sets up the coordinate generators and the 2D transforms by giving each its named parameters and
 * their defaults. Every constructor obtains one Variant from NewDefaultsVariant, loads a default
 * into it and passes it to AddParameter, then reuses it for the next, so a Set call must come
 * before the AddParameter that needs it. The template helpers add what related classes share and
 * are instantiated by the constructors here. The header's slots find parameters by name, so the
 * strings on both sides must match exactly.
 */
#include "TextureSpace.h"

#include <optional>

#include "ov/common/api/DataType.h"
#include "ov/common/api/ValueTypes.h"

namespace ov::vrel::abi::impl_1_3s {

using common::Point2f;
using common::Point3f;
using common::Vec2f;
using common::Vec3f;
using namespace common;

namespace {
// Both transforms declare their coordinate source with this general interface id, so the parameter
// is not tied to the box class.
constexpr Uuid texcoordsGeneratorIID = ITextureCoordinatesGenerator::InterfaceId;
}  // namespace

UVTextureSpace::UVTextureSpace() {
    auto v = NewDefaultsVariant(__FILE__, __LINE__);
    OV_CHECK_STATUS(v->SetInt32(0));
    OV_CHECK_STATUS(AddParameter("Channel", TYPE_INT32, std::nullopt, v.Get(), this));
}

template <class Class, class Main>
void ProjectionTextureSpace<Class, Main>::AddProjectionParameters(const common::InterfaceRef<IVariant>& v) {
    // The default up is +Y and the default normal +Z, two perpendicular unit vectors.
    const Vec3f up{{0.0f, 1.0f, 0.0f}};
    OV_CHECK_STATUS(v->SetVec3f(up.data()));
    OV_CHECK_STATUS(AddParameter("Up", TYPE_VEC3_FLOAT, std::nullopt, v.Get(), this));
    const Point3f origin{{0.0f, 0.0f, 0.0f}};
    OV_CHECK_STATUS(v->SetPoint3f(origin.data()));
    OV_CHECK_STATUS(AddParameter("Origin", TYPE_POINT3_FLOAT, std::nullopt, v.Get(), this));
    const Vec3f normal{{0.0f, 0.0f, 1.0f}};
    OV_CHECK_STATUS(v->SetVec3f(normal.data()));
    OV_CHECK_STATUS(AddParameter("Normal", TYPE_VEC3_FLOAT, std::nullopt, v.Get(), this));
    OV_CHECK_STATUS(v->SetInt32(1));
    OV_CHECK_STATUS(AddParameter("Coordinate Space", TYPE_INT32, std::nullopt, v.Get(), this));
}

BoxTextureSpace::BoxTextureSpace() {
    auto v = NewDefaultsVariant(__FILE__, __LINE__);
    const Vec3f scale{{1.0f, 1.0f, 1.0f}};
    OV_CHECK_STATUS(v->SetVec3f(scale.data()));
    OV_CHECK_STATUS(AddParameter("Scale", TYPE_VEC3_FLOAT, std::nullopt, v.Get(), this));
    AddProjectionParameters(v);
}

// The temporary Variant lives until the end of the full expression, so the reference stays valid
// throughout the call.
PlanarTextureSpace::PlanarTextureSpace() { AddProjectionParameters(NewDefaultsVariant(__FILE__, __LINE__)); }

SphericalTextureSpace::SphericalTextureSpace() {
    AddProjectionParameters(NewDefaultsVariant(__FILE__, __LINE__));
}

CylindricalTextureSpace::CylindricalTextureSpace() {
    AddProjectionParameters(NewDefaultsVariant(__FILE__, __LINE__));
}

template <class Class, class Main>
void TextureSpaceTransform2D<Class, Main>::AddPlacementParameters(const common::InterfaceRef<IVariant>& v) {
    // Scale 1 with zero translation and rotation leaves coordinates unchanged.
    const Vec2f scale{{1.0f, 1.0f}};
    OV_CHECK_STATUS(v->SetVec2f(scale.data()));
    OV_CHECK_STATUS(AddParameter("Scale", TYPE_VEC2_FLOAT, std::nullopt, v.Get(), this));
    const Vec2f translation{{0.0f, 0.0f}};
    OV_CHECK_STATUS(v->SetVec2f(translation.data()));
    OV_CHECK_STATUS(AddParameter("Translation", TYPE_VEC2_FLOAT, std::nullopt, v.Get(), this));
    OV_CHECK_STATUS(v->SetFloat(0.0f));
    OV_CHECK_STATUS(AddParameter("Rotation", TYPE_FLOAT, std::nullopt, v.Get(), this));
    const Point2f origin{{0.0f, 0.0f}};
    OV_CHECK_STATUS(v->SetPoint2f(origin.data()));
    OV_CHECK_STATUS(AddParameter("Origin", TYPE_POINT2_FLOAT, std::nullopt, v.Get(), this));
}

GlobalTextureSpaceTransform2D::GlobalTextureSpaceTransform2D() {
    auto v = NewDefaultsVariant(__FILE__, __LINE__);
    AddPlacementParameters(v);
    // The parameter's values hold the only references to the box once construction ends.
    common::InterfaceRef<IBoxTextureSpace> box(new BoxTextureSpace());
    // The local reference keeps the box alive until the constructor returns, covering the time
    // before the parameter has taken it over.
    OV_CHECK_STATUS(v->SetInterfacePointer(box.Get()));
    OV_CHECK_STATUS(AddParameter("Texture Coordinates Source", TYPE_VOID, texcoordsGeneratorIID, v.Get(), this));
}

LocalTextureSpaceTransform2D::LocalTextureSpaceTransform2D() {
    auto v = NewDefaultsVariant(__FILE__, __LINE__);
    AddPlacementParameters(v);
    // Null overwrites the last placement default in the shared Variant, so the source starts
    // empty.
    OV_CHECK_STATUS(v->SetInterfacePointer(nullptr));
    OV_CHECK_STATUS(AddParameter("Texture Coordinates Source", TYPE_VOID, texcoordsGeneratorIID, v.Get(), this));
    OV_CHECK_STATUS(v->SetBool(false));
    OV_CHECK_STATUS(AddParameter("Override Global Transform", TYPE_BOOL, std::nullopt, v.Get(), this));
}

}  // namespace ov::vrel::abi::impl_1_3s
