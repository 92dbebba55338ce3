// The material wrapper: name, type and ID, parameter objects by name, index and list,
// value records with and without default textures, commits, and failures.
#include "VrelMaterial.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VrelParameter.h"
#include "WrapperTestSupport.h"
#include "ov/common/api/UuidText.h"

namespace tovanel::testing {
namespace {

using namespace ov::common;
using ov::vrel::ColorTexture2DView;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// With this flag GetParameters puts a parameter object into each entry; without it the entries
// carry names only.
constexpr uint32_t CREATE_PARAMETER_OBJECTS = 1;
// With this flag the Ex reads may change the material: Albedo or Normal without a texture gets one
// before it is read.
constexpr uint32_t CREATE_DEFAULT_TEXTURE = 2;

// A failed lookup stores nothing, so the returned pointer is then null and the failure is already
// recorded.
ComPtr<IVrelParameter> ParameterByName(VrelMaterial& material, const char16_t* name) {
    ComPtr<IVrelParameter> parameter;
    EXPECT_EQ(material.GetParameterByName(name, parameter.put()), platform::S_OK);
    return parameter;
}

// Copies the viewed characters into a string of its own, so the result does not depend on the
// object that GetName returned.
std::u16string NameOf(IVrelParameter& parameter) { return std::u16string(parameter.GetName().View()); }

using VrelMaterialTest = WrapperTest;

TEST_F(VrelMaterialTest, NameTypeAndIdOfANewMaterial) {
    EXPECT_TRUE(material->IsValid());
    EXPECT_EQ(material->GetName(), "");
    EXPECT_EQ(material->GetType().View(), u"VrelStandard");
    const MaterialIdRecord id = material->GetMaterialID();
    EXPECT_EQ(UuidToString(id.uuid), "1ebde135-01e3-6fc8-a11e-ebaff3e1605d");
    EXPECT_EQ(id.value, 0x10000u);

    // Names go in as UTF-16 and come out as UTF-8: the single unit U+00FC is read back as the two
    // bytes C3 BC.
    EXPECT_EQ(material->SetName(u"Gr\u00fcn"), platform::S_OK);
    EXPECT_EQ(material->GetName(), "Gr\xc3\xbcn");
}

TEST_F(VrelMaterialTest, EmptyOrNullNameIsRefusedAndTheOldNameStays) {
    ASSERT_EQ(material->SetName(u"Steel"), platform::S_OK);
    // The cast gives both items the type const char16_t*. With a bare nullptr the list would have
    // no common type to deduce, and the loop would not compile.
    for (const char16_t* name : {u"", static_cast<const char16_t*>(nullptr)}) {
        // Cleared in each round, so that the text compared below comes from this call alone.
        debug.Clear();
        EXPECT_EQ(material->SetName(name), platform::E_FAIL);
        EXPECT_EQ(material->GetName(), "Steel");
        // The debugger output gets the text of the failed library call and a newline. Null and
        // empty names both reach that call and give the same line.
        EXPECT_EQ(debug.Text(), "Interface<Self>()->SetName(name.data(), name.size())\n");
    }
}

TEST_F(VrelMaterialTest, ParameterObjectsByNameAndIndex) {
    const ComPtr<IVrelParameter> ior = ParameterByName(*material, u"IOR");
    EXPECT_EQ(ior->GetIndex(), 16u);
    EXPECT_EQ(ior->GetType(), int32_t(TYPE_FLOAT));

    ComPtr<IVrelParameter> last;
    // Indexes run from 0 to 31, so this is the last one that succeeds.
    ASSERT_EQ(material->GetParameterByIndex(31, last.put()), platform::S_OK);
    EXPECT_EQ(NameOf(*last), u"V Decal Extents");

    // Name and index are valid here, so the refusal is due to the null out pointer alone. It
    // answers E_INVALIDARG, where an unknown parameter answers E_FAIL.
    EXPECT_EQ(material->GetParameterByName(u"IOR", nullptr), platform::E_INVALIDARG);
    EXPECT_EQ(material->GetParameterByIndex(0, nullptr), platform::E_INVALIDARG);
}

TEST_F(VrelMaterialTest, UnknownParametersFailWithTheLibraryTextAndStoreNothing) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        HRESULT (*call)(VrelMaterial&, IVrelParameter**);
        const char* text;
    };
    // Lookups by name and by index print different library texts. Names are compared with case, so
    // "ior" fails although "IOR" exists, and -1 fails just as 32 does, the first index past the
    // end.
    const Case cases[] = {
        {"name in lower case", [](VrelMaterial& m, IVrelParameter** out) { return m.GetParameterByName(u"ior", out); },
         "Interface<Self>()->GetParameter(name.data(), name.size(), &ip)\n"},
        {"null name", [](VrelMaterial& m, IVrelParameter** out) { return m.GetParameterByName(nullptr, out); },
         "Interface<Self>()->GetParameter(name.data(), name.size(), &ip)\n"},
        {"index 32", [](VrelMaterial& m, IVrelParameter** out) { return m.GetParameterByIndex(32, out); },
         "Interface<Self>()->GetParameter(index, &ip)\n"},
        {"index -1", [](VrelMaterial& m, IVrelParameter** out) { return m.GetParameterByIndex(-1, out); },
         "Interface<Self>()->GetParameter(index, &ip)\n"},
    };
    for (const Case& c : cases) {
        debug.Clear();
        // A marker address that is never dereferenced. Starting from null would not show whether a
        // failed call had overwritten the caller's pointer with null.
        auto* untouched = reinterpret_cast<IVrelParameter*>(0x1);
        IVrelParameter* out = untouched;
        EXPECT_EQ(c.call(*material, &out), platform::E_FAIL) << c.what;
        EXPECT_EQ(out, untouched) << c.what;
        EXPECT_EQ(debug.Text(), c.text) << c.what;
    }
}

