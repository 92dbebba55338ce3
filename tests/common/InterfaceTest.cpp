// Interface ids, interface lookup over an interface list, and reference counting.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "SlotIndex.h"
#include "internal/ov/common/ImplementInterface.h"
#include "ov/common/api/UuidText.h"
#include "ov/common/api/abi/IArchive.h"
#include "ov/common/api/abi/IImage.h"
#include "ov/common/api/abi/IParameter.h"
#include "ov/common/api/abi/ISerializable.h"
#include "ov/common/api/abi/IVariant.h"
#include "ov/vrel/api/abi/Interfaces.h"

namespace {

using namespace ov::common;
namespace abi = ov::common::abi;
namespace vrel = ov::vrel::abi;

struct IdRow {
    const char* name;
    Uuid id;
    const char* text;
};

TEST(InterfaceIds, EveryDeclaredIdHasItsText) {
    const IdRow rows[] = {
        {"IInterface", abi::IInterface::InterfaceId, "0f823822-95bb-55d9-b018-62d4b519d271"},
        {"ICloneable", abi::ICloneable::InterfaceId, "05f5a638-4245-5b61-b479-9efdef412eb4"},
        {"IVariant", abi::IVariant::InterfaceId, "0a3929f3-009e-5689-945c-24e70fecc5c2"},
        {"ISerializable", abi::v1_3s::ISerializable::InterfaceId, "007a253d-6d52-55ad-a777-20f33d54e7d4"},
        {"IParameter", abi::IParameter::InterfaceId, "0ae18080-11e1-5ddb-99ca-0f37bef108a7"},
        {"IParameterExt", abi::v1_3s::IParameterExt::InterfaceId, "05837756-2ccb-5e6f-a0d9-0ce1cbc32ff8"},
        {"IParameterCollection", abi::IParameterCollection::InterfaceId, "00cd0ae9-83ca-527a-986f-b8a2f2ee6aec"},
        {"IValueSource", abi::IValueSource::InterfaceId, "03cedb44-3ee0-5f9e-bf35-3cc103ca12e9"},
        {"IValueSourceConnection", abi::v1_3s::IValueSourceConnection::InterfaceId,
         "0e8e6563-f478-5eb3-9410-a7fd98d80a7d"},
        {"IParameterChangeHandler", abi::v1_3s::IParameterChangeHandler::InterfaceId,
         "011c84c5-dcef-5339-9e53-eaad8cb50f84"},
        {"IImage", abi::IImage::InterfaceId, "0a3ba0eb-0b4f-5bbe-9ef1-4c50478178db"},
        {"IImageBuffer", abi::IImageBuffer::InterfaceId, "040eb7c7-6b88-5256-b06c-f5ab3003bf8b"},
        {"IObjectFactory", abi::v1_3s::IObjectFactory::InterfaceId, "00eacdca-1f2a-5314-9da9-e2bb39b830a7"},
        {"IInputArchive", abi::v1_3s::IInputArchive::InterfaceId, "00d3295b-f54b-51e4-be96-377a70591fd9"},
        {"IOutputArchive", abi::v1_3s::IOutputArchive::InterfaceId, "01ea2a73-9ea3-52d2-b4d5-080783cad261"},
        {"IInputArchiveFactory", abi::v1_3s::IInputArchiveFactory::InterfaceId,
         "0ac39686-4f62-5188-a1dd-8ca7be1e888c"},
        {"IOutputArchiveFactory", abi::v1_3s::IOutputArchiveFactory::InterfaceId,
         "01d91f2c-9791-5261-9ead-43ca9d28d134"},
        {"IMaterialFactory", vrel::IMaterialFactory::InterfaceId, "0afb1f0b-373c-5bdc-a2bd-763ff4dc0c3e"},
        {"IMaterial", vrel::IMaterial::InterfaceId, "083983d8-d6dd-549a-ac40-d74fca07286b"},
        {"ITextureSpace", vrel::ITextureSpace::InterfaceId, "0e039c2a-7d05-540a-a0ec-a59fba88e59e"},
        {"ITextureCoordinatesGenerator", vrel::ITextureCoordinatesGenerator::InterfaceId,
         "0202e056-f3b7-518c-acd4-338a5bd895a7"},
        {"IProjectionTextureSpace", vrel::IProjectionTextureSpace::InterfaceId,
         "0e9fc47d-363a-5ac8-a0e4-66481c367570"},
        {"IUVTextureSpace", vrel::IUVTextureSpace::InterfaceId, "06495923-8ba8-54f5-be80-dc207b0cd2bd"},
        {"IBoxTextureSpace", vrel::IBoxTextureSpace::InterfaceId, "014f157e-31a8-566f-acaa-fc1272d1b935"},
        {"IPlanarTextureSpace", vrel::IPlanarTextureSpace::InterfaceId, "085cf366-048c-503b-8f89-b18e4cc7ce12"},
        {"ISphericalTextureSpace", vrel::ISphericalTextureSpace::InterfaceId,
         "0163b754-f3e5-5079-a326-7f772456840c"},
        {"ICylindricalTextureSpace", vrel::ICylindricalTextureSpace::InterfaceId,
         "0c3507c7-c5cc-5b34-ac3a-1f0df18caa1f"},
        {"ITextureCoordinatesTransform2D", vrel::ITextureCoordinatesTransform2D::InterfaceId,
         "0df3d2dc-eea3-5947-be7f-d82cd767d57b"},
        {"IGlobalTextureSpaceTransform2D", vrel::IGlobalTextureSpaceTransform2D::InterfaceId,
         "0833154b-ae2d-5e55-975f-52a9143b1c21"},
        {"ILocalTextureSpaceTransform2D", vrel::ILocalTextureSpaceTransform2D::InterfaceId,
         "0885b8ac-6593-569c-9b35-0ab0c1d61270"},
        {"ITexture2D", vrel::ITexture2D::InterfaceId, "01dd4388-d0cc-5125-bc28-ef4a460d88ca"},
        {"IColorTexture2D", vrel::IColorTexture2D::InterfaceId, "0f547c91-c022-5190-b67d-8d38baad6238"},
        {"IFloatTexture2D", vrel::IFloatTexture2D::InterfaceId, "0ebbb809-65bb-5936-925d-86db20057380"},
        {"INormalMapTexture2D", vrel::INormalMapTexture2D::InterfaceId, "0e2990f7-49a4-5271-a28d-e5976b692d3a"},
        {"IEmissionDistribution", vrel::IEmissionDistribution::InterfaceId,
         "04cf53f8-c009-5ab2-a43b-f47b196d112c"},
        {"IDiffuseEmission", vrel::IDiffuseEmission::InterfaceId, "0d7b2c59-fc13-5cce-b504-36472544e8c6"},
        {"IGoniometricEmission", vrel::IGoniometricEmission::InterfaceId, "065a04e0-794a-5a78-8ea5-c0c4580715c4"},
    };
    EXPECT_EQ(std::size(rows), 37u);
    for (const IdRow& row : rows) {
        EXPECT_EQ(UuidToString(row.id), row.text) << row.name;
        for (const IdRow& other : rows) {
            if (&other != &row) {
                EXPECT_FALSE(row.id == other.id) << row.name << " vs " << other.name;
            }
        }
    }
}

TEST(InterfaceIds, IsAFollowsTheBaseChain) {
    EXPECT_TRUE(vrel::IBoxTextureSpace::IsA(vrel::IProjectionTextureSpace::InterfaceId));
    EXPECT_TRUE(vrel::IBoxTextureSpace::IsA(abi::IValueSource::InterfaceId));
    EXPECT_TRUE(vrel::IBoxTextureSpace::IsA(abi::IParameterCollection::InterfaceId));
    EXPECT_TRUE(vrel::IBoxTextureSpace::IsA(abi::IInterface::InterfaceId));
    EXPECT_FALSE(vrel::IBoxTextureSpace::IsA(vrel::IUVTextureSpace::InterfaceId));
    EXPECT_FALSE(abi::IValueSource::IsA(vrel::ITextureSpace::InterfaceId));
    EXPECT_TRUE(abi::IInterface::IsA(abi::IInterface::InterfaceId));
    EXPECT_FALSE(abi::IInterface::IsA(abi::IVariant::InterfaceId));
    EXPECT_TRUE(abi::v1_3s::IInputArchive::IsA(abi::v1_3s::IObjectFactory::InterfaceId));
}

using ov::test::SlotOf;

TEST(InterfaceSlots, CommonSlotsOpenEveryInterface) {
    EXPECT_EQ(SlotOf(&abi::IInterface::AddRef), 0u);
    EXPECT_EQ(SlotOf(&abi::IInterface::Release), 1u);
    EXPECT_EQ(SlotOf(&abi::IInterface::GetRefCount), 2u);
    EXPECT_EQ(SlotOf(&abi::IInterface::QueryInterface), 3u);
    EXPECT_EQ(SlotOf(&abi::IInterface::SupportsInterface), 4u);
    EXPECT_EQ(SlotOf(&abi::IInterface::Reserved), 5u);
    EXPECT_EQ(SlotOf(&abi::IInterface::GetClassNameString), 6u);
    EXPECT_EQ(SlotOf(&abi::IInterface::GetClassUUID), 7u);
    EXPECT_EQ(SlotOf(&abi::v1_3s::ISerializable::Serialize), 8u);
    EXPECT_EQ(SlotOf(&abi::v1_3s::ISerializable::Deserialize), 9u);
    EXPECT_EQ(SlotOf(&abi::v1_3s::ISerializable::IsTransient), 10u);
    EXPECT_EQ(SlotOf(&abi::ICloneable::Clone), 8u);
    EXPECT_EQ(SlotOf(&abi::IValueSource::GetTypeName), 16u);
    EXPECT_EQ(SlotOf(&abi::IParameter::Destroy), 28u);
    EXPECT_EQ(SlotOf(&abi::v1_3s::IInputArchive::GetVariantAt), 35u);
    EXPECT_EQ(SlotOf(&abi::v1_3s::IOutputArchive::WriteToString), 31u);
    EXPECT_EQ(SlotOf(&abi::IImageBuffer::Allocate), 18u);
}

// A counted test class: main interface IValueSource (chain down to IInterface), two
// secondary faces. Counts its destructions; optionally takes and drops a reference
// while being destroyed.
int g_destroyed = 0;

class TestSource final
    : public ImplementInterface<TestSource, detail::InterfaceList<abi::IValueSource, abi::v1_3s::ISerializable,
                                                                   abi::v1_3s::IValueSourceConnection>> {
public:
    static constexpr std::string_view ClassNameString = "ov::test::TestSource";
    bool touchInDestructor = false;

    ~TestSource() override {
        if (touchInDestructor) {
            AddRef();
            Release();
        }
        ++g_destroyed;
    }

    Status GetParameterCount(uint64_t* out) noexcept override { return out ? (*out = 0, STATUS_OK) : 3; }
    Status Reserved9() noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    Status Reserved10() noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    Status GetParameter(uint64_t, abi::IParameter**) noexcept override { return STATUS_ERROR_NOT_FOUND; }
    Status GetParameter(const char*, uint64_t, abi::IParameter**) noexcept override {
        return STATUS_ERROR_NOT_FOUND;
    }
    Status IsModified(bool*) noexcept override { return STATUS_OK; }
    Status HasChanges(bool*) noexcept override { return STATUS_OK; }
    Status Reserved15() noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    Status GetTypeName(const char**, uint64_t*) noexcept override { return STATUS_OK; }
    Status GetOwner(abi::IParameter**) noexcept override { return STATUS_OK; }
    Status Serialize(abi::v1_3s::IOutputArchive*) noexcept override { return STATUS_OK; }
    Status Deserialize(abi::v1_3s::IInputArchive*) noexcept override { return STATUS_OK; }
    Status IsTransient(bool*) noexcept override { return STATUS_OK; }
    Status Connect(abi::IParameter*, int32_t) noexcept override { return STATUS_OK; }
    Status Disconnect(abi::IParameter*, int32_t) noexcept override { return STATUS_OK; }
    Status Commit(abi::IParameter*) noexcept override { return STATUS_OK; }
};

enum class Face { None, Main, Serializable, Connection };

TEST(InterfaceLookup, QueryAndSupportsAnswerByTable) {
    auto* object = new TestSource;
    void* mainFace = static_cast<abi::IValueSource*>(object);
    void* serializableFace = static_cast<abi::v1_3s::ISerializable*>(object);
    void* connectionFace = static_cast<abi::v1_3s::IValueSourceConnection*>(object);
    ASSERT_NE(mainFace, serializableFace);
    ASSERT_NE(mainFace, connectionFace);

    struct Row {
        Uuid id;
        Status status;
        Face face;
    };
    const Row rows[] = {
        {abi::IInterface::InterfaceId, STATUS_OK, Face::Main},
        {abi::IValueSource::InterfaceId, STATUS_OK, Face::Main},
        {abi::IParameterCollection::InterfaceId, STATUS_OK, Face::Main},
        {abi::v1_3s::ISerializable::InterfaceId, STATUS_OK, Face::Serializable},
        {abi::v1_3s::IValueSourceConnection::InterfaceId, STATUS_OK, Face::Connection},
        {abi::IVariant::InterfaceId, STATUS_ERROR_INTERFACE_NOT_SUPPORTED, Face::None},
        {vrel::ITextureSpace::InterfaceId, STATUS_ERROR_INTERFACE_NOT_SUPPORTED, Face::None},
        {abi::v1_3s::IParameterChangeHandler::InterfaceId, STATUS_ERROR_INTERFACE_NOT_SUPPORTED, Face::None},
        {Uuid{}, STATUS_ERROR_INTERFACE_NOT_SUPPORTED, Face::None},
    };
    auto expectedFace = [&](Face f) -> void* {
        switch (f) {
            case Face::Main: return mainFace;
            case Face::Serializable: return serializableFace;
            case Face::Connection: return connectionFace;
            case Face::None: return nullptr;
        }
        return nullptr;
    };
    // Every face answers the same way, since each forwards slots 0 to 7 to the object.
    abi::IInterface* faces[] = {static_cast<abi::IValueSource*>(object),
                                static_cast<abi::v1_3s::ISerializable*>(object),
                                static_cast<abi::v1_3s::IValueSourceConnection*>(object)};
    for (abi::IInterface* asker : faces) {
        for (const Row& row : rows) {
            void* out = reinterpret_cast<void*>(uintptr_t{1});
            EXPECT_EQ(asker->QueryInterface(row.id, &out), row.status) << UuidToString(row.id);
            EXPECT_EQ(out, expectedFace(row.face)) << UuidToString(row.id);
            if (out != nullptr) {
                EXPECT_EQ(object->GetRefCount(), 2u);
                static_cast<abi::IInterface*>(out)->Release();
            }
            bool supported = !row.status;
            EXPECT_EQ(asker->SupportsInterface(row.id, &supported), STATUS_OK);
            EXPECT_EQ(supported, row.status == STATUS_OK);
            EXPECT_EQ(object->GetRefCount(), 1u) << "lookup must not keep a reference";
        }
    }

    // A secondary face answers only its own chain below IInterface, and IInterface itself
    // through the main face.
    auto* connection = static_cast<abi::v1_3s::IValueSourceConnection*>(object);
    void* out = nullptr;
    ASSERT_EQ(connection->QueryInterface(abi::IInterface::InterfaceId, &out), STATUS_OK);
    EXPECT_EQ(out, mainFace);
    static_cast<abi::IInterface*>(out)->Release();

    EXPECT_EQ(object->QueryInterface(abi::IInterface::InterfaceId, nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(object->SupportsInterface(abi::IInterface::InterfaceId, nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(object->Release(), 0u);
}

TEST(InterfaceLookup, ClassNameIdAndReserved) {
    auto* object = new TestSource;
    const char* name = nullptr;
    size_t length = 0;
    EXPECT_EQ(object->GetClassNameString(&name, &length), STATUS_OK);
    EXPECT_EQ(std::string(name, length), "ov::test::TestSource");
    EXPECT_EQ(object->GetClassNameString(nullptr, nullptr), STATUS_OK);
    Uuid id;
    EXPECT_EQ(object->GetClassUUID(&id), STATUS_OK);
    EXPECT_TRUE(id == abi::IValueSource::InterfaceId);
    EXPECT_EQ(object->GetClassUUID(nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(object->Reserved(), STATUS_ERROR_NOT_IMPLEMENTED);
    EXPECT_EQ(static_cast<abi::v1_3s::ISerializable*>(object)->Reserved(), STATUS_ERROR_NOT_IMPLEMENTED);
    object->Release();
}

TEST(ReferenceCounting, ReleaseToZeroDestroysExactlyOnce) {
    for (bool touch : {false, true}) {
        g_destroyed = 0;
        auto* object = new TestSource;
        object->touchInDestructor = touch;
        EXPECT_EQ(object->GetRefCount(), 1u);
        EXPECT_EQ(object->AddRef(), 2u);
        EXPECT_EQ(object->Release(), 1u);
        EXPECT_EQ(g_destroyed, 0);
        EXPECT_EQ(static_cast<abi::v1_3s::ISerializable*>(object)->Release(), 0u);
        EXPECT_EQ(g_destroyed, 1) << "touch in destructor: " << touch;
    }
}

class Uncounted final
    : public ImplementInterface<Uncounted, detail::InterfaceList<abi::ICloneable>, RefCountingDisabled> {
public:
    static constexpr std::string_view ClassNameString = "ov::test::Uncounted";
    Status Clone(abi::IVariant** out) noexcept override {
        return GuardedCall([&]() -> Status {
            if (out == nullptr) throw std::runtime_error("no out");
            return STATUS_OK;
        });
    }
};

class Static final : public v1_3s::RefCountDisabledAllocatedOnStack<Static, abi::ICloneable> {
public:
    static constexpr std::string_view ClassNameString = "ov::test::Static";
    Status Clone(abi::IVariant**) noexcept override { return STATUS_OK; }
};

TEST(ReferenceCounting, DisabledFormsChangeNothing) {
    Uncounted uncounted;
    static Static stat;
    abi::IInterface* objects[] = {&uncounted, &stat};
    for (abi::IInterface* object : objects) {
        EXPECT_EQ(object->AddRef(), 2u);
        EXPECT_EQ(object->Release(), 1u);
        EXPECT_EQ(object->Release(), 1u);
        EXPECT_EQ(object->GetRefCount(), 2u);
        void* out = nullptr;
        EXPECT_EQ(object->QueryInterface(abi::ICloneable::InterfaceId, &out), STATUS_OK);
        EXPECT_EQ(out, static_cast<void*>(object));
        EXPECT_EQ(object->QueryInterface(abi::IVariant::InterfaceId, &out), STATUS_ERROR_INTERFACE_NOT_SUPPORTED);
        EXPECT_EQ(out, nullptr);
    }
    // A slot body that throws answers STATUS_ERROR.
    EXPECT_EQ(uncounted.Clone(nullptr), STATUS_ERROR);
}

// Mixins stacked first-innermost: their hooks follow the main interface's last slot and
// the two destructor entries, in stacking order.
template <class Class, class List, class Base>
class FirstHookMixin : public Base {
public:
    virtual int FirstHook() { return 41; }
};
template <class Class, class List, class Base>
class SecondHookMixin : public Base {
public:
    virtual int SecondHook() { return 42; }
};

class Stacked final : public v1_3s::ImplementWithMixins<Stacked, detail::InterfaceList<abi::ICloneable>,
                                                        FirstHookMixin, SecondHookMixin> {
public:
    static constexpr std::string_view ClassNameString = "ov::test::Stacked";
    Status Clone(abi::IVariant**) noexcept override { return STATUS_OK; }
};

TEST(InterfaceSlots, DestructorAndMixinHooksFollowTheMainInterface) {
    // ICloneable ends at slot 8; the destructor takes slots 9 and 10.
    EXPECT_EQ(SlotOf(&Stacked::Clone), 8u);
    EXPECT_EQ(SlotOf(&Stacked::FirstHook), 11u);
    EXPECT_EQ(SlotOf(&Stacked::SecondHook), 12u);
    auto* object = new Stacked;
    EXPECT_EQ(object->GetRefCount(), 1u);
    EXPECT_EQ(object->FirstHook() + object->SecondHook(), 83);
    EXPECT_EQ(object->Release(), 0u);
}

}  // namespace
