// Creation of the material model's objects by interface id, the classes it makes (names,
// ids, parameters, interfaces and own slots), and the object factory that material reads
// register on their archives.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "../common/SlotIndex.h"
#include "VrelTestSupport.h"
#include "ov/common/api/UuidText.h"

namespace {

using namespace ov::vrel::testing;
using ov::vrel::CreateLibraryObject;
using namespace ov::vrel::abi;
using ov::common::STATUS_ERROR;
using ov::common::STATUS_ERROR_INTERFACE_NOT_SUPPORTED;
using ov::common::STATUS_ERROR_INVALID_ARGUMENT;
using ov::common::STATUS_ERROR_NOT_IMPLEMENTED;
using ov::common::STATUS_OK;
using ov::common::UuidFromString;
using ov::common::UuidToString;
namespace cv1 = ov::common::abi::v1_3s;

// A row of the id table uses this text as a marker for the shared factory. The creation test
// compares its pointer and not its characters, so a row must name this constant: the same words
// typed again as a literal need not have the same address, and the row would then be treated as a
// class name.
constexpr const char* kFactory = "the material factory";

// Every interface id of the library with the object creation by id makes for it (a class
// name, the material factory singleton, or nothing).
struct IdRow {
    // Serves as the lookup key of IdNamed and as the readable form IdName gives back, so the class
    // tables have to spell these names exactly the same way.
    const char* name;
    // Spelled in the exact form UuidToString returns, since the creation test compares the two
    // texts. Writing the id here a second time, apart from the constant, is what makes a changed
    // constant show up.
    const char* text;
    Uuid constant;
    const char* made;
};

// The table is a function-local static, so it is filled on the first call, when a test is already
// running, and it lives until the program ends. IdNamed can therefore hand out references into it.
// Adding a row widens several tests at once: object creation, the interface queries on each class,
// and the queries on the object factory all loop over it.
const std::vector<IdRow>& Ids() {
    static const std::vector<IdRow> rows = {
        {"IInterface", "0f823822-95bb-55d9-b018-62d4b519d271", IInterface::InterfaceId, kFactory},
        {"ICloneable", "05f5a638-4245-5b61-b479-9efdef412eb4", cabi::ICloneable::InterfaceId,
         "ov::common::Variant"},
        {"IVariant", "0a3929f3-009e-5689-945c-24e70fecc5c2", cabi::IVariant::InterfaceId,
         "ov::common::Variant"},
        {"ISerializable", "007a253d-6d52-55ad-a777-20f33d54e7d4", cv1::ISerializable::InterfaceId,
         "ov::vrel::ColorTexture2D"},
        {"IParameter", "0ae18080-11e1-5ddb-99ca-0f37bef108a7", IParameter::InterfaceId, nullptr},
        {"IParameterExt", "05837756-2ccb-5e6f-a0d9-0ce1cbc32ff8", cv1::IParameterExt::InterfaceId, nullptr},
        {"IParameterCollection", "00cd0ae9-83ca-527a-986f-b8a2f2ee6aec", IParameterCollection::InterfaceId,
         "ov::vrel::ColorTexture2D"},
        {"IValueSource", "03cedb44-3ee0-5f9e-bf35-3cc103ca12e9", cabi::IValueSource::InterfaceId,
         "ov::vrel::ColorTexture2D"},
        {"IValueSourceConnection", "0e8e6563-f478-5eb3-9410-a7fd98d80a7d",
         cv1::IValueSourceConnection::InterfaceId, "ov::vrel::ColorTexture2D"},
        {"IParameterChangeHandler", "011c84c5-dcef-5339-9e53-eaad8cb50f84",
         cv1::IParameterChangeHandler::InterfaceId, "ov::vrel::ColorTexture2D"},
        {"IImage", "0a3ba0eb-0b4f-5bbe-9ef1-4c50478178db", cabi::IImage::InterfaceId,
         "ov::common::ImageBuffer"},
        {"IImageBuffer", "040eb7c7-6b88-5256-b06c-f5ab3003bf8b", cabi::IImageBuffer::InterfaceId,
         "ov::common::ImageBuffer"},
        {"IObjectFactory", "00eacdca-1f2a-5314-9da9-e2bb39b830a7", cv1::IObjectFactory::InterfaceId, nullptr},
        {"IInputArchive", "00d3295b-f54b-51e4-be96-377a70591fd9", cv1::IInputArchive::InterfaceId, nullptr},
        {"IOutputArchive", "01ea2a73-9ea3-52d2-b4d5-080783cad261", cv1::IOutputArchive::InterfaceId, nullptr},
        {"IInputArchiveFactory", "0ac39686-4f62-5188-a1dd-8ca7be1e888c",
         cv1::IInputArchiveFactory::InterfaceId, "ov::common::InputArchiveFactory"},
        {"IOutputArchiveFactory", "01d91f2c-9791-5261-9ead-43ca9d28d134",
         cv1::IOutputArchiveFactory::InterfaceId, "ov::common::OutputArchiveFactory"},
        {"IMaterialFactory", "0afb1f0b-373c-5bdc-a2bd-763ff4dc0c3e", IMaterialFactory::InterfaceId, kFactory},
        {"IMaterial", "083983d8-d6dd-549a-ac40-d74fca07286b", IMaterial::InterfaceId, nullptr},
        {"ITextureSpace", "0e039c2a-7d05-540a-a0ec-a59fba88e59e", ITextureSpace::InterfaceId,
         "ov::vrel::UVTextureSpace"},
        {"ITextureCoordinatesGenerator", "0202e056-f3b7-518c-acd4-338a5bd895a7",
         ITextureCoordinatesGenerator::InterfaceId, "ov::vrel::UVTextureSpace"},
        {"IProjectionTextureSpace", "0e9fc47d-363a-5ac8-a0e4-66481c367570",
         IProjectionTextureSpace::InterfaceId, "ov::vrel::BoxTextureSpace"},
        {"IUVTextureSpace", "06495923-8ba8-54f5-be80-dc207b0cd2bd", IUVTextureSpace::InterfaceId,
         "ov::vrel::UVTextureSpace"},
        {"IBoxTextureSpace", "014f157e-31a8-566f-acaa-fc1272d1b935", IBoxTextureSpace::InterfaceId,
         "ov::vrel::BoxTextureSpace"},
        {"IPlanarTextureSpace", "085cf366-048c-503b-8f89-b18e4cc7ce12", IPlanarTextureSpace::InterfaceId,
         "ov::vrel::PlanarTextureSpace"},
        {"ISphericalTextureSpace", "0163b754-f3e5-5079-a326-7f772456840c",
         ISphericalTextureSpace::InterfaceId, "ov::vrel::SphericalTextureSpace"},
        {"ICylindricalTextureSpace", "0c3507c7-c5cc-5b34-ac3a-1f0df18caa1f",
         ICylindricalTextureSpace::InterfaceId, "ov::vrel::CylindricalTextureSpace"},
        {"ITextureCoordinatesTransform2D", "0df3d2dc-eea3-5947-be7f-d82cd767d57b",
         ITextureCoordinatesTransform2D::InterfaceId, "ov::vrel::GlobalTextureSpaceTransform2D"},
        {"IGlobalTextureSpaceTransform2D", "0833154b-ae2d-5e55-975f-52a9143b1c21",
         IGlobalTextureSpaceTransform2D::InterfaceId, "ov::vrel::GlobalTextureSpaceTransform2D"},
        {"ILocalTextureSpaceTransform2D", "0885b8ac-6593-569c-9b35-0ab0c1d61270",
         ILocalTextureSpaceTransform2D::InterfaceId, "ov::vrel::LocalTextureSpaceTransform2D"},
        {"ITexture2D", "01dd4388-d0cc-5125-bc28-ef4a460d88ca", ITexture2D::InterfaceId,
         "ov::vrel::ColorTexture2D"},
        {"IColorTexture2D", "0f547c91-c022-5190-b67d-8d38baad6238", IColorTexture2D::InterfaceId,
         "ov::vrel::ColorTexture2D"},
        {"IFloatTexture2D", "0ebbb809-65bb-5936-925d-86db20057380", IFloatTexture2D::InterfaceId,
         "ov::vrel::FloatTexture2D"},
        {"INormalMapTexture2D", "0e2990f7-49a4-5271-a28d-e5976b692d3a", INormalMapTexture2D::InterfaceId,
         "ov::vrel::NormalMapTexture2D"},
        {"the normal map's further id", "0f93fe48-a88a-59f9-ac11-915296dc26ed", NORMAL_MAP_TEXTURE_ALIAS_ID,
         "ov::vrel::NormalMapTexture2D"},
        {"IEmissionDistribution", "04cf53f8-c009-5ab2-a43b-f47b196d112c", IEmissionDistribution::InterfaceId,
         "ov::vrel::DiffuseEmission"},
        {"IDiffuseEmission", "0d7b2c59-fc13-5cce-b504-36472544e8c6", IDiffuseEmission::InterfaceId,
         "ov::vrel::DiffuseEmission"},
        {"IGoniometricEmission", "065a04e0-794a-5a78-8ea5-c0c4580715c4", IGoniometricEmission::InterfaceId,
         "ov::vrel::GoniometricEmission"},
        {"an unknown id", "0d15ea5e-0000-5000-8000-000000000000",
         UuidFromString("0d15ea5e-0000-5000-8000-000000000000"), nullptr},
    };
    return rows;
}

// Finds a row by the content of its name. The class tables and the object factory cases go through
// it to turn a readable name into an id.
const IdRow& IdNamed(std::string_view name) {
    const auto& rows = Ids();
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const IdRow& r) { return r.name == name; });
    // A misspelled name ends the test with an exception here; going on would dereference the end
    // iterator.
    if (found == rows.end()) ov::common::ThrowException(STATUS_ERROR, "no such id", __FILE__, __LINE__);
    return *found;
}