TEST_F(VrelMaterialTest, LoadParameterEntryReplacesTheEntrysParameter) {
    ParameterListEntry entry(u"Roughness");
    // The entry starts with the object of another parameter, index 16, so that index 2 below
    // proves the replacement.
    ASSERT_EQ(material->GetParameterByName(u"IOR", &entry.parameter), platform::S_OK);

    EXPECT_EQ(material->LoadParameterEntry(entry), platform::S_OK);
    ASSERT_NE(entry.parameter, nullptr);
    EXPECT_EQ(entry.parameter->GetIndex(), 2u);

    entry.name = u"Nothing";
    EXPECT_EQ(material->LoadParameterEntry(entry), platform::E_FAIL);
    // A failed load clears the object the entry held, whereas GetParameterByName leaves the
    // caller's pointer untouched on failure.
    EXPECT_EQ(entry.parameter, nullptr);
}

TEST_F(VrelMaterialTest, ParameterListsWithAndWithoutObjects) {
    // Starts with three blank entries: the call has to replace them, since appending would give 35
    // instead of 32.
    std::vector<ParameterListEntry> list(3);
    EXPECT_EQ(material->GetParameters(list, 0), platform::S_OK);
    ASSERT_EQ(list.size(), 32u);
    EXPECT_EQ(list.front().name, u"Albedo");
    EXPECT_EQ(list[23].name, u"Emission Intensity");
    EXPECT_EQ(list.back().name, u"V Decal Extents");
    for (const ParameterListEntry& entry : list) EXPECT_EQ(entry.parameter, nullptr);

    const int32_t before = LiveObjectCount;
    // The extra bit 4 neither fails the call nor suppresses the objects: 1 | 4 = 5 still contains
    // the flag for creating them.
    EXPECT_EQ(material->GetParameters(list, CREATE_PARAMETER_OBJECTS | 4), platform::S_OK);
    ASSERT_EQ(list.size(), 32u);
    for (uint32_t i = 0; i < list.size(); ++i) {
        ASSERT_NE(list[i].parameter, nullptr);
        EXPECT_EQ(list[i].parameter->GetIndex(), i);
        EXPECT_EQ(NameOf(*list[i].parameter), list[i].name);
    }
    EXPECT_EQ(LiveObjectCount, before + 32);
    // Each entry owns a reference to its parameter object, so clearing the list alone brings the
    // live count back down by 32.
    list.clear();
    EXPECT_EQ(LiveObjectCount, before);
}

