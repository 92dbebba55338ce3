#include "Texture.h"

#include <optional>

#include "LegacyTypedValue.h"
#include "ov/common/api/DataType.h"
#include "ov/common/api/Parameter.h"
#include "ov/common/api/ValueTypes.h"
#include "ov/common/api/Variant.h"
#include "ov/common/api/abi/IImage.h"
#include "ov/vrel/api/LibraryObjects.h"
#include "ov/vrel/api/Views.h"

namespace ov::vrel::abi::impl_1_3s {

using namespace common;

namespace {

constexpr Uuid tsIID = ILocalTextureSpaceTransform2D::InterfaceId;
constexpr Uuid ibIID = common::abi::IImageBuffer::InterfaceId;

// The first archive version whose textures carry flips, wraps, the per-class parameter
// and a texture space of the present form.
constexpr int32_t FIRST_VERSION_WITH_TEXTURE_SPACE = 310;

// The texture-space record of archives older than version 310.
struct LegacyTextureSpaceRecord {
    Point2f origin;
    float rotation = 0.0f;
    Vec2f scale;
    Vec2f translation;
    bool present = false;
};

// Reads the old record inside "Parameters"; anything missing or malformed gives an absent
// record, and every scope entered is left again.
LegacyTextureSpaceRecord ReadTextureSpaceRecord(InputArchiveHandle& archive) noexcept {
    return ReadLegacyTextureSpaceRecord<LegacyTextureSpaceRecord>(
        archive, "ov::vrel::LayoutTextureSpace", [](InputArchiveHandle& fields) -> LegacyTextureSpaceRecord {
            const auto placement = ReadLegacyPlacement(fields);
            if (!placement) return {};
            return {placement->origin, placement->rotation, placement->scale, placement->translation, true};
        });
}

// Origin, scale, translation and rotation, in that order, each through the parameter's
// ordinary SetValue.
void ApplyPlacement(LocalTextureSpaceTransform2DView& transform, const LegacyTextureSpaceRecord& record) {
    VariantHandle value = VariantHandle::Create();
    value.SetPoint2f(record.origin);
    transform.Origin().SetValue(value);
    value.SetVec2f(record.scale);
    transform.Scale().SetValue(value);
    value.SetVec2f(record.translation);
    transform.Translation().SetValue(value);
    value.SetFloat(record.rotation);
    transform.Rotation().SetValue(value);
}

}  // namespace

template <class Class, class Main>
void Texture2D<Class, Main>::AddCommonParameters(const InterfaceRef<IVariant>& v) {
    // The parameter's values hold the only references to the transform once construction ends.
    // A transform that cannot be made (memory) fails the construction: a texture never
    // starts without its texture space.
    InterfaceRef<IInterface> transform(CreateLibraryObject(tsIID));
    const auto localTransform = InterfaceRef<ILocalTextureSpaceTransform2D>::QueryFrom(transform);
    if (!localTransform) ThrowException(STATUS_ERROR, "STATUS_ERROR", __FILE__, __LINE__);
    OV_CHECK_STATUS(v->SetInterfacePointer(localTransform.Get()));
    OV_CHECK_STATUS(AddParameter("Texture Space", TYPE_VOID, tsIID, v.Get(), this));
    OV_CHECK_STATUS(v->SetString("", 0));
    OV_CHECK_STATUS(AddParameter("Filename", TYPE_STRING, std::nullopt, v.Get(), this));
    OV_CHECK_STATUS(v->SetInterfacePointer(nullptr));
    OV_CHECK_STATUS(AddParameter("Image", TYPE_VOID, ibIID, v.Get(), this, ovca::Transient::Yes));
    OV_CHECK_STATUS(v->SetBool(false));
    OV_CHECK_STATUS(AddParameter("Flip U", TYPE_BOOL, std::nullopt, v.Get(), this));
    OV_CHECK_STATUS(AddParameter("Flip V", TYPE_BOOL, std::nullopt, v.Get(), this));
    OV_CHECK_STATUS(v->SetBool(true));
    OV_CHECK_STATUS(AddParameter("Wrap U", TYPE_BOOL, std::nullopt, v.Get(), this));
    OV_CHECK_STATUS(AddParameter("Wrap V", TYPE_BOOL, std::nullopt, v.Get(), this));
}

template <class Class, class Main>
void Texture2D<Class, Main>::AddColorAdjustmentParameters(const InterfaceRef<IVariant>& v) {
    const Color3f offset{{0.0f, 0.0f, 0.0f}};
    OV_CHECK_STATUS(v->SetColor3f(offset.data()));
    OV_CHECK_STATUS(AddParameter("Color Offset", TYPE_COLOR3_FLOAT, std::nullopt, v.Get(), this));
    const Color3f scale{{1.0f, 1.0f, 1.0f}};
    OV_CHECK_STATUS(v->SetColor3f(scale.data()));
    OV_CHECK_STATUS(AddParameter("Color Scale", TYPE_COLOR3_FLOAT, std::nullopt, v.Get(), this));
}

// Reads by name and ignores each parameter's own status: a member that is missing or
// unreadable leaves that parameter as it was.
template <class Class, class Main>
Status Texture2D<Class, Main>::ReadOlderVersion(InputArchiveHandle& archive) {
    if (archive.Get()->Begin("Parameters", 10) != STATUS_OK) return STATUS_ERROR;
    InputArchiveScopeGuard scope(archive);
    if (!archive.IsCurrentObject()) return STATUS_ERROR;
    const int32_t version = archive.GetVersion();

    ReadParameterByName(archive, "Filename");
    for (std::string_view name : Class::LegacyParameters) ReadParameterByName(archive, name);
    if (version >= FIRST_VERSION_WITH_TEXTURE_SPACE) {
        for (std::string_view name : {"Flip U", "Flip V", "Wrap U", "Wrap V"}) ReadParameterByName(archive, name);
        for (std::string_view name : Class::LegacyParametersFrom310) ReadParameterByName(archive, name);
        // Re-created from its record like any interface value, reading its own parameters.
        ReadParameterByName(archive, "Texture Space");
    } else {
        ApplyLegacyTextureSpace(archive);
    }
    return STATUS_OK;
}

template <class Class, class Main>
void Texture2D<Class, Main>::ReadParameterByName(InputArchiveHandle& archive, std::string_view name) {
    const auto entry = this->GetParameterEntry(name);
    if (entry.serializable != nullptr) (void)entry.serializable->Deserialize(archive.Get());
}

// Places the texture's own transform as the old record says; without a transform of its
// own the texture gets a new one.
template <class Class, class Main>
void Texture2D<Class, Main>::ApplyLegacyTextureSpace(InputArchiveHandle& archive) {
    const LegacyTextureSpaceRecord record = ReadTextureSpaceRecord(archive);
    if (!record.present) return;
    ParameterHandle textureSpace(this->GetParameterEntry("Texture Space").parameter, Borrow);
    if (textureSpace.HasValueSource(IParameter::CURRENT_VALUE)) {
        auto transform = textureSpace.GetValueAs<LocalTextureSpaceTransform2DView>();
        if (transform) ApplyPlacement(transform, record);
        return;
    }
    InterfaceRef<IInterface> object(CreateLibraryObject(tsIID));
    LocalTextureSpaceTransform2DView transform(InterfaceRef<ILocalTextureSpaceTransform2D>::QueryFrom(object));
    ApplyPlacement(transform, record);
    textureSpace.SetValueAs(transform);
}

ColorTexture2D::ColorTexture2D() {
    auto v = NewDefaultsVariant(__FILE__, __LINE__);
    AddCommonParameters(v);
    AddColorAdjustmentParameters(v);
    const Color3f filter{{1.0f, 1.0f, 1.0f}};
    OV_CHECK_STATUS(v->SetColor3f(filter.data()));
    OV_CHECK_STATUS(AddParameter("Color Filter", TYPE_COLOR3_FLOAT, std::nullopt, v.Get(), this));
    OV_CHECK_STATUS(v->SetFloat(2.2f));
    OV_CHECK_STATUS(AddParameter("Gamma", TYPE_FLOAT, std::nullopt, v.Get(), this));
}

FloatTexture2D::FloatTexture2D() {
    auto v = NewDefaultsVariant(__FILE__, __LINE__);
    AddCommonParameters(v);
    AddColorAdjustmentParameters(v);
    OV_CHECK_STATUS(v->SetFloat(1.0f));
    OV_CHECK_STATUS(AddParameter("Gamma", TYPE_FLOAT, std::nullopt, v.Get(), this));
    OV_CHECK_STATUS(v->SetInt32(0));
    OV_CHECK_STATUS(AddParameter("Conversion Mode", TYPE_INT32, std::nullopt, v.Get(), this));
}

NormalMapTexture2D::NormalMapTexture2D() {
    auto v = NewDefaultsVariant(__FILE__, __LINE__);
    AddCommonParameters(v);
    OV_CHECK_STATUS(v->SetFloat(1.0f));
    OV_CHECK_STATUS(AddParameter("Amplitude", TYPE_FLOAT, std::nullopt, v.Get(), this));
}

}  // namespace ov::vrel::abi::impl_1_3s