// Turns an id back into the table's name so that a failed comparison reads as interface names. The
// first row with an equal constant wins, and an id outside the table comes back as its plain text,
// which then matches no expected name.
std::string IdName(const Uuid& id) {
    for (const IdRow& row : Ids())
        if (row.constant == id) return row.name;
    return UuidToString(id);
}

// Walks the id table and checks one of three outcomes for each id: no object, the shared factory,
// or a new object of the named class. The calls return raw pointers, so the test itself has to
// release the new objects.
TEST(LibraryObjects, EveryIdMakesTheObjectOfItsStage) {
    IInterface* const factory = CreateLibraryObject(IMaterialFactory::InterfaceId);
    ASSERT_NE(factory, nullptr);
    // AddRef and Release return the count after the call, so 1 goes to 2 and back to 1. These
    // numbers hold only if the shared factory stands at exactly one reference when the test
    // begins.
    EXPECT_EQ(factory->AddRef(), 2u) << "the factory does not count references";
    EXPECT_EQ(factory->Release(), 1u);
    for (const IdRow& row : Ids()) {
        SCOPED_TRACE(row.name);
        // For the unknown id the constant was itself parsed from the text, so for that row this is
        // a round trip through both conversions.
        EXPECT_EQ(UuidToString(row.constant), row.text);
        IInterface* first = CreateLibraryObject(row.constant);
        // The second object is made while the first is still alive. Were the first released
        // before, the new one could get the same address and the check that they differ would mean
        // nothing.
        IInterface* second = CreateLibraryObject(row.constant);
        if (row.made == nullptr) {
            EXPECT_EQ(first, nullptr);
            EXPECT_EQ(second, nullptr);
        } else if (row.made == kFactory) {
            EXPECT_EQ(first, factory);
            EXPECT_EQ(second, factory);
        } else {
            ASSERT_NE(first, nullptr);
            ASSERT_NE(second, nullptr);
            EXPECT_NE(first, second);
            EXPECT_EQ(ClassNameOf(first), row.made);
            EXPECT_EQ(first->GetRefCount(), 1u);
            // A result of 0 shows that the reference from creation was the only one, so nothing
            // inside the library still holds the object, and it also frees it.
            EXPECT_EQ(first->Release(), 0u);
            EXPECT_EQ(second->Release(), 0u);
        }
    }
}

