/*
 * Implements the standard material: a fixed set of parameters, an id, a cache of extension objects
 * and the reading and writing of archives. The constructor declares the parameters, and later
 * changes arrive in OnParameterChanged. In immediate mode that call notifies the cached
 * extensions, renews the uuid and asks for a commit; in deferred mode the notification and the
 * commit wait for Commit. Deserialize picks a reader by archive version, and the legacy reader
 * converts old tints and texture spaces into today's parameters. The id is assigned last in both
 * readers, after the parameters have been handled.
 */
#include "Material.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "LegacyTypedValue.h"
#include "MaterialArchive.h"
#include "internal/ov/common/IOutputArchive.h"
#include "internal/ov/common/TimeUuid.h"
#include "internal/ov/common/ValueSourceSerialization.h"
#include "ov/common/api/Parameter.h"
#include "ov/common/api/UuidText.h"
#include "ov/vrel/api/LibraryObjects.h"
#include "ov/vrel/api/Views.h"

namespace ov::vrel::abi::impl_1_3s {

using namespace common;
using common::abi::Transient;

namespace {

constexpr std::string_view MATERIAL_TYPE_NAME = "VrelStandard";

// From these archive versions on, legacy documents store the material's uuid, and tints
// are colours with the texture space in its present form.
constexpr uint32_t FIRST_VERSION_WITH_UUID = 360;
constexpr uint32_t FIRST_VERSION_WITH_COLOR_TINTS = 310;

// Width of the value part in the text of a material id: MaterialIDToString pads to it, and
// MaterialIDFromString requires the conversion to consume exactly this many characters.
constexpr size_t MATERIAL_ID_VALUE_DIGITS = 8;

// Unlike std::isspace, this does not depend on the process locale and is defined for negative char
// values.
constexpr bool IsCSpace(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Gives -1 for anything that is not a hex digit, so callers must test for >= 0; a plain truth test
// would reject the digit 0.
constexpr int HexDigitValue(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// What a base-16 conversion to a 32-bit unsigned long reads at the start of the text, in
// the C locale: white space, one sign, a "0x" prefix when a digit follows it, then digits.
// `consumed` is 0 when no digit was read; a magnitude beyond 32 bits is an overflow; "-"
// negates modulo 2^32.
struct HexConversion {
    uint32_t value = 0;
    // Counts characters from the start of the text, so skipped white space, the sign and the
    // prefix are included: " 0x1f" gives value 31 and consumed 5.
    size_t consumed = 0;
    bool overflow = false;
};

HexConversion ConvertHexULong32(std::string_view text) noexcept {
    size_t i = 0;
    while (i < text.size() && IsCSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // The prefix is skipped only when a digit follows it. For "0xg" the loop below reads the lone
    // 0 and stops at the x, which gives value 0 and consumed 1.
    if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        HexDigitValue(text[i + 2]) >= 0)
        i += 2;
    const size_t firstDigit = i;
    uint64_t magnitude = 0;
    HexConversion result;
    for (; i < text.size() && HexDigitValue(text[i]) >= 0; ++i) {
        // Accumulation stops at the first overflow, so the 64-bit magnitude can never wrap around
        // and look small again. The loop itself runs on, so that `consumed` still covers the whole
        // run of digits.
        if (!result.overflow) magnitude = magnitude * 16 + static_cast<uint64_t>(HexDigitValue(text[i]));
        if (magnitude > UINT32_MAX) result.overflow = true;
    }
    // Without a digit the result is reset completely, even if white space or a sign was passed:
    // "+" gives consumed 0, not 1.
    if (i == firstDigit) return {};
    const uint32_t low = static_cast<uint32_t>(magnitude);
    // Unsigned subtraction wraps by definition, so "-1" has low 1 and becomes 0xFFFFFFFF.
    result.value = negative ? 0u - low : low;
    result.consumed = i;
    return result;
}

// Parameters written into and read from archives: those with an archive face that are not
// transient (one whose IsTransient fails counts as stored).
bool IsStored(const common::abi::impl_1_3s::ParameterEntry& entry) noexcept {
    if (entry.serializable == nullptr) return false;
    bool transient = false;
    return entry.serializable->IsTransient(&transient) != STATUS_OK || !transient;
}

}  // namespace

// Writes the uuid text, a hyphen and the value as zero-padded lowercase hex; a value of 31 ends
// the text in "-0000001f". MaterialIDFromString relies on this fixed layout.
std::string MaterialIDToString(const MaterialID& id) {
    char value[MATERIAL_ID_VALUE_DIGITS + 1];
    std::snprintf(value, sizeof value, "%08x", static_cast<unsigned>(id.value));
    return UuidToString(id.uuid) + "-" + value;
}

std::optional<MaterialID> MaterialIDFromString(std::string_view text) noexcept {
    // At least one character must follow the uuid text. This keeps the second substr below within
    // range even when nothing comes after the separator; out of range it would throw, and in a
    // noexcept function that ends the process.
    if (text.size() <= UUID_TEXT_LENGTH) return std::nullopt;
    MaterialID id{UuidFromString(text.substr(0, UUID_TEXT_LENGTH)), 0};
    // A nil uuid counts as no id at all, so the versioned reader refuses a document that carries
    // one.
    if (id.uuid == Uuid{}) return std::nullopt;
    // The separator at position 36 is not looked at.
    const HexConversion value = ConvertHexULong32(text.substr(UUID_TEXT_LENGTH + 1));
    // Both conditions are needed: "1f" is refused because it consumes only 2 characters, while
    // "123456789" is refused as an overflow as well as for its length.
    if (value.overflow || value.consumed != MATERIAL_ID_VALUE_DIGITS) return std::nullopt;
    id.value = value.value;
    return id;
}

// ---------------------------------------------------------------------------------------
// Construction

Material::Material(IMaterialFactory* factory) : m_factory(factory) {
    // One variant carries all the defaults in turn. Each helper below overwrites it and registers
    // its parameter at once, so a value must never be set earlier than directly before its own
    // AddMaterialParameter call.
    VariantHandle variant(NewDefaultsVariant(__FILE__, __LINE__));
    // Passed for parameters that name no value source interface; the others name the texture,
    // emission or transform interface they work with.
    const std::optional<Uuid> none;
    const Uuid colorTexture = IColorTexture2D::InterfaceId;
    const Uuid floatTexture = IFloatTexture2D::InterfaceId;
    const Uuid normalMap = INormalMapTexture2D::InterfaceId;

    const auto addFloat = [&](std::string_view name, float value, const std::optional<Uuid>& vsIID) {
        variant.SetFloat(value);
        AddMaterialParameter(name, TYPE_FLOAT, vsIID, variant);
    };
    const auto addColor = [&](std::string_view name, float r, float g, float b, const std::optional<Uuid>& vsIID) {
        variant.SetColor3f(Color3f{{r, g, b}});
        AddMaterialParameter(name, TYPE_COLOR3_FLOAT, vsIID, variant);
    };
    const auto addNormal = [&](std::string_view name) {
        variant.SetNormal3f(Normal3f{{0.0f, 0.0f, 1.0f}});
        AddMaterialParameter(name, TYPE_NORMAL_FLOAT, normalMap, variant);
    };
    const auto addBool = [&](std::string_view name, bool value) {
        variant.SetBool(value);
        AddMaterialParameter(name, TYPE_BOOL, none, variant);
    };
    const auto addExtents = [&](std::string_view name) {
        variant.SetVec2f(Vec2f{{0.0f, 1.0f}});
        AddMaterialParameter(name, TYPE_VEC2_FLOAT, none, variant);
    };

    // The legacy readers below look parameters up by these same names through GetParameterEntry,
    // so a name changed here must be changed there too.
    addColor("Albedo", 0.8f, 0.8f, 0.8f, colorTexture);
    addFloat("Metallic", 0.0f, floatTexture);
    addFloat("Roughness", 0.05f, floatTexture);
    addFloat("Specular", 0.5f, floatTexture);
    addColor("Specular Tint", 1.0f, 1.0f, 1.0f, colorTexture);
    addNormal("Normal");
    addFloat("Opacity", 1.0f, floatTexture);
    addFloat("Anisotropy", 0.0f, floatTexture);
    addFloat("Anisotropy Rotation", 0.0f, floatTexture);
    addFloat("Sheen", 0.0f, floatTexture);
    addColor("Sheen Tint", 1.0f, 1.0f, 1.0f, colorTexture);
    addFloat("Clear Coat Weight", 0.0f, floatTexture);
    addFloat("Clear Coat Roughness", 0.05f, floatTexture);
    addNormal("Clear Coat Normal");
    addFloat("Transmission Weight", 0.0f, floatTexture);
    addFloat("Transmission Roughness", 0.0f, floatTexture);
    addFloat("IOR", 1.5f, none);
    addFloat("Abbe Number", 0.0f, none);
    addBool("Solid Volume", true);
    addColor("Attenuation Color", 1.0f, 1.0f, 1.0f, none);
    addFloat("Attenuation Distance", 0.0f, none);
    addFloat("Subsurface Scattering Distance", 0.0f, none);
    addColor("Emission Color", 1.0f, 1.0f, 1.0f, colorTexture);
    // The interface-valued parameters are declared as TYPE_VOID and take their default as an
    // interface pointer. This one starts as null, so a new material has no emission distribution
    // attached.
    variant.SetInterfacePointer(nullptr);
    AddMaterialParameter("Emission Intensity", TYPE_VOID, IEmissionDistribution::InterfaceId, variant);
    addFloat("Displacement Height", 0.0f, floatTexture);
    addFloat("Microsurface Shadow", 1.0f, floatTexture);
    addFloat("Rounded Corner Radius", 0.0f, none);
    {
        // Each material has a transform of its own; once the variant lets go, the
        // parameter's values hold the only references. None made: a null interface.
        const InterfaceRef<IInterface> object(CreateLibraryObject(IGlobalTextureSpaceTransform2D::InterfaceId));
        const auto transform = InterfaceRef<IGlobalTextureSpaceTransform2D>::QueryFrom(object);
        variant.SetInterfacePointer(transform.Get());
        AddMaterialParameter("Texture Space", TYPE_VOID, IGlobalTextureSpaceTransform2D::InterfaceId, variant);
    }
    addBool("Apply As Decal", false);
    variant.SetInt32(0);
    AddMaterialParameter("Decal Priority", TYPE_INT32, none, variant);
    addExtents("U Decal Extents");
    addExtents("V Decal Extents");

    // New materials start from this common id. Its uuid part is replaced by the first parameter
    // change in immediate mode, by RegenerateMaterialID or by reading an archive.
    m_materialID = NewMaterialID;
}

// Delegating first means that all parameters exist before the name is set. An empty name is
// accepted here, whereas SetName refuses one.
Material::Material(std::string_view name, IMaterialFactory* factory) : Material(factory) { m_name.assign(name); }

void Material::AddMaterialParameter(std::string_view name, DataType dt, const std::optional<Uuid>& vsIID,
                                    const VariantHandle& variant, Transient transient) {
    OV_CHECK_STATUS(this->AddParameter(name, dt, vsIID, ToABI(variant), this, transient));
}

// ---------------------------------------------------------------------------------------
// IMaterial

Status Material::GetFactory(IMaterialFactory** out) noexcept {
    // No reference is added to the factory handed out here, in contrast to GetExtension. The
    // result is null for a material that was built without a factory.
    if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
    *out = m_factory;
    return STATUS_OK;
}

Status Material::GetType(const char** text, uint64_t* length) noexcept {
    // Both outputs are required. The text is static, so the pointer stays valid even after the
    // material is gone.
    if (text == nullptr || length == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
    *text = MATERIAL_TYPE_NAME.data();
    *length = MATERIAL_TYPE_NAME.size();
    return STATUS_OK;
}

Status Material::SetName(const char* text, uint64_t length) noexcept {
    // An empty name is an invalid argument, and the name held so far is then kept.
    if (text == nullptr || length == 0) return STATUS_ERROR_INVALID_ARGUMENT;
    // The assignment can run out of memory and this method is noexcept, so the work is done inside
    // GuardedCall.
    return GuardedCall([&] {
        m_name.assign(text, length);
        return STATUS_OK;
    });
}

Status Material::GetName(const char** text, uint64_t* length) noexcept {
    // Only the text pointer is required. It points into m_name and is valid until the name is next
    // changed, by SetName or Deserialize, or the material is destroyed; callers that keep the name
    // must copy it.
    if (text == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
    *text = m_name.c_str();
    if (length != nullptr) *length = m_name.size();
    return STATUS_OK;
}

Status Material::GetMaterialID(Uuid* uuid, uint32_t* value) noexcept {
    if (uuid == nullptr || value == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
    *uuid = m_materialID.uuid;
    *value = m_materialID.value;
    return STATUS_OK;
}

// Renews only the uuid; the value part of the id stays as it is.
Status Material::RegenerateMaterialID() noexcept {
    GenerateTimeUuid(&m_materialID.uuid);
    return STATUS_OK;
}

Status Material::GetOrCreateExtension(uint64_t providerId, uint64_t valueId, IInterface** out) noexcept {
    if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
    // A cached object is returned straight away. On a miss GetExtension has already set *out to
    // null, so every failure further down leaves the caller with null.
    if (GetExtension(providerId, valueId, out) == STATUS_OK) return STATUS_OK;
    // Creating needs the factory, since providers and their values are looked up there. Without
    // one, only objects that are already cached can be returned.
    if (m_factory == nullptr) return STATUS_ERROR;
    return GuardedCall([&]() -> Status {
        InterfaceRef<IInterface> registered;
        Status status = m_factory->GetNamedObject(providerId, registered.Put());
        if (status != STATUS_OK) return status;
        if (!registered) return STATUS_ERROR;
        void* value = nullptr;
        // A valueId of 0 stands for no value: the lookup is skipped, the provider receives null,
        // and the object is cached under the key 0.
        if (valueId != 0) {
            status = m_factory->GetNamedValue(providerId, valueId, &value);
            if (status != STATUS_OK) return status;
        }
        // Only an object that says it is a provider is called.
        const auto provider = InterfaceRef<IMaterialExtensionProvider>::QueryFrom(registered);
        if (!provider) return STATUS_ERROR_INTERFACE_NOT_SUPPORTED;
        AddRef();  // belongs to the provider
        IInterface* made = nullptr;
        status = provider->CreateExtension(this, value, &made);
        if (status != STATUS_OK) return status;
        if (made == nullptr) return STATUS_ERROR;
        InterfaceRef<IInterface> extension(made);  // the provider's reference, the caller's on success
        // The provider's map is looked up only after CreateExtension has returned, so a provider
        // that edits the cache during that call leaves no stale reference here. An existing map is
        // kept; a new one is made only for a provider seen for the first time.
        ProviderExtensions& cached =
            m_extensions.try_emplace(providerId, EXTENSION_CACHE_BUCKETS).first->second;
        // The cache takes its own reference before Detach passes the remaining one to the caller.
        // If the insertion throws, `extension` still releases the object and *out stays null.
        cached.insert_or_assign(valueId, extension);
        *out = extension.Detach();
        return STATUS_OK;
    });
}

// Looks in the cache only and never creates anything, so a miss is reported as STATUS_ERROR. A hit
// carries an added reference that the caller must release.
Status Material::GetExtension(uint64_t providerId, uint64_t valueId, IInterface** out) noexcept {
    if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
    *out = nullptr;
    const auto provider = m_extensions.find(providerId);
    if (provider == m_extensions.end()) return STATUS_ERROR;
    const auto entry = provider->second.find(valueId);
    if (entry == provider->second.end() || !entry->second) return STATUS_ERROR;
    *out = entry->second.Get();
    (*out)->AddRef();
    return STATUS_OK;
}

// Each removal takes the objects out of the cache before releasing them, so an object
// whose destruction calls back into the material finds the cache consistent.
Status Material::RemoveExtension(uint64_t providerId, uint64_t valueId) noexcept {
    return GuardedCall([&] {
        const auto provider = m_extensions.find(providerId);
        // Removing something that is not cached succeeds, so callers need not check first.
        if (provider == m_extensions.end()) return STATUS_OK;
        const auto entry = provider->second.find(valueId);
        if (entry == provider->second.end()) return STATUS_OK;
        const ExtensionCacheEntry removed = std::move(entry->second);
        // The provider's own map stays in m_extensions even when this was its last entry; lookups
        // then simply find nothing in it.
        provider->second.erase(entry);
        return STATUS_OK;
    });
}

Status Material::RemoveExtensions(uint64_t providerId) noexcept {
    return GuardedCall([&] {
        const auto provider = m_extensions.find(providerId);
        if (provider == m_extensions.end()) return STATUS_OK;
        ProviderExtensions removed(EXTENSION_CACHE_BUCKETS);
        // The swap leaves an empty map under the provider's key. The objects are released when
        // `removed` goes out of scope, by which time the cache no longer refers to them.
        removed.swap(provider->second);
        return STATUS_OK;
    });
}

Status Material::ClearExtensions() noexcept {
    return GuardedCall([&] {
        ExtensionCache removed(EXTENSION_CACHE_BUCKETS);
        // Here the per-provider maps go as well, so the cache is as empty as in a new material.
        removed.swap(m_extensions);
        return STATUS_OK;
    });
}

// Only the mode is stored. Changes made in deferred mode are not committed by switching, so Commit
// must be called before going back to immediate mode, where it does nothing.
Status Material::SetCommitMode(int32_t mode) noexcept {
    if (mode != static_cast<int32_t>(CommitMode::Immediate) && mode != static_cast<int32_t>(CommitMode::Deferred))
        return STATUS_ERROR_INVALID_ARGUMENT;
    m_commitMode = mode;
    return STATUS_OK;
}

Status Material::GetCommitMode(int32_t* mode) noexcept {
    if (mode == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
    *mode = m_commitMode;
    return STATUS_OK;
}

Status Material::Commit() noexcept {
    if (m_commitMode == static_cast<int32_t>(CommitMode::Immediate)) return STATUS_OK;
    return GuardedCall([&] {
        // Extensions are told before the parameters are committed. Immediate mode has the same
        // order, because there the caller can act on commitNow only after OnParameterChanged has
        // returned.
        NotifyExtensions();
        return CommitParameters();
    });
}

Status Material::Reserved62() noexcept { return STATUS_ERROR_NOT_IMPLEMENTED; }

// The objects are gathered first and called afterwards, each held by a reference of our
// own, so an extension that edits the cache from its notification breaks no iteration.
void Material::NotifyExtensions() {
    std::vector<InterfaceRef<IMaterialExtension>> extensions;
    for (const auto& [providerId, cached] : m_extensions) {
        for (const auto& [valueId, object] : cached) {
            // Only an object that says it is an extension is called.
            auto extension = InterfaceRef<IMaterialExtension>::QueryFrom(object);
            if (extension) extensions.push_back(std::move(extension));
        }
    }
    // The status of each call is ignored, so an extension that fails does not keep the others from
    // being notified.
    for (const auto& extension : extensions) {
        AddRef();  // belongs to the extension object
        (void)extension->OnMaterialChanged(this, nullptr, nullptr);
    }
}

// Stops at the first parameter that cannot be committed and returns its status. Parameters
// committed before it stay committed; there is no way back.
Status Material::CommitParameters() noexcept {
    for (const auto& entry : this->GetParameterEntries()) {
        if (entry.extension == nullptr) return STATUS_ERROR_INVALID_OPERATION;
        const Status status = entry.extension->Commit();
        if (status != STATUS_OK) return status;
    }
    return STATUS_OK;
}

// ---------------------------------------------------------------------------------------
// IParameterChangeHandler

Status Material::OnParameterChanged(IParameterCollection* /*collection*/, IParameter* parameter,
                                    bool* commitNow) noexcept {
    // The collection is not used, but the parameter must be given although only its presence is
    // checked.
    if (parameter == nullptr || commitNow == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
    *commitNow = false;
    // Deferred changes leave the extensions, the uuid and the committed values alone; commitNow
    // stays false until the user calls Commit.
    if (m_commitMode == static_cast<int32_t>(CommitMode::Deferred)) return STATUS_OK;
    return GuardedCall([&] {
        *commitNow = true;
        NotifyExtensions();
        // Renewed after the notification, so an extension that asks for the id from within
        // OnMaterialChanged still gets the old uuid.
        GenerateTimeUuid(&m_materialID.uuid);
        return STATUS_OK;
    });
}

Status Material::OnParameterCommitted(IParameterCollection* /*collection*/, IParameter* /*parameter*/) noexcept {
    return STATUS_OK;
}

// ---------------------------------------------------------------------------------------
// ISerializable

Status Material::IsTransient(bool* out) noexcept {
    if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
    *out = false;
    return STATUS_OK;
}

Status Material::Serialize(common::abi::v1_3s::IOutputArchive* archive) noexcept {
    if (archive == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
    return GuardedCall([&]() -> Status {
        // The handle borrows the caller's archive and does not take over a reference to it.
        OutputArchiveHandle handle(archive, Borrow);
        if (!handle.IsCurrentObject()) return STATUS_ERROR;
        handle.AddString("Name", m_name);
        handle.AddString("$Class", ClassNameString);
        // This is the id of the interface, the same for every material; the material's own
        // identity goes into "MID".
        handle.AddString("$UUID", UuidToString(IMaterial::InterfaceId));
        handle.AddString("MID", MaterialIDToString(m_materialID));
        handle.BeginArrayScope("Versions");
        // The guards are declared in the order in which the scopes are opened, so they close in
        // reverse on every way out: "Parameters", then the array element, then "Versions". Moving
        // one would close the scopes in the wrong order.
        OutputArchiveScopeGuard versions(handle);
        handle.BeginObjectScope({});
        OutputArchiveScopeGuard version(handle);
        handle.AddIntegral<int32_t>("Version", CURRENT_ARCHIVE_VERSION);
        handle.BeginObjectScope("Parameters");
        OutputArchiveScopeGuard parameters(handle);
        // Every parameter is written; the first one that fails makes the whole write
        // fail, so that no document lacking a member is ever reported as saved.
        Status result = STATUS_OK;
        for (const auto& entry : this->GetParameterEntries()) {
            if (!IsStored(entry)) continue;
            const Status status = entry.serializable->Serialize(archive);
            if (result == STATUS_OK) result = status;
        }
        return result;
    });
}

// A failed read is not rolled back: the name may already have been replaced, and parameters read
// before the failure keep their new values. Callers should discard the material or read it again.
Status Material::Deserialize(common::abi::v1_3s::IInputArchive* archive) noexcept {
    if (archive == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
    return GuardedCall([&]() -> Status {
        InputArchiveHandle handle(archive, Borrow);
        if (!handle.IsCurrentObject()) return STATUS_ERROR;
        // The name is taken before the version is looked at.
        m_name.assign(handle.GetStringView("Name"));
        const uint32_t version = static_cast<uint32_t>(handle.GetVersion());
        Status status = STATUS_OK;
        // The comparison is unsigned, so a negative version number would count as a very large one
        // and be handled as newer, not as legacy.
        if (version > static_cast<uint32_t>(CURRENT_ARCHIVE_VERSION)) {
            // A newer archive is opened only if its version is readable under the compatibility
            // mode the caller chose; the same mode later decides how unreadable parameters are
            // treated.
            if (!IsReadableArchiveVersion(version, ToUnderlying(handle.GetCompatibilityMode()))) return STATUS_ERROR;
            status = ReadNewerVersion(handle);
        } else if (version == static_cast<uint32_t>(CURRENT_ARCHIVE_VERSION)) {
            status = ReadCurrentVersion(handle);
        } else {
            status = ReadLegacyVersion(handle);
        }
        // Only a successful read is committed. The status of that commit does not change the
        // answer, because the values have already been read.
        if (status != STATUS_OK) return status;
        (void)CommitParameters();
        return STATUS_OK;
    });
}

Status Material::ReadCurrentVersion(InputArchiveHandle& archive) {
    // For the current version every stored parameter has to be readable, and any failure is
    // reported as plain STATUS_ERROR.
    return ReadVersionedDocument(archive, true, ParameterFailure::FailsRead);
}

Status Material::ReadNewerVersion(InputArchiveHandle& archive) {
    using common::abi::v1_3s::ArchiveCompatibility;
    // Lenient passes over parameters it cannot read, while Strict stops at the first one and
    // returns its status. Both drop the check of the "Version" member, which would otherwise
    // demand the current number. Any other mode refuses the archive.
    switch (archive.GetCompatibilityMode()) {
        case ArchiveCompatibility::Lenient:
            return ReadVersionedDocument(archive, false, ParameterFailure::IsSkipped);
        case ArchiveCompatibility::Strict:
            return ReadVersionedDocument(archive, false, ParameterFailure::EndsReadWithItsStatus);
        default:
            return STATUS_ERROR;
    }
}

// The whole frame, from "MID" through "Versions" to "Parameters", is checked before the first
// parameter is touched, so a document that is broken there leaves the parameters unchanged.
Status Material::ReadVersionedDocument(InputArchiveHandle& archive, bool requireCurrentVersion,
                                       ParameterFailure onFailure) {
    if (!archive.IsCurrentObject()) return STATUS_ERROR;
    const std::optional<MaterialID> id = MaterialIDFromString(archive.GetStringView("MID"));
    if (!id) return STATUS_ERROR;
    // Both guards are declared before EnterFirstElement fills them, so they live to the end of
    // this method and close the element before the array, after `parameters` has closed.
    InputArchiveScopeGuard versions, version;
    if (!EnterFirstElement(archive, "Versions", versions, version)) return STATUS_ERROR;
    if (requireCurrentVersion && archive.GetScalar<int32_t>("Version") != CURRENT_ARCHIVE_VERSION)
        return STATUS_ERROR;
    archive.Begin("Parameters");
    InputArchiveScopeGuard parameters(archive);
    if (!archive.IsCurrentObject()) return STATUS_ERROR;
    for (const auto& entry : this->GetParameterEntries()) {
        if (!IsStored(entry)) continue;
        const Status status = entry.serializable->Deserialize(archive.Get());
        if (status == STATUS_OK || onFailure == ParameterFailure::IsSkipped) continue;
        // The two strict policies differ only in what they report: FailsRead turns every failure
        // into STATUS_ERROR, the other passes on the parameter's own status.
        return onFailure == ParameterFailure::FailsRead ? STATUS_ERROR : status;
    }
    // Taken over only once the loop has finished, so a read that fails never gives this material
    // the document's id.
    m_materialID = *id;
    return STATUS_OK;
}

// ---------------------------------------------------------------------------------------
// Archives older than version 1000

Status Material::ReadLegacyVersion(InputArchiveHandle& archive) {
    const uint32_t version = static_cast<uint32_t>(archive.GetVersion());
    // A uuid that is unreadable or nil is treated as absent: a material saved with a nil
    // ID could never be read again.
    std::optional<Uuid> uuid;
    // Below version 360 "UUID" is not looked for at all, and a fresh uuid is generated at the end.
    if (version >= FIRST_VERSION_WITH_UUID) {
        const Uuid stored = UuidFromString(archive.GetStringView("UUID"));
        if (stored != Uuid{}) uuid = stored;
    }
    archive.Begin("Parameters");
    InputArchiveScopeGuard parameters(archive);
    if (!archive.IsCurrentObject()) return STATUS_ERROR;

    const bool colorTints = version >= FIRST_VERSION_WITH_COLOR_TINTS;
    const auto readAll = [&](std::initializer_list<std::string_view> names) {
        for (std::string_view name : names) ReadParameterByName(archive, name);
    };
    // "Albedo" and "Metallic" must be read before the tints, because ConvertLegacyTint works from
    // the values these two parameters hold at that moment.
    readAll({"Albedo", "Metallic", "Roughness", "Specular"});
    // From version 310 on the tint is read like any other parameter and a failure is ignored.
    // Before that it is converted from a weight, and a failed conversion ends the read.
    if (colorTints) {
        ReadParameterByName(archive, "Specular Tint");
    } else if (const Status status = ConvertLegacyTint(archive, "Specular Tint", false); status != STATUS_OK) {
        return status;
    }
    readAll({"Normal", "Opacity", "Anisotropy", "Anisotropy Rotation", "Sheen"});
    if (colorTints) {
        ReadParameterByName(archive, "Sheen Tint");
    } else if (const Status status = ConvertLegacyTint(archive, "Sheen Tint", true); status != STATUS_OK) {
        return status;
    }
    readAll({"Clear Coat Weight", "Clear Coat Roughness", "Clear Coat Normal", "Transmission Weight",
             "Transmission Roughness", "IOR", "Abbe Number", "Solid Volume", "Attenuation Color",
             "Attenuation Distance", "Subsurface Scattering Distance", "Emission Color"});
    // For versions before 310 this parameter is not read and keeps the value it has.
    if (colorTints) ReadParameterByName(archive, "Emission Intensity");
    // The decal parameters appear in none of these lists, so a legacy document leaves them
    // untouched.
    readAll({"Displacement Height", "Microsurface Shadow", "Rounded Corner Radius"});
    if (colorTints) {
        ReadParameterByName(archive, "Texture Space");
    } else if (const Status status = ApplyLegacyUVTextureSpace(ReadLegacyUVTextureSpace(archive));
               status != STATUS_OK) {
        return status;
    }
    parameters.Close();

    // Set after the conversions, whose changes regenerate the uuid in immediate mode.
    MaterialID id{{}, NewMaterialID.value};
    if (uuid) id.uuid = *uuid;
    else GenerateTimeUuid(&id.uuid);
    m_materialID = id;
    return STATUS_OK;
}

// A member that is missing or unreadable leaves the parameter at its default.
void Material::ReadParameterByName(InputArchiveHandle& archive, std::string_view name) {
    const auto entry = this->GetParameterEntry(name);
    if (entry.serializable != nullptr) (void)entry.serializable->Deserialize(archive.Get());
}

// An old tint weight w becomes the colour 1 + w (c - 1) of the albedo c (for the sheen
// the albedo scaled to a largest component of 1). The specular tint of a material that is
// plainly metallic (1 or more), or driven by anything but a texture, keeps its default.
Status Material::ConvertLegacyTint(InputArchiveHandle& archive, std::string_view name, bool isSheen) {
    if (!isSheen) {
        const ParameterHandle metallic(this->GetParameterEntry("Metallic").parameter, Borrow);
        const bool convert = metallic.HasValueSource()
                                 ? static_cast<bool>(metallic.GetValueAs<InterfaceRef<ITexture2D>>())
                                 : metallic.GetValueAs<float>() < 1.0f;
        // Returns before the archive is touched, so for such a material even a missing tint member
        // is no error. A uniform metallic of 0.99 is still converted, one of 1.0 is not.
        if (!convert) return STATUS_OK;
    }
    const VariantHandle stored = VariantHandle::Create();
    archive.GetVariant(name, ToABI(stored));  // a missing or unreadable member fails the read
    // Anything but a float cannot be a weight and fails the whole read, unlike the parameters that
    // are simply skipped when unreadable.
    if (stored.GetType() != TYPE_FLOAT) return STATUS_ERROR;
    const float weight = stored.GetFloat();

    const ParameterHandle albedo(this->GetParameterEntry("Albedo").parameter, Borrow);
    // Written as a negation so that NaN, which compares false, also keeps the default. A textured
    // albedo has no single colour to derive a tint from, so it is left alone too.
    if (!(weight > 0.0f) || !albedo.HasUniformValue()) return STATUS_OK;
    Color3f color = albedo.GetValueAs<Color3f>();
    if (isSheen) {
        const float largest = std::max({color[0], color[1], color[2]});
        // Scaling keeps the hue and drops the brightness: (0.4, 0.2, 0.1) becomes (1, 0.5, 0.25).
        // Below 0.001 the division would blow up noise or divide by zero, so a nearly black albedo
        // counts as white and the tint is white for any weight.
        for (size_t k = 0; k < 3; ++k) color[k] = largest >= 0.001f ? color[k] / largest : 1.0f;
    }
    Color3f tint;
    // Blends from white towards the colour. With weight 0.5 an albedo component of 0.8 gives 0.9,
    // and the scaled sheen colour (1, 0.5, 0.25) gives (1, 0.75, 0.625).
    for (size_t k = 0; k < 3; ++k) tint[k] = 1.0f + weight * (color[k] - 1.0f);
    VariantHandle value = VariantHandle::Create();
    value.SetColor3f(tint);
    ParameterHandle(this->GetParameterEntry(name).parameter, Borrow).SetValue(value);
    return STATUS_OK;
}

// The placement goes onto the material's own transform; the channel only onto a UV
// coordinate source, and is dropped for any other.
Status Material::ApplyLegacyUVTextureSpace(const LegacyUVTextureSpaceRecord& record) {
    // An absent record is no failure: the material keeps the placement its transform already has.
    if (!record.present) return STATUS_OK;
    const ParameterHandle textureSpace(this->GetParameterEntry("Texture Space").parameter, Borrow);
    auto transform = textureSpace.GetValueAs<GlobalTextureSpaceTransform2DView>();
    // The parameter can hold a null interface, for instance when no transform could be made at
    // construction; the placement is then dropped and the read goes on.
    if (!transform) return STATUS_OK;
    VariantHandle value = VariantHandle::Create();
    value.SetVec2f(record.scale);
    transform.Scale().SetValue(value);
    value.SetVec2f(record.translation);
    transform.Translation().SetValue(value);
    // The origin is a point and not a vector, so the variant has to change its type here, after
    // carrying scale and translation as Vec2f.
    value.SetPoint2f(record.origin);
    transform.Origin().SetValue(value);
    value.SetFloat(record.rotation);
    transform.Rotation().SetValue(value);
    auto uv = transform.TextureCoordinatesSource().GetValueAs<UVTextureSpaceView>();
    if (uv) {
        value.SetInt32(record.channel);
        uv.Channel().SetValue(value);
    }
    return STATUS_OK;
}

// Anything missing or malformed gives an absent record; every scope entered is left again.
LegacyUVTextureSpaceRecord Material::ReadLegacyUVTextureSpace(InputArchiveHandle& archive) noexcept {
    return ReadLegacyTextureSpaceRecord<LegacyUVTextureSpaceRecord>(
        archive, "ov::vrel::UVTextureSpace", [](InputArchiveHandle& fields) -> LegacyUVTextureSpaceRecord {
            // All or nothing: if the channel or any part of the placement is not of its type, the
            // whole record is absent, so a half-read placement never reaches the transform.
            const auto channel = ReadLegacyTypedValue<int32_t>(fields, "Channel", TYPE_INT32);
            if (!channel) return {};
            const auto placement = ReadLegacyPlacement(fields);
            if (!placement) return {};
            // The values must follow the member order of the record. The closing true marks it as
            // present and is set nowhere else, so ApplyLegacyUVTextureSpace acts only on complete
            // records.
            return {*channel, placement->origin, placement->rotation, placement->scale, placement->translation, true};
        });
}

template <class T>
std::optional<T> Material::ReadLegacyTypedValue(InputArchiveHandle& archive, std::string_view key,
                                                DataType expected) {
    // The namespace qualification is essential: unqualified, the name would find this member
    // itself and the call would recurse without end.
    return impl_1_3s::ReadLegacyTypedValue<T>(archive, key, expected);
}

}  // namespace ov::vrel::abi::impl_1_3s
