/*
 * Registers the parameters of the two emission classes together with their defaults. Each
 * constructor creates one variant, lets AddEmissionParameters register the shared parameters with
 * it, and the goniometric class then adds its own through the same variant. Because that variant
 * is reused, a default must be set directly before the AddParameter call it belongs to.
 */
#include "EmissionDistribution.h"

#include <optional>

#include "ov/common/api/DataType.h"
#include "ov/common/api/ValueTypes.h"

namespace ov::vrel::abi::impl_1_3s {

using namespace common;

template <class Class, class Main>
void EmissionDistribution<Class, Main>::AddEmissionParameters(const InterfaceRef<IVariant>& v) {
    OV_CHECK_STATUS(v->SetFloat(DEFAULT_EMISSION_INTENSITY));
    OV_CHECK_STATUS(AddParameter("Intensity", TYPE_FLOAT, std::nullopt, v.Get(), this));
    OV_CHECK_STATUS(v->SetInt32(0));
    OV_CHECK_STATUS(AddParameter("Intensity Units", TYPE_INT32, std::nullopt, v.Get(), this));
    OV_CHECK_STATUS(v->SetBool(false));
    OV_CHECK_STATUS(AddParameter("Color Adapt", TYPE_BOOL, std::nullopt, v.Get(), this));
}

DiffuseEmission::DiffuseEmission() {
    auto v = NewDefaultsVariant(__FILE__, __LINE__);
    AddEmissionParameters(v);
}

GoniometricEmission::GoniometricEmission() {
    auto v = NewDefaultsVariant(__FILE__, __LINE__);
    AddEmissionParameters(v);
    // The variant still holds the bool of "Color Adapt"; this call replaces it before the next
    // parameter is added.
    OV_CHECK_STATUS(v->SetString("", 0));
    OV_CHECK_STATUS(AddParameter("Light Profile", TYPE_STRING, std::nullopt, v.Get(), this));
    const Matrix4f identity;
    OV_CHECK_STATUS(v->SetMatrix4f(identity.data()));
    OV_CHECK_STATUS(AddParameter("Profile Rotation", TYPE_MATRIX4_FLOAT, std::nullopt, v.Get(), this));
    OV_CHECK_STATUS(v->SetBool(true));
    OV_CHECK_STATUS(AddParameter("Normalize Profile", TYPE_BOOL, std::nullopt, v.Get(), this));
}

}  // namespace ov::vrel::abi::impl_1_3s
