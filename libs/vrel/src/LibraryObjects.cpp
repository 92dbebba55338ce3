#include "ov/vrel/api/LibraryObjects.h"

#include <new>

#include "EmissionDistribution.h"
#include "MaterialFactory.h"
#include "Texture.h"
#include "TextureSpace.h"
#include "ov/common/api/CommonObjects.h"

namespace ov::vrel {

namespace {

using namespace abi;
using namespace abi::impl_1_3s;

// A new object of the class as its main face, or null when memory is short; a throwing
// constructor lets its exception through.
template <class Class>
IInterface* New() {
    Class* object = new (std::nothrow) Class();
    if (object == nullptr) return nullptr;
    return static_cast<typename Class::MainInterface*>(object);
}

}  // namespace

IInterface* CreateLibraryObject(const Uuid& id) {
    // The first matching stage decides: an id of a base interface gives the first class
    // in this order that implements it.
    if (IMaterialFactory::IsA(id)) return &GetMaterialFactory();
    if (id == IColorTexture2D::InterfaceId || ITexture2D::IsA(id) || id == ISerializable::InterfaceId ||
        id == IValueSourceConnection::InterfaceId || id == IParameterChangeHandler::InterfaceId)
        return New<ColorTexture2D>();
    if (id == IFloatTexture2D::InterfaceId) return New<FloatTexture2D>();
    if (id == INormalMapTexture2D::InterfaceId || id == NORMAL_MAP_TEXTURE_ALIAS_ID)
        return New<NormalMapTexture2D>();
    if (id == IUVTextureSpace::InterfaceId || ITextureCoordinatesGenerator::IsA(id)) return New<UVTextureSpace>();
    if (id == IGlobalTextureSpaceTransform2D::InterfaceId || ITextureCoordinatesTransform2D::IsA(id))
        return New<GlobalTextureSpaceTransform2D>();
    if (id == ILocalTextureSpaceTransform2D::InterfaceId) return New<LocalTextureSpaceTransform2D>();
    if (id == IBoxTextureSpace::InterfaceId || IProjectionTextureSpace::IsA(id)) return New<BoxTextureSpace>();
    if (id == ICylindricalTextureSpace::InterfaceId) return New<CylindricalTextureSpace>();
    if (id == ISphericalTextureSpace::InterfaceId) return New<SphericalTextureSpace>();
    if (id == IPlanarTextureSpace::InterfaceId) return New<PlanarTextureSpace>();
    if (id == IDiffuseEmission::InterfaceId || IEmissionDistribution::IsA(id)) return New<DiffuseEmission>();
    if (id == IGoniometricEmission::InterfaceId) return New<GoniometricEmission>();
    return common::CreateCommonObject(id);
}

}  // namespace ov::vrel