// --- the classes ------------------------------------------------------------------------

struct ParameterRow {
    const char* name;
    const char* type;
    // Written as Describe prints a value: a string keeps its quotes, so an empty one is two quote
    // marks; an object shows as its class name, and a missing object as the word null.
    const char* defaultValue;
    const char* valueSource;  // the interface a held object must support; null for none
    // The default lets rows leave this field out; of all the rows only Image sets it.
    bool transient = false;
};

using Parameters = std::vector<ParameterRow>;

// What one class must look like from outside. The main name is looked up in the id table and gives
// the id used both to create the object and to check the class id it reports.
struct ClassRow {
    const char* main;
    const char* className;
    const char* typeName;
    // The list also holds the main interface itself, put in front by the helper that builds it. It
    // is searched for membership only, so a wrong order here would not fail a test.
    std::vector<const char*> chain;  // the main interface's bases, main face
    Parameters parameters;
};

// Builds the expectations from shared pieces, so a parameter common to several classes is written
// once. The pieces are locals made again on each call, but the static table copies them only on
// the first one.
const std::vector<ClassRow>& Classes() {
    const Parameters projection = {
        {"Up", "VEC3_FLOAT", "(0, 1, 0)", nullptr},
        {"Origin", "POINT3_FLOAT", "(0, 0, 0)", nullptr},
        {"Normal", "VEC3_FLOAT", "(0, 0, 1)", nullptr},
        {"Coordinate Space", "INT32", "1", nullptr},
    };
    // Shared by the global and the local transform. Its Origin is a two-dimensional point, unlike
    // the three-dimensional Origin of the projections, so the two lists can't be merged by name.
    const Parameters placement = {
        {"Scale", "VEC2_FLOAT", "(1, 1)", nullptr},
        {"Translation", "VEC2_FLOAT", "(0, 0)", nullptr},
        {"Rotation", "FLOAT", "0", nullptr},
        {"Origin", "POINT2_FLOAT", "(0, 0)", nullptr},
    };
    // The first parameter of a fresh texture already holds an object, a local transform, while
    // Image begins empty although it too can hold an object. These seven entries take indexes 0 to
    // 6 in each of the three texture classes.
    const Parameters texture = {
        {"Texture Space", "VOID", "ov::vrel::LocalTextureSpaceTransform2D", "ILocalTextureSpaceTransform2D"},
        {"Filename", "STRING", "\"\"", nullptr},
        {"Image", "VOID", "null", "IImageBuffer", true},
        {"Flip U", "BOOL", "false", nullptr},
        {"Flip V", "BOOL", "false", nullptr},
        {"Wrap U", "BOOL", "true", nullptr},
        {"Wrap V", "BOOL", "true", nullptr},
    };
    const Parameters emission = {
        {"Intensity", "FLOAT", "800", nullptr},
        {"Intensity Units", "INT32", "0", nullptr},
        {"Color Adapt", "BOOL", "false", nullptr},
    };
    const std::vector<const char*> valueSource = {"IValueSource", "IParameterCollection", "IInterface"};
    const std::vector<const char*> generator = {"ITextureCoordinatesGenerator", "ITextureSpace",
                                                "IValueSource", "IParameterCollection", "IInterface"};
    const std::vector<const char*> projectionChain = {
        "IProjectionTextureSpace", "ITextureCoordinatesGenerator",
        "ITextureSpace",           "IValueSource",
        "IParameterCollection",    "IInterface"};
    const std::vector<const char*> transform = {"ITextureCoordinatesTransform2D", "ITextureSpace",
                                                "IValueSource", "IParameterCollection", "IInterface"};
    // The chain is taken by value, so the insertion changes a copy and the shared lists stay
    // usable for the next row. Calls nest from the inside out: adding ITexture2D and then
    // IColorTexture2D to the value source chain gives IColorTexture2D, ITexture2D, IValueSource,
    // IParameterCollection, IInterface.
    const auto with = [](const char* main, std::vector<const char*> chain) {
        chain.insert(chain.begin(), main);
        return chain;
    };
    // The order in which the pieces are joined fixes the indexes. The box puts its Scale before
    // the projection list, so Up has index 1 there but 0 in the planar, spherical and cylindrical
    // classes. The textures append instead: after seven shared entries Color Offset has index 7,
    // and the color texture ends with Gamma at index 10, eleven parameters in total.
    static const std::vector<ClassRow> rows = {
        {"IUVTextureSpace",
         "ov::vrel::UVTextureSpace",
         "UVTextureSpace",
         with("IUVTextureSpace", generator),
         {{"Channel", "INT32", "0", nullptr}}},
        {"IBoxTextureSpace", "ov::vrel::BoxTextureSpace", "BoxTextureSpace",
         with("IBoxTextureSpace", projectionChain),
         Parameters{{"Scale", "VEC3_FLOAT", "(1, 1, 1)", nullptr}} + projection},
        {"IPlanarTextureSpace", "ov::vrel::PlanarTextureSpace", "PlanarTextureSpace",
         with("IPlanarTextureSpace", projectionChain), projection},
        {"ISphericalTextureSpace", "ov::vrel::SphericalTextureSpace", "SphericalTextureSpace",
         with("ISphericalTextureSpace", projectionChain), projection},
        {"ICylindricalTextureSpace", "ov::vrel::CylindricalTextureSpace", "CylindricalTextureSpace",
         with("ICylindricalTextureSpace", projectionChain), projection},
        {"IGlobalTextureSpaceTransform2D", "ov::vrel::GlobalTextureSpaceTransform2D",
         "GlobalTextureSpaceTransform2D", with("IGlobalTextureSpaceTransform2D", transform),
         placement + Parameters{{"Texture Coordinates Source", "VOID", "ov::vrel::BoxTextureSpace",
                                 "ITextureCoordinatesGenerator"}}},
        {"ILocalTextureSpaceTransform2D", "ov::vrel::LocalTextureSpaceTransform2D",
         "LocalTextureSpaceTransform2D", with("ILocalTextureSpaceTransform2D", transform),
         placement +
             Parameters{{"Texture Coordinates Source", "VOID", "null", "ITextureCoordinatesGenerator"},
                        {"Override Global Transform", "BOOL", "false", nullptr}}},
        {"IColorTexture2D", "ov::vrel::ColorTexture2D", "ColorTexture2D",
         with("IColorTexture2D", with("ITexture2D", valueSource)),
         texture + Parameters{{"Color Offset", "COLOR3_FLOAT", "(0, 0, 0)", nullptr},
                              {"Color Scale", "COLOR3_FLOAT", "(1, 1, 1)", nullptr},
                              {"Color Filter", "COLOR3_FLOAT", "(1, 1, 1)", nullptr},
                              {"Gamma", "FLOAT", "2.2", nullptr}}},
        {"IFloatTexture2D", "ov::vrel::FloatTexture2D", "FloatTexture2D",
         with("IFloatTexture2D", with("ITexture2D", valueSource)),
         texture + Parameters{{"Color Offset", "COLOR3_FLOAT", "(0, 0, 0)", nullptr},
                              {"Color Scale", "COLOR3_FLOAT", "(1, 1, 1)", nullptr},
                              {"Gamma", "FLOAT", "1", nullptr},
                              {"Conversion Mode", "INT32", "0", nullptr}}},
        {"INormalMapTexture2D", "ov::vrel::NormalMapTexture2D", "NormalMapTexture2D",
         with("INormalMapTexture2D", with("ITexture2D", valueSource)),
         texture + Parameters{{"Amplitude", "FLOAT", "1", nullptr}}},
        {"IDiffuseEmission", "ov::vrel::DiffuseEmission", "DiffuseEmission",
         with("IDiffuseEmission", with("IEmissionDistribution", valueSource)), emission},
        {"IGoniometricEmission", "ov::vrel::GoniometricEmission", "GoniometricEmission",
         with("IGoniometricEmission", with("IEmissionDistribution", valueSource)),
         emission + Parameters{{"Light Profile", "STRING", "\"\"", nullptr},
                               {"Profile Rotation", "MATRIX4_FLOAT", "identity", nullptr},
                               {"Normalize Profile", "BOOL", "true", nullptr}}},
    };
    return rows;
}