TEST_F(VrelMaterialTest, PlainReadsGiveRecordsAndFailedLookupsUndefinedOnes) {
    EXPECT_THAT(material->GetParameterValueByName(u"Roughness").values, ElementsAre(0.05f));
    EXPECT_THAT(material->GetParameterValueByIndex(16).values, ElementsAre(1.5f));

    // These reads return a record and no HRESULT, so a failed lookup can be told only by type 0
    // and the text "[UNDEFINED]".
    const ParameterVariant byName = material->GetParameterValueByName(u"Nothing");
    EXPECT_EQ(byName.type, 0);
    EXPECT_THAT(byName.name, IsEmpty());
    EXPECT_EQ(byName.text, "[UNDEFINED]");
    const ParameterVariant byIndex = material->GetParameterValueByIndex(-1);
    EXPECT_EQ(byIndex.text, "[UNDEFINED]");
    // One line for each failed lookup, in call order. The successful reads at the top wrote
    // nothing.
    EXPECT_EQ(debug.Text(),
              "Interface<Self>()->GetParameter(name.data(), name.size(), &ip)\n"
              "Interface<Self>()->GetParameter(index, &ip)\n");
}

TEST_F(VrelMaterialTest, ExReadsGiveAlbedoAndNormalADefaultTexture) {
    // Without the flag the Ex read behaves like a plain one: it returns the uniform colour and
    // leaves the parameter as it was.
    const ParameterVariant plain = material->GetParameterValueByNameEx(u"Albedo", 0);
    EXPECT_THAT(plain.values, ElementsAre(0.8f, 0.8f, 0.8f));
    EXPECT_TRUE(View().Albedo().HasUniformValue());

    // This read has a side effect: the uniform colour gives way to a new texture, which later
    // plain reads then return as well.
    const ParameterVariant albedo = material->GetParameterValueByNameEx(u"Albedo", CREATE_DEFAULT_TEXTURE);
    EXPECT_EQ(albedo.type, int32_t(TYPE_INTERFACE));
    EXPECT_TRUE(ObjectAs<IVrelTexture2D>(albedo, IID_IVrelTexture2D));
    EXPECT_EQ(View().Albedo().GetValueSourceTypeName(), "ColorTexture2D");
    EXPECT_TRUE(ObjectAs<IVrelTexture2D>(material->GetParameterValueByName(u"Albedo"), IID_IVrelTexture2D));

    // A texture already there stays.
    const auto texture = View().Albedo().GetValueSource<ColorTexture2DView>();
    EXPECT_EQ(material->GetParameterValueByIndexEx(0, CREATE_DEFAULT_TEXTURE).type, int32_t(TYPE_INTERFACE));
    // Comparing the library objects shows that the second read kept the texture; checking the type
    // name alone would also pass for a new one.
    EXPECT_EQ(View().Albedo().GetValueSource<ColorTexture2DView>().Get(), texture.Get());

    // Index 5 is Normal, which gets a normal map texture and not the colour texture that Albedo
    // gets.
    const ParameterVariant normal = material->GetParameterValueByIndexEx(5, CREATE_DEFAULT_TEXTURE);
    EXPECT_EQ(normal.type, int32_t(TYPE_INTERFACE));
    EXPECT_EQ(View().Normal().GetValueSourceTypeName(), "NormalMapTexture2D");

    // Other parameters, and the names compared exactly, are left alone.
    EXPECT_THAT(material->GetParameterValueByIndexEx(1, CREATE_DEFAULT_TEXTURE).values, ElementsAre(0.0f));
    // The name contains "Normal" but is another parameter, so it keeps its uniform vector.
    EXPECT_THAT(material->GetParameterValueByNameEx(u"Clear Coat Normal", CREATE_DEFAULT_TEXTURE).values,
                ElementsAre(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(material->GetParameterValueByNameEx(u"albedo", CREATE_DEFAULT_TEXTURE).text, "[UNDEFINED]");
    EXPECT_TRUE(View().Metallic().HasUniformValue());
    EXPECT_TRUE(View().ClearCoatNormal().HasUniformValue());
}

TEST_F(VrelMaterialTest, CommitCommitsDeferredChanges) {
    // Commit mode 1 defers changes: the write below succeeds but leaves the parameter marked as
    // modified until the material is committed.
    ASSERT_EQ(View().Get()->SetCommitMode(1), STATUS_OK);
    const ComPtr<IVrelParameter> roughness = ParameterByName(*material, u"Roughness");
    ASSERT_EQ(roughness->SetValue(FloatRecord({0.3f})), platform::S_OK);
    EXPECT_TRUE(roughness->IsModified());

    EXPECT_EQ(material->Commit(), platform::S_OK);
    // The parameter object was fetched before the commit and still sees its effect, as it reads
    // its state from the library.
    EXPECT_FALSE(roughness->IsModified());
    EXPECT_THAT(roughness->GetValue().values, ElementsAre(0.3f));
}

}  // namespace
}  // namespace tovanel::testing
