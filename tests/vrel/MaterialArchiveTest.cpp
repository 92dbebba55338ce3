/*
 * Tests that write materials to JSON text or a file, read them back, and compare the result with
 * golden text, expected values or an expected status. Most of them follow one path: a stored
 * legacy document or a freshly written material is edited as plain text, passed to ReadFromString
 * with a mode, and the returned view is inspected. The edits depend on exact spelling and spacing,
 * so a change in the writer's format or in the legacy data files can break a test before any
 * reading happens. Documents of version 1000 and up are strict in varying degrees, while versions
 * 305, 350 and 360 exercise conversions of older records and the handling of material ids.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

#include "MaterialTestSupport.h"
#include "ov/common/api/CommonObjects.h"
#include "ov/common/api/UuidText.h"
#include "ov/common/api/abi/IArchive.h"
#include "ov/vrel/api/LibraryObjects.h"

namespace {

using namespace ov::vrel::testing;
using namespace ov::vrel;
using ov::common::abi::IInterface;
using ov::common::abi::v1_3s::IInputArchive;
using ov::common::abi::v1_3s::IInputArchiveFactory;

// A new library object as a typed view.
template <class View>
View NewObject() {
    // The object is created from the interface id of the view, then queried for that same
    // interface, so the view type alone selects what is made. The tests use this for values that
    // are put into a material's parameters.
    const InterfaceRef<IInterface> object(CreateLibraryObject(View::InterfaceType::InterfaceId));
    return View(InterfaceRef<typename View::InterfaceType>::QueryFrom(object));
}

// Wraps the value in a variant typed as a 32-bit integer, which is what the Channel parameters are
// read back as. The parameter is changed in place, so callers can pass the accessor of an object
// that is already attached to a material.
void SetInt(ParameterHandle& parameter, int32_t value) {
    VariantHandle v = VariantHandle::Create();
    v.SetInt32(value);
    parameter.SetValue(v);
}

// The text with its first occurrence of `from` replaced (which must be there).
std::string Replace(std::string text, std::string_view from, std::string_view to) {
    // Only the first match is edited, so `from` has to be specific enough that nothing earlier in
    // the document matches it. A missing match is recorded as a test failure, but the unchanged
    // text is still returned; ASSERT_NE cannot be used in a function that returns a value.
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Erases from the newline before the match up to, but not including, the newline after it, so the
// neighbouring lines stay separate: "a\nb\nc" without "b" becomes "a\nc". The match must not be on
// the first line, because there is no newline before it and erase would throw.
std::string RemoveLineWith(std::string text, std::string_view part) {
    const size_t at = text.find(part);
    EXPECT_NE(at, std::string::npos) << part;
    const size_t begin = text.rfind('\n', at);
    const size_t end = text.find('\n', at);
    text.erase(begin, end - begin);
    return text;
}

// Gives the UUID without the number that goes with it in the id, so tests can compare it with a
// nil Uuid or with the UUID of another read.
Uuid UuidOf(const MaterialView& material) { return material.GetMaterialID().uuid.Get(); }

std::string LegacyText(std::string_view name) { return ReadFile(DataPath(name)); }

// --- writing ------------------------------------------------------------------------------

TEST(MaterialArchiveTest, NewMaterialIsWrittenAsTheGoldenDocument) {
    // The comparison is exact, so member order, whitespace and number formatting all count, as do
    // the default parameter values. It also needs a new material to have the same id on each run.
    EXPECT_EQ(WriteToString(NewMaterial()), LegacyText("NewMaterial.vrel"));
}

TEST(MaterialArchiveTest, RoundTripInEveryModeKeepsNameIdAndValuesWithObjectsOfItsOwn) {
    MaterialView written = NewMaterial("Copper");
    SetColor(written.Albedo(), Color3f{{0.95f, 0.64f, 0.54f}});
    SetFloat(written.Metallic(), 1.0f);
    SetFloat(written.Roughness(), 0.35f);
    // The view refers to the object held by the material, not to a copy: setting Rotation through
    // it changes what is written below.
    auto space = written.TextureSpace().GetValueAs<GlobalTextureSpaceTransform2DView>();
    SetFloat(space.Rotation(), 30.0f);
    const std::string text = WriteToString(written);

    // A document of the current version that has no defects must read alike in all three modes.
    for (uint32_t mode : {0u, 1u, 2u}) {
        SCOPED_TRACE(mode);
        const MaterialView read = ReadFromString(text, mode);
        ASSERT_TRUE(read);
        EXPECT_EQ(read.GetName(), "Copper");
        EXPECT_EQ(IdText(read), IdText(written));
        // Reading sets parameters just as a user would, but a freshly read material must not
        // appear to have pending changes.
        EXPECT_FALSE(IsModified(read));
        EXPECT_FALSE(HasChanges(read));
        // Every value is the written one: the read material writes the same document.
        EXPECT_EQ(WriteToString(read), text);
        const auto readSpace = read.TextureSpace().GetValueAs<GlobalTextureSpaceTransform2DView>();
        ASSERT_TRUE(readSpace);
        // Equal values are not enough: the read material must have its own texture space, or
        // editing one material would change the other.
        EXPECT_NE(readSpace.Get(), space.Get());
        EXPECT_FLOAT_EQ(readSpace.Rotation().GetValueAs<float>(), 30.0f);
    }
}

TEST(MaterialArchiveTest, TexturesEmissionAndAChangedTextureSpaceAreWrittenAndReadBack) {
    MaterialView written = NewMaterial("Oak");
    // Each object gets values that differ from one another, so that a mix-up between parameters
    // would show in the text or in the checks below.
    auto albedo = NewObject<ColorTexture2DView>();
    albedo.Filename().SetValueAs(std::string("oak.png"));
    albedo.Gamma().SetValueAs(1.8f);
    written.Albedo().SetValueAs(albedo);
    auto roughness = NewObject<FloatTexture2DView>();
    roughness.Filename().SetValueAs(std::string("oak-rough.png"));
    written.Roughness().SetValueAs(roughness);
    auto emission = NewObject<GoniometricEmissionView>();
    emission.Intensity().SetValueAs(120.0f);
    emission.LightProfile().SetValueAs(std::string("lamp.ies"));
    written.EmissionIntensity().SetValueAs(emission);
    auto space = written.TextureSpace().GetValueAs<GlobalTextureSpaceTransform2DView>();
    SetFloat(space.Rotation(), 90.0f);
    auto uv = NewObject<UVTextureSpaceView>();
    SetInt(uv.Channel(), 2);
    // This nests an object two levels deep: the material holds the transform, and the transform
    // holds the UV source. Both levels have to come back from the text.
    space.TextureCoordinatesSource().SetValueAs(uv);
    const std::string text = WriteToString(written);

    const MaterialView read = ReadFromString(text, 0);
    ASSERT_TRUE(read);
    // Comparing the texts covers every written parameter at once; the checks after it show which
    // value is wrong when something is lost.
    EXPECT_EQ(WriteToString(read), text);
    // The parameter holds a texture instead of a colour, so the test asks for the source object
    // behind it.
    const auto readAlbedo = read.Albedo().GetValueSource<ColorTexture2DView>();
    ASSERT_TRUE(readAlbedo);
    EXPECT_NE(readAlbedo.Get(), albedo.Get());
    EXPECT_EQ(readAlbedo.Filename().GetValueAs<std::string>(), "oak.png");
    EXPECT_FLOAT_EQ(readAlbedo.Gamma().GetValueAs<float>(), 1.8f);
    EXPECT_EQ(read.Roughness().GetValueSource<FloatTexture2DView>().Filename().GetValueAs<std::string>(),
              "oak-rough.png");
    const auto readEmission = read.EmissionIntensity().GetValueSource<GoniometricEmissionView>();
    ASSERT_TRUE(readEmission);
    EXPECT_FLOAT_EQ(readEmission.Intensity().GetValueAs<float>(), 120.0f);
    EXPECT_EQ(readEmission.LightProfile().GetValueAs<std::string>(), "lamp.ies");
    const auto readSpace = read.TextureSpace().GetValueSource<GlobalTextureSpaceTransform2DView>();
    EXPECT_FLOAT_EQ(readSpace.Rotation().GetValueAs<float>(), 90.0f);
    const auto readUv = readSpace.TextureCoordinatesSource().GetValueSource<UVTextureSpaceView>();
    ASSERT_TRUE(readUv);
    EXPECT_EQ(readUv.Channel().GetValueAs<int32_t>(), 2);
}

// A document that could not be read back is never reported as written, and an earlier
// file under the same name stays as it was.
TEST(MaterialArchiveTest, AParameterThatCannotBeWrittenFailsTheWriteAndKeepsTheOldFile) {
    const std::string path = ::testing::TempDir() + "material-archive-unwritable.vrel";
    MaterialView good = NewMaterial("Good");
    // A valid file has to exist first, so that the failing write below has something it could
    // damage.
    ASSERT_EQ(GetMaterialFactory().WriteMaterialToFile(good.Get(), path.data(), path.size()), STATUS_OK);
    const std::string before = ReadFile(path);
    ASSERT_FALSE(before.empty());

    MaterialView bad = NewMaterial("Bad");
    // JSON has no notation for NaN, so this single parameter makes the whole material unwritable.
    SetFloat(bad.Roughness(), std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(GetMaterialFactory().WriteMaterialToFile(bad.Get(), path.data(), path.size()), STATUS_ERROR);
    // The old content must be intact after the failure, so the target must not be truncated or
    // partly overwritten before the write is known to succeed.
    EXPECT_EQ(ReadFile(path), before);
    Status status = STATUS_OK;
    // Writing to a string follows the same rule: it reports the error and hands out no partial
    // text.
    EXPECT_EQ(WriteToString(bad, &status), "");
    EXPECT_EQ(status, STATUS_ERROR);
    std::remove(path.c_str());
}

// --- reading documents of version 1000 and newer ----------------------------------------

struct DocumentCase {
    const char* what;
    std::function<std::string(const std::string&)> edit;  // of the document of the material below
    // Indexed directly by the mode number, so the order of the entries matters.
    Status expected[3];                                    // in modes 0, 1 and 2
};

// The table shows how version and mode combine. Version 1000 is read in each mode, 1050 and 1099
// only in modes 0 and 1, and 1100 and 2000 in none. An unreadable parameter is tolerated only in
// mode 0 and only in a newer document such as 1050; at 1000 it is an error in all modes.
TEST(MaterialArchiveTest, VersionsAndModesDecideWhetherADocumentIsRead) {
    MaterialView written = NewMaterial("First");
    SetFloat(written.Metallic(), 0.75f);
    const std::string text = WriteToString(written);
    const auto rootVersion = [](int version) {
        // The inner lambda copies `version` because it is called after rootVersion has returned.
        // Since Replace edits the first match, the root version must come before the Versions
        // array in the written text.
        return [version](const std::string& t) { return Replace(t, "\"Version\": 1000", "\"Version\": " + std::to_string(version)); };
    };
    const auto badRoughness = [](const std::string& t) {
        // This long number is the float 0.05 printed as a double, the default Roughness of a new
        // material. Putting a string there keeps the JSON valid but makes the value unusable as a
        // float.
        return Replace(t, "\"Data\": 0.05000000074505806", "\"Data\": \"rough\"");
    };
    // Copies the text between the brackets of the Materials array, renames the copy to "Second"
    // and appends it after a comma. The last ']' of the document must be the one that closes
    // Materials. The expected name "First" then shows that the first element is the one returned.
    const auto twoMaterials = [](const std::string& t) {
        const size_t open = t.find('[', t.find("\"Materials\""));
        const size_t close = t.rfind(']');
        const std::string second = Replace(t.substr(open + 1, close - open - 1), "\"First\"", "\"Second\"");
        return t.substr(0, close) + "," + second + t.substr(close);
    };
    // Missing required members fail in each mode, even at version 1050, so the leniency of mode 0
    // covers parameter values but not the document's structure. The refused MID has seven digits
    // in its last group instead of eight.
    const DocumentCase cases[] = {
        {"1000", [](const std::string& t) { return t; }, {STATUS_OK, STATUS_OK, STATUS_OK}},
        {"1000 with Versions[0].Version 999",
         [](const std::string& t) {
             // Starting at "Versions" skips the root version, so only the inner entry changes. The
             // 15 below is the length of the replaced text, `"Version": 1000` with its quotes.
             const size_t inner = t.find("\"Version\": 1000", t.find("\"Versions\""));
             return t.substr(0, inner) + "\"Version\": 999" + t.substr(inner + 15);
         },
         {STATUS_ERROR, STATUS_ERROR, STATUS_ERROR}},
        {"1050", rootVersion(1050), {STATUS_OK, STATUS_OK, STATUS_ERROR}},
        {"1099", rootVersion(1099), {STATUS_OK, STATUS_OK, STATUS_ERROR}},
        {"1100", rootVersion(1100), {STATUS_ERROR, STATUS_ERROR, STATUS_ERROR}},
        {"2000", rootVersion(2000), {STATUS_ERROR, STATUS_ERROR, STATUS_ERROR}},
        {"1050 with a bad Roughness", [&](const std::string& t) { return badRoughness(rootVersion(1050)(t)); },
         {STATUS_OK, STATUS_ERROR, STATUS_ERROR}},
        {"1000 with a bad Roughness", badRoughness, {STATUS_ERROR, STATUS_ERROR, STATUS_ERROR}},
        {"1000 without MID", [](const std::string& t) { return RemoveLineWith(t, "\"MID\""); },
         {STATUS_ERROR, STATUS_ERROR, STATUS_ERROR}},
        {"1050 without MID", [&](const std::string& t) { return RemoveLineWith(rootVersion(1050)(t), "\"MID\""); },
         {STATUS_ERROR, STATUS_ERROR, STATUS_ERROR}},
        {"1000 with a refused MID", [](const std::string& t) { return Replace(t, "-00010000\"", "-0010000\""); },
         {STATUS_ERROR, STATUS_ERROR, STATUS_ERROR}},
        {"without Version String", [](const std::string& t) { return RemoveLineWith(t, "\"Version String\""); },
         {STATUS_ERROR, STATUS_ERROR, STATUS_ERROR}},
        {"without Name", [](const std::string& t) { return RemoveLineWith(t, "\"Name\""); },
         {STATUS_ERROR, STATUS_ERROR, STATUS_ERROR}},
        {"two materials", twoMaterials, {STATUS_OK, STATUS_OK, STATUS_OK}},
        {"an empty Materials array",
         [](const std::string&) { return std::string(R"({"Version": 1000, "Version String": "1", "Materials": []})"); },
         {STATUS_ERROR, STATUS_ERROR, STATUS_ERROR}},
        {"Materials as an object",
         [](const std::string&) { return std::string(R"({"Version": 1000, "Version String": "1", "Materials": {}})"); },
         {STATUS_ERROR, STATUS_ERROR, STATUS_ERROR}},
    };
    for (const DocumentCase& c : cases) {
        const std::string document = c.edit(text);
        for (uint32_t mode : {0u, 1u, 2u}) {
            SCOPED_TRACE(::testing::Message() << c.what << ", mode " << mode);
            Status status = STATUS_OK;
            const MaterialView read = ReadFromString(document, mode, &status);
            EXPECT_EQ(status, c.expected[mode]);
            // The remaining checks need a material, which a refused document does not give.
            if (status != STATUS_OK) continue;
            EXPECT_EQ(read.GetName(), "First");
            EXPECT_EQ(IdText(read), IdText(written));
            EXPECT_FLOAT_EQ(read.Metallic().GetValueAs<float>(), 0.75f);
            // This also holds for version 1050 with a bad Roughness in mode 0: the unreadable
            // value is skipped and the default of 0.05 stays.
            EXPECT_FLOAT_EQ(read.Roughness().GetValueAs<float>(), 0.05f);
        }
    }
}

// --- legacy documents ---------------------------------------------------------------------

struct LegacyTintCase {
    const char* what;
    std::function<std::string(const std::string&)> edit;  // of Legacy305.vrel
    Status expected;
    // The tint colours and the rotation are compared only when the status is STATUS_OK; rows that
    // expect an error carry filler values.
    Color3f specularTint;
    Color3f sheenTint;
    float rotation;  // of the texture space: 45 when the old record was taken
};

// Version 305 stores tints as single floats, which become colours computed from the albedo. The
// specular tint is a mix from white towards the albedo, and the sheen tint is the albedo divided
// by its largest component. Metallic decides whether the specular tint is converted at all.
TEST(MaterialArchiveTest, Version305ConvertsTintsAndTheOldTextureSpaceRecord) {
    const std::string text = LegacyText("Legacy305.vrel");
    const auto albedo = [](const char* data) {
        return [data](const std::string& t) { return Replace(t, "[0.2, 0.4, 0.6]", data); };
    };
    const auto metallic = [](const char* record) {
        return [record](const std::string& t) {
            // The record is inserted as raw JSON, which lets a case replace the float with a
            // texture object or a null interface.
            return Replace(t, R"("Metallic": {"Type": "FLOAT", "Data": 0.0})", std::string("\"Metallic\": ") + record);
        };
    };
    const Color3f white{{1.0f, 1.0f, 1.0f}};
    // White mixed halfway with the albedo (0.2, 0.4, 0.6), since the stored tint is 0.5: for red,
    // 1 + 0.5 * (0.2 - 1) = 0.6.
    const Color3f specular{{0.6f, 0.7f, 0.8f}};
    // The albedo divided by its largest component, 0.6. An albedo of (0.2, 0.4, 0.8) gives (0.25,
    // 0.5, 1) in the same way, but the nearly black (0, 0, 0.0005) is not scaled up and gives
    // white.
    const Color3f sheen{{0.2f / 0.6f, 0.4f / 0.6f, 1.0f}};
    // A constant metallic of 1.0 or a null interface makes the specular tint white, while a
    // texture leaves the normal conversion in place. The last rows concern the texture space
    // record: a class name in other case, an unknown type word or a missing Channel drops the
    // whole record, so rotation stays 0, yet the material itself is still read.
    const LegacyTintCase cases[] = {
        {"as stored", [](const std::string& t) { return t; }, STATUS_OK, specular, sheen, 45.0f},
        {"albedo (0.2, 0.4, 0.8)", albedo("[0.2, 0.4, 0.8]"), STATUS_OK, Color3f{{0.6f, 0.7f, 0.9f}},
         Color3f{{0.25f, 0.5f, 1.0f}}, 45.0f},
        {"albedo (0, 0, 0.0005)", albedo("[0.0, 0.0, 0.0005]"), STATUS_OK, Color3f{{0.5f, 0.5f, 0.50025f}}, white,
         45.0f},
        {"metallic 1.0", metallic(R"({"Type": "FLOAT", "Data": 1.0})"), STATUS_OK, white, sheen, 45.0f},
        {"metallic from a texture",
         metallic(R"({"Type": "INTERFACE", "Data": {"$Class": "ov::vrel::FloatTexture2D",
                     "$UUID": "0ebbb809-65bb-5936-925d-86db20057380", "Parameters": {}}})"),
         STATUS_OK, specular, sheen, 45.0f},
        {"metallic a null interface", metallic(R"({"Type": "INTERFACE", "Data": null})"), STATUS_OK, white, sheen,
         45.0f},
        {"specular tint 0", [](const std::string& t) { return Replace(t, "\"Data\": 0.5}", "\"Data\": 0.0}"); },
         STATUS_OK, white, sheen, 45.0f},
        {"without Sheen Tint", [](const std::string& t) { return RemoveLineWith(t, "\"Sheen Tint\""); }, STATUS_ERROR,
         white, white, 0.0f},
        {"without Specular Tint", [](const std::string& t) { return RemoveLineWith(t, "\"Specular Tint\""); },
         STATUS_ERROR, white, white, 0.0f},
        {"without Specular Tint, metallic 1.0",
         [&](const std::string& t) {
             // With metallic 1.0 the result is white whatever the tint says, so its absence is no
             // error here, unlike in the row where metallic is 0.
             return RemoveLineWith(metallic(R"({"Type": "FLOAT", "Data": 1.0})")(t), "\"Specular Tint\"");
         },
         STATUS_OK, white, sheen, 45.0f},
        {"a colour Specular Tint",
         [](const std::string& t) {
             // At this version the tint must be a float. A colour is refused, not taken over as
             // the finished tint.
             return Replace(t, R"({"Type": "FLOAT", "Data": 0.5})", R"({"Type": "COLOR3_FLOAT", "Data": [1, 1, 1]})");
         },
         STATUS_ERROR, white, white, 0.0f},
        {"Type INTERFACE", [](const std::string& t) { return Replace(t, "\"interface\"", "\"INTERFACE\""); },
         STATUS_OK, specular, sheen, 45.0f},
        {"a lower-case class name",
         [](const std::string& t) { return Replace(t, "ov::vrel::UVTextureSpace", "ov::vrel::uvtexturespace"); },
         STATUS_OK, specular, sheen, 0.0f},
        {"Rotation typed TYPE_FLOAT",
         [](const std::string& t) {
             return Replace(t, R"("Rotation": {"Type": "FLOAT")", R"("Rotation": {"Type": "TYPE_FLOAT")");
         },
         STATUS_OK, specular, sheen, 0.0f},
        {"without Channel", [](const std::string& t) { return RemoveLineWith(t, "\"Channel\""); }, STATUS_OK,
         specular, sheen, 0.0f},
    };
    for (const LegacyTintCase& c : cases) {
        SCOPED_TRACE(c.what);
        Status status = STATUS_OK;
        const MaterialView read = ReadFromString(c.edit(text), 0, &status);
        // A wrong status ends the whole test, because the checks below would otherwise run on a
        // material that may not exist.
        ASSERT_EQ(status, c.expected);
        if (status != STATUS_OK) continue;
        EXPECT_EQ(read.GetName(), "Old Velvet");
        ExpectComponents(read.SpecularTint().GetValueAs<Color3f>(), c.specularTint);
        ExpectComponents(read.SheenTint().GetValueAs<Color3f>(), c.sheenTint);
        const auto space = read.TextureSpace().GetValueAs<GlobalTextureSpaceTransform2DView>();
        ASSERT_TRUE(space);
        EXPECT_FLOAT_EQ(space.Rotation().GetValueAs<float>(), c.rotation);
        // Converted values count as loaded state, so a legacy material does not look edited after
        // reading.
        EXPECT_FALSE(IsModified(read));
    }
}

TEST(MaterialArchiveTest, Version305KeepsWhatItDoesNotStoreAndGetsANewUuid) {
    const MaterialView read = ReadFromString(LegacyText("Legacy305.vrel"), 0);
    ASSERT_TRUE(read);
    ExpectComponents(read.Albedo().GetValueAs<Color3f>(), Color3f{{0.2f, 0.4f, 0.6f}});
    EXPECT_FLOAT_EQ(read.Roughness().GetValueAs<float>(), 0.3f);
    EXPECT_FLOAT_EQ(read.Specular().GetValueAs<float>(), 0.25f);
    EXPECT_FLOAT_EQ(read.Sheen().GetValueAs<float>(), 0.75f);
    EXPECT_FLOAT_EQ(read.IOR().GetValueAs<float>(), 1.33f);
    // Not read below 310, and the decal parameters never.
    EXPECT_FALSE(read.EmissionIntensity().GetValueAs<InterfaceRef<IInterface>>());
    EXPECT_FALSE(read.ApplyAsDecal().GetValueAs<bool>());

    const auto space = read.TextureSpace().GetValueAs<GlobalTextureSpaceTransform2DView>();
    ExpectComponents(space.Scale().GetValueAs<Vec2f>(), Vec2f{{2.0f, 2.0f}});
    ExpectComponents(space.Translation().GetValueAs<Vec2f>(), Vec2f{{0.5f, 0.0f}});
    EXPECT_FLOAT_EQ(space.Rotation().GetValueAs<float>(), 45.0f);
    // The constructor's box projection stays; the old channel has nowhere to go.
    EXPECT_TRUE(space.TextureCoordinatesSource().GetValueSource<BoxTextureSpaceView>());

    // The same number that ends the id text as "00010000"; only the UUID part is new.
    EXPECT_EQ(read.GetMaterialID().value, 0x10000u);
    EXPECT_NE(UuidOf(read), Uuid{});
    EXPECT_NE(IdText(read), NEW_MATERIAL_ID_TEXT);
    // Reading the same text twice gives two different UUIDs, so the id of such a material is not
    // stable until it has been written in the current format.
    EXPECT_NE(UuidOf(ReadFromString(LegacyText("Legacy305.vrel"), 0)), UuidOf(read));
}

// Read into a material whose transform takes its coordinates from a UV channel: the old
// record's channel goes there.
TEST(MaterialArchiveTest, Version305SetsTheChannelOfAUvCoordinateSource) {
    // The material is prepared by hand and deserialized directly, because the coordinate source
    // has to be a UV object before reading starts; with the default box projection the channel
    // would be dropped.
    MaterialView material = NewMaterial();
    auto space = material.TextureSpace().GetValueAs<GlobalTextureSpaceTransform2DView>();
    space.TextureCoordinatesSource().SetValueAs(NewObject<UVTextureSpaceView>());
    const std::string text = LegacyText("Legacy305.vrel");
    const InterfaceRef<IInterface> object(CreateCommonObject(IInputArchiveFactory::InterfaceId));
    const auto factory = InterfaceRef<IInputArchiveFactory>::QueryFrom(object);
    InterfaceRef<IInputArchive> archive;
    ASSERT_EQ(factory->CreateFromString(text.data(), text.size(), 0, archive.Put()), STATUS_OK);
    // Deserialize expects the archive to stand on the material's own object, so the test first
    // enters the array, whose name is 9 characters long, and then its first element.
    ASSERT_EQ(archive->Begin("Materials", 9), STATUS_OK);
    ASSERT_EQ(archive->BeginAt(0), STATUS_OK);
    const auto serializable = InterfaceRef<ov::common::abi::ISerializable>::QueryFrom(material.Get());
    ASSERT_EQ(serializable->Deserialize(archive.Get()), STATUS_OK);
    const auto uv = space.TextureCoordinatesSource().GetValueSource<UVTextureSpaceView>();
    ASSERT_TRUE(uv);
    EXPECT_EQ(uv.Channel().GetValueAs<int32_t>(), 1);
    EXPECT_FLOAT_EQ(space.Rotation().GetValueAs<float>(), 45.0f);
    // Begin and BeginAt entered two scopes and this End closes one of them, so Materials is still
    // open and the root has not been reached.
    bool isRoot = false;
    EXPECT_EQ(archive->End(&isRoot), STATUS_OK);
    EXPECT_FALSE(isRoot);  // the reader left exactly the scopes it entered
}

TEST(MaterialArchiveTest, Version350ReadsPresentFormsButNeverTheDecalParameters) {
    const MaterialView read = ReadFromString(LegacyText("Legacy350.vrel"), 0);
    ASSERT_TRUE(read);
    EXPECT_EQ(read.GetName(), "Painted Steel");
    EXPECT_FLOAT_EQ(read.Metallic().GetValueAs<float>(), 1.0f);
    // Metallic is 1.0 here, which would turn the tint white under the 305 rules. The stored colour
    // survives, so those conversions are not applied at this version.
    ExpectComponents(read.SpecularTint().GetValueAs<Color3f>(), Color3f{{0.9f, 0.8f, 0.7f}});
    ExpectComponents(read.SheenTint().GetValueAs<Color3f>(), Color3f{{0.5f, 0.5f, 0.5f}});
    EXPECT_FLOAT_EQ(read.ClearCoatWeight().GetValueAs<float>(), 0.0f);  // unreadable: kept
    const auto emission = read.EmissionIntensity().GetValueSource<DiffuseEmissionView>();
    ASSERT_TRUE(emission);
    EXPECT_FLOAT_EQ(emission.Intensity().GetValueAs<float>(), 9.0f);
    const auto space = read.TextureSpace().GetValueSource<GlobalTextureSpaceTransform2DView>();
    ExpectComponents(space.Scale().GetValueAs<Vec2f>(), Vec2f{{3.0f, 4.0f}});
    // Unlike the 305 record, this form stores the coordinate source as an object, so a UV source
    // replaces the default box projection and brings its channel along.
    EXPECT_EQ(space.TextureCoordinatesSource().GetValueSource<UVTextureSpaceView>().Channel().GetValueAs<int32_t>(), 2);
    EXPECT_FALSE(read.ApplyAsDecal().GetValueAs<bool>());
    EXPECT_EQ(read.DecalPriority().GetValueAs<int32_t>(), 0);
    EXPECT_EQ(read.GetMaterialID().value, 0x10000u);
    // As at version 305, the material gets a fresh UUID instead of the one a new material starts
    // with.
    EXPECT_NE(UuidOf(read), Uuid{});
    EXPECT_NE(IdText(read), NEW_MATERIAL_ID_TEXT);
}

TEST(MaterialArchiveTest, Version360TakesTheStoredUuidAndANewOneForAnUnusableText) {
    const std::string text = LegacyText("Legacy360.vrel");
    const MaterialView read = ReadFromString(text, 0);
    ASSERT_TRUE(read);
    // The id text is the stored UUID followed by the material's number in eight hex digits.
    EXPECT_EQ(IdText(read), "5f2b1c3a-8d4e-4f60-9a7b-0c1d2e3f4a5b-00010000");
    EXPECT_FLOAT_EQ(read.IOR().GetValueAs<float>(), 1.52f);

    // Unreadable or nil: treated as absent, so the material can be saved and read again.
    for (const char* stored : {"not a uuid", "00000000-0000-0000-0000-000000000000", ""}) {
        SCOPED_TRACE(stored);
        const MaterialView renewed =
            ReadFromString(Replace(text, "5f2b1c3a-8d4e-4f60-9a7b-0c1d2e3f4a5b", stored), 0);
        ASSERT_TRUE(renewed);
        EXPECT_NE(UuidOf(renewed), Uuid{});
        EXPECT_NE(IdText(renewed), NEW_MATERIAL_ID_TEXT);
        EXPECT_EQ(renewed.GetMaterialID().value, 0x10000u);
        const MaterialView again = ReadFromString(WriteToString(renewed), 0);
        ASSERT_TRUE(again);
        // Once written in the current format, the generated UUID is kept on the next read instead
        // of being replaced again.
        EXPECT_EQ(IdText(again), IdText(renewed));
    }

    // The third edit gives Parameters an empty array and moves the original object under the key
    // "Unused", so the JSON stays well formed and only the type of Parameters is wrong.
    for (const auto& refused : {RemoveLineWith(text, "\"UUID\""),
                                Replace(text, "\"5f2b1c3a-8d4e-4f60-9a7b-0c1d2e3f4a5b\"", "42"),
                                Replace(text, "\"Parameters\"", "\"Parameters\": [], \"Unused\"")}) {
        Status status = STATUS_OK;
        // Only the status matters here, so the returned view is dropped.
        ReadFromString(refused, 0, &status);
        EXPECT_EQ(status, STATUS_ERROR) << refused;
    }
}

}  // namespace