// Makes one object of each class and compares everything it says about itself with its row: class
// name, class id, type name, then the parameters one by one in index order.
TEST(LibraryObjects, EveryClassHasItsNamesIdAndParameters) {
    for (const ClassRow& row : Classes()) {
        SCOPED_TRACE(row.className);
        const Uuid id = IdNamed(row.main).constant;
        const auto source = NewObject<cabi::IValueSource>(id);
        ASSERT_TRUE(source);
        EXPECT_EQ(ClassNameOf(source.Get()), row.className);
        Uuid classId{};
        ASSERT_EQ(source->GetClassUUID(&classId), STATUS_OK);
        // A class reports the id of its main interface as its class id. The conversion to a name
        // makes a mismatch readable.
        EXPECT_EQ(IdName(classId), row.main);
        const char* typeName = nullptr;
        uint64_t typeNameLength = 0;
        ASSERT_EQ(source->GetTypeName(&typeName, &typeNameLength), STATUS_OK);
        // The name is compared through the returned length, so the check does not depend on a
        // terminating zero.
        EXPECT_EQ(std::string_view(typeName, typeNameLength), row.typeName);

        // Stops the test on a different count, because the loop below uses one index for both the
        // object and the row.
        ASSERT_EQ(CountOf(source.Get()), row.parameters.size());
        for (size_t k = 0; k < row.parameters.size(); ++k) {
            const ParameterRow& expected = row.parameters[k];
            SCOPED_TRACE(expected.name);
            IParameter* parameter = ParameterAt(source.Get(), k);
            ASSERT_NE(parameter, nullptr);
            EXPECT_EQ(NameOf(parameter), expected.name);
            EXPECT_EQ(ov::common::ParameterHandle(parameter, ov::common::Borrow).GetIndex(), k);
            IParameterCollection* collection = nullptr;
            EXPECT_EQ(parameter->GetCollection(&collection), STATUS_OK);
            // The cast picks the IParameterCollection face of the object, so two pointers of the
            // same type are compared. Equality means that the parameter leads back to the very
            // object it was taken from.
            EXPECT_EQ(collection, static_cast<IParameterCollection*>(source.Get()));
            ov::common::DataType type = ov::common::TYPE_VOID;
            EXPECT_EQ(parameter->GetType(&type, nullptr), STATUS_OK);
            EXPECT_EQ(TypeText(type), expected.type);
            EXPECT_EQ(Describe(ValueOf(parameter, IParameter::DEFAULT_VALUE)), expected.defaultValue);
            // On an untouched object the default, the current and the committed value must all
            // print the same, so one expected text serves the three reads.
            EXPECT_EQ(Describe(ValueOf(parameter)), expected.defaultValue);
            EXPECT_EQ(Describe(ValueOf(parameter, IParameter::COMMITTED_VALUE)), expected.defaultValue);
            const auto valueSource = ValueSourceIdOf(parameter);
            // A parameter that names no required interface yields an empty optional, which is
            // mapped to the word none on both sides so that the comparison never touches a null
            // text.
            EXPECT_EQ(valueSource ? IdName(*valueSource) : "none",
                      expected.valueSource ? expected.valueSource : "none");
            EXPECT_EQ(IsTransient(parameter), expected.transient);
        }
    }
}

