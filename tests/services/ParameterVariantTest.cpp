// The host value record: reading parameters into records by type, writing records back,
// the wrappers made for value sources, failures, and the text conversions.
#include "ParameterVariant.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ComGlobals.h"
#include "VrelEmissionDistribution.h"
#include "VrelTexture2D.h"
#include "VrelTextureSpace2D.h"
#include "WrapperTestSupport.h"
#include "internal/ov/common/ImplementInterface.h"
#include "internal/ov/common/ParameterCollection.h"
#include "ov/common/api/ParameterCollection.h"

namespace tovanel::testing {
namespace {

using namespace ov::common;
using ov::vrel::ColorTexture2DView;
using ov::vrel::DiffuseEmissionView;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Compared as the complete captured text, line feed included, so a write to a type without a
// conversion must report exactly this once. The write table expects it for the BOOL and INT32
// parameters.
constexpr const char* NEED_TO_IMPLEMENT = "Tovanel(1032): SetParameterVariant() Need to implement this type!\n";

// A collection with value types the material model does not use: "Count" (UINT32 7),
// "Ratio" (DOUBLE 0.25), "Weights" (VEC4_FLOAT 1, 2, 3, 4) and "Label" (STRING "x").
namespace cabi = ov::common::abi;

// Implements the change handler interface itself and passes `this` as the last argument of
// AddParameter, so the test needs no separate handler object.
class Scalars final
    : public ov::common::v1_3s::ImplementWithMixins<
          Scalars,
          ov::common::detail::InterfaceList<cabi::IParameterCollection, cabi::v1_3s::IParameterChangeHandler>,
          cabi::impl_1_3s::ParameterCollectionImpl> {
public:
    static constexpr std::string_view ClassNameString = "ov::testing::Scalars";

    Scalars() {
        // One variant serves all four parameters. Each setter must run before the AddParameter it
        // belongs to, and must match the type named there. "Count" still reads 7 after the variant
        // has moved on to the string, so the parameter does not follow later changes of the
        // variant.
        VariantHandle value = VariantHandle::Create();
        value.SetUInt32(7);
        OV_CHECK_STATUS(this->AddParameter("Count", TYPE_UINT32, std::nullopt, value.Get(), this));
        value.SetDouble(0.25);
        OV_CHECK_STATUS(this->AddParameter("Ratio", TYPE_DOUBLE, std::nullopt, value.Get(), this));
        value.SetVec4f(Vec4f{{1.0f, 2.0f, 3.0f, 4.0f}});
        OV_CHECK_STATUS(this->AddParameter("Weights", TYPE_VEC4_FLOAT, std::nullopt, value.Get(), this));
        value.SetString("x");
        OV_CHECK_STATUS(this->AddParameter("Label", TYPE_STRING, std::nullopt, value.Get(), this));
    }

    Status OnParameterChanged(cabi::IParameterCollection*, cabi::IParameter*, bool* commitNow) noexcept override {
        *commitNow = true;
        return STATUS_OK;
    }
    Status OnParameterCommitted(cabi::IParameterCollection*, cabi::IParameter*) noexcept override {
        return STATUS_OK;
    }
};

// Takes out the bare uuid so that the IDs before and after a write can be compared with ==.
Uuid IdOf(VrelMaterial& material) { return material.GetMaterialID().uuid; }

using ParameterVariantTest = WrapperTest;

TEST_F(ParameterVariantTest, UniformValuesReadAsFloatsByType) {
    struct Case {
        const char* name;
        DataType type;
        std::vector<float> values;
    };
    // Expected values are the defaults of a fresh material. Numbers and truth values all arrive as
    // floats: BOOL true becomes 1.0, false 0.0, and INT32 0 becomes 0.0.
    const Case cases[] = {
        {"Roughness", TYPE_FLOAT, {0.05f}},
        {"Albedo", TYPE_COLOR3_FLOAT, {0.8f, 0.8f, 0.8f}},
        {"Normal", TYPE_NORMAL_FLOAT, {0.0f, 0.0f, 1.0f}},
        {"Solid Volume", TYPE_BOOL, {1.0f}},
        {"Apply As Decal", TYPE_BOOL, {0.0f}},
        {"Decal Priority", TYPE_INT32, {0.0f}},
        {"U Decal Extents", TYPE_VEC2_FLOAT, {0.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        const ParameterVariant record = GetParameterVariant(View().GetParameter(c.name), *material);
        EXPECT_EQ(record.type, int32_t(c.type)) << c.name;
        EXPECT_EQ(record.name, c.name);
        // Vector equality also checks the length, so a NORMAL_FLOAT that came back with two or
        // four floats would fail here.
        EXPECT_EQ(record.values, c.values) << c.name;
        EXPECT_EQ(record.object, nullptr);
        EXPECT_THAT(record.text, IsEmpty());
    }

    // Declared before the handle that refers to it, and therefore destroyed after it.
    const InterfaceRef<Scalars> scalars(new Scalars());
    const ParameterCollectionHandle collection(scalars.Get(), Borrow);
    EXPECT_THAT(GetParameterVariant(collection.GetParameter("Count"), *material).values, ElementsAre(7.0f));
    // 0.25 has an exact float form, so narrowing the DOUBLE loses nothing and an exact comparison
    // works.
    EXPECT_THAT(GetParameterVariant(collection.GetParameter("Ratio"), *material).values, ElementsAre(0.25f));
    EXPECT_THAT(GetParameterVariant(collection.GetParameter("Weights"), *material).values,
                ElementsAre(1.0f, 2.0f, 3.0f, 4.0f));
    // A string has no float form: type and name are filled, while the list of values stays empty.
    const ParameterVariant label = GetParameterVariant(collection.GetParameter("Label"), *material);
    EXPECT_EQ(label.type, int32_t(TYPE_STRING));
    EXPECT_EQ(label.name, "Label");
    EXPECT_THAT(label.values, IsEmpty());
}

TEST_F(ParameterVariantTest, Point2ReadsWithoutValuesButTakesTwoFloats) {
    // A fresh material already has this transform as its texture space, so nothing is connected
    // first.
    const ov::vrel::GlobalTextureSpaceTransform2DView transform =
        View().TextureSpace().GetValueAs<ov::vrel::GlobalTextureSpaceTransform2DView>();
    const ParameterHandle& origin = transform.Origin();

    const ParameterVariant read = GetParameterVariant(origin, *material);
    EXPECT_EQ(read.type, int32_t(TYPE_POINT2_FLOAT));
    EXPECT_EQ(read.name, "Origin");
    EXPECT_THAT(read.values, IsEmpty());

    // Writing handles POINT2_FLOAT although reading gives no floats for it. The result must
    // therefore be fetched from the parameter through a variant; a second record would show an
    // empty list whether or not the write had worked.
    EXPECT_EQ(SetParameterVariant(origin, *material, FloatRecord({0.25f, 0.5f})), platform::S_OK);
    VariantHandle value = VariantHandle::Create();
    origin.GetValue(value);
    EXPECT_EQ(value.GetPoint2f(), (Point2f{{0.25f, 0.5f}}));
}

TEST_F(ParameterVariantTest, WritesByParameterTypeAndSetsTheValueAgainWhenTheFloatsDoNotFit) {
    struct Case {
        const char* name;
        std::vector<float> written;
        std::vector<float> readBack;
        bool needToImplement;
    };
    // A FLOAT takes the first value and ignores the rest ({0.3, 9.0} gives 0.3), and an empty list
    // writes 0. COLOR3 given two floats, and VEC2 given three, keep their defaults. BOOL and INT32
    // keep their value as well, but also report the missing conversion.
    const Case cases[] = {
        {"Roughness", {0.3f, 9.0f}, {0.3f}, false},
        {"Roughness", {}, {0.0f}, false},
        {"Albedo", {0.1f, 0.2f, 0.3f}, {0.1f, 0.2f, 0.3f}, false},
        {"Albedo", {0.1f, 0.2f}, {0.8f, 0.8f, 0.8f}, false},
        {"Normal", {1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, false},
        {"U Decal Extents", {0.2f, 0.4f}, {0.2f, 0.4f}, false},
        {"U Decal Extents", {0.2f, 0.4f, 0.6f}, {0.0f, 1.0f}, false},
        {"Solid Volume", {0.0f}, {1.0f}, true},
        {"Decal Priority", {3.0f}, {0.0f}, true},
    };
    for (const Case& c : cases) {
        // A new material for each row keeps rows independent. With a shared one, the row writing
        // two floats to "Albedo" would read back 0.1, 0.2, 0.3 from the row before instead of the
        // default 0.8.
        ComPtr<VrelMaterial> fresh = NewMaterial();
        const ParameterHandle parameter = fresh->View().GetParameter(c.name);
        // Must be taken before the write, and the debug text cleared, so that both later checks
        // see the effect of this one call.
        const Uuid idBefore = IdOf(*fresh);
        debug.Clear();

        // S_OK comes back even when the floats do not fit or the type has no conversion. Callers
        // cannot tell from the result whether the value changed.
        EXPECT_EQ(SetParameterVariant(parameter, *fresh, FloatRecord(c.written)), platform::S_OK) << c.name;
        EXPECT_EQ(GetParameterVariant(parameter, *fresh).values, c.readBack) << c.name;
        // Immediate commit mode: every write, applied or not, gives a new material ID.
        EXPECT_FALSE(IdOf(*fresh) == idBefore) << c.name;
        EXPECT_EQ(debug.Text(), c.needToImplement ? NEED_TO_IMPLEMENT : "") << c.name;
    }
}

TEST_F(ParameterVariantTest, ValueSourcesReadAsWrappersChosenByParameterName) {
    // "Albedo" and "Emission Intensity" need a source connected before they read as objects. The
    // texture space has one from the start.
    ConnectNew<ColorTexture2DView>(View().Albedo());
    ConnectNew<DiffuseEmissionView>(View().EmissionIntensity());
    const ov::vrel::GlobalTextureSpaceTransform2DView transform =
        View().TextureSpace().GetValueAs<ov::vrel::GlobalTextureSpaceTransform2DView>();

    const ParameterVariant texture = GetParameterVariant(View().Albedo(), *material);
    EXPECT_EQ(texture.type, int32_t(TYPE_INTERFACE));
    EXPECT_EQ(texture.name, "Albedo");
    EXPECT_THAT(texture.values, IsEmpty());
    // All four records carry TYPE_INTERFACE, so the type number does not tell them apart. What
    // differs is the interface the held object answers to.
    EXPECT_TRUE(ObjectAs<IVrelTexture2D>(texture, IID_IVrelTexture2D));

    const ParameterVariant space = GetParameterVariant(View().TextureSpace(), *material);
    EXPECT_EQ(space.type, int32_t(TYPE_INTERFACE));
    EXPECT_TRUE(ObjectAs<IVrelTextureSpace2D>(space, IID_IVrelTextureSpace2D));

    const ParameterVariant emission = GetParameterVariant(View().EmissionIntensity(), *material);
    EXPECT_EQ(emission.type, int32_t(TYPE_INTERFACE));
    EXPECT_TRUE(ObjectAs<IVrelEmissionDistribution>(emission, IID_IVrelEmissionDistribution));

    // This parameter belongs to the transform, not to the material's own view, yet the record is
    // still made with the same material.
    const ParameterVariant coordinates = GetParameterVariant(transform.TextureCoordinatesSource(), *material);
    EXPECT_EQ(coordinates.type, int32_t(TYPE_INTERFACE));
    EXPECT_TRUE(ObjectAs<IVrelTextureCoordinatesSource>(coordinates, IID_IVrelTextureCoordinatesSource));
}

TEST_F(ParameterVariantTest, ParameterWithoutValueOrSourceReadsAsTypeAndNameOnly) {
    // No emission is connected here, in contrast to the test above, so there is neither a value to
    // convert nor a source to wrap. The name is still filled, unlike for a null parameter.
    const ParameterVariant record = GetParameterVariant(View().EmissionIntensity(), *material);
    EXPECT_EQ(record.type, int32_t(TYPE_VOID));
    EXPECT_EQ(record.name, "Emission Intensity");
    EXPECT_EQ(record.object, nullptr);
    EXPECT_THAT(record.values, IsEmpty());
    EXPECT_THAT(record.text, IsEmpty());
}

TEST_F(ParameterVariantTest, NullParameterGivesAnEmptyRecordAndWritesFail) {
    const ParameterVariant record = GetParameterVariant(ParameterHandle(), *material);
    EXPECT_EQ(record.type, 0);
    EXPECT_THAT(record.name, IsEmpty());
    EXPECT_THAT(record.text, IsEmpty());
    // Reading a null handle gives an empty record without an error, while writing through one is
    // refused, even with a float supplied.
    EXPECT_EQ(SetParameterVariant(ParameterHandle(), *material, FloatRecord({1.0f})), platform::E_FAIL);
}

TEST_F(ParameterVariantTest, WritingAValueSourceKeepsItAndRebindsTheSharedView) {
    const ColorTexture2DView texture = ConnectNew<ColorTexture2DView>(View().Albedo());

    // Three floats would fit a plain "Albedo", but the connected source takes precedence: the call
    // succeeds, the floats are dropped and the texture stays connected.
    EXPECT_EQ(SetParameterVariant(View().Albedo(), *material, FloatRecord({0.1f, 0.2f, 0.3f})), platform::S_OK);
    EXPECT_EQ(View().Albedo().GetValueSource<ColorTexture2DView>().Get(), texture.Get());
    // SharedColorTexture lives outside the material. The write leaves it referring to the
    // connected texture; comparing Get() checks identity, not equal content.
    EXPECT_EQ(SharedColorTexture.Get(), texture.Get());
}

// A wrapper made for "Albedo" rebinds from the material's own "Albedo": given another
// material whose "Albedo" holds a plain colour, the library refuses and the record fails.
TEST_F(ParameterVariantTest, LibraryFailuresGiveUndefinedRecordsAndReportTheNameAndText) {
    ComPtr<VrelMaterial> textured = NewMaterial();
    ConnectNew<ColorTexture2DView>(textured->View().Albedo());

    // Parameter and material come from different objects on purpose: the first has a texture, the
    // second a uniform colour, and that mismatch makes the rebinding fail.
    const ParameterVariant record = GetParameterVariant(textured->View().Albedo(), *material);
    // A failed read reports the parameter's own type instead of TYPE_INTERFACE and holds no
    // object; the text marks the failure.
    EXPECT_EQ(record.type, int32_t(TYPE_COLOR3_FLOAT));
    EXPECT_EQ(record.name, "Albedo");
    EXPECT_EQ(record.text, "[UNDEFINED]");
    EXPECT_EQ(record.object, nullptr);
    EXPECT_EQ(debug.Text(), "Albedo: Parameter has uniform value.\n");

    debug.Clear();
    // Too few floats for "Albedo" alone still give S_OK, as the write table shows. E_FAIL here
    // therefore comes from the source, not from the empty list.
    EXPECT_EQ(SetParameterVariant(textured->View().Albedo(), *material, FloatRecord({})), platform::E_FAIL);
    EXPECT_EQ(debug.Text(), "Albedo: Parameter has uniform value.\n");
}

TEST_F(ParameterVariantTest, RecordCopiesCountTheirObjectAndMovesTakeItOver) {
    ConnectNew<ColorTexture2DView>(View().Albedo());
    ParameterVariant record = GetParameterVariant(View().Albedo(), *material);
    // Goes through the interface pointer the record holds down to the implementing class, because
    // the reference count is readable only there.
    auto* wrapper = static_cast<VrelTexture2D*>(static_cast<IVrelTexture2D*>(record.object));
    // The counts below build on the record holding the one and only reference, so the test stops
    // here if that is not so.
    ASSERT_EQ(wrapper->GetRefCountForTesting(), 1);
    {
        // Copy construction raises the count to 2 and copy assignment to 3. Leaving the block
        // destroys both copies and must bring it back to 1.
        const ParameterVariant copy(record);
        EXPECT_EQ(copy.object, record.object);
        EXPECT_EQ(wrapper->GetRefCountForTesting(), 2);
        ParameterVariant assigned;
        assigned = copy;
        EXPECT_EQ(wrapper->GetRefCountForTesting(), 3);
    }
    EXPECT_EQ(wrapper->GetRefCountForTesting(), 1);
    // A move hands over the reference without counting: the source is left with a null object, so
    // its destructor cannot release the wrapper a second time.
    ParameterVariant moved(std::move(record));
    EXPECT_EQ(record.object, nullptr);
    EXPECT_EQ(wrapper->GetRefCountForTesting(), 1);
    // The target already holds an object, so the move assignment has to give that reference up
    // before taking over the other. The count stays 1.
    ParameterVariant target = GetParameterVariant(View().Albedo(), *material);
    target = std::move(moved);
    EXPECT_EQ(target.object, wrapper);
    EXPECT_EQ(wrapper->GetRefCountForTesting(), 1);
}

TEST(TextConversion, NarrowsAndWidensStrictly) {
    std::string narrow = "old";
    // U+1F600 lies beyond 16 bits: UTF-16 stores it as the pair D83D DE00, UTF-8 as four bytes.
    // The old content must be replaced, not appended to.
    AssignNarrowFromWide(narrow, u"Gr\u00fcn \U0001F600");
    EXPECT_EQ(narrow, "Gr\xc3\xbcn \xf0\x9f\x98\x80");
    EXPECT_EQ(WideFromNarrow(narrow), u"Gr\u00fcn \U0001F600");

    // A null pointer counts as empty text and clears the target.
    AssignNarrowFromWide(narrow, static_cast<const char16_t*>(nullptr));
    EXPECT_EQ(narrow, "");

    // D800 opens a surrogate pair, but the terminator follows instead of the second half.
    const char16_t unpaired[] = {u'a', 0xD800, 0};
    try {
        AssignNarrowFromWide(narrow, unpaired);
        // Reached only if nothing was thrown. The try block is used in place of EXPECT_THROW
        // because the status inside the exception is checked too.
        ADD_FAILURE() << "an unpaired surrogate was converted";
    } catch (const Exception& failure) {
        EXPECT_EQ(failure.GetStatus(), STATUS_ERROR_INVALID_ARGUMENT);
    }
    // The byte FF occurs nowhere in valid UTF-8, so the widening direction must refuse it.
    EXPECT_THROW(WideFromNarrow("\xff"), Exception);
}

}  // namespace
}  // namespace tovanel::testing
