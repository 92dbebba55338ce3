// Creation of common objects by interface id, and the library version text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "VariantTestObjects.h"
#include "ov/common/api/CommonObjects.h"
#include "ov/common/api/abi/IArchive.h"
#include "ov/common/api/abi/IParameter.h"
#include "ov/common/api/abi/ISerializable.h"
#include "ov/common/api/abi/IVariant.h"
#include "ov/vrel/api/abi/Interfaces.h"

namespace {

using namespace ov::common;
using variant_test::Owned;
namespace abi = ov::common::abi;

// Asks for an object by the variant's own id and by three ids the variant also answers to.
// Whichever id is used, the result must be the same kind of empty variant.
TEST(CreateCommonObject, VariantIdsMakeAnEmptyVariant) {
    const std::pair<const char*, Uuid> ids[] = {
        {"IVariant", abi::IVariant::InterfaceId},
        {"ICloneable", abi::ICloneable::InterfaceId},
        {"ISerializable", abi::ISerializable::InterfaceId},
        {"IInterface", abi::IInterface::InterfaceId},
    };
    for (const auto& [name, id] : ids) {
        SCOPED_TRACE(name);
        Owned<abi::IInterface> object(CreateCommonObject(id));
        ASSERT_NE(object, nullptr);
        // The object arrives with one reference, held here by the Owned wrapper.
        EXPECT_EQ(object->GetRefCount(), 1u);
        Uuid classId;
        EXPECT_EQ(object->GetClassUUID(&classId), STATUS_OK);
        // The class id names the object made, not the id asked for, so it stays IVariant's even
        // when ICloneable was requested.
        EXPECT_EQ(classId, abi::IVariant::InterfaceId);
        const char* className = nullptr;
        size_t length = 0;
        EXPECT_EQ(object->GetClassNameString(&className, &length), STATUS_OK);
        // Building the string from the returned length makes a wrong length fail as well as wrong
        // text.
        EXPECT_EQ(std::string(className, length), "ov::common::Variant");

        // The answer is the main face, so it is the IVariant pointer itself.
        void* face = nullptr;
        ASSERT_EQ(object->QueryInterface(abi::IVariant::InterfaceId, &face), STATUS_OK);
        EXPECT_EQ(face, static_cast<void*>(object.get()));
        // The successful query added a reference, and this wrapper takes it over.
        Owned<abi::IVariant> variant(static_cast<abi::IVariant*>(face));
        // Starts as something other than the expected TYPE_VOID, so a GetType that wrote nothing
        // would fail.
        DataType type = TYPE_BOOL;
        EXPECT_EQ(variant->GetType(&type), STATUS_OK);
        EXPECT_EQ(type, TYPE_VOID);
        // One reference for object and one for variant, counted while both are still held.
        EXPECT_EQ(object->GetRefCount(), 2u);
    }
}

TEST(CreateCommonObject, EveryCallMakesANewObject) {
    Owned<abi::IInterface> first(CreateCommonObject(abi::IVariant::InterfaceId));
    Owned<abi::IInterface> second(CreateCommonObject(abi::IVariant::InterfaceId));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Both objects are alive here, so different addresses prove two objects.
    EXPECT_NE(first.get(), second.get());
}

TEST(CreateCommonObject, ArchiveFactoryIdsMakeANewFactoryEachTime) {
    const std::pair<const char*, Uuid> ids[] = {
        {"IInputArchiveFactory", abi::v1_3s::IInputArchiveFactory::InterfaceId},
        {"IOutputArchiveFactory", abi::v1_3s::IOutputArchiveFactory::InterfaceId},
    };
    for (const auto& [name, id] : ids) {
        SCOPED_TRACE(name);
        Owned<abi::IInterface> first(CreateCommonObject(id));
        Owned<abi::IInterface> second(CreateCommonObject(id));
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(first.get(), second.get());
        EXPECT_EQ(first->GetRefCount(), 1u);
        Uuid classId;
        EXPECT_EQ(first->GetClassUUID(&classId), STATUS_OK);
        // Unlike the variant ids above, each factory id is also the class id of the object it
        // makes.
        EXPECT_EQ(classId, id);
    }
}

// Ids that exist but belong to no object that can be created this way get the same null as an
// unknown or nil id.
TEST(CreateCommonObject, IdsOfNoCommonObjectAnswerNull) {
    const std::pair<const char*, Uuid> ids[] = {
        {"IParameter", abi::IParameter::InterfaceId},
        {"IParameterExt", abi::v1_3s::IParameterExt::InterfaceId},
        {"IMaterial", ov::vrel::abi::IMaterial::InterfaceId},
        {"IMaterialFactory", ov::vrel::abi::IMaterialFactory::InterfaceId},
        {"IObjectFactory", abi::v1_3s::IObjectFactory::InterfaceId},
        {"IInputArchive", abi::v1_3s::IInputArchive::InterfaceId},
        {"IOutputArchive", abi::v1_3s::IOutputArchive::InterfaceId},
        {"unknown", MakeUuid(0x12345678, 0x9abc, 0x5def, 0x80, 0x00, 0x1111, 0x22223333)},
        {"nil", Uuid{}},
    };
    for (const auto& [name, id] : ids) EXPECT_EQ(CreateCommonObject(id), nullptr) << name;
}

TEST(LibraryVersion, IsTheStaticVersionText) {
    const char* version = GetLibraryVersionString();
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version, "1.3.2.160121");
    // Compares pointers, not text: repeated calls return the same storage.
    EXPECT_EQ(GetLibraryVersionString(), version);
}

}  // namespace