// Asks each object for every id in the table, so the refusals are checked as well as the answers.
// An interface added to a class has to be entered in its chain or among the other faces, or this
// test fails.
TEST(LibraryObjects, QueryInterfaceAnswersTheMainChainAndTheThreeOtherFaces) {
    const std::vector<const char*> otherFaces = {"ISerializable", "IValueSourceConnection",
                                                 "IParameterChangeHandler"};
    for (const ClassRow& row : Classes()) {
        SCOPED_TRACE(row.className);
        const auto object = NewObject(IdNamed(row.main).constant);
        ASSERT_TRUE(object);
        IInterface* const mainFace = object.Get();
        for (const IdRow& id : Ids()) {
            SCOPED_TRACE(id.name);
            // The further id of the normal map stands in no chain. Creation by that id makes a
            // normal map, yet the object has to refuse it when queried.
            const bool inChain =
                std::find(row.chain.begin(), row.chain.end(), std::string_view(id.name)) != row.chain.end();
            const bool otherFace = std::find(otherFaces.begin(), otherFaces.end(),
                                             std::string_view(id.name)) != otherFaces.end();
            // Starts as the opposite of the expected answer, so a call that returns success
            // without writing the result is noticed.
            bool supported = !(inChain || otherFace);
            ASSERT_EQ(object->SupportsInterface(id.constant, &supported), STATUS_OK);
            EXPECT_EQ(supported, inChain || otherFace);
            // A non-null start value shows whether a refused query really clears the pointer. It
            // is never dereferenced, since the refused branch leaves the loop pass early.
            void* face = reinterpret_cast<void*>(0x1);
            const Status status = object->QueryInterface(id.constant, &face);
            // The variable now holds the object's own answer, so from here on the two calls are
            // also checked for agreement with each other.
            if (!supported) {
                EXPECT_EQ(status, STATUS_ERROR_INTERFACE_NOT_SUPPORTED);
                EXPECT_EQ(face, nullptr);
                continue;
            }
            ASSERT_EQ(status, STATUS_OK);
            auto* answered = static_cast<IInterface*>(face);
            // One reference belongs to the test's holder and one came with the answered pointer.
            EXPECT_EQ(object->GetRefCount(), 2u);
            // Interfaces of the main chain share one address, that of the main face. The three
            // others are separate bases of the object with addresses of their own, so code must
            // not cast between them and the main face without a query.
            if (inChain)
                EXPECT_EQ(answered, mainFace);
            else
                EXPECT_NE(answered, mainFace);
            // Releasing through the answered face lowers the same count, from 2 to 1, whichever
            // face it is. It also restores the count that the next id expects.
            EXPECT_EQ(answered->Release(), 1u);
        }
        // The id is one the object supports, so the missing result pointer is the only possible
        // reason for the error.
        EXPECT_EQ(object->QueryInterface(IInterface::InterfaceId, nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    }
}

// --- slots ------------------------------------------------------------------------------

// An own slot of a main interface: where it stands and which parameter it answers.
template <class I>
struct OwnSlot {
    // All own getters share this signature, so the compiler accepts a pointer to the wrong one;
    // the name check on the returned parameter is what tells them apart.
    Status (I::*slot)(IParameter**) noexcept;
    // The position as SlotOf counts it. Binary callers reach a method by this position, so it must
    // stay the same even when names do not matter to them.
    size_t index;
    const char* parameter;
};

// Checks each listed getter twice: where it stands, and which parameter it hands out when called
// on a real object. The interface type is given explicitly when the slots come as a braced list,
// and deduced when they come as a vector.
template <class I>
void ExpectOwnSlots(std::vector<OwnSlot<I>> slots) {
    SCOPED_TRACE(IdName(I::InterfaceId));
    const auto object = NewObject<I>(I::InterfaceId);
    ASSERT_TRUE(object);
    for (const OwnSlot<I>& s : slots) {
        SCOPED_TRACE(s.parameter);
        EXPECT_EQ(ov::test::SlotOf(s.slot), s.index);
        // Each getter must reject a null result pointer with an error instead of writing through
        // it.
        EXPECT_EQ((object.Get()->*s.slot)(nullptr), STATUS_ERROR_INVALID_ARGUMENT);
        IParameter* parameter = nullptr;
        ASSERT_EQ((object.Get()->*s.slot)(&parameter), STATUS_OK);
        ASSERT_NE(parameter, nullptr);
        EXPECT_EQ(NameOf(parameter), s.parameter);
    }
}

// In these lists a getter's slot is 18 plus the index of its parameter in the class table: Scale
// of the box has index 0 and slot 18, Color Offset of a texture has index 7 and slot 25. A new
// parameter therefore needs its getter at the matching place.
TEST(LibraryObjects, OwnSlotsStandInOrderAndAnswerTheirParameter) {
    ExpectOwnSlots<IUVTextureSpace>({{&IUVTextureSpace::GetChannel, 18, "Channel"}});
    // Scale takes slot 18 here and moves Up to 19, while Up is 18 in the next three interfaces.
    // The same getter name thus has different slots, and a call has to go through the concrete
    // interface.
    ExpectOwnSlots<IBoxTextureSpace>({{&IBoxTextureSpace::GetScale, 18, "Scale"},
                                      {&IBoxTextureSpace::GetUp, 19, "Up"},
                                      {&IBoxTextureSpace::GetOrigin, 20, "Origin"},
                                      {&IBoxTextureSpace::GetNormal, 21, "Normal"},
                                      {&IBoxTextureSpace::GetCoordinateSpace, 22, "Coordinate Space"}});
    ExpectOwnSlots<IPlanarTextureSpace>({{&IPlanarTextureSpace::GetUp, 18, "Up"},
                                         {&IPlanarTextureSpace::GetOrigin, 19, "Origin"},
                                         {&IPlanarTextureSpace::GetNormal, 20, "Normal"},
                                         {&IPlanarTextureSpace::GetCoordinateSpace, 21, "Coordinate Space"}});
    ExpectOwnSlots<ISphericalTextureSpace>(
        {{&ISphericalTextureSpace::GetUp, 18, "Up"},
         {&ISphericalTextureSpace::GetOrigin, 19, "Origin"},
         {&ISphericalTextureSpace::GetNormal, 20, "Normal"},
         {&ISphericalTextureSpace::GetCoordinateSpace, 21, "Coordinate Space"}});
    ExpectOwnSlots<ICylindricalTextureSpace>(
        {{&ICylindricalTextureSpace::GetUp, 18, "Up"},
         {&ICylindricalTextureSpace::GetOrigin, 19, "Origin"},
         {&ICylindricalTextureSpace::GetNormal, 20, "Normal"},
         {&ICylindricalTextureSpace::GetCoordinateSpace, 21, "Coordinate Space"}});
    ExpectOwnSlots<IGlobalTextureSpaceTransform2D>(
        {{&IGlobalTextureSpaceTransform2D::GetScale, 18, "Scale"},
         {&IGlobalTextureSpaceTransform2D::GetTranslation, 19, "Translation"},
         {&IGlobalTextureSpaceTransform2D::GetRotation, 20, "Rotation"},
         {&IGlobalTextureSpaceTransform2D::GetOrigin, 21, "Origin"},
         {&IGlobalTextureSpaceTransform2D::GetTextureCoordinatesSource, 22, "Texture Coordinates Source"}});
    ExpectOwnSlots<ILocalTextureSpaceTransform2D>(
        {{&ILocalTextureSpaceTransform2D::GetScale, 18, "Scale"},
         {&ILocalTextureSpaceTransform2D::GetTranslation, 19, "Translation"},
         {&ILocalTextureSpaceTransform2D::GetRotation, 20, "Rotation"},
         {&ILocalTextureSpaceTransform2D::GetOrigin, 21, "Origin"},
         {&ILocalTextureSpaceTransform2D::GetTextureCoordinatesSource, 22, "Texture Coordinates Source"},
         {&ILocalTextureSpaceTransform2D::GetOverrideGlobalTransform, 23, "Override Global Transform"}});
    // Builds the seven slots common to the textures for whichever interface is asked for. The
    // argument is a null pointer used only for its type, since a generic lambda called this way
    // needs something to deduce it from. Naming the getters through that interface gives each list
    // the member pointer type its checker expects.
    const auto textureSlots = [](auto* tag) {
        using I = std::remove_pointer_t<decltype(tag)>;
        return std::vector<OwnSlot<I>>{{&I::GetTextureSpace, 18, "Texture Space"},
                                       {&I::GetFilename, 19, "Filename"},
                                       {&I::GetImage, 20, "Image"},
                                       {&I::GetFlipU, 21, "Flip U"},
                                       {&I::GetFlipV, 22, "Flip V"},
                                       {&I::GetWrapU, 23, "Wrap U"},
                                       {&I::GetWrapV, 24, "Wrap V"}};
    };
    auto color = textureSlots(static_cast<IColorTexture2D*>(nullptr));
    color.insert(color.end(), {{&IColorTexture2D::GetColorOffset, 25, "Color Offset"},
                               {&IColorTexture2D::GetColorScale, 26, "Color Scale"},
                               {&IColorTexture2D::GetColorFilter, 27, "Color Filter"},
                               {&IColorTexture2D::GetGamma, 28, "Gamma"}});
    ExpectOwnSlots(color);
    auto floatTexture = textureSlots(static_cast<IFloatTexture2D*>(nullptr));
    // Without a Color Filter the later entries move up by one: Gamma is 27 here and 28 in the
    // color texture, even though both carry the same name.
    floatTexture.insert(floatTexture.end(), {{&IFloatTexture2D::GetColorOffset, 25, "Color Offset"},
                                             {&IFloatTexture2D::GetColorScale, 26, "Color Scale"},
                                             {&IFloatTexture2D::GetGamma, 27, "Gamma"},
                                             {&IFloatTexture2D::GetConversionMode, 28, "Conversion Mode"}});
    ExpectOwnSlots(floatTexture);
    auto normalMap = textureSlots(static_cast<INormalMapTexture2D*>(nullptr));
    normalMap.push_back({&INormalMapTexture2D::GetAmplitude, 25, "Amplitude"});
    ExpectOwnSlots(normalMap);
    ExpectOwnSlots<IDiffuseEmission>({{&IDiffuseEmission::GetIntensity, 18, "Intensity"},
                                      {&IDiffuseEmission::GetIntensityUnits, 19, "Intensity Units"},
                                      {&IDiffuseEmission::GetColorAdapt, 20, "Color Adapt"}});
    // The first three slots equal those of the diffuse emission, and the extra getters follow from
    // 21 on.
    ExpectOwnSlots<IGoniometricEmission>(
        {{&IGoniometricEmission::GetIntensity, 18, "Intensity"},
         {&IGoniometricEmission::GetIntensityUnits, 19, "Intensity Units"},
         {&IGoniometricEmission::GetColorAdapt, 20, "Color Adapt"},
         {&IGoniometricEmission::GetLightProfile, 21, "Light Profile"},
         {&IGoniometricEmission::GetProfileRotation, 22, "Profile Rotation"},
         {&IGoniometricEmission::GetNormalizeProfile, 23, "Normalize Profile"}});
}

// Checks chosen positions along the long interfaces. A method added or dropped before one of them
// shifts it and all that follow: one more entry between GetIOR at 46 and GetEmissionIntensity at
// 53 would move the latter to 54.
TEST(LibraryObjects, MaterialAndFactorySlotsStandInOrder) {
    using ov::test::SlotOf;
    EXPECT_EQ(SlotOf(&IMaterialFactory::CreateMaterial), 8u);
    EXPECT_EQ(SlotOf(&IMaterialFactory::ReadMaterialFromFileArchive), 10u);
    EXPECT_EQ(SlotOf(&IMaterialFactory::GetArchiveVersion), 12u);
    EXPECT_EQ(SlotOf(&IMaterialFactory::WriteMaterialToString), 16u);
    EXPECT_EQ(SlotOf(&IMaterialFactory::RegisterNamedObject), 17u);
    EXPECT_EQ(SlotOf(&IMaterialFactory::GetNamedValue), 22u);
    EXPECT_EQ(SlotOf(&IMaterial::GetFactory), 16u);
    EXPECT_EQ(SlotOf(&IMaterial::GetMaterialID), 20u);
    EXPECT_EQ(SlotOf(&IMaterial::ClearExtensions), 26u);
    EXPECT_EQ(SlotOf(&IMaterial::Commit), 29u);
    EXPECT_EQ(SlotOf(&IMaterial::GetAlbedo), 30u);
    EXPECT_EQ(SlotOf(&IMaterial::GetIOR), 46u);
    EXPECT_EQ(SlotOf(&IMaterial::GetEmissionIntensity), 53u);
    EXPECT_EQ(SlotOf(&IMaterial::GetTextureSpace), 57u);
    EXPECT_EQ(SlotOf(&IMaterial::GetVDecalExtents), 61u);
    EXPECT_EQ(SlotOf(&IMaterial::Reserved62), 62u);
    EXPECT_EQ(SlotOf(&IMaterialExtensionProvider::CreateExtension), 8u);
    EXPECT_EQ(SlotOf(&IMaterialExtension::OnMaterialChanged), 8u);
    EXPECT_EQ(SlotOf(&cv1::IObjectFactory::CreateObject), 8u);
}

// --- the object factory -----------------------------------------------------------------

using VrelObjectFactory = impl_1_3s::detail::VrelObjectFactory;

// Tests the object factory as a COM object of its own, apart from what it creates: its names, its
// reserved slot, the two interfaces it answers, and its counting.
TEST(VrelObjectFactory, CommonSlotsAnswerForTheObjectFactoryOnly) {
    // The holder takes over the reference the new object starts with and adds none, which is why
    // the count is still 1 at the end of the test.
    InterfaceRef<cv1::IObjectFactory> factory(new VrelObjectFactory());
    EXPECT_EQ(ClassNameOf(factory.Get()), "ov::vrel::impl::VrelObjectFactory");
    Uuid classId{};
    ASSERT_EQ(factory->GetClassUUID(&classId), STATUS_OK);
    EXPECT_EQ(UuidToString(classId), "00eacdca-1f2a-5314-9da9-e2bb39b830a7");
    EXPECT_EQ(factory->GetClassUUID(nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(factory->Reserved(), STATUS_ERROR_NOT_IMPLEMENTED);
    for (const IdRow& id : Ids()) {
        SCOPED_TRACE(id.name);
        const bool expected =
            id.constant == IInterface::InterfaceId || id.constant == cv1::IObjectFactory::InterfaceId;
        void* face = nullptr;
        EXPECT_EQ(factory->QueryInterface(id.constant, &face),
                  expected ? STATUS_OK : STATUS_ERROR_INTERFACE_NOT_SUPPORTED);
        // The cast goes through IInterface before it becomes an untyped pointer, so the address
        // compared is that of the IInterface face. Both accepted ids must give this same address,
        // and a refused one must give null.
        EXPECT_EQ(face, expected ? static_cast<void*>(static_cast<IInterface*>(factory.Get())) : nullptr);
        // A successful query hands over a reference. Dropping it here in each pass is what lets
        // the count check after the loop expect 1.
        if (face != nullptr) static_cast<IInterface*>(face)->Release();
        bool supported = !expected;
        EXPECT_EQ(factory->SupportsInterface(id.constant, &supported), STATUS_OK);
        EXPECT_EQ(supported, expected);
    }
    EXPECT_EQ(factory->GetRefCount(), 1u);
    EXPECT_EQ(factory->AddRef(), 2u);
    EXPECT_EQ(factory->Release(), 1u);
}

// Shows that the name has to be present but is not compared with anything, while the id alone
// decides which class is made.
TEST(VrelObjectFactory, CreateObjectNeedsANameButMakesByIdAlone) {
    InterfaceRef<cv1::IObjectFactory> factory(new VrelObjectFactory());
    const Uuid box = IBoxTextureSpace::InterfaceId;
    // Name, length and id are valid here, so the error comes from the missing result pointer. It
    // stands outside the table because the cases below all pass one.
    EXPECT_EQ(factory->CreateObject("ov::vrel::BoxTextureSpace", 25, box, nullptr),
              STATUS_ERROR_INVALID_ARGUMENT);
    struct Case {
        const char* name;
        size_t length;
        Uuid id;
        Status status;
        const char* made;
    };
    // The first two rows break one half of the name each: a null pointer with length 25, then a
    // real name with length 0. The full name has 25 characters. The wrong name of 5 characters
    // still makes a box, and the last two ids give a general error because creation by id has no
    // object for them.
    const Case cases[] = {
        {nullptr, 25, box, STATUS_ERROR_INVALID_ARGUMENT, nullptr},
        {"ov::vrel::BoxTextureSpace", 0, box, STATUS_ERROR_INVALID_ARGUMENT, nullptr},
        {"ov::vrel::BoxTextureSpace", 25, box, STATUS_OK, "ov::vrel::BoxTextureSpace"},
        {"wrong", 5, box, STATUS_OK, "ov::vrel::BoxTextureSpace"},
        {"x", 1, IGoniometricEmission::InterfaceId, STATUS_OK, "ov::vrel::GoniometricEmission"},
        {"x", 1, cabi::IVariant::InterfaceId, STATUS_OK, "ov::common::Variant"},
        {"x", 1, IdNamed("an unknown id").constant, STATUS_ERROR, nullptr},
        {"x", 1, IMaterial::InterfaceId, STATUS_ERROR, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << (c.name ? c.name : "null") << "/" << c.length << " " << IdName(c.id));
        // Starts at a non-null value so that each failing case has to prove it writes null to the
        // result.
        IInterface* object = reinterpret_cast<IInterface*>(0x1);
        EXPECT_EQ(factory->CreateObject(c.name, c.length, c.id, &object), c.status);
        if (c.made == nullptr) {
            EXPECT_EQ(object, nullptr);
            continue;
        }
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(ClassNameOf(object), c.made);
        EXPECT_EQ(object->Release(), 0u) << "the caller holds the only reference";
    }
}

}  // namespace
