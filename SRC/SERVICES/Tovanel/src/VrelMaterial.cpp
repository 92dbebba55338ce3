/*
 * Answers a host's COM calls on one library material by passing them to the material view it
 * holds, converting names between UTF-16 and narrow text. The methods are noexcept, so what the
 * library throws ends here and turns into a fallback result. Parameters leave either as
 * VrelParameter objects, which hold a reference on this material, or as value records read on the
 * spot. The Ex reads can also change the material: they may connect a new default texture and then
 * read the value again.
 */
#include "VrelMaterial.h"

#include <string_view>
#include <utility>

#include "ParameterVariant.h"
#include "VrelParameter.h"
#include "ov/common/api/Variant.h"
#include "ov/vrel/api/LibraryObjects.h"

namespace tovanel {

namespace {

using ov::common::ParameterHandle;

// GetParameters: make a parameter object for every entry.
constexpr uint32_t CREATE_PARAMETER_OBJECTS = 1;
// The Ex reads: give "Albedo" or "Normal" a new texture when it holds none.
constexpr uint32_t CREATE_DEFAULT_TEXTURE = 2;

// Which default texture an Ex read may connect.
enum class DefaultTexture { None, Albedo, Normal };

// The indexes must stay in step with the parameters ConnectDefaultTexture writes: 0 is "Albedo"
// and 5 is "Normal". Another index, negative ones included, never gets a default texture.
DefaultTexture DefaultTextureByIndex(int32_t index) noexcept {
    if (index == 0) return DefaultTexture::Albedo;
    if (index == 5) return DefaultTexture::Normal;
    return DefaultTexture::None;
}

// The match is exact and case-sensitive, so "albedo" gives None. A null name becomes an empty view
// first, because building a u16string_view from a null pointer is undefined.
DefaultTexture DefaultTextureByName(const char16_t* name) noexcept {
    const std::u16string_view wide = name != nullptr ? std::u16string_view(name) : std::u16string_view();
    if (wide == u"Albedo") return DefaultTexture::Albedo;
    if (wide == u"Normal") return DefaultTexture::Normal;
    return DefaultTexture::None;
}

// A negative index is widened to an index no collection has.
uint64_t WidenIndex(int32_t index) noexcept { return static_cast<uint64_t>(static_cast<int64_t>(index)); }

std::string NarrowName(const char16_t* name) {
    std::string narrow;
    AssignNarrowFromWide(narrow, name);
    return narrow;
}

bool IsTextureWrapper(IUnknown* object) noexcept {
    if (object == nullptr) return false;
    void* face = nullptr;
    // A successful query adds a reference. Only the answer matters here, so the reference is given
    // back at once and the caller's own count stays as it was.
    if (object->QueryInterface(IID_IVrelTexture2D, &face) != platform::S_OK) return false;
    static_cast<IUnknown*>(face)->Release();
    return true;
}

// Connects a new library texture of the parameter's class as the value of material
// parameter 0 ("Albedo") or 5 ("Normal").
void ConnectDefaultTexture(ov::vrel::MaterialView& view, DefaultTexture which) {
    namespace abi = ov::vrel::abi;
    // The two parameters take different texture classes: a colour texture for "Albedo", a normal
    // map texture for "Normal".
    const bool albedo = which == DefaultTexture::Albedo;
    const ov::common::InterfaceRef<ov::common::abi::IInterface> texture(ov::vrel::CreateLibraryObject(
        albedo ? abi::IColorTexture2D::InterfaceId : abi::INormalMapTexture2D::InterfaceId));
    // Without a texture the parameter would be given a null value in place of its own.
    OV_CHECK_CONDITION(texture, ov::common::STATUS_ERROR, "Failed to create texture.");
    ov::common::VariantHandle value = ov::common::VariantHandle::Create();
    value.SetInterfacePointer(texture.Get());
    (albedo ? view.Albedo() : view.Normal()).SetValue(value);
}

// The record of the parameter `lookUp` finds; a failing lookup gives an empty record with
// the text "[UNDEFINED]".
template <class LookUp>
ParameterVariant ReadParameterValue(VrelMaterial& material, LookUp&& lookUp) noexcept {
    ParameterHandle parameter;
    try {
        // The lookup runs inside the try block because it can throw, for instance on an unknown
        // name, and this function is noexcept.
        parameter = lookUp();
    } catch (...) {
        ReportCurrentException();
        ParameterVariant record;
        record.text = UNDEFINED_TEXT;
        return record;
    }
    return GetParameterVariant(parameter, material);
}

// As ReadParameterValue; with CREATE_DEFAULT_TEXTURE, a record that holds no texture
// wrapper makes a default texture (for "Albedo" and "Normal") and is read again.
template <class LookUp>
ParameterVariant ReadParameterValueEx(VrelMaterial& material, LookUp&& lookUp, DefaultTexture which,
                                      uint32_t flags) noexcept {
    // `lookUp` is passed on as it is, not forwarded, because it may be called a second time below.
    ParameterVariant record = ReadParameterValue(material, lookUp);
    // With flags 1 the test 1 & 2 is 0, so the first record is returned and the material stays
    // unchanged. The same happens when a texture is already connected, which keeps an existing
    // texture from being replaced.
    if ((flags & CREATE_DEFAULT_TEXTURE) == 0 || IsTextureWrapper(record.object)) return record;
    if (which != DefaultTexture::None) {
        try {
            ConnectDefaultTexture(material.View(), which);
        } catch (...) {
            ReportCurrentException();
            // The first record is still a correct reading, since no default texture could be
            // connected.
            return record;
        }
    }
    // For index 5 with flags 2 and no texture, this second read picks up the normal map just
    // connected. For index 3 nothing was connected, and the value is simply read twice.
    return ReadParameterValue(material, lookUp);
}

}  // namespace

VrelMaterial::VrelMaterial(ov::vrel::MaterialView view) : m_view(std::move(view)) {}

VrelMaterial::~VrelMaterial() = default;

bool VrelMaterial::IsValid() noexcept { return m_view.Get() != nullptr; }

// Unlike the other calls, a failure is not reported; the caller sees only the text "[null]".
std::string VrelMaterial::GetName() noexcept {
    try {
        return m_view.GetName();
    } catch (...) {
        return "[null]";
    }
}

HRESULT VrelMaterial::SetName(const char16_t* name) noexcept {
    return CallReportingFailure(platform::E_FAIL, [&] {
        m_view.SetName(NarrowName(name));
        return platform::S_OK;
    });
}

ComString VrelMaterial::GetType() noexcept {
    return CallReportingFailure(ComString(), [&] { return ComString(WideFromNarrow(m_view.GetType())); });
}

MaterialIdRecord VrelMaterial::GetMaterialID() noexcept {
    return CallReportingFailure(MaterialIdRecord{}, [&] {
        const ov::vrel::MaterialId id = m_view.GetMaterialID();
        return MaterialIdRecord{id.uuid.Get(), id.value};
    });
}

// `out` is written only after the parameter was found, so on failure it keeps its earlier value.
// The new object takes its own reference on this material.
HRESULT VrelMaterial::GetParameterByName(const char16_t* name, IVrelParameter** out) noexcept {
    if (out == nullptr) return platform::E_INVALIDARG;
    return CallReportingFailure(platform::E_FAIL, [&] {
        *out = new VrelParameter(m_view.GetParameter(NarrowName(name)), *this);
        return platform::S_OK;
    });
}

HRESULT VrelMaterial::GetParameterByIndex(int32_t index, IVrelParameter** out) noexcept {
    if (out == nullptr) return platform::E_INVALIDARG;
    return CallReportingFailure(platform::E_FAIL, [&] {
        *out = new VrelParameter(m_view.GetParameter(WidenIndex(index)), *this);
        return platform::S_OK;
    });
}

// The old parameter is released and the pointer cleared before the lookup, so a failed load leaves
// null in the entry and not a released object.
HRESULT VrelMaterial::LoadParameterEntry(ParameterListEntry& entry) noexcept {
    ReleaseIfAny(std::exchange(entry.parameter, nullptr));
    return CallReportingFailure(platform::E_FAIL, [&] {
        std::string name;
        AssignNarrowFromWide(name, std::u16string_view(entry.name));
        entry.parameter = new VrelParameter(m_view.GetParameter(name), *this);
        return platform::S_OK;
    });
}

// The result is S_OK even when the walk stops early, so a short list is the only sign of a failure
// the caller gets. Parameter objects are made only when bit 1 is set in `flags`; otherwise the
// entries carry names alone and LoadParameterEntry can fill them later.
HRESULT VrelMaterial::GetParameters(std::vector<ParameterListEntry>& list, uint32_t flags) noexcept {
    list.clear();
    try {
        for (ParameterHandle parameter : m_view) {
            ParameterListEntry entry(WideFromNarrow(parameter.GetName()));
            if ((flags & CREATE_PARAMETER_OBJECTS) != 0) entry.parameter = new VrelParameter(parameter, *this);
            list.push_back(std::move(entry));
        }
    } catch (...) {
        // The walk ends here; the entries made so far stay.
        ReportCurrentException();
    }
    return platform::S_OK;
}

ParameterVariant VrelMaterial::GetParameterValueByIndexEx(int32_t index, uint32_t flags) noexcept {
    return ReadParameterValueEx(
        *this, [&] { return m_view.GetParameter(WidenIndex(index)); }, DefaultTextureByIndex(index), flags);
}

ParameterVariant VrelMaterial::GetParameterValueByNameEx(const char16_t* name, uint32_t flags) noexcept {
    return ReadParameterValueEx(
        *this, [&] { return m_view.GetParameter(NarrowName(name)); }, DefaultTextureByName(name), flags);
}

ParameterVariant VrelMaterial::GetParameterValueByIndex(int32_t index) noexcept {
    return ReadParameterValue(*this, [&] { return m_view.GetParameter(WidenIndex(index)); });
}

ParameterVariant VrelMaterial::GetParameterValueByName(const char16_t* name) noexcept {
    return ReadParameterValue(*this, [&] { return m_view.GetParameter(NarrowName(name)); });
}

HRESULT VrelMaterial::Commit() noexcept {
    return CallReportingFailure(platform::E_FAIL, [&] {
        m_view.Commit();
        return platform::S_OK;
    });
}

}  // namespace tovanel
