// Textures: the reader of archives older than version 1000 (with the texture-space record
// of archives older than 310), the transient image, and documents nested deeper than the
// archive lets any reader go.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "VrelTestSupport.h"
#include "ov/common/api/UuidText.h"

namespace {

using namespace ov::vrel::testing;
using namespace ov::vrel::abi;
using ov::common::STATUS_ERROR;
using ov::common::STATUS_OK;

constexpr const char* kColorUuid = "0f547c91-c022-5190-b67d-8d38baad6238";

// A JSON object of the given members (name, JSON text), in order.
std::string Members(const std::vector<std::pair<std::string, std::string>>& members) {
    std::string text = "{";
    for (const auto& [name, value] : members) {
        // Only the opening brace is there before the first member, so the first gets no comma; an
        // empty list gives "{}".
        if (text.size() > 1) text += ", ";
        // The value goes in as raw JSON and the name is not escaped, so a string value must bring
        // its own quotes, as "\"wood.png\"" does.
        text += Concat({"\"", name, "\": ", value});
    }
    return text + "}";
}

// Wraps a value as the archive's typed record: FLOAT and 1.5 give {"Type": "FLOAT", "Data": 1.5}.
// The data is raw JSON, so it may itself be a whole object.
std::string Record(std::string_view type, std::string_view data) {
    return Concat({"{\"Type\": \"", type, "\", \"Data\": ", data, "}"});
}

// A document whose root member "Value" is the record of an object of the class: the
// object's "$Class", "$UUID" and "Parameters".
std::string ObjectDocument(int version, const char* className, const char* uuid,
                           const std::string& parameters) {
    // The object stands directly under "Value", with no Type and Data around it. The parameters
    // are pasted unchecked, which lets a case pass an array or null where an object belongs.
    return Concat({"{\"Format\": \"VrelArchive\", \"Version\": ", std::to_string(version),
                   ", \"Version String\": \"1.3.2.160121\", \"Value\": {\"$Class\": \"", className,
                   "\", \"$UUID\": \"", uuid, "\", \"Parameters\": ", parameters, "}}"});
}

// The members every old version carries, the members of version 310 and later, and a
// texture space in the form of version 310 and later.
const std::vector<std::pair<std::string, std::string>> kOldMembers = {
    {"Filename", Record("STRING", "\"wood.png\"")},
    {"Color Offset", Record("COLOR3_FLOAT", "[0.25, 0.5, 0.75]")},
    {"Color Scale", Record("COLOR3_FLOAT", "[2, 2, 2]")},
    {"Gamma", Record("FLOAT", "1.5")},
    {"Amplitude", Record("FLOAT", "0.5")},
};
// These values differ from what a new texture holds, such as Flip U true against false and
// Rotation 0.75 against 0, so a member that was read can be told from one that was left alone.
const std::vector<std::pair<std::string, std::string>> kMembersFrom310 = {
    {"Flip U", Record("BOOL", "true")},
    {"Flip V", Record("BOOL", "true")},
    {"Wrap U", Record("BOOL", "false")},
    {"Wrap V", Record("BOOL", "false")},
    {"Color Filter", Record("COLOR3_FLOAT", "[0.5, 0.5, 0.5]")},
    {"Conversion Mode", Record("INT32", "2")},
    {"Texture Space",
     Record("INTERFACE", Concat({R"({"$Class": "ov::vrel::LocalTextureSpaceTransform2D", )",
                                 R"("$UUID": "0885b8ac-6593-569c-9b35-0ab0c1d61270", "Parameters": )",
                                 Members({{"Scale", Record("VEC2_FLOAT", "[4, 4]")},
                                          {"Translation", Record("VEC2_FLOAT", "[1, 1]")},
                                          {"Rotation", Record("FLOAT", "0.75")},
                                          {"Origin", Record("POINT2_FLOAT", "[1, 1]")},
                                          {"Texture Coordinates Source", Record("INTERFACE", "null")},
                                          {"Override Global Transform", Record("BOOL", "true")}}),
                                 "}"}))},
};

// The texture-space record of archives older than 310, with one member replaced (an
// empty text removes it) or none.
std::string OldTextureSpace(const std::map<std::string, std::string>& replaced = {},
                            std::string_view className = "ov::vrel::LayoutTextureSpace",
                            std::string_view type = "interface") {
    std::vector<std::pair<std::string, std::string>> members = {
        {"Rotation", Record("FLOAT", "0.5")},
        {"Scale", Record("VEC2_FLOAT", "[2, 3]")},
        {"Translation", Record("VEC2_FLOAT", "[0.25, -0.5]")},
        {"Origin", Record("POINT2_FLOAT", "[0.125, 0.375]")},
    };
    // Rebuilds the list in its original order, so a replaced member keeps its place. A name in the
    // map that matches none of the four members has no effect.
    std::vector<std::pair<std::string, std::string>> kept;
    for (auto& [name, value] : members) {
        const auto found = replaced.find(name);
        if (found == replaced.end())
            kept.emplace_back(name, value);
        else if (!found->second.empty())
            kept.emplace_back(name, found->second);
    }
    // The type defaults to lower-case "interface", and the cases expect "INTERFACE" to be accepted
    // as well. The class name is matched exactly: "layoutTextureSpace" is expected to be refused.
    return Record(type, Concat({"{\"$Class\": \"", className, "\", \"Parameters\": ", Members(kept), "}"}));
}

using Expected = std::vector<std::pair<const char*, const char*>>;

// The texture's own transform at its defaults, and with the values of OldTextureSpace().
const Expected kDefaultPlacement = {{"Texture Space/Rotation", "0"},
                                    {"Texture Space/Scale", "(1, 1)"},
                                    {"Texture Space/Translation", "(0, 0)"},
                                    {"Texture Space/Origin", "(0, 0)"}};
// The four numbers repeat those in OldTextureSpace(), so the two must be changed together. The
// coordinates source has no member in the old record and is expected to be null afterwards.
const Expected kOldPlacement = {{"Texture Space/Rotation", "0.5"},
                                {"Texture Space/Scale", "(2, 3)"},
                                {"Texture Space/Translation", "(0.25, -0.5)"},
                                {"Texture Space/Origin", "(0.125, 0.375)"},
                                {"Texture Space/Texture Coordinates Source", "null"}};

// One document and what the texture must hold after it is read. Each entry of values pairs a
// parameter path with the text ValueAt gives for it; paths that are not listed are not checked.
// The values are compared for failing reads too.
struct LegacyCase {
    const char* name;
    const char* className;
    const char* uuid;
    int version;
    std::string parameters;
    Status status;
    Expected values;
};

const char* const kColor = "ov::vrel::ColorTexture2D";
const char* const kFloat = "ov::vrel::FloatTexture2D";
const char* const kNormal = "ov::vrel::NormalMapTexture2D";
const char* const kFloatUuid = "0ebbb809-65bb-5936-925d-86db20057380";
const char* const kNormalUuid = "0e2990f7-49a4-5271-a28d-e5976b692d3a";

// Builds the table in groups: the version limits 309, 310 and 999, the old texture-space record in
// accepted and refused forms, absent or mistyped members, and Parameters that are not an object. A
// refused old record is still STATUS_OK, and refusal covers the whole record: with only Rotation
// mistyped, Scale must stay (1, 1) although the record holds a valid [2, 3].
std::vector<LegacyCase> LegacyCases() {
    // The same text serves versions 309, 310 and 999, so a difference in the result comes from the
    // version number or the class, not from the parameters.
    const std::string everything = Members(kOldMembers + kMembersFrom310);
    // Amplitude is left out because these values are checked on colour and float textures; the
    // normal map case lists it itself.
    const Expected oldValues = {{"Filename", "\"wood.png\""},
                                {"Color Offset", "(0.25, 0.5, 0.75)"},
                                {"Color Scale", "(2, 2, 2)"},
                                {"Gamma", "1.5"}};
    const Expected flipsAndWrapsRead = {
        {"Flip U", "true"}, {"Flip V", "true"}, {"Wrap U", "false"}, {"Wrap V", "false"}};
    // The values of a new texture, each the opposite of the one in the document. Seeing them after
    // a read shows that the reader passed the members over.
    const Expected flipsAndWrapsKept = {
        {"Flip U", "false"}, {"Flip V", "false"}, {"Wrap U", "true"}, {"Wrap V", "true"}};
    // Puts a texture-space record beside the old members, so a case can show that a refused record
    // does not stop Filename, Gamma and the colours from being read.
    const auto withOld = [](const std::string& record) {
        return Members(kOldMembers +
                       std::vector<std::pair<std::string, std::string>>{{"Texture Space", record}});
    };
    // Where Gamma is absent the default depends on the class: 2.2 for colour, 1 for float. A Gamma
    // typed INT32 is not converted to 3; it counts as absent, and the Filename beside it is still
    // read.
    return {
        {"309 reads only what old versions carry", kColor, kColorUuid, 309, everything, STATUS_OK,
         oldValues + flipsAndWrapsKept + kDefaultPlacement +
             Expected{{"Color Filter", "(1, 1, 1)"}, {"Texture Space/Override Global Transform", "false"}}},
        {"310 reads everything", kColor, kColorUuid, 310, everything, STATUS_OK,
         oldValues + flipsAndWrapsRead +
             Expected{{"Color Filter", "(0.5, 0.5, 0.5)"},
                      {"Texture Space/Rotation", "0.75"},
                      {"Texture Space/Override Global Transform", "true"}}},
        {"999 reads everything", kFloat, kFloatUuid, 999, everything, STATUS_OK,
         oldValues + flipsAndWrapsRead +
             Expected{{"Conversion Mode", "2"}, {"Texture Space/Scale", "(4, 4)"}}},
        {"309 keeps the conversion mode", kFloat, kFloatUuid, 309, everything, STATUS_OK,
         oldValues + flipsAndWrapsKept + Expected{{"Conversion Mode", "0"}}},
        {"a normal map at 309", kNormal, kNormalUuid, 309, everything, STATUS_OK,
         flipsAndWrapsKept + Expected{{"Filename", "\"wood.png\""}, {"Amplitude", "0.5"}}},
        {"the old texture space", kColor, kColorUuid, 309, withOld(OldTextureSpace()), STATUS_OK,
         oldValues + kOldPlacement},
        {"the old texture space of type INTERFACE", kFloat, kFloatUuid, 100,
         withOld(OldTextureSpace({}, "ov::vrel::LayoutTextureSpace", "INTERFACE")), STATUS_OK, kOldPlacement},
        {"an old texture space at 310 is not read", kColor, kColorUuid, 310, withOld(OldTextureSpace()),
         STATUS_OK, oldValues + kDefaultPlacement},
        {"the class name in another case", kColor, kColorUuid, 309,
         withOld(OldTextureSpace({}, "ov::vrel::layoutTextureSpace")), STATUS_OK,
         oldValues + kDefaultPlacement},
        {"a record type that is not INTERFACE", kColor, kColorUuid, 309,
         withOld(OldTextureSpace({}, "ov::vrel::LayoutTextureSpace", "INTERFACES")), STATUS_OK,
         oldValues + kDefaultPlacement},
        {"TYPE_FLOAT inside", kColor, kColorUuid, 309,
         withOld(OldTextureSpace({{"Rotation", Record("TYPE_FLOAT", "0.5")}})), STATUS_OK,
         oldValues + kDefaultPlacement},
        {"the origin typed as a vector", kColor, kColorUuid, 309,
         withOld(OldTextureSpace({{"Origin", Record("VEC2_FLOAT", "[0.125, 0.375]")}})), STATUS_OK,
         oldValues + kDefaultPlacement},
        {"the rotation missing", kColor, kColorUuid, 309, withOld(OldTextureSpace({{"Rotation", ""}})),
         STATUS_OK, oldValues + kDefaultPlacement},
        {"the origin missing", kColor, kColorUuid, 309, withOld(OldTextureSpace({{"Origin", ""}})), STATUS_OK,
         oldValues + kDefaultPlacement},
        {"a scale of one number", kColor, kColorUuid, 309,
         withOld(OldTextureSpace({{"Scale", Record("VEC2_FLOAT", "[2]")}})), STATUS_OK,
         oldValues + kDefaultPlacement},
        {"500 without Gamma, colour",
         kColor,
         kColorUuid,
         500,
         Members({{"Filename", Record("STRING", "\"a\"")}}),
         STATUS_OK,
         {{"Filename", "\"a\""}, {"Gamma", "2.2"}}},
        {"500 without Gamma, float",
         kFloat,
         kFloatUuid,
         500,
         Members({{"Filename", Record("STRING", "\"a\"")}}),
         STATUS_OK,
         {{"Filename", "\"a\""}, {"Gamma", "1"}}},
        {"a member of another type is skipped",
         kColor,
         kColorUuid,
         500,
         Members({{"Gamma", Record("INT32", "3")}, {"Filename", Record("STRING", "\"a\"")}}),
         STATUS_OK,
         {{"Filename", "\"a\""}, {"Gamma", "2.2"}}},
        {"Parameters as an array at 309",
         kColor,
         kColorUuid,
         309,
         "[1, 2]",
         STATUS_ERROR,
         {{"Filename", "\"\""}}},
        {"Parameters as an array at 999",
         kFloat,
         kFloatUuid,
         999,
         "[]",
         STATUS_ERROR,
         {{"Filename", "\"\""}}},
        {"Parameters null", kColor, kColorUuid, 500, "null", STATUS_ERROR, {{"Filename", "\"\""}}},
    };
}

// Reads each document into a texture that already exists, not into a new one, so members the
// reader passes over show the values the texture had before.
TEST(Texture, OlderArchivesReadByTheLegacyRules) {
    for (const LegacyCase& c : LegacyCases()) {
        SCOPED_TRACE(c.name);
        const auto texture = NewObject(ov::common::UuidFromString(c.uuid));
        ASSERT_TRUE(texture);
        // Noted before the read, so that the check at the end can tell whether the transform was
        // filled in place or exchanged for another object.
        IInterface* const ownTransform = ObjectIn(ParameterOf(texture.Get(), "Texture Space"));
        const std::string text = ObjectDocument(c.version, c.className, c.uuid, c.parameters);
        // A mismatch does not end the case, so the values below are still compared. After
        // STATUS_ERROR they show that Filename is still empty.
        EXPECT_EQ(ReadInto(text, texture.Get()), c.status) << text;
        for (const auto& [path, value] : c.values) EXPECT_EQ(ValueAt(texture.Get(), path), value) << path;
        // Below 310 the texture's own transform takes the old record.
        if (c.version < 310) {
            // Compares identity, not content: a new transform with the right numbers would fail.
            // It also holds for refused records, where the texture must keep the transform it
            // started with.
            EXPECT_EQ(ObjectIn(ParameterOf(texture.Get(), "Texture Space")), ownTransform);
        }
    }
}

// Covers both directions: a texture with an image set writes no such member, and a document that
// carries one is read as if it did not.
TEST(Texture, TheImageIsNeverWrittenNorRead) {
    const auto texture = NewObject(IColorTexture2D::InterfaceId);
    InterfaceRef<IInterface> image(ov::common::CreateCommonObject(cabi::IImageBuffer::InterfaceId));
    ASSERT_TRUE(image);
    SetObject(texture.Get(), "Image", image.Get());
    // Makes sure the image was really set; otherwise its absence from the written text would prove
    // nothing.
    ASSERT_EQ(ObjectIn(ParameterOf(texture.Get(), "Image")), image.Get());

    std::string text = WriteValue(texture.Get());
    // The quotes are part of the search, so only the exact name matches, not a longer name that
    // contains it.
    EXPECT_EQ(text.find("\"Image\""), std::string::npos) << text;
    const auto read = ReadValue(text);
    ASSERT_TRUE(read);
    EXPECT_EQ(ValueAt(read.Get(), "Image"), "null");

    // A document that has one: at version 1000 a member that did not read would fail.
    const size_t at = text.find("\"Filename\"");
    ASSERT_NE(at, std::string::npos);
    // The new member goes in front of "Filename" and brings its own comma, so the document stays
    // valid JSON. Its value is a plain string without Type and Data, which a reader could not take
    // as a record.
    text.insert(at, "\"Image\": \"not a record\", ");
    // Starts as an error so that STATUS_OK below can only come from the read.
    Status status = STATUS_ERROR;
    const auto readWithImage = ReadValue(text, &status);
    EXPECT_EQ(status, STATUS_OK) << text;
    ASSERT_TRUE(readWithImage);
    EXPECT_EQ(ValueAt(readWithImage.Get(), "Image"), "null");
}

// A document whose "Value" holds `depth` colour textures, each inside the "Texture Space"
// of the one before.
std::string NestedTexturesDocument(int version, int depth) {
    // Each level opens three objects, the texture, its Parameters and the Texture Space record,
    // and leaves them open for the next level. The "}}}" appended per level below must match this
    // count.
    const std::string open = Concat({R"({"$Class": "ov::vrel::ColorTexture2D", "$UUID": ")", kColorUuid,
                                     R"(", "Parameters": {"Texture Space": {"Type": "INTERFACE", "Data": )"});
    // Here the root value is a typed record, unlike in ObjectDocument. It opens two objects, the
    // document and the record, which the final "}}" closes.
    std::string text = Concat(
        {"{\"Version\": ", std::to_string(version), ", \"Value\": {\"Type\": \"INTERFACE\", \"Data\": "});
    // Room for the whole text at once: each level takes the opening plus 3 braces, and the 8
    // covers "null" and the last "}}", 6 characters together.
    text.reserve(text.size() + static_cast<size_t>(depth) * (open.size() + 3) + 8);
    for (int i = 0; i < depth; ++i) text += open;
    text += "null";
    for (int i = 0; i < depth; ++i) text += "}}}";
    return text + "}}";
}

// Runs one deep document through each reader and checks three things: the status, that the archive
// can still be ended properly, and, where the read succeeds, what the outermost texture holds.
TEST(Texture, DocumentsNestedBeyondTheArchivesBoundAreRefusedCleanly) {
    struct Case {
        int version;
        uint32_t mode;
        Status status;
    };
    // The current reader fails with the innermost texture it cannot enter; the legacy
    // reader and the lenient newer reader skip it and keep the default texture space.
    const Case cases[] = {
        {1000, 0, STATUS_ERROR}, {999, 0, STATUS_OK}, {1001, 0, STATUS_OK}, {1001, 1, STATUS_ERROR}};
    // Version 1001 comes with both modes, so there the mode alone decides between skipping and
    // failing.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "version " << c.version << " mode " << c.mode);
        // With three objects per texture and two around them, 20000 textures make 60002 nested
        // JSON objects.
        const std::string text = NestedTexturesDocument(c.version, 20000);
        auto archive = OpenDocument(text, c.mode);
        VariantHandle value = VariantHandle::Create();
        // The 5 is the length of "Value" and must follow the name if it changes.
        EXPECT_EQ(archive->GetVariant("Value", 5, value.Get()), c.status);
        bool isRoot = false;
        // Asked after failed reads too: a reader that gives up deep inside must still leave the
        // archive at its root, not at some inner level.
        EXPECT_EQ(archive->End(&isRoot), STATUS_OK);
        EXPECT_TRUE(isRoot);
        // A failed read has no texture to look at, so the remaining checks are for the successful
        // cases.
        if (c.status != STATUS_OK) continue;
        const InterfaceRef<IInterface> texture = value.GetInterfacePointer();
        ASSERT_TRUE(texture);
        // For an object the value is its class name. The default transform is expected here, not
        // the ov::vrel::ColorTexture2D that the document nests in this place.
        EXPECT_EQ(ValueAt(texture.Get(), "Texture Space"), "ov::vrel::LocalTextureSpaceTransform2D");
    }
}

}  // namespace
