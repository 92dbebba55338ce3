/*
 * Reads and writes the settings of a texture through shared views, one for each texture kind,
 * instead of through a texture of the wrapper's own. The constructor settles the kind from the
 * type name of the parameter's value source and, for a listed parameter, points the shared view of
 * that kind at the material's texture. Later calls check the kind and that the shared view holds
 * something, then reach one setting by its handle number. Wrappers of one kind therefore act on
 * whichever texture was bound last. Failures inside the library calls become a fallback value or
 * E_FAIL.
 */
#include "VrelTexture2D.h"

#include <algorithm>
#include <string_view>
#include <type_traits>

#include "ComGlobals.h"
#include "ParameterVariant.h"
#include "ov/common/api/Variant.h"

namespace tovanel {

namespace {

using ov::common::ParameterHandle;
using ov::common::VariantHandle;

struct TextureClass {
    std::string_view typeName;
    TextureKind kind;
};

// Names are compared whole and with case; a type missing here leaves the wrapper with kind None.
constexpr TextureClass TEXTURE_CLASSES[] = {
    {"ColorTexture2D", TextureKind::Color},
    {"FloatTexture2D", TextureKind::Float},
    {"NormalMapTexture2D", TextureKind::NormalMap},
};

// The material parameters whose texture becomes the shared view of its kind when a
// wrapper is made for them, with the material view's handle of each.
struct Rebinding {
    TextureKind kind;
    std::string_view parameterName;
    // Index into the handles of the material's view, not of a texture view.
    size_t materialHandle;
};

// Kind and name must both match: a ColorTexture2D on "Normal" rebinds nothing. A wrapper for an
// unlisted parameter still gets its kind, and so works on the texture that was bound earlier.
constexpr Rebinding REBINDINGS[] = {
    {TextureKind::Color, "Albedo", 0},      {TextureKind::Float, "Roughness", 2},
    {TextureKind::Float, "Opacity", 6},     {TextureKind::Float, "Specular", 3},
    {TextureKind::Float, "Metallic", 1},    {TextureKind::NormalMap, "Normal", 5},
    {TextureKind::NormalMap, "Clear Coat Normal", 13},
};

// Handles of the shared views beyond the seven every texture starts with.
constexpr size_t TEXTURE_SPACE = 0;
constexpr size_t FILENAME = 1;
constexpr size_t FLIP_U = 3;
constexpr size_t FLIP_V = 4;
constexpr size_t WRAP_U = 5;
constexpr size_t WRAP_V = 6;
// From 7 on, a number means different things by kind: 7 is the offset of a color texture but the
// amplitude of a normal map, and 9 is the color filter or the float gamma. Use these only after
// checking the kind.
constexpr size_t COLOR_OFFSET = 7;
constexpr size_t COLOR_SCALE = 8;
constexpr size_t COLOR_FILTER = 9;
constexpr size_t COLOR_GAMMA = 10;
constexpr size_t FLOAT_GAMMA = 9;
constexpr size_t FLOAT_CONVERSION_MODE = 10;
constexpr size_t NORMAL_MAP_AMPLITUDE = 7;

// Replaces the process-wide view, so wrappers of this kind made earlier switch to the new texture
// too.
void RebindSharedView(TextureKind kind, const ParameterHandle& materialParameter) {
    switch (kind) {
    case TextureKind::Color:
        SharedColorTexture = materialParameter.GetValueSource<ov::vrel::ColorTexture2DView>();
        break;
    case TextureKind::Float:
        SharedFloatTexture = materialParameter.GetValueSource<ov::vrel::FloatTexture2DView>();
        break;
    case TextureKind::NormalMap:
        SharedNormalMapTexture = materialParameter.GetValueSource<ov::vrel::NormalMapTexture2DView>();
        break;
    case TextureKind::None: break;
    }
}

// The current value, copied into a new Variant and read with the getter of T.
template <class T>
T ReadCurrentValue(const ParameterHandle& parameter) {
    const VariantHandle value = VariantHandle::Create();
    parameter.GetValue(value);
    if constexpr (std::is_same_v<T, bool>) {
        return value.GetBool();
    } else if constexpr (std::is_same_v<T, int32_t>) {
        return value.GetInt32();
    } else {
        // Depends on T, so it stops the build only when the template is used with a type other
        // than bool, int32_t or float.
        static_assert(std::is_same_v<T, float>);
        return value.GetFloat();
    }
}

// T is deduced from the argument, so callers must pass exactly a bool or a float; an int flag
// would not compile, which is why SetFlag compares with 0 first.
template <class T>
void WriteCurrentValue(ParameterHandle& parameter, T written) {
    VariantHandle value = VariantHandle::Create();
    if constexpr (std::is_same_v<T, bool>) {
        value.SetBool(written);
    } else {
        static_assert(std::is_same_v<T, float>);
        value.SetFloat(written);
    }
    parameter.SetValue(value);
}

}  // namespace

VrelTexture2D::VrelTexture2D(const ParameterHandle& parameter, VrelMaterial& material) : m_material(material) {
    // Without a connected value source of interface type the kind stays None: getters then answer
    // their defaults and no shared view is touched.
    if (!parameter || !parameter.HasValueSource() || parameter.GetValueSourceType() != ov::common::TYPE_INTERFACE)
        return;
    const std::string_view name = parameter.GetName();
    const std::string_view typeName = parameter.GetValueSourceTypeName();
    const auto* textureClass = std::find_if(std::begin(TEXTURE_CLASSES), std::end(TEXTURE_CLASSES),
                                            [&](const TextureClass& c) { return c.typeName == typeName; });
    if (textureClass == std::end(TEXTURE_CLASSES)) return;
    m_kind = textureClass->kind;
    for (const Rebinding& rebinding : REBINDINGS) {
        if (rebinding.kind == m_kind && rebinding.parameterName == name) {
            // Takes the handle from the material's own view rather than from the parameter passed
            // in, which served only to identify the kind and the name.
            RebindSharedView(m_kind, material.View().Parameter(rebinding.materialHandle));
            break;
        }
    }
}

VrelTexture2D::~VrelTexture2D() = default;

// Looks at the shared view at the time of the call, so the answer can change during the wrapper's
// life when another wrapper rebinds the view.
bool VrelTexture2D::HasTexture() const noexcept {
    switch (m_kind) {
    case TextureKind::Color: return SharedColorTexture.Get() != nullptr;
    case TextureKind::Float: return SharedFloatTexture.Get() != nullptr;
    case TextureKind::NormalMap: return SharedNormalMapTexture.Get() != nullptr;
    case TextureKind::None: break;
    }
    return false;
}

// The default branch also catches None, so callers must have ruled that kind out first; HasTexture
// does so.
ParameterHandle& VrelTexture2D::SharedParameter(size_t k) const noexcept {
    switch (m_kind) {
    case TextureKind::Float: return SharedFloatTexture.Parameter(k);
    case TextureKind::NormalMap: return SharedNormalMapTexture.Parameter(k);
    default: return SharedColorTexture.Parameter(k);
    }
}

int32_t VrelTexture2D::IsValid() noexcept { return HasTexture() ? 1 : 0; }

std::string VrelTexture2D::GetFilename() noexcept {
    if (!HasTexture()) return std::string();
    return CallReportingFailure(std::string(),
                                [&] { return SharedParameter(FILENAME).GetValueAs<std::string>(); });
}

// The checks run in order: kind None gives E_FAIL even for a null name, then a null name gives
// E_INVALIDARG, and a missing texture is found only after the name has been narrowed.
HRESULT VrelTexture2D::SetFilename(const char16_t* name) noexcept {
    if (m_kind == TextureKind::None) return platform::E_FAIL;
    if (name == nullptr) return platform::E_INVALIDARG;
    return CallReportingFailure(platform::E_FAIL, [&] {
        std::string narrow;
        AssignNarrowFromWide(narrow, name);
        if (!HasTexture()) return platform::E_FAIL;
        SharedParameter(FILENAME).SetValueAs(narrow);
        return platform::S_OK;
    });
}

ParameterVariant VrelTexture2D::GetTextureSpace() noexcept {
    if (!HasTexture()) return ParameterVariant();
    return GetParameterVariant(SharedParameter(TEXTURE_SPACE), *m_material);
}

HRESULT VrelTexture2D::SetTextureSpace(const ParameterVariant&) noexcept { return platform::E_NOTIMPL; }

// Answers 0 for a false flag, a missing texture and a failed read alike.
int32_t VrelTexture2D::GetFlag(size_t k) noexcept {
    if (!HasTexture()) return 0;
    return CallReportingFailure(int32_t{0}, [&] { return ReadCurrentValue<bool>(SharedParameter(k)) ? 1 : 0; });
}

// Any nonzero flag is written as true: 2 is stored as true, which GetFlag reports as 1.
HRESULT VrelTexture2D::SetFlag(size_t k, int32_t flag) noexcept {
    if (!HasTexture()) return platform::E_FAIL;
    return CallReportingFailure(platform::E_FAIL, [&] {
        WriteCurrentValue(SharedParameter(k), flag != 0);
        return platform::S_OK;
    });
}

int32_t VrelTexture2D::GetFlipU() noexcept { return GetFlag(FLIP_U); }
HRESULT VrelTexture2D::SetFlipU(int32_t flag) noexcept { return SetFlag(FLIP_U, flag); }
int32_t VrelTexture2D::GetFlipV() noexcept { return GetFlag(FLIP_V); }
HRESULT VrelTexture2D::SetFlipV(int32_t flag) noexcept { return SetFlag(FLIP_V, flag); }
int32_t VrelTexture2D::GetWrapU() noexcept { return GetFlag(WRAP_U); }
HRESULT VrelTexture2D::SetWrapU(int32_t flag) noexcept { return SetFlag(WRAP_U, flag); }
int32_t VrelTexture2D::GetWrapV() noexcept { return GetFlag(WRAP_V); }
HRESULT VrelTexture2D::SetWrapV(int32_t flag) noexcept { return SetFlag(WRAP_V, flag); }

// Offset and scale have numbers 7 and 8 on float textures as well, so their getters pass true. The
// filter passes false, because its number 9 is the gamma of a float texture.
ParameterVariant VrelTexture2D::GetColorRecord(size_t k, bool floatTextureToo) noexcept {
    const bool accepted = m_kind == TextureKind::Color || (floatTextureToo && m_kind == TextureKind::Float);
    if (!accepted || !HasTexture()) return ParameterVariant();
    return GetParameterVariant(SharedParameter(k), *m_material);
}

// Accepts color textures only, although the getters of scale and offset also serve float textures.
// The setter works on a copy, so the caller's record stays as it was.
HRESULT VrelTexture2D::SetColorRecord(size_t k, const ParameterVariant& value) noexcept {
    if (m_kind != TextureKind::Color) return platform::E_FAIL;
    return CallReportingFailure(platform::E_FAIL, [&] {
        return SetParameterVariant(SharedColorTexture.Parameter(k), *m_material, ParameterVariant(value));
    });
}

ParameterVariant VrelTexture2D::GetColorScale() noexcept { return GetColorRecord(COLOR_SCALE, true); }
HRESULT VrelTexture2D::SetColorScale(const ParameterVariant& value) noexcept {
    return SetColorRecord(COLOR_SCALE, value);
}
ParameterVariant VrelTexture2D::GetColorOffset() noexcept { return GetColorRecord(COLOR_OFFSET, true); }
HRESULT VrelTexture2D::SetColorOffset(const ParameterVariant& value) noexcept {
    return SetColorRecord(COLOR_OFFSET, value);
}
ParameterVariant VrelTexture2D::GetColorFilter() noexcept { return GetColorRecord(COLOR_FILTER, false); }
HRESULT VrelTexture2D::SetColorFilter(const ParameterVariant& value) noexcept {
    return SetColorRecord(COLOR_FILTER, value);
}

int32_t VrelTexture2D::GetConversionMode() noexcept {
    // The kind check matters because number 10 is the gamma on a color texture.
    if (m_kind != TextureKind::Float || !HasTexture()) return 0;
    return CallReportingFailure(int32_t{0},
                                [&] { return ReadCurrentValue<int32_t>(SharedParameter(FLOAT_CONVERSION_MODE)); });
}

HRESULT VrelTexture2D::SetConversionMode(int32_t) noexcept { return platform::E_NOTIMPL; }

// 1 is the answer for other kinds and for a failed read, while a normal map wrapper whose shared
// view is empty answers 0.
float VrelTexture2D::GetAmplitude() noexcept {
    if (m_kind != TextureKind::NormalMap) return 1.0f;
    if (!HasTexture()) return 0.0f;
    return CallReportingFailure(1.0f, [&] { return ReadCurrentValue<float>(SharedParameter(NORMAL_MAP_AMPLITUDE)); });
}

HRESULT VrelTexture2D::SetAmplitude(float value) noexcept {
    if (m_kind != TextureKind::NormalMap || !HasTexture()) return platform::E_FAIL;
    return CallReportingFailure(platform::E_FAIL, [&] {
        WriteCurrentValue(SharedParameter(NORMAL_MAP_AMPLITUDE), value);
        return platform::S_OK;
    });
}

float VrelTexture2D::GetGamma() noexcept {
    if (m_kind != TextureKind::Color && m_kind != TextureKind::Float) return 1.0f;
    if (!HasTexture()) return 0.0f;
    // Color textures keep gamma at 10, behind the filter at 9 that float textures lack; those have
    // gamma at 9.
    const size_t gamma = m_kind == TextureKind::Color ? COLOR_GAMMA : FLOAT_GAMMA;
    return CallReportingFailure(1.0f, [&] { return ReadCurrentValue<float>(SharedParameter(gamma)); });
}

HRESULT VrelTexture2D::SetGamma(float) noexcept { return platform::E_NOTIMPL; }

}  // namespace tovanel
