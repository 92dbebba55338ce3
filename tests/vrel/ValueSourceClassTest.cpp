// What the texture spaces, textures and emission distributions share as value sources:
// their values written and read back through the archives, change notifications passed up
// to the owner of the outermost one, and commits passed down to the innermost.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VrelTestSupport.h"
#include "ov/common/api/UuidText.h"

namespace {

using namespace ov::vrel::testing;
using namespace ov::vrel::abi;
using ov::common::STATUS_OK;

TEST(ValueSourceClasses, EveryClassReadsBackWhatItWroteAtVersions1000And999) {
    for (const Uuid& id : ValueSourceClassIds()) {
        const auto original = NewObject(id);
        ASSERT_TRUE(original);
        SCOPED_TRACE(ClassNameOf(original.Get()));
        const std::string defaults = DescribeObject(original.Get());
        ChangeEveryValue(original.Get());
        const std::string changed = DescribeObject(original.Get());
        ASSERT_NE(changed, defaults);
        const std::string text = WriteValue(original.Get());
        // Older documents go to the older reader: the textures' legacy reader, the default
        // (current) reader for the others; from version 310 on they carry everything.
        for (int version : {1000, 999}) {
            SCOPED_TRACE(version);
            const auto read = ReadValue(WithVersion(text, version));
            ASSERT_TRUE(read) << text;
            EXPECT_NE(read.Get(), original.Get());
            EXPECT_EQ(DescribeObject(read.Get()), changed) << text;
        }
    }
}

TEST(ValueSourceClasses, AnObjectDefaultIsANewObjectOwnedByItsParameterAlone) {
    struct Case {
        Uuid holder;
        const char* parameter;
        Uuid held;
    };
    const Case cases[] = {
        {IGlobalTextureSpaceTransform2D::InterfaceId, "Texture Coordinates Source",
         IBoxTextureSpace::InterfaceId},
        {IColorTexture2D::InterfaceId, "Texture Space", ILocalTextureSpaceTransform2D::InterfaceId},
        {IFloatTexture2D::InterfaceId, "Texture Space", ILocalTextureSpaceTransform2D::InterfaceId},
        {INormalMapTexture2D::InterfaceId, "Texture Space", ILocalTextureSpaceTransform2D::InterfaceId},
    };
    for (const Case& c : cases) {
        const auto holder = NewObject(c.holder);
        const auto another = NewObject(c.holder);
        SCOPED_TRACE(ClassNameOf(holder.Get()));
        IParameter* const parameter = ParameterOf(holder.Get(), c.parameter);
        IInterface* const held = ObjectIn(parameter);
        ASSERT_NE(held, nullptr);
        EXPECT_NE(held, ObjectIn(ParameterOf(another.Get(), c.parameter))) << "each object has its own";
        // The same object, with the defaults of its class, in the default, committed and
        // current values, which hold its only references.
        EXPECT_EQ(DescribeObject(held), DescribeObject(NewObject(c.held).Get()));
        EXPECT_EQ(ObjectIn(parameter, IParameter::DEFAULT_VALUE), held);
        EXPECT_EQ(ObjectIn(parameter, IParameter::COMMITTED_VALUE), held);
        EXPECT_EQ(held->GetRefCount(), 3u);
        IParameter* owner = nullptr;
        ASSERT_EQ(InterfaceRef<cabi::IValueSource>::QueryFrom(held)->GetOwner(&owner), STATUS_OK);
        EXPECT_EQ(owner, parameter);
    }
}

// The collection a parameter belongs to.
IParameterCollection* CollectionOfParameter(IParameter* parameter) {
    IParameterCollection* collection = nullptr;
    EXPECT_EQ(parameter->GetCollection(&collection), STATUS_OK);
    return collection;
}

bool IsModified(IParameter* parameter) {
    bool modified = false;
    EXPECT_EQ(parameter->IsModified(&modified), STATUS_OK);
    return modified;
}

bool HasChanges(TestOwner* owner) {
    bool changes = false;
    EXPECT_EQ(owner->HasChanges(&changes), STATUS_OK);
    return changes;
}

TEST(ValueSourceClasses, ChangesReachTheOwnersHandlerAndCommitsReachTheInnermostSource) {
    struct Case {
        const char* ownerParameter;
        Uuid source;
        const char* changed;  // path from the source to the parameter that changes
    };
    const Case cases[] = {
        {"Emission", IDiffuseEmission::InterfaceId, "Intensity"},
        {"Emission", IGoniometricEmission::InterfaceId, "Profile Rotation"},
        {"Albedo", IColorTexture2D::InterfaceId, "Gamma"},
        {"Albedo", IColorTexture2D::InterfaceId, "Texture Space/Rotation"},
        {"Texture Space", IGlobalTextureSpaceTransform2D::InterfaceId, "Scale"},
        {"Texture Space", IGlobalTextureSpaceTransform2D::InterfaceId, "Texture Coordinates Source/Scale"},
    };
    for (const Case& c : cases) {
        for (const bool deferred : {false, true}) {
            SCOPED_TRACE(::testing::Message()
                         << c.ownerParameter << " holding " << ov::common::UuidToString(c.source) << ", "
                         << c.changed << (deferred ? ", deferred" : ", immediate"));
            const auto owner = MakeOwner(deferred);
            const auto source = NewObject(c.source);
            IParameter* const held = owner->Parameter(c.ownerParameter);
            SetObject(static_cast<IParameterCollection*>(owner.Get()), c.ownerParameter, source.Get());
            IParameter* ownerOfSource = nullptr;
            ASSERT_EQ(InterfaceRef<cabi::IValueSource>::QueryFrom(source)->GetOwner(&ownerOfSource),
                      STATUS_OK);
            EXPECT_EQ(ownerOfSource, held);
            owner->Commit();
            owner->changes.clear();

            IParameter* const parameter = ParameterAtPath(source.Get(), c.changed);
            ASSERT_NE(parameter, nullptr);
            const std::string before = Describe(ValueOf(parameter));
            const VariantHandle other = OtherValue(parameter);
            const std::string after = Describe(other);
            SetValue(parameter, other);

            // Told once, with the innermost source's collection and parameter.
            ASSERT_EQ(owner->changes.size(), 1u);
            EXPECT_EQ(owner->changes[0].collection, CollectionOfParameter(parameter));
            EXPECT_EQ(owner->changes[0].parameter, NameOf(parameter));
            EXPECT_EQ(Describe(ValueOf(parameter)), after);
            EXPECT_EQ(Describe(ValueOf(parameter, IParameter::COMMITTED_VALUE)), deferred ? before : after);
            EXPECT_EQ(IsModified(parameter), deferred);
            EXPECT_EQ(HasChanges(owner.Get()), deferred);

            // The owner's commit runs down through every source that holds the parameter.
            owner->Commit();
            EXPECT_EQ(Describe(ValueOf(parameter, IParameter::COMMITTED_VALUE)), after);
            EXPECT_FALSE(IsModified(parameter));
            EXPECT_FALSE(HasChanges(owner.Get()));
        }
    }
}

}  // namespace
