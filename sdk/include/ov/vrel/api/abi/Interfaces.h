/*
 * Declares the binary contract between clients and the material model as abstract classes whose
 * virtual functions are called by position. Reordering, inserting or removing a function shifts
 * the slots behind it and breaks callers built against the former order. Calls report through a
 * Status and hand results back through pointers, and they are noexcept, so failures cannot cross
 * the boundary as exceptions. The destructors are protected and non-virtual: an object cannot be
 * deleted through these types, and no destructor takes up a slot. For the texture, texture-space
 * and emission interfaces, a parameter's slot is 18 plus its index in the matching view.
 */
#pragma once
// The material model's interfaces: ids, bases and slots in order. Each main interface of
// a value-source class continues the slots of IValueSource from 18; every own operation
// of the texture, texture-space and emission interfaces answers one named parameter.
#include <cstddef>
#include <cstdint>

#include "ov/common/api/abi/IParameter.h"
#include "ov/common/api/abi/IParameterCollection.h"
#include "ov/common/api/abi/IValueSource.h"
#include "ov/common/api/abi/IVariant.h"

namespace ov::vrel::abi {

using ov::common::Status;
using ov::common::Uuid;
using ov::common::abi::DeclareInterface;
using ov::common::abi::IInterface;
using ov::common::abi::IParameter;
using ov::common::abi::IParameterCollection;
using ov::common::abi::IValueSource;
using ov::common::abi::IVariant;

// Declared ahead because the factory's signatures name the material and the material's GetFactory
// names the factory.
class IMaterial;

// The one material factory: materials, material archives and a registry of named objects
// and raw values. Strings are UTF-8 pointer and length without terminator.
class IMaterialFactory : public DeclareInterface<0x0afb1f0b, 0x373c, 0x5bdc, 0xa2, 0xbd, 0x763f, 0xf4dc0c3e, IInterface> {
public:
    // The new material arrives with one reference that belongs to the caller;
    // MaterialFactoryHandle passes it to a view that adopts it.
    virtual Status CreateMaterial(const char* name, size_t nameLength, const char* type, size_t typeLength,
                                  IMaterial** out) noexcept = 0;
    // Has the same signature as CreateMaterial, so exchanging the two slots would compile and
    // quietly call the wrong one.
    virtual Status CreateDecalMaterial(const char* name, size_t nameLength, const char* type, size_t typeLength,
                                       IMaterial** out) noexcept = 0;
    // compatibilityMode carries the underlying integer of the client's ArchiveCompatibility value,
    // which keeps the enum type out of the binary contract. The resulting material is adopted by
    // the caller, as with CreateMaterial.
    virtual Status ReadMaterialFromFileArchive(const char* path, size_t pathLength, uint32_t compatibilityMode,
                                               IMaterial** out) noexcept = 0;
    // Differs from the file variant in taking the archive's content where that one takes a path;
    // the two signatures are otherwise alike, so a mix-up is not caught by the compiler.
    virtual Status ReadMaterialFromStringArchive(const char* text, size_t length, uint32_t compatibilityMode,
                                                 IMaterial** out) noexcept = 0;
    // Takes no archive, so its answer is not tied to a document; the next two calls take a path or
    // a text to look at.
    virtual Status GetArchiveVersion(uint8_t* major, uint8_t* minor) noexcept = 0;
    virtual Status GetFileArchiveVersion(const char* path, size_t pathLength, uint8_t* major,
                                         uint8_t* minor) noexcept = 0;
    virtual Status GetStringArchiveVersion(const char* text, size_t length, uint8_t* major,
                                           uint8_t* minor) noexcept = 0;
    // The material is an input that the caller keeps alive: MaterialFactoryHandle holds its own
    // reference until the call returns.
    virtual Status WriteMaterialToFile(IMaterial* material, const char* path, size_t pathLength) noexcept = 0;
    // The document text goes into the given Variant.
    virtual Status WriteMaterialToString(IMaterial* material, IVariant* out) noexcept = 0;
    // The id written here is the key for the later calls on the entry, and for an extension
    // provider it is the provider id that IMaterial's extension calls take.
    virtual Status RegisterNamedObject(const char* name, size_t nameLength, IInterface* object,
                                       uint64_t* id) noexcept = 0;
    virtual Status UnregisterNamedObject(uint64_t id, uint32_t mode) noexcept = 0;
    // The object comes back as the root interface, so a caller that needs a specific one has to
    // query for it.
    virtual Status GetNamedObject(uint64_t id, IInterface** out) noexcept = 0;
    // Files a raw pointer under an already registered object's id and answers a second id for it.
    // Neither size nor type is passed, so the pointed-to data remains the caller's to keep alive
    // and to release.
    virtual Status RegisterNamedValue(uint64_t id, const char* name, size_t nameLength, void* value,
                                      uint64_t* subId) noexcept = 0;
    // A value is addressed by both ids together, the object's and the one RegisterNamedValue
    // wrote.
    virtual Status ClearNamedValue(uint64_t id, uint64_t subId) noexcept = 0;
    // Returns an untyped pointer; the caller must know what type was registered under these ids.
    virtual Status GetNamedValue(uint64_t id, uint64_t subId, void** out) noexcept = 0;

protected:
    ~IMaterialFactory() = default;
};

// The standard material: 32 parameters, a name, a material ID, commit modes and a cache
// of extension objects.
class IMaterial : public DeclareInterface<0x083983d8, 0xd6dd, 0x549a, 0xac, 0x40, 0xd74f, 0xca07286b, IParameterCollection> {
public:
    // The way back from a material to the factory, and so to the registry in which extension
    // providers are found.
    virtual Status GetFactory(IMaterialFactory** out) noexcept = 0;
    // The text belongs to the object and its length is written separately. MaterialView copies it
    // immediately and frees nothing.
    virtual Status GetType(const char** text, uint64_t* length) noexcept = 0;
    // Text lengths are uint64_t in this interface, whereas the factory uses size_t; an
    // implementation has to keep these exact types to override the slots.
    virtual Status SetName(const char* text, uint64_t length) noexcept = 0;
    virtual Status GetName(const char** text, uint64_t* length) noexcept = 0;
    // Writes the two parts of the ID through separate pointers in one call; MaterialView passes
    // both.
    virtual Status GetMaterialID(Uuid* uuid, uint32_t* value) noexcept = 0;
    virtual Status RegenerateMaterialID() noexcept = 0;
    // The pair of ids selects the extension. The provider id leads to an
    // IMaterialExtensionProvider in the factory's registry, and the value id selects the raw
    // pointer handed to its CreateExtension. With value id 0 the provider gets null, so no named
    // value has to be registered first.
    virtual Status GetOrCreateExtension(uint64_t providerId, uint64_t valueId, IInterface** out) noexcept = 0;
    // Takes the same key as GetOrCreateExtension, but is the lookup without the creating step.
    virtual Status GetExtension(uint64_t providerId, uint64_t valueId, IInterface** out) noexcept = 0;
    // The three removals differ in scope by their arguments: one provider and value pair here, a
    // whole provider next, and no key at all for ClearExtensions.
    virtual Status RemoveExtension(uint64_t providerId, uint64_t valueId) noexcept = 0;
    virtual Status RemoveExtensions(uint64_t providerId) noexcept = 0;
    virtual Status ClearExtensions() noexcept = 0;
    // The mode crosses the boundary as a plain 32-bit integer, so its width does not depend on a
    // compiler's choice for an enum.
    virtual Status SetCommitMode(int32_t mode) noexcept = 0;
    virtual Status GetCommitMode(int32_t* mode) noexcept = 0;
    // Reports failure through its status like the other slots, and MaterialView::Commit turns that
    // into an exception.
    virtual Status Commit() noexcept = 0;
    // From here the 32 getters run in the order of MaterialView's indices, 0 for this one to 31
    // for GetVDecalExtents. Keep both lists in step when a parameter is added or moved.
    virtual Status GetAlbedo(IParameter** out) noexcept = 0;
    virtual Status GetMetallic(IParameter** out) noexcept = 0;
    virtual Status GetRoughness(IParameter** out) noexcept = 0;
    virtual Status GetSpecular(IParameter** out) noexcept = 0;
    virtual Status GetSpecularTint(IParameter** out) noexcept = 0;
    virtual Status GetNormal(IParameter** out) noexcept = 0;
    virtual Status GetOpacity(IParameter** out) noexcept = 0;
    virtual Status GetAnisotropy(IParameter** out) noexcept = 0;
    virtual Status GetAnisotropyRotation(IParameter** out) noexcept = 0;
    virtual Status GetSheen(IParameter** out) noexcept = 0;
    virtual Status GetSheenTint(IParameter** out) noexcept = 0;
    virtual Status GetClearCoatWeight(IParameter** out) noexcept = 0;
    virtual Status GetClearCoatRoughness(IParameter** out) noexcept = 0;
    virtual Status GetClearCoatNormal(IParameter** out) noexcept = 0;
    virtual Status GetTransmissionWeight(IParameter** out) noexcept = 0;
    virtual Status GetTransmissionRoughness(IParameter** out) noexcept = 0;
    virtual Status GetIOR(IParameter** out) noexcept = 0;
    virtual Status GetAbbeNumber(IParameter** out) noexcept = 0;
    virtual Status GetSolidVolume(IParameter** out) noexcept = 0;
    virtual Status GetAttenuationColor(IParameter** out) noexcept = 0;
    virtual Status GetAttenuationDistance(IParameter** out) noexcept = 0;
    virtual Status GetSubsurfaceScatteringDistance(IParameter** out) noexcept = 0;
    virtual Status GetEmissionColor(IParameter** out) noexcept = 0;
    virtual Status GetEmissionIntensity(IParameter** out) noexcept = 0;
    virtual Status GetDisplacementHeight(IParameter** out) noexcept = 0;
    virtual Status GetMicrosurfaceShadow(IParameter** out) noexcept = 0;
    virtual Status GetRoundedCornerRadius(IParameter** out) noexcept = 0;
    // Index 27 in a material, whereas a texture has its parameter of the same name at index 0.
    virtual Status GetTextureSpace(IParameter** out) noexcept = 0;
    virtual Status GetApplyAsDecal(IParameter** out) noexcept = 0;
    virtual Status GetDecalPriority(IParameter** out) noexcept = 0;
    virtual Status GetUDecalExtents(IParameter** out) noexcept = 0;
    virtual Status GetVDecalExtents(IParameter** out) noexcept = 0;
    // Holds one slot after the 14 material operations and the 32 parameter getters, and has to
    // stay so that the table keeps its length.
    virtual Status Reserved62() noexcept = 0;

protected:
    ~IMaterial() = default;
};

// Outside objects that make extension objects for a material: registered in the material
// factory's named-object registry under a provider id. `value` is the raw pointer
// registered under the value id (null for value id 0); the material passed carries one
// reference that belongs to the provider.
class IMaterialExtensionProvider
    : public DeclareInterface<0x1e2da755, 0xa7e9, 0x5f92, 0xa9, 0x4d, 0x623c, 0x9a713c9d, IInterface> {
public:
    // The provider must release the material's reference if it does not keep it, otherwise the
    // material is never freed. The cast of value back to its real type is the provider's job, and
    // it has to allow for null.
    virtual Status CreateExtension(IMaterial* material, void* value, IInterface** out) noexcept = 0;

protected:
    ~IMaterialExtensionProvider() = default;
};

// What a provider makes: told of each change of its material. The material passed
// carries one reference that belongs to the extension; the two further arguments are null.
class IMaterialExtension
    : public DeclareInterface<0x9ea4231c, 0xb554, 0x5c56, 0x82, 0xf2, 0x0b14, 0x7c0c07ca, IInterface> {
public:
    // The reference comes with every call, so an extension that does not release it leaks one per
    // notification. The two reserved arguments keep their places in the signature and must not be
    // dereferenced.
    virtual Status OnMaterialChanged(IMaterial* material, void* reserved1, void* reserved2) noexcept = 0;

protected:
    ~IMaterialExtension() = default;
};

// Adds no slots. Its id lets a client ask whether an object is some kind of texture space, be it a
// coordinate generator or a transform.
class ITextureSpace : public DeclareInterface<0x0e039c2a, 0x7d05, 0x540a, 0xa0, 0xec, 0xa59f, 0xba88e59e, IValueSource> {
protected:
    ~ITextureSpace() = default;
};

// Groups the UV space and the projections under one id, apart from the transforms, which derive
// from ITextureSpace by another branch.
class ITextureCoordinatesGenerator : public DeclareInterface<0x0202e056, 0xf3b7, 0x518c, 0xac, 0xd4, 0x338a, 0x5bd895a7, ITextureSpace> {
protected:
    ~ITextureCoordinatesGenerator() = default;
};

// Declares no getters although its descendants share four of them: the box places Scale ahead of
// them, so their slots differ. A caller holding this type must query for the concrete interface to
// reach a parameter.
class IProjectionTextureSpace : public DeclareInterface<0x0e9fc47d, 0x363a, 0x5ac8, 0xa0, 0xe4, 0x6648, 0x1c367570, ITextureCoordinatesGenerator> {
protected:
    ~IProjectionTextureSpace() = default;
};

// Derives from the generator interface directly, so a query for the projection id is not covered
// by its bases.
class IUVTextureSpace : public DeclareInterface<0x06495923, 0x8ba8, 0x54f5, 0xbe, 0x80, 0xdc20, 0x7b0cd2bd, ITextureCoordinatesGenerator> {
public:
    // Slot 18, the first one after those of IValueSource.
    virtual Status GetChannel(IParameter** out) noexcept = 0;

protected:
    ~IUVTextureSpace() = default;
};

class IBoxTextureSpace : public DeclareInterface<0x014f157e, 0x31a8, 0x566f, 0xac, 0xaa, 0xfc12, 0x72d1b935, IProjectionTextureSpace> {
public:
    // Takes slot 18, which pushes the four getters below to 19 through 22, one higher than in the
    // other projections.
    virtual Status GetScale(IParameter** out) noexcept = 0;
    virtual Status GetUp(IParameter** out) noexcept = 0;
    virtual Status GetOrigin(IParameter** out) noexcept = 0;
    virtual Status GetNormal(IParameter** out) noexcept = 0;
    virtual Status GetCoordinateSpace(IParameter** out) noexcept = 0;

protected:
    ~IBoxTextureSpace() = default;
};

// The slots of the planar, spherical and cylindrical projections.
#define OV_VREL_PROJECTION_SLOTS                                    \
    virtual Status GetUp(IParameter** out) noexcept = 0;            \
    virtual Status GetOrigin(IParameter** out) noexcept = 0;        \
    virtual Status GetNormal(IParameter** out) noexcept = 0;        \
    virtual Status GetCoordinateSpace(IParameter** out) noexcept = 0;

// Its four getters fill slots 18 to 21, Normal for example being 18 + 2 = 20.
class IPlanarTextureSpace : public DeclareInterface<0x085cf366, 0x048c, 0x503b, 0x8f, 0x89, 0xb18e, 0x4cc7ce12, IProjectionTextureSpace> {
public:
    OV_VREL_PROJECTION_SLOTS

protected:
    ~IPlanarTextureSpace() = default;
};

// Has the same slots as the planar interface but its own id, and the id is what tells the shapes
// apart.
class ISphericalTextureSpace : public DeclareInterface<0x0163b754, 0xf3e5, 0x5079, 0xa3, 0x26, 0x7f77, 0x2456840c, IProjectionTextureSpace> {
public:
    OV_VREL_PROJECTION_SLOTS

protected:
    ~ISphericalTextureSpace() = default;
};

// Repeats the shared slots by macro, which keeps its order identical to the other two;
// ProjectionTextureSpaceView depends on that.
class ICylindricalTextureSpace : public DeclareInterface<0x0c3507c7, 0xc5cc, 0x5b34, 0xac, 0x3a, 0x1f0d, 0xf18caa1f, IProjectionTextureSpace> {
public:
    OV_VREL_PROJECTION_SLOTS

protected:
    ~ICylindricalTextureSpace() = default;
};

#undef OV_VREL_PROJECTION_SLOTS

// A common id for both transforms without getters of its own; the shared five are declared again
// in each of the two interfaces below.
class ITextureCoordinatesTransform2D : public DeclareInterface<0x0df3d2dc, 0xeea3, 0x5947, 0xbe, 0x7f, 0xd82c, 0xd767d57b, ITextureSpace> {
protected:
    ~ITextureCoordinatesTransform2D() = default;
};

// The slots the global and the local transform share.
#define OV_VREL_TRANSFORM_SLOTS                                             \
    virtual Status GetScale(IParameter** out) noexcept = 0;                 \
    virtual Status GetTranslation(IParameter** out) noexcept = 0;           \
    virtual Status GetRotation(IParameter** out) noexcept = 0;              \
    virtual Status GetOrigin(IParameter** out) noexcept = 0;                \
    virtual Status GetTextureCoordinatesSource(IParameter** out) noexcept = 0;

// Uses slots 18 to 22 for its five parameters.
class IGlobalTextureSpaceTransform2D : public DeclareInterface<0x0833154b, 0xae2d, 0x5e55, 0x97, 0x5f, 0x52a9, 0x143b1c21, ITextureCoordinatesTransform2D> {
public:
    OV_VREL_TRANSFORM_SLOTS

protected:
    ~IGlobalTextureSpaceTransform2D() = default;
};

// A sibling of the global transform, not derived from it, so a pointer of one type does not
// convert to the other. The first five slots agree, and GetOverrideGlobalTransform follows at 23.
class ILocalTextureSpaceTransform2D : public DeclareInterface<0x0885b8ac, 0x6593, 0x569c, 0x9b, 0x35, 0x0ab0, 0xc1d61270, ITextureCoordinatesTransform2D> {
public:
    OV_VREL_TRANSFORM_SLOTS
    virtual Status GetOverrideGlobalTransform(IParameter** out) noexcept = 0;

protected:
    ~ILocalTextureSpaceTransform2D() = default;
};

#undef OV_VREL_TRANSFORM_SLOTS

// Its seven getters take slots 18 to 24, so the interfaces derived from it begin at 25. A getter
// added here would move theirs and the indices in the views as well.
class ITexture2D : public DeclareInterface<0x01dd4388, 0xd0cc, 0x5125, 0xbc, 0x28, 0xef4a, 0x460d88ca, IValueSource> {
public:
    virtual Status GetTextureSpace(IParameter** out) noexcept = 0;
    virtual Status GetFilename(IParameter** out) noexcept = 0;
    virtual Status GetImage(IParameter** out) noexcept = 0;
    virtual Status GetFlipU(IParameter** out) noexcept = 0;
    virtual Status GetFlipV(IParameter** out) noexcept = 0;
    virtual Status GetWrapU(IParameter** out) noexcept = 0;
    virtual Status GetWrapV(IParameter** out) noexcept = 0;

protected:
    ~ITexture2D() = default;
};

// Own slots 25 to 28, which correspond to indices 7 to 10 of ColorTexture2DView.
class IColorTexture2D : public DeclareInterface<0x0f547c91, 0xc022, 0x5190, 0xb6, 0x7d, 0x8d38, 0xbaad6238, ITexture2D> {
public:
    virtual Status GetColorOffset(IParameter** out) noexcept = 0;
    virtual Status GetColorScale(IParameter** out) noexcept = 0;
    virtual Status GetColorFilter(IParameter** out) noexcept = 0;
    virtual Status GetGamma(IParameter** out) noexcept = 0;

protected:
    ~IColorTexture2D() = default;
};

// GetGamma is in slot 27 here but in slot 28 of the colour texture, because this interface has no
// colour filter before it.
class IFloatTexture2D : public DeclareInterface<0x0ebbb809, 0x65bb, 0x5936, 0x92, 0x5d, 0x86db, 0x20057380, ITexture2D> {
public:
    virtual Status GetColorOffset(IParameter** out) noexcept = 0;
    virtual Status GetColorScale(IParameter** out) noexcept = 0;
    virtual Status GetGamma(IParameter** out) noexcept = 0;
    virtual Status GetConversionMode(IParameter** out) noexcept = 0;

protected:
    ~IFloatTexture2D() = default;
};

// Adds a single slot, 25, after the shared texture getters.
class INormalMapTexture2D : public DeclareInterface<0x0e2990f7, 0x49a4, 0x5271, 0xa2, 0x8d, 0xe597, 0x6b692d3a, ITexture2D> {
public:
    virtual Status GetAmplitude(IParameter** out) noexcept = 0;

protected:
    ~INormalMapTexture2D() = default;
};

// Slots 18 to 20 are shared by both emission kinds, so these three parameters can be read without
// knowing which kind the object is.
class IEmissionDistribution : public DeclareInterface<0x04cf53f8, 0xc009, 0x5ab2, 0xa4, 0x3b, 0xf47b, 0x196d112c, IValueSource> {
public:
    virtual Status GetIntensity(IParameter** out) noexcept = 0;
    virtual Status GetIntensityUnits(IParameter** out) noexcept = 0;
    virtual Status GetColorAdapt(IParameter** out) noexcept = 0;

protected:
    ~IEmissionDistribution() = default;
};

// Adds nothing to the base but an id, by which a diffuse emission can be told from a goniometric
// one.
class IDiffuseEmission : public DeclareInterface<0x0d7b2c59, 0xfc13, 0x5cce, 0xb5, 0x04, 0x3647, 0x2544e8c6, IEmissionDistribution> {
protected:
    ~IDiffuseEmission() = default;
};

// Continues the shared emission slots with 21 to 23, matching indices 3 to 5 of
// GoniometricEmissionView.
class IGoniometricEmission : public DeclareInterface<0x065a04e0, 0x794a, 0x5a78, 0x8e, 0xa5, 0xc0c4, 0x580715c4, IEmissionDistribution> {
public:
    virtual Status GetLightProfile(IParameter** out) noexcept = 0;
    virtual Status GetProfileRotation(IParameter** out) noexcept = 0;
    virtual Status GetNormalizeProfile(IParameter** out) noexcept = 0;

protected:
    ~IGoniometricEmission() = default;
};

// A further id of the normal-map texture, answered by creation by id; no interface has it.
inline constexpr Uuid NORMAL_MAP_TEXTURE_ALIAS_ID =
    ov::common::MakeUuid(0x0f93fe48, 0xa88a, 0x59f9, 0xac, 0x11, 0x9152, 0x96dc26ed);

}  // namespace ov::vrel::abi
