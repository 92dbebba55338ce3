#pragma once
// The material model's interfaces with their ids and bases; their own slots arrive
// with the classes that implement them.
#include "ov/common/api/abi/IParameterCollection.h"
#include "ov/common/api/abi/IValueSource.h"

namespace ov::vrel::abi {

using ov::common::Status;
using ov::common::abi::DeclareInterface;
using ov::common::abi::IInterface;
using ov::common::abi::IParameterCollection;
using ov::common::abi::IValueSource;

class IMaterialFactory : public DeclareInterface<0x0afb1f0b, 0x373c, 0x5bdc, 0xa2, 0xbd, 0x763f, 0xf4dc0c3e, IInterface> {
protected:
    ~IMaterialFactory() = default;
};

class IMaterial : public DeclareInterface<0x083983d8, 0xd6dd, 0x549a, 0xac, 0x40, 0xd74f, 0xca07286b, IParameterCollection> {
protected:
    ~IMaterial() = default;
};

class ITextureSpace : public DeclareInterface<0x0e039c2a, 0x7d05, 0x540a, 0xa0, 0xec, 0xa59f, 0xba88e59e, IValueSource> {
protected:
    ~ITextureSpace() = default;
};

class ITextureCoordinatesGenerator : public DeclareInterface<0x0202e056, 0xf3b7, 0x518c, 0xac, 0xd4, 0x338a, 0x5bd895a7, ITextureSpace> {
protected:
    ~ITextureCoordinatesGenerator() = default;
};

class IProjectionTextureSpace : public DeclareInterface<0x0e9fc47d, 0x363a, 0x5ac8, 0xa0, 0xe4, 0x6648, 0x1c367570, ITextureCoordinatesGenerator> {
protected:
    ~IProjectionTextureSpace() = default;
};

class IUVTextureSpace : public DeclareInterface<0x06495923, 0x8ba8, 0x54f5, 0xbe, 0x80, 0xdc20, 0x7b0cd2bd, ITextureCoordinatesGenerator> {
protected:
    ~IUVTextureSpace() = default;
};

class IBoxTextureSpace : public DeclareInterface<0x014f157e, 0x31a8, 0x566f, 0xac, 0xaa, 0xfc12, 0x72d1b935, IProjectionTextureSpace> {
protected:
    ~IBoxTextureSpace() = default;
};

class IPlanarTextureSpace : public DeclareInterface<0x085cf366, 0x048c, 0x503b, 0x8f, 0x89, 0xb18e, 0x4cc7ce12, IProjectionTextureSpace> {
protected:
    ~IPlanarTextureSpace() = default;
};

class ISphericalTextureSpace : public DeclareInterface<0x0163b754, 0xf3e5, 0x5079, 0xa3, 0x26, 0x7f77, 0x2456840c, IProjectionTextureSpace> {
protected:
    ~ISphericalTextureSpace() = default;
};

class ICylindricalTextureSpace : public DeclareInterface<0x0c3507c7, 0xc5cc, 0x5b34, 0xac, 0x3a, 0x1f0d, 0xf18caa1f, IProjectionTextureSpace> {
protected:
    ~ICylindricalTextureSpace() = default;
};

class ITextureCoordinatesTransform2D : public DeclareInterface<0x0df3d2dc, 0xeea3, 0x5947, 0xbe, 0x7f, 0xd82c, 0xd767d57b, ITextureSpace> {
protected:
    ~ITextureCoordinatesTransform2D() = default;
};

class IGlobalTextureSpaceTransform2D : public DeclareInterface<0x0833154b, 0xae2d, 0x5e55, 0x97, 0x5f, 0x52a9, 0x143b1c21, ITextureCoordinatesTransform2D> {
protected:
    ~IGlobalTextureSpaceTransform2D() = default;
};

class ILocalTextureSpaceTransform2D : public DeclareInterface<0x0885b8ac, 0x6593, 0x569c, 0x9b, 0x35, 0x0ab0, 0xc1d61270, ITextureCoordinatesTransform2D> {
protected:
    ~ILocalTextureSpaceTransform2D() = default;
};

class ITexture2D : public DeclareInterface<0x01dd4388, 0xd0cc, 0x5125, 0xbc, 0x28, 0xef4a, 0x460d88ca, IValueSource> {
protected:
    ~ITexture2D() = default;
};

class IColorTexture2D : public DeclareInterface<0x0f547c91, 0xc022, 0x5190, 0xb6, 0x7d, 0x8d38, 0xbaad6238, ITexture2D> {
protected:
    ~IColorTexture2D() = default;
};

class IFloatTexture2D : public DeclareInterface<0x0ebbb809, 0x65bb, 0x5936, 0x92, 0x5d, 0x86db, 0x20057380, ITexture2D> {
protected:
    ~IFloatTexture2D() = default;
};

class INormalMapTexture2D : public DeclareInterface<0x0e2990f7, 0x49a4, 0x5271, 0xa2, 0x8d, 0xe597, 0x6b692d3a, ITexture2D> {
protected:
    ~INormalMapTexture2D() = default;
};

class IEmissionDistribution : public DeclareInterface<0x04cf53f8, 0xc009, 0x5ab2, 0xa4, 0x3b, 0xf47b, 0x196d112c, IValueSource> {
protected:
    ~IEmissionDistribution() = default;
};

class IDiffuseEmission : public DeclareInterface<0x0d7b2c59, 0xfc13, 0x5cce, 0xb5, 0x04, 0x3647, 0x2544e8c6, IEmissionDistribution> {
protected:
    ~IDiffuseEmission() = default;
};

class IGoniometricEmission : public DeclareInterface<0x065a04e0, 0x794a, 0x5a78, 0x8e, 0xa5, 0xc0c4, 0x580715c4, IEmissionDistribution> {
protected:
    ~IGoniometricEmission() = default;
};

}  // namespace ov::vrel::abi
