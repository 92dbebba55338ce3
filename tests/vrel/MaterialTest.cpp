/*
 * Checks a material through its raw interface and its view: the fixed parameter table, the state
 * of a new material, argument checks, the two commit modes, the extension cache and the reading of
 * ID text. Fake providers and extensions are registered in the shared factory; when a test asks
 * the material for an extension, the material looks up the provider by id, calls it and caches the
 * product. Later changes and commits then reach the cached extension, which records what it sees.
 * Reference counts are compared throughout, because the material passes a reference with each of
 * these calls and the fakes have to give it back. Registrations last as long as the helper objects
 * that hold them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MaterialTestSupport.h"
#include "internal/ov/common/ImplementInterface.h"
#include "ov/common/api/UuidText.h"
#include "ov/vrel/api/LibraryObjects.h"

namespace {

using namespace ov::vrel::testing;
using namespace ov::vrel;
using vabi::IMaterialExtension;
using vabi::IMaterialExtensionProvider;
using vabi::IMaterialFactory;
using vabi::impl_1_3s::Material;
using vabi::impl_1_3s::MaterialIDFromString;
using ov::common::abi::IInterface;
using ov::common::abi::IParameter;

// --- fakes of the outside objects that take part in the extension cache ------------------

// An interface whose slot 8 records every call: an object of it must never be called as
// a provider or an extension, whose operations also sit at slot 8.
class ISlotRecorder
    : public ov::common::abi::DeclareInterface<0x0c0ffee0, 0x0001, 0x5000, 0x80, 0x00, 0x0000, 0x00000010,
                                               IInterface> {
public:
    // Takes three pointers, as CreateExtension and OnMaterialChanged do, so a call meant for one
    // of those would land here and be counted.
    virtual Status Record(void* a, void* b, void* c) noexcept = 0;

protected:
    // Protected, so nobody can delete an object through this interface; its lifetime goes through
    // AddRef and Release.
    ~ISlotRecorder() = default;
};

class SlotRecorder final
    : public ImplementInterface<SlotRecorder, ov::common::detail::InterfaceList<ISlotRecorder>> {
public:
    static constexpr std::string_view ClassNameString = "test::SlotRecorder";
    Status Record(void*, void*, void*) noexcept override {
        // Stays at 0 as long as the material asks an object for its interfaces before it calls it.
        ++calls;
        return STATUS_OK;
    }
    int calls = 0;
};

// Records each notification, what the material looked like at that moment, and gives the
// material's reference back as its owner must.
class FakeExtension final
    : public ImplementInterface<FakeExtension, ov::common::detail::InterfaceList<IMaterialExtension>> {
public:
    static constexpr std::string_view ClassNameString = "test::FakeExtension";
    Status OnMaterialChanged(IMaterial* material, void* reserved1, void* reserved2) noexcept override {
        ++notified;
        extraArguments = reserved1 != nullptr || reserved2 != nullptr;
        // Read before the view is made, so the number is the count the material had when it made
        // the call.
        countAtCall = material->GetRefCount();
        MaterialView view(material, Borrow);
        // The ID at this moment shows whether the notification comes before or after the uuid is
        // renewed.
        idAtCall = IdText(view);
        VariantHandle committed = VariantHandle::Create();
        // The committed value, not the current one, tells whether the change has been committed
        // yet. -1 marks a failed read and matches no roughness used in the tests.
        committedRoughness = view.Roughness().Get()->GetCommittedValue(committed.Get()) == STATUS_OK
                                 ? committed.GetFloat()
                                 : -1.0f;
        // Gives back the reference passed with the call. Without it the material's count would
        // grow with each notification and the material would never be destroyed.
        material->Release();
        return STATUS_ERROR;  // ignored by the material
    }
    int notified = 0;
    bool extraArguments = false;
    uint32_t countAtCall = 0;
    std::string idAtCall;
    float committedRoughness = 0.0f;
};

// Makes what `product` says (a new FakeExtension by default) and keeps nothing of the
// material but what it records.
class FakeProvider final
    : public ImplementInterface<FakeProvider, ov::common::detail::InterfaceList<IMaterialExtensionProvider>> {
public:
    static constexpr std::string_view ClassNameString = "test::FakeProvider";
    // The switches are looked at in a fixed order: a failing `answer` wins over `makeNothing`,
    // which wins over `product`. With none of them set, a new FakeExtension is made.
    Status CreateExtension(IMaterial* material, void* value, IInterface** out) noexcept override {
        ++calls;
        lastValue = value;
        countAtCall = material->GetRefCount();
        // Stands before the first return, so the material's reference is given back on the failing
        // paths too.
        material->Release();
        if (answer != STATUS_OK) return answer;
        if (makeNothing) {
            *out = nullptr;
            return STATUS_OK;
        }
        if (product) {
            // The extra reference belongs to the caller; the provider keeps its own in `product`
            // and can hand the object out again.
            product->AddRef();
            *out = product.Get();
        } else {
            // `made` takes the reference that comes with the new object, and the AddRef below adds
            // the caller's. The provider's share explains why the counts in the tests are one
            // higher than cache and caller account for.
            made = InterfaceRef<FakeExtension>(new FakeExtension());
            made->AddRef();
            *out = static_cast<IMaterialExtension*>(made.Get());
        }
        return STATUS_OK;
    }
    int calls = 0;
    // Starts as an invalid address, so a null value passed by the material can be told from no
    // call at all.
    void* lastValue = reinterpret_cast<void*>(0x1);
    uint32_t countAtCall = 0;
    Status answer = STATUS_OK;
    bool makeNothing = false;
    InterfaceRef<IInterface> product;  // handed out instead of a new FakeExtension
    InterfaceRef<FakeExtension> made;  // the last extension made
};

// Registers an object in the factory for the length of a test.
class Registration {
public:
    Registration(std::string_view name, IInterface* object) {
        // A failure is reported and leaves `id` at 0; the constructor does not throw.
        EXPECT_EQ(GetMaterialFactory().RegisterNamedObject(name.data(), name.size(), object, &id), STATUS_OK);
    }
    // Mode 0 removes the entry together with its named values and drops the registry's reference,
    // so later tests do not find the name.
    ~Registration() { GetMaterialFactory().UnregisterNamedObject(id, 0); }
    uint64_t id = 0;
};

// A new provider registered under the name for the length of a test.
class RegisteredProvider {
public:
    explicit RegisteredProvider(std::string_view name)
        : m_provider(new FakeProvider()),
          m_registration(name, static_cast<IMaterialExtensionProvider*>(m_provider.Get())),
          id(m_registration.id) {}
    // Gives direct access to the fake, to set its switches and read what it recorded.
    FakeProvider* operator->() const noexcept { return m_provider.Get(); }

private:
    // Declared before the registration: members are built in this order and destroyed in reverse,
    // so the entry leaves the registry while the provider is still held.
    InterfaceRef<FakeProvider> m_provider;
    Registration m_registration;

public:
    // Copied from `m_registration`, so it has to be declared after it; further up it would read
    // the id before the registration is made.
    const uint64_t id;
};

// The pointer is stored as it is and reaches the provider unchanged, so the tests can compare it
// with the address of their variable.
uint64_t RegisterValue(uint64_t id, std::string_view name, void* value) {
    uint64_t subId = 0;
    EXPECT_EQ(GetMaterialFactory().RegisterNamedValue(id, name.data(), name.size(), value, &subId), STATUS_OK);
    return subId;
}

// Asks for the extension of a provider and value pair and takes over the reference handed out. On
// an expected failure `out` must have been set to null.
InterfaceRef<IInterface> Extension(MaterialView& material, uint64_t providerId, uint64_t valueId,
                                   Status expected = STATUS_OK) {
    IInterface* out = reinterpret_cast<IInterface*>(0x1);
    EXPECT_EQ(material.Get()->GetOrCreateExtension(providerId, valueId, &out), expected);
    if (expected != STATUS_OK) {
        EXPECT_EQ(out, nullptr);
    }
    // Guards against a call that left the preset 0x1 in place: that address must not be adopted,
    // because the reference would then be released through it.
    return InterfaceRef<IInterface>(out != reinterpret_cast<IInterface*>(0x1) ? out : nullptr);
}

// GetExtension looks into the cache without calling the provider, so asking does not change what
// is asked about.
bool IsCached(MaterialView& material, uint64_t providerId, uint64_t valueId) {
    IInterface* out = nullptr;
    const Status status = material.Get()->GetExtension(providerId, valueId, &out);
    // Takes over the reference from a successful lookup; otherwise each check would raise the
    // count of the extension.
    InterfaceRef<IInterface> held(out);
    return status == STATUS_OK && out != nullptr;
}

// Cuts off the hyphen and the eight digits, since the tests expect the uuid to change while the
// value stays.
std::string UuidPart(const std::string& idText) { return idText.substr(0, ov::common::UUID_TEXT_LENGTH); }

// --- the parameter set --------------------------------------------------------------------

struct ParameterRow {
    const char* name;
    DataType type;
    // Empty when the parameter takes no object as its value; GetValueSourceType then answers
    // TYPE_VOID.
    std::optional<Uuid> valueSource;
    // The slot of the material's interface that has to return this same parameter.
    Status (IMaterial::*getter)(IParameter**) noexcept;
};

const Uuid kColor = vabi::IColorTexture2D::InterfaceId;
const Uuid kFloat = vabi::IFloatTexture2D::InterfaceId;
const Uuid kNormal = vabi::INormalMapTexture2D::InterfaceId;
const std::optional<Uuid> kNone;

// The position of a row is the index of the parameter, from Albedo at 0 to V Decal Extents at 31.
// A row added in the middle would shift the expected index of those below it.
const ParameterRow kParameters[] = {
    {"Albedo", TYPE_COLOR3_FLOAT, kColor, &IMaterial::GetAlbedo},
    {"Metallic", TYPE_FLOAT, kFloat, &IMaterial::GetMetallic},
    {"Roughness", TYPE_FLOAT, kFloat, &IMaterial::GetRoughness},
    {"Specular", TYPE_FLOAT, kFloat, &IMaterial::GetSpecular},
    {"Specular Tint", TYPE_COLOR3_FLOAT, kColor, &IMaterial::GetSpecularTint},
    {"Normal", TYPE_NORMAL_FLOAT, kNormal, &IMaterial::GetNormal},
    {"Opacity", TYPE_FLOAT, kFloat, &IMaterial::GetOpacity},
    {"Anisotropy", TYPE_FLOAT, kFloat, &IMaterial::GetAnisotropy},
    {"Anisotropy Rotation", TYPE_FLOAT, kFloat, &IMaterial::GetAnisotropyRotation},
    {"Sheen", TYPE_FLOAT, kFloat, &IMaterial::GetSheen},
    {"Sheen Tint", TYPE_COLOR3_FLOAT, kColor, &IMaterial::GetSheenTint},
    {"Clear Coat Weight", TYPE_FLOAT, kFloat, &IMaterial::GetClearCoatWeight},
    {"Clear Coat Roughness", TYPE_FLOAT, kFloat, &IMaterial::GetClearCoatRoughness},
    {"Clear Coat Normal", TYPE_NORMAL_FLOAT, kNormal, &IMaterial::GetClearCoatNormal},
    {"Transmission Weight", TYPE_FLOAT, kFloat, &IMaterial::GetTransmissionWeight},
    {"Transmission Roughness", TYPE_FLOAT, kFloat, &IMaterial::GetTransmissionRoughness},
    {"IOR", TYPE_FLOAT, kNone, &IMaterial::GetIOR},
    {"Abbe Number", TYPE_FLOAT, kNone, &IMaterial::GetAbbeNumber},
    {"Solid Volume", TYPE_BOOL, kNone, &IMaterial::GetSolidVolume},
    {"Attenuation Color", TYPE_COLOR3_FLOAT, kNone, &IMaterial::GetAttenuationColor},
    {"Attenuation Distance", TYPE_FLOAT, kNone, &IMaterial::GetAttenuationDistance},
    {"Subsurface Scattering Distance", TYPE_FLOAT, kNone, &IMaterial::GetSubsurfaceScatteringDistance},
    {"Emission Color", TYPE_COLOR3_FLOAT, kColor, &IMaterial::GetEmissionColor},
    {"Emission Intensity", TYPE_VOID, vabi::IEmissionDistribution::InterfaceId, &IMaterial::GetEmissionIntensity},
    {"Displacement Height", TYPE_FLOAT, kFloat, &IMaterial::GetDisplacementHeight},
    {"Microsurface Shadow", TYPE_FLOAT, kFloat, &IMaterial::GetMicrosurfaceShadow},
    {"Rounded Corner Radius", TYPE_FLOAT, kNone, &IMaterial::GetRoundedCornerRadius},
    {"Texture Space", TYPE_VOID, vabi::IGlobalTextureSpaceTransform2D::InterfaceId, &IMaterial::GetTextureSpace},
    {"Apply As Decal", TYPE_BOOL, kNone, &IMaterial::GetApplyAsDecal},
    {"Decal Priority", TYPE_INT32, kNone, &IMaterial::GetDecalPriority},
    {"U Decal Extents", TYPE_VEC2_FLOAT, kNone, &IMaterial::GetUDecalExtents},
    {"V Decal Extents", TYPE_VEC2_FLOAT, kNone, &IMaterial::GetVDecalExtents},
};

// Names, types, indices, getter slots and the interface each parameter takes from a value
// source (the defaults are pinned by the document of a new material).
TEST(MaterialTest, ParametersTakeTheirTypesAndValueSourcesInIndexOrder) {
    MaterialView material = NewMaterial();
    // Fatal on a mismatch, because the loop uses the row number as the parameter index.
    ASSERT_EQ(material.GetParameterCount(), std::size(kParameters));
    // None of the rows names this interface, so the object must be refused by all 32 parameters,
    // Texture Space included.
    const InterfaceRef<IInterface> otherKind(CreateLibraryObject(vabi::IBoxTextureSpace::InterfaceId));
    for (size_t index = 0; index < std::size(kParameters); ++index) {
        const ParameterRow& row = kParameters[index];
        SCOPED_TRACE(row.name);
        ParameterHandle& parameter = material.Parameter(index);
        EXPECT_EQ(parameter.GetName(), row.name);
        EXPECT_EQ(parameter.GetIndex(), index);
        EXPECT_EQ(parameter.GetType(), row.type);
        EXPECT_EQ(parameter.GetValueSourceType(), row.valueSource ? TYPE_INTERFACE : TYPE_VOID);

        IParameter* fromSlot = nullptr;
        EXPECT_EQ((material.Get()->*row.getter)(&fromSlot), STATUS_OK);
        // The getter and the index lead to the same parameter object, so a swapped slot shows up
        // here.
        EXPECT_EQ(fromSlot, parameter.Get());
        EXPECT_EQ((material.Get()->*row.getter)(nullptr), STATUS_ERROR_INVALID_ARGUMENT);

        // An object of the named interface is taken, one of another kind is not.
        VariantHandle value = VariantHandle::Create();
        value.SetInterfacePointer(otherKind.Get());
        EXPECT_EQ(parameter.Get()->SetValue(value.Get()), STATUS_ERROR_INVALID_ARGUMENT);
        if (row.valueSource) {
            // The factory library can create an object for each interface the table names, so the
            // row itself supplies a matching source.
            const InterfaceRef<IInterface> source(CreateLibraryObject(*row.valueSource));
            value.SetInterfacePointer(source.Get());
            EXPECT_EQ(parameter.Get()->SetValue(value.Get()), STATUS_OK);
        }
    }
}

TEST(MaterialTest, NewMaterialStartsEmptyNamedWithTheNewMaterialIdAndATextureSpaceOfItsOwn) {
    MaterialView first = NewMaterial();
    // A second material is needed to show that the two do not share a texture space.
    MaterialView second = NewMaterial();
    EXPECT_EQ(first.Get()->GetRefCount(), 1u);
    EXPECT_EQ(first.Ref().GetClassNameString(), "ov::vrel::Material");
    EXPECT_EQ(UuidToString(first.Ref().GetClassUUID()), "083983d8-d6dd-549a-ac40-d74fca07286b");
    EXPECT_EQ(first.GetName(), "");
    EXPECT_EQ(first.GetType(), "VrelStandard");
    EXPECT_EQ(IdText(first), NEW_MATERIAL_ID_TEXT);
    // Preset to a number that is no commit mode; the expected 0 is immediate mode.
    int32_t mode = -1;
    EXPECT_EQ(first.Get()->GetCommitMode(&mode), STATUS_OK);
    EXPECT_EQ(mode, 0);
    IMaterialFactory* factory = nullptr;
    EXPECT_EQ(first.Get()->GetFactory(&factory), STATUS_OK);
    EXPECT_EQ(factory, &GetMaterialFactory());
    EXPECT_FALSE(IsModified(first));

    // Emission Intensity starts without a distribution object, whereas Texture Space already holds
    // one.
    EXPECT_FALSE(first.EmissionIntensity().GetValueAs<InterfaceRef<IInterface>>());
    const auto space = first.TextureSpace().GetValueAs<GlobalTextureSpaceTransform2DView>();
    ASSERT_TRUE(space);
    EXPECT_EQ(space.Ref().GetClassNameString(), "ov::vrel::GlobalTextureSpaceTransform2D");
    EXPECT_NE(space.Get(), second.TextureSpace().GetValueAs<GlobalTextureSpaceTransform2DView>().Get());
    // The parameter's values and this view hold the only references.
    EXPECT_EQ(space.Get()->GetRefCount(), 4u);

    // The faces: the main one for the collection chain, two of their own, nothing else.
    struct Face {
        Uuid id;
        Status status;
    };
    // Both groups are tried in one loop: the supported faces hand out a pointer, while the last
    // two must answer that the interface is not supported.
    for (const Face& face : {Face{IMaterial::InterfaceId, STATUS_OK}, {vabi::IParameterCollection::InterfaceId, STATUS_OK},
                             {IInterface::InterfaceId, STATUS_OK}, {ov::common::abi::ISerializable::InterfaceId, STATUS_OK},
                             {ov::common::abi::IParameterChangeHandler::InterfaceId, STATUS_OK},
                             {ov::common::abi::IValueSource::InterfaceId, STATUS_ERROR_INTERFACE_NOT_SUPPORTED},
                             {IMaterialFactory::InterfaceId, STATUS_ERROR_INTERFACE_NOT_SUPPORTED}}) {
        void* out = nullptr;
        EXPECT_EQ(first.Get()->QueryInterface(face.id, &out), face.status) << UuidToString(face.id);
        // A supported face comes with a reference, which is given back here; the count of 1 after
        // the loop confirms that the two balance.
        if (out != nullptr) static_cast<IInterface*>(out)->Release();
    }
    EXPECT_EQ(first.Get()->GetRefCount(), 1u);
}

TEST(MaterialTest, NameTypeIdAndModeSlotsCheckTheirArguments) {
    MaterialView material = NewMaterial();
    IMaterial* m = material.Get();
    EXPECT_EQ(m->SetName(nullptr, 3), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(m->SetName("Brass", 0), STATUS_ERROR_INVALID_ARGUMENT);
    // The length cuts the text: 5 characters of "Brass!" store "Brass".
    EXPECT_EQ(m->SetName("Brass!", 5), STATUS_OK);
    const char* text = nullptr;
    // GetName accepts a missing length pointer, since the name is also terminated. GetType,
    // further down, requires both pointers.
    EXPECT_EQ(m->GetName(&text, nullptr), STATUS_OK);
    EXPECT_STREQ(text, "Brass");
    EXPECT_EQ(m->GetName(nullptr, nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(IdText(material), NEW_MATERIAL_ID_TEXT);  // naming is no change of look

    uint64_t length = 0;
    EXPECT_EQ(m->GetType(nullptr, &length), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(m->GetType(&text, nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    Uuid uuid;
    uint32_t value = 0;
    EXPECT_EQ(m->GetMaterialID(nullptr, &value), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(m->GetMaterialID(&uuid, nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(m->GetFactory(nullptr), STATUS_ERROR_INVALID_ARGUMENT);

    // 0 and 1 are the valid modes. The refused values must leave the mode as it was, which is
    // checked just below.
    for (int32_t refused : {2, -1, 100}) EXPECT_EQ(m->SetCommitMode(refused), STATUS_ERROR_INVALID_ARGUMENT);
    int32_t mode = -1;
    EXPECT_EQ(m->GetCommitMode(&mode), STATUS_OK);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(m->GetCommitMode(nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(m->Reserved62(), STATUS_ERROR_NOT_IMPLEMENTED);

    auto serializable = InterfaceRef<ov::common::abi::ISerializable>::QueryFrom(m);
    // Preset to the opposite of the expected answer, so the call must have written it.
    bool transient = true;
    EXPECT_EQ(serializable->IsTransient(&transient), STATUS_OK);
    EXPECT_FALSE(transient);
    EXPECT_EQ(serializable->IsTransient(nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(serializable->Serialize(nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(serializable->Deserialize(nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    auto handler = InterfaceRef<ov::common::abi::IParameterChangeHandler>::QueryFrom(m);
    bool commitNow = false;
    // A change needs both the parameter and the place for the answer, so either one missing is
    // refused. The committed notification, in contrast, accepts two null pointers.
    EXPECT_EQ(handler->OnParameterChanged(nullptr, nullptr, &commitNow), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(handler->OnParameterChanged(nullptr, material.Roughness().Get(), nullptr),
              STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(handler->OnParameterCommitted(nullptr, nullptr), STATUS_OK);
}

// --- commit modes -----------------------------------------------------------------------

TEST(MaterialTest, ImmediateModeCommitsEveryChangeAndRenewsTheUuidEachTime) {
    MaterialView material = NewMaterial();
    // Collects the ID after each step, starting with that of the untouched material, so that
    // neighbours can be compared at the end.
    std::vector<std::string> ids{IdText(material)};
    SetFloat(material.Roughness(), 0.3f);
    ids.push_back(IdText(material));
    EXPECT_FALSE(HasChanges(material));
    EXPECT_FLOAT_EQ(material.Roughness().GetValueAs<float>(), 0.3f);
    // Setting the value it already has still counts as a change and gives another uuid.
    SetFloat(material.Roughness(), 0.3f);
    ids.push_back(IdText(material));
    // A change inside the material's texture space counts as a change of the material.
    auto space = material.TextureSpace().GetValueAs<GlobalTextureSpaceTransform2DView>();
    SetFloat(space.Rotation(), 30.0f);
    ids.push_back(IdText(material));
    EXPECT_FALSE(HasChanges(material));
    // Renews the uuid without a change to a parameter.
    EXPECT_EQ(material.Get()->RegenerateMaterialID(), STATUS_OK);
    ids.push_back(IdText(material));

    // The list holds 5 IDs, so 4 pairs are compared. In each the uuid must differ from the one
    // before, while the value part stays 00010000.
    for (size_t i = 1; i < ids.size(); ++i) {
        EXPECT_EQ(ids[i].substr(36), "-00010000") << ids[i];
        EXPECT_NE(UuidPart(ids[i]), UuidPart(ids[i - 1])) << "change " << i;
        // A renewed uuid must not be nil, which the ID text reader refuses.
        EXPECT_NE(UuidFromString(UuidPart(ids[i])), Uuid{});
    }
    // Nothing is left to commit.
    EXPECT_EQ(material.Get()->Commit(), STATUS_OK);
    // With no pending change Commit leaves the ID as it is, since the uuid was renewed when the
    // changes were made.
    EXPECT_EQ(IdText(material), ids.back());
}

TEST(MaterialTest, DeferredModeHoldsChangesUntilCommitAndKeepsTheId) {
    MaterialView material = NewMaterial();
    ASSERT_EQ(material.Get()->SetCommitMode(1), STATUS_OK);
    SetFloat(material.Roughness(), 0.3f);
    auto space = material.TextureSpace().GetValueAs<GlobalTextureSpaceTransform2DView>();
    SetFloat(space.Rotation(), 30.0f);
    EXPECT_EQ(IdText(material), NEW_MATERIAL_ID_TEXT);
    EXPECT_TRUE(IsModified(material));
    // The change is held back inside the texture space as well, although it is an object of its
    // own.
    EXPECT_TRUE(space.Rotation().IsModified());
    VariantHandle committed = VariantHandle::Create();
    ASSERT_EQ(material.Roughness().Get()->GetCommittedValue(committed.Get()), STATUS_OK);
    // 0.05 is the roughness of a new material; the new 0.3 is not yet visible as the committed
    // value.
    EXPECT_FLOAT_EQ(committed.GetFloat(), 0.05f);

    // Back to immediate mode commits nothing by itself.
    ASSERT_EQ(material.Get()->SetCommitMode(0), STATUS_OK);
    EXPECT_TRUE(IsModified(material));
    // Deferred mode is set again, so that the Commit below is one of that mode and has to keep the
    // ID.
    ASSERT_EQ(material.Get()->SetCommitMode(1), STATUS_OK);

    material.Commit();
    EXPECT_FALSE(IsModified(material));
    EXPECT_FALSE(HasChanges(material));
    // One Commit on the material reaches the pending change in its texture space too.
    EXPECT_FALSE(space.Rotation().IsModified());
    ASSERT_EQ(material.Roughness().Get()->GetCommittedValue(committed.Get()), STATUS_OK);
    EXPECT_FLOAT_EQ(committed.GetFloat(), 0.3f);
    EXPECT_EQ(IdText(material), NEW_MATERIAL_ID_TEXT);
}

// --- extensions ---------------------------------------------------------------------------

TEST(MaterialTest, ExtensionCacheAnswersWithoutProviders) {
    MaterialView material = NewMaterial();
    IMaterial* m = material.Get();
    IInterface* out = reinterpret_cast<IInterface*>(0x1);
    // Looking up an uncached pair is an error and clears the output, but removing one is not: the
    // three removal calls below answer STATUS_OK with nothing to remove.
    EXPECT_EQ(m->GetExtension(1, 0, &out), STATUS_ERROR);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(m->GetExtension(1, 0, nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(m->GetOrCreateExtension(1, 0, nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(m->RemoveExtension(1, 2), STATUS_OK);
    EXPECT_EQ(m->RemoveExtensions(1), STATUS_OK);
    EXPECT_EQ(m->ClearExtensions(), STATUS_OK);
    // An id the registry never gave out: the factory's answer passes through.
    Extension(material, UINT64_MAX, 0, STATUS_ERROR_INVALID_ARGUMENT);

    // Registered so that the next calls fail for reasons other than an unknown provider id.
    RegisteredProvider provider("test.material.released-provider");
    Extension(material, provider.id, 7, STATUS_ERROR_INVALID_ARGUMENT);  // no such value id
    // Mode 1 keeps the entry but lets its object go. The id is still known, so the answer becomes
    // STATUS_ERROR and not invalid argument.
    ASSERT_EQ(GetMaterialFactory().UnregisterNamedObject(provider.id, 1), STATUS_OK);
    Extension(material, provider.id, 0, STATUS_ERROR);
    // None of the refusals got as far as the provider.
    EXPECT_EQ(provider->calls, 0);
    EXPECT_EQ(m->GetRefCount(), 1u);
}

TEST(MaterialTest, ProviderIsCalledOnceAPairWithTheValueAndAReferenceItOwns) {
    RegisteredProvider provider("test.material.provider");
    int payload = 42;
    // The variable's address is the value; the provider receives it without reading what it points
    // to.
    const uint64_t valueId = RegisterValue(provider.id, "payload", &payload);
    MaterialView material = NewMaterial();

    const InterfaceRef<IInterface> first = Extension(material, provider.id, valueId);
    ASSERT_TRUE(first);
    EXPECT_EQ(provider->calls, 1);
    EXPECT_EQ(provider->lastValue, &payload);
    EXPECT_EQ(provider->countAtCall, 2u);  // the material's reference for the provider
    EXPECT_EQ(first.Get(), static_cast<IMaterialExtension*>(provider->made.Get()));
    // Moved out because the next creation puts its own product into `made`. The reference just
    // changes holder, so the count stays the same.
    const InterfaceRef<FakeExtension> made = std::move(provider->made);
    EXPECT_EQ(made->GetRefCount(), 3u);  // the one handed out, the cache's and the provider's

    const InterfaceRef<IInterface> again = Extension(material, provider.id, valueId);
    // The second request is answered from the cache: the same object with one more reference, and
    // no further call to the provider.
    EXPECT_EQ(again.Get(), first.Get());
    EXPECT_EQ(provider->calls, 1);
    EXPECT_EQ(made->GetRefCount(), 4u);

    // Value id 0 is its own pair, made with a null value.
    const InterfaceRef<IInterface> plain = Extension(material, provider.id, 0);
    EXPECT_EQ(provider->calls, 2);
    EXPECT_EQ(provider->lastValue, nullptr);
    EXPECT_NE(plain.Get(), first.Get());
    // The provider gave back both references it was passed, so just the view's remains.
    EXPECT_EQ(material.Get()->GetRefCount(), 1u);

    EXPECT_EQ(material.Get()->RemoveExtension(provider.id, valueId), STATUS_OK);
    // Of the four references the cache's is gone; those in `first`, `again` and `made` keep the
    // object alive.
    EXPECT_EQ(made->GetRefCount(), 3u);
    EXPECT_FALSE(IsCached(material, provider.id, valueId));
    // RemoveExtension takes out a single pair, so the one with value id 0 is still cached.
    // RemoveExtensions then clears what is left for this provider.
    EXPECT_TRUE(IsCached(material, provider.id, 0));
    EXPECT_EQ(material.Get()->RemoveExtensions(provider.id), STATUS_OK);
    EXPECT_FALSE(IsCached(material, provider.id, 0));
    EXPECT_EQ(plain->GetRefCount(), 2u);  // the one handed out and the provider's
}

TEST(MaterialTest, FailingProviderLeavesTheCacheUnchangedAndItsStatusPassesThrough) {
    RegisteredProvider provider("test.material.failing-provider");
    MaterialView material = NewMaterial();
    provider->answer = STATUS_ERROR_INVALID_OPERATION;
    Extension(material, provider.id, 0, STATUS_ERROR_INVALID_OPERATION);
    provider->answer = STATUS_OK;
    // The provider reports success but delivers no object. The material turns that into
    // STATUS_ERROR and does not cache a null.
    provider->makeNothing = true;
    Extension(material, provider.id, 0, STATUS_ERROR);
    EXPECT_FALSE(IsCached(material, provider.id, 0));
    // The first failure was not remembered: the second request called the provider again.
    EXPECT_EQ(provider->calls, 2);
    EXPECT_EQ(material.Get()->GetRefCount(), 1u);
}

TEST(MaterialTest, ExtensionsHearOfEachChangeBeforeItIsCommittedAndOfEachCommit) {
    RegisteredProvider provider("test.material.listening");
    MaterialView material = NewMaterial();
    const InterfaceRef<IInterface> extension = Extension(material, provider.id, 0);
    // Stays valid for the test because the provider's `made` holds the object and nothing asks it
    // for another.
    FakeExtension& listener = *provider->made.Get();

    // In immediate mode a single change leads to one notification, and the commit follows it.
    SetFloat(material.Roughness(), 0.3f);
    EXPECT_EQ(listener.notified, 1);
    EXPECT_FALSE(listener.extraArguments);
    EXPECT_EQ(listener.countAtCall, 2u);
    EXPECT_FLOAT_EQ(listener.committedRoughness, 0.05f);  // not yet committed
    EXPECT_EQ(listener.idAtCall, NEW_MATERIAL_ID_TEXT);  // nor a new uuid yet
    EXPECT_NE(IdText(material), NEW_MATERIAL_ID_TEXT);

    ASSERT_EQ(material.Get()->SetCommitMode(1), STATUS_OK);
    SetFloat(material.Roughness(), 0.4f);
    // In deferred mode the change alone tells the extension nothing; the notification waits for
    // Commit.
    EXPECT_EQ(listener.notified, 1);
    material.Commit();
    EXPECT_EQ(listener.notified, 2);
    EXPECT_FLOAT_EQ(listener.committedRoughness, 0.3f);  // told before the parameters commit
    EXPECT_EQ(material.Get()->GetRefCount(), 1u);

    EXPECT_EQ(material.Get()->ClearExtensions(), STATUS_OK);
    EXPECT_FALSE(IsCached(material, provider.id, 0));
    // After the cache is cleared, neither this change nor the Commit reaches the old extension, so
    // its counter stays at 2.
    SetFloat(material.Roughness(), 0.5f);
    material.Commit();
    EXPECT_EQ(listener.notified, 2);
}

// Outside objects registered under a provider id or made by a provider are called only
// when they say they are providers or extensions.
TEST(MaterialTest, ObjectsWithoutTheExtensionInterfacesAreNeverCalled) {
    // Held by the test for its whole length, so the call counter can be read after the
    // registration and the materials are done with.
    InterfaceRef<SlotRecorder> recorder(new SlotRecorder());
    {
        // The registry accepts an object of this kind; it is the material that finds out it is no
        // provider and refuses it.
        Registration registration("test.material.not-a-provider", static_cast<ISlotRecorder*>(recorder.Get()));
        MaterialView material = NewMaterial();
        Extension(material, registration.id, 0, STATUS_ERROR_INTERFACE_NOT_SUPPORTED);
        EXPECT_FALSE(IsCached(material, registration.id, 0));
        EXPECT_EQ(material.Get()->GetRefCount(), 1u);
    }
    RegisteredProvider provider("test.material.plain-product");
    provider->product = InterfaceRef<IInterface>(static_cast<ISlotRecorder*>(recorder.Get()), Borrow);
    MaterialView material = NewMaterial();
    const InterfaceRef<IInterface> product = Extension(material, provider.id, 0);
    // A product that is no extension is still handed out as the provider made it; it just gets no
    // notifications.
    EXPECT_EQ(product.Get(), static_cast<ISlotRecorder*>(recorder.Get()));
    // A change in immediate mode and a Commit in deferred mode are both tried, since an extension
    // hears of changes in either mode.
    SetFloat(material.Roughness(), 0.3f);
    ASSERT_EQ(material.Get()->SetCommitMode(1), STATUS_OK);
    material.Commit();
    EXPECT_EQ(recorder->calls, 0);
    EXPECT_EQ(material.Get()->GetRefCount(), 1u);
}

TEST(MaterialTest, DestroyingTheMaterialReleasesItsExtensions) {
    RegisteredProvider provider("test.material.owned");
    {
        MaterialView material = NewMaterial();
        // The returned reference is a temporary and gone at the end of the statement. That leaves
        // two, the cache's and the one in the provider's `made`.
        Extension(material, provider.id, 0);
        EXPECT_EQ(provider->made->GetRefCount(), 2u);
    }
    // The provider is still alive and holds the last reference; the cache's went with the
    // material.
    EXPECT_EQ(provider->made->GetRefCount(), 1u);
}

// --- material ID text -----------------------------------------------------------------------

struct IdTextCase {
    // What follows the 36 characters of the uuid, separator included.
    const char* text;
    std::optional<uint32_t> value;  // none: refused
};

TEST(MaterialTest, MaterialIdTextIsReadAsA32BitBase16Conversion) {
    const std::string uuid = "1ebde135-01e3-6fc8-a11e-ebaff3e1605d";
    // The conversion starts after the separator and has to stop after exactly 8 characters.
    // "-00010000-" stops there at the hyphen, but a ninth digit carries it further and is refused.
    // In "-  +0x1ab" two spaces, a sign, the prefix and three digits make up the 8. In "--0000001"
    // the first hyphen is the separator and the second the sign, so the result is -1, or ffffffff
    // in 32 bits.
    const IdTextCase cases[] = {
        {"-00010000", 0x10000},
        {"x00010000", 0x10000},      // the separator is not looked at
        {"_0001abcd", 0x1abcd},
        {"-0001ABCD", 0x1abcd},      // upper-case digits
        {"-ffffffff", 0xffffffffu},
        {"-00010000 and more", 0x10000},  // text after the 8 characters is ignored
        {"-00010000-", 0x10000},
        {"- 0010000", 0x10000},      // white space counts towards the 8 characters
        {"-\t0010000", 0x10000},
        {"-+0010000", 0x10000},      // so does a sign
        {"--0000001", 0xffffffffu},  // "-" negates modulo 2^32, as a 32-bit unsigned long does
        {"--FFFFFFF", 0xf0000001u},
        {"-0x010000", 0x10000},      // and a "0x" prefix
        {"-0X010000", 0x10000},
        {"-  +0x1ab", 0x1ab},
        {"-0010000", std::nullopt},    // 7 digits
        {"-000010000", std::nullopt},  // 9 digits
        {"-0001000g", std::nullopt},
        {"-0xg00000", std::nullopt},   // "0x" without a digit: only the "0" is read
        {"-        ", std::nullopt},   // no digit at all
        {"- +", std::nullopt},
        {"-", std::nullopt},           // 37 characters
        {"", std::nullopt},            // exactly the 36 of the uuid
    };
    for (const IdTextCase& c : cases) {
        const std::string text = uuid + c.text;
        SCOPED_TRACE(text);
        const auto id = MaterialIDFromString(text);
        // Fatal on a mismatch, because the lines below read both optionals.
        ASSERT_EQ(id.has_value(), c.value.has_value());
        if (!id) continue;
        EXPECT_EQ(id->value, *c.value);
        EXPECT_EQ(UuidToString(id->uuid), uuid);
    }
    // The uuid part: 35 characters, nil, unreadable, upper case.
    EXPECT_FALSE(MaterialIDFromString("1ebde135-01e3-6fc8-a11e-ebaff3e1605-00010000"));
    // The value part is a valid one here, so the nil uuid alone is the reason for the refusal.
    EXPECT_FALSE(MaterialIDFromString("00000000-0000-0000-0000-000000000000-00010000"));
    EXPECT_FALSE(MaterialIDFromString("1ebde135-01e3-6fc8-a11e-ebaff3e1605z-00010000"));
    // Upper-case digits are accepted in the uuid too, and writing the ID gives the lower-case
    // form.
    const auto upper = MaterialIDFromString("1EBDE135-01E3-6FC8-A11E-EBAFF3E1605D-00010000");
    ASSERT_TRUE(upper);
    EXPECT_EQ(MaterialIDToString(*upper), NEW_MATERIAL_ID_TEXT);
    // A small value is padded to eight digits: 0xab is written as 000000ab.
    EXPECT_EQ(MaterialIDToString(MaterialID{upper->uuid, 0xab}), uuid + "-000000ab");
}

}  // namespace
