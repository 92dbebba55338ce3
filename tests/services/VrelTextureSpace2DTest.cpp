// The texture-space and coordinates-source wrappers: kinds by type name, each kind's
// slots, transforms and generators replaced after a wrapper was made, SetKind, and their
// life after the objects they came from were let go.
#include "VrelTextureSpace2D.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VrelTexture2D.h"
#include "WrapperTestSupport.h"
#include "internal/ov/common/ImplementInterface.h"
#include "internal/ov/common/ParameterCollection.h"
#include "ov/common/api/ParameterCollection.h"

namespace tovanel::testing {
namespace {

using namespace ov::common;
using namespace ov::vrel;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The exact debug text, newline included, expected when a record is written to a parameter whose
// type the writer does not handle. The call itself still returns S_OK, so this text is the visible
// sign that nothing was written.
constexpr const char* NEED_TO_IMPLEMENT = "Tovanel(1032): SetParameterVariant() Need to implement this type!\n";

// What a getter gives for a slot the wrapper's kind lacks, or whose parameter now holds an object
// of another class.
void ExpectEmptyRecord(const ParameterVariant& record) {
    EXPECT_EQ(record.type, 0);
    EXPECT_THAT(record.name, IsEmpty());
    EXPECT_EQ(record.object, nullptr);
    EXPECT_THAT(record.values, IsEmpty());
}

// Reads the parameter as a host would and takes the space wrapper out of the record. A null result
// is reported but still returned, so a caller that dereferences it would crash after the failure
// message.
ComPtr<IVrelTextureSpace2D> SpaceOf(VrelMaterial& material, const ParameterHandle& parameter) {
    auto space = ObjectAs<IVrelTextureSpace2D>(GetParameterVariant(parameter, material), IID_IVrelTextureSpace2D);
    EXPECT_TRUE(space);
    return space;
}

// The same route for a coordinates source. The wrapper takes its kind from the object connected at
// this moment, so tests that change the generator call this again when they need the new kind.
ComPtr<IVrelTextureCoordinatesSource> CoordinatesOf(VrelMaterial& material, const ParameterHandle& parameter) {
    auto source = ObjectAs<IVrelTextureCoordinatesSource>(GetParameterVariant(parameter, material),
                                                          IID_IVrelTextureCoordinatesSource);
    EXPECT_TRUE(source);
    return source;
}

// Reads the library value directly, past the wrapper, as a list that compares with Floats.
std::vector<float> Vec2Of(const ParameterHandle& parameter) {
    const Vec2f value = parameter.GetValueAs<Vec2f>();
    return {value[0], value[1]};
}

std::vector<float> Vec3Of(const ParameterHandle& parameter) {
    const Vec3f value = parameter.GetValueAs<Vec3f>();
    return {value[0], value[1], value[2]};
}

class VrelTextureSpace2DTest : public WrapperTest {
protected:
    // Fetches the transform anew on each call, so it follows the parameter. The view refers to the
    // material's own transform: writes made through a wrapper show up in a view taken earlier.
    GlobalTextureSpaceTransform2DView Global() {
        return View().TextureSpace().GetValueAs<GlobalTextureSpaceTransform2DView>();
    }
};

TEST_F(VrelTextureSpace2DTest, MaterialTextureSpaceIsGlobal) {
    // Taken before the wrapper exists and used below to check that the wrapper's writes reach the
    // same transform.
    GlobalTextureSpaceTransform2DView global = Global();
    const ComPtr<IVrelTextureSpace2D> space = SpaceOf(*material, View().TextureSpace());
    EXPECT_EQ(space->GetKind(), int32_t(TextureSpaceKind::Global));

    const ParameterVariant scale = space->GetScale();
    EXPECT_EQ(scale.type, int32_t(TYPE_VEC2_FLOAT));
    EXPECT_EQ(scale.name, "Scale");
    // A new transform is neutral: scale 1, translation 0.
    EXPECT_THAT(scale.values, ElementsAre(1.0f, 1.0f));
    EXPECT_THAT(space->GetTranslation().values, ElementsAre(0.0f, 0.0f));
    EXPECT_EQ(space->GetOrigin().type, int32_t(TYPE_POINT2_FLOAT));
    EXPECT_EQ(space->GetOverrideGlobalTransform(), 0);

    EXPECT_EQ(space->SetScale(FloatRecord({2.0f, 3.0f})), platform::S_OK);
    EXPECT_EQ(Vec2Of(global.Scale()), Floats({2.0f, 3.0f}));
    EXPECT_EQ(space->SetTranslation(FloatRecord({0.5f, 0.25f})), platform::S_OK);
    EXPECT_EQ(Vec2Of(global.Translation()), Floats({0.5f, 0.25f}));
    EXPECT_EQ(space->SetOrigin(FloatRecord({0.1f, 0.2f})), platform::S_OK);
    // Origin is a point, not a vector, so it is read through a variant with the point getter
    // instead of Vec2Of.
    VariantHandle origin = VariantHandle::Create();
    global.Origin().GetValue(origin);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(origin.GetPoint2f(), (Point2f{{0.1f, 0.2f}}));

    const auto coordinates =
        ObjectAs<IVrelTextureCoordinatesSource>(space->GetTextureCoordinatesSource(), IID_IVrelTextureCoordinatesSource);
    ASSERT_TRUE(coordinates);
    // Box is the generator that a new material's global transform carries; later tests rely on
    // this when they take a box wrapper without connecting one.
    EXPECT_EQ(coordinates->GetKind(), int32_t(TextureCoordinatesKind::Box));
}

TEST_F(VrelTextureSpace2DTest, TextureTextureSpaceIsLocalAndReadsItsOverrideFlag) {
    // A new colour texture brings its own local transform, so nothing has to be connected to its
    // texture space first.
    ColorTexture2DView texture = ConnectNew<ColorTexture2DView>(View().Albedo());
    const ComPtr<IVrelTextureSpace2D> space = SpaceOf(*material, texture.TextureSpace());
    EXPECT_EQ(space->GetKind(), int32_t(TextureSpaceKind::Local));
    EXPECT_EQ(space->GetOverrideGlobalTransform(), 0);

    LocalTextureSpaceTransform2DView local = texture.TextureSpace().GetValueAs<LocalTextureSpaceTransform2DView>();
    VariantHandle on = VariantHandle::Create();
    on.SetBool(true);
    // The flag is set through the library, because the wrapper's setter does not change it.
    local.OverrideGlobalTransform().SetValue(on);
    EXPECT_EQ(space->GetOverrideGlobalTransform(), 1);
    // The setter answers S_OK but leaves the flag as it was, so the read that follows still gives
    // 1.
    EXPECT_EQ(space->SetOverrideGlobalTransform(0), platform::S_OK);
    EXPECT_EQ(space->GetOverrideGlobalTransform(), 1);
}

TEST_F(VrelTextureSpace2DTest, RotationOfBothKinds) {
    ColorTexture2DView texture = ConnectNew<ColorTexture2DView>(View().Albedo());
    // One global and one local transform, run through the same steps. Both start at rotation 0,
    // and writing one must not change the start value of the other.
    const ComPtr<IVrelTextureSpace2D> spaces[] = {SpaceOf(*material, View().TextureSpace()),
                                                  SpaceOf(*material, texture.TextureSpace())};
    for (const ComPtr<IVrelTextureSpace2D>& space : spaces) {
        EXPECT_EQ(space->GetRotation(), 0.0f);
        EXPECT_EQ(space->SetRotation(1.5f), platform::S_OK);
        EXPECT_EQ(space->GetRotation(), 1.5f);
    }
    // Checks in the library that the value reached the material's transform and was not merely
    // kept by the wrapper.
    EXPECT_EQ(Global().Rotation().GetValueAs<float>(), 1.5f);
}

TEST_F(VrelTextureSpace2DTest, WrapperOfAnotherValueHasNoKindAndChangesNothing) {
    // Albedo holds a colour, not a transform, so the wrapper finds no kind.
    const ComPtr<IVrelTextureSpace2D> none(new VrelTextureSpace2D(View().Albedo(), *material));
    EXPECT_EQ(none->GetKind(), int32_t(TextureSpaceKind::None));
    ExpectEmptyRecord(none->GetScale());
    ExpectEmptyRecord(none->GetTranslation());
    ExpectEmptyRecord(none->GetOrigin());
    ExpectEmptyRecord(none->GetTextureCoordinatesSource());
    EXPECT_EQ(none->GetRotation(), 0.0f);
    EXPECT_EQ(none->GetOverrideGlobalTransform(), 0);
    // Without a kind these setters still answer S_OK and do nothing, whereas the texture wrapper
    // with no texture answers E_FAIL. SetKind is the exception here, with E_NOTIMPL.
    EXPECT_EQ(none->SetScale(FloatRecord({2.0f, 2.0f})), platform::S_OK);
    EXPECT_EQ(none->SetRotation(1.0f), platform::S_OK);
    EXPECT_EQ(none->SetKind(1), platform::E_NOTIMPL);
    EXPECT_EQ(none->SetTextureCoordinatesSource(FloatRecord({})), platform::S_OK);
    // Albedo still holds its default colour, so the accepted calls above wrote nothing to the
    // wrapped parameter.
    EXPECT_THAT(GetParameterVariant(View().Albedo(), *material).values, ElementsAre(0.8f, 0.8f, 0.8f));
}

TEST_F(VrelTextureSpace2DTest, SpaceKeepsItsTransformWhileTheOverrideFlagAndCoordinatesFollowTheParameter) {
    ColorTexture2DView texture = ConnectNew<ColorTexture2DView>(View().Albedo());
    // Both wrappers are made before anything is replaced; the rest of the test depends on that
    // order.
    const ComPtr<IVrelTextureSpace2D> space = SpaceOf(*material, texture.TextureSpace());
    const ComPtr<IVrelTextureCoordinatesSource> coordinates = CoordinatesOf(*material, Global().TextureCoordinatesSource());

    LocalTextureSpaceTransform2DView replacement = ConnectNew<LocalTextureSpaceTransform2DView>(texture.TextureSpace());
    // One variant is reused for values of different types, so it has to be handed to SetValue
    // before the next Set call overwrites it.
    VariantHandle value = VariantHandle::Create();
    value.SetVec2f(Vec2f{{4.0f, 4.0f}});
    replacement.Scale().SetValue(value);
    value.SetBool(true);
    replacement.OverrideGlobalTransform().SetValue(value);
    // The wrapper holds the transform it was made with, so scale is still 1, 1 although the
    // parameter's new transform has 4, 4.
    EXPECT_THAT(space->GetScale().values, ElementsAre(1.0f, 1.0f));
    // The flag is looked up through the parameter on each read, so it comes from the replacement,
    // where it is true.
    EXPECT_EQ(space->GetOverrideGlobalTransform(), 1);
    // Connects an empty view, leaving the parameter without a transform; the flag then reads 0
    // although the replacement had it set.
    Connect(texture.TextureSpace(), LocalTextureSpaceTransform2DView());
    EXPECT_EQ(space->GetOverrideGlobalTransform(), 0);

    // The coordinates wrapper was made for the earlier box. It reads its slots through the
    // parameter, so it sees the new box's Up.
    BoxTextureSpaceView box = ConnectNew<BoxTextureSpaceView>(Global().TextureCoordinatesSource());
    value.SetVec3f(Vec3f{{0.0f, 1.0f, 0.0f}});
    box.Up().SetValue(value);
    EXPECT_THAT(coordinates->GetUp().values, ElementsAre(0.0f, 1.0f, 0.0f));

    // Another class now: the box source reads nothing and writes fail.
    ConnectNew<PlanarTextureSpaceView>(Global().TextureCoordinatesSource());
    // The kind was fixed when the wrapper was made and stays Box, although a planar source is
    // connected now.
    EXPECT_EQ(coordinates->GetKind(), int32_t(TextureCoordinatesKind::Box));
    ExpectEmptyRecord(coordinates->GetUp());
    ExpectEmptyRecord(coordinates->GetScale());
    // E_FAIL means the kind has this slot but the connected object is of another class. A kind
    // that lacks the slot answers E_NOTIMPL instead.
    EXPECT_EQ(coordinates->SetUp(FloatRecord({1.0f, 0.0f, 0.0f})), platform::E_FAIL);
    EXPECT_EQ(coordinates->SetScale(FloatRecord({1.0f, 1.0f, 1.0f})), platform::E_FAIL);
}

TEST_F(VrelTextureSpace2DTest, CoordinatesKindsByTypeName) {
    // Pairs the expected kind with a function that connects a source of that class. The lambdas
    // capture nothing, which is what lets them convert to plain function pointers.
    struct Case {
        TextureCoordinatesKind kind;
        void (*connect)(ParameterHandle&);
    };
    const Case cases[] = {
        {TextureCoordinatesKind::UV, [](ParameterHandle& p) { ConnectNew<UVTextureSpaceView>(p); }},
        {TextureCoordinatesKind::Box, [](ParameterHandle& p) { ConnectNew<BoxTextureSpaceView>(p); }},
        {TextureCoordinatesKind::Planar, [](ParameterHandle& p) { ConnectNew<PlanarTextureSpaceView>(p); }},
        {TextureCoordinatesKind::Spherical, [](ParameterHandle& p) { ConnectNew<SphericalTextureSpaceView>(p); }},
        {TextureCoordinatesKind::Cylindrical,
         [](ParameterHandle& p) { ConnectNew<CylindricalTextureSpaceView>(p); }},
    };
    GlobalTextureSpaceTransform2DView global = Global();
    for (const Case& c : cases) {
        c.connect(global.TextureCoordinatesSource());
        // A new wrapper is needed in each round, since an existing one would keep the kind it was
        // made with.
        EXPECT_EQ(CoordinatesOf(*material, global.TextureCoordinatesSource())->GetKind(), int32_t(c.kind));
    }
}

TEST_F(VrelTextureSpace2DTest, BoxSourceSlots) {
    // Replaces the default box so that the test has a typed view of the very object the wrapper
    // writes to.
    BoxTextureSpaceView box = ConnectNew<BoxTextureSpaceView>(Global().TextureCoordinatesSource());
    const ComPtr<IVrelTextureCoordinatesSource> source = CoordinatesOf(*material, Global().TextureCoordinatesSource());

    const ParameterVariant scale = source->GetScale();
    EXPECT_EQ(scale.name, "Scale");
    // The box source scales in three dimensions, unlike the transform's scale, which has two
    // components.
    EXPECT_EQ(scale.type, int32_t(TYPE_VEC3_FLOAT));
    EXPECT_EQ(source->SetScale(FloatRecord({2.0f, 3.0f, 4.0f})), platform::S_OK);
    EXPECT_EQ(Vec3Of(box.Scale()), Floats({2.0f, 3.0f, 4.0f}));

    EXPECT_EQ(source->GetUp().name, "Up");
    EXPECT_EQ(source->GetOrigin().name, "Origin");
    EXPECT_EQ(source->GetNormal().name, "Normal");
    EXPECT_EQ(source->GetCoordinateSpace().name, "Coordinate Space");
    EXPECT_EQ(source->SetUp(FloatRecord({0.0f, 0.0f, 1.0f})), platform::S_OK);
    EXPECT_EQ(Vec3Of(box.Up()), Floats({0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(source->SetNormal(FloatRecord({1.0f, 0.0f, 0.0f})), platform::S_OK);
    EXPECT_EQ(Vec3Of(box.Normal()), Floats({1.0f, 0.0f, 0.0f}));

    // "Coordinate Space" holds an integer, which a record does not write.
    const int32_t space = box.CoordinateSpace().GetValueAs<int32_t>();
    // Emptied first, so the exact comparison below sees just the message of this one call.
    debug.Clear();
    EXPECT_EQ(source->SetCoordinateSpace(FloatRecord({float(space + 1)})), platform::S_OK);
    EXPECT_EQ(box.CoordinateSpace().GetValueAs<int32_t>(), space);
    EXPECT_EQ(debug.Text(), NEED_TO_IMPLEMENT);

    // A box has no channel: reading gives 0 and writing is not implemented.
    EXPECT_EQ(source->GetChannel(), 0);
    EXPECT_EQ(source->SetChannel(1), platform::E_NOTIMPL);
}

TEST_F(VrelTextureSpace2DTest, ProjectionSourcesReadTheirOwnParameters) {
    // The connect function returns the Up handle of the new source. The typed view it came from is
    // gone by then, and the handle alone gives the test its way to check the library side.
    struct Case {
        const char* what;
        ParameterHandle (*connect)(ParameterHandle&);
    };
    const Case cases[] = {
        {"planar", [](ParameterHandle& p) { return ConnectNew<PlanarTextureSpaceView>(p).Up(); }},
        {"spherical", [](ParameterHandle& p) { return ConnectNew<SphericalTextureSpaceView>(p).Up(); }},
        {"cylindrical", [](ParameterHandle& p) { return ConnectNew<CylindricalTextureSpaceView>(p).Up(); }},
    };
    GlobalTextureSpaceTransform2DView global = Global();
    for (const Case& c : cases) {
        // Connected before the wrapper is made, so that the wrapper takes the kind of this row.
        ParameterHandle up = c.connect(global.TextureCoordinatesSource());
        const ComPtr<IVrelTextureCoordinatesSource> source = CoordinatesOf(*material, global.TextureCoordinatesSource());
        // Scale belongs to the box kind; the three projection kinds give an empty record and
        // refuse the write.
        ExpectEmptyRecord(source->GetScale());
        EXPECT_EQ(source->SetScale(FloatRecord({1.0f, 1.0f, 1.0f})), platform::E_NOTIMPL) << c.what;
        EXPECT_EQ(source->GetUp().name, "Up") << c.what;
        EXPECT_EQ(source->GetOrigin().name, "Origin") << c.what;
        EXPECT_EQ(source->GetNormal().name, "Normal") << c.what;
        EXPECT_EQ(source->GetCoordinateSpace().name, "Coordinate Space") << c.what;
        EXPECT_EQ(source->SetUp(FloatRecord({0.0f, 1.0f, 0.0f})), platform::S_OK) << c.what;
        // The value is checked in the library and again through the wrapper, so a mix-up on either
        // path shows.
        EXPECT_EQ(Vec3Of(up), Floats({0.0f, 1.0f, 0.0f})) << c.what;
        EXPECT_EQ(source->GetUp().values, Floats({0.0f, 1.0f, 0.0f})) << c.what;
    }
}

// The UV source is the mirror image of the others: it has a channel to read and none of the
// placement slots.
TEST_F(VrelTextureSpace2DTest, UVSourceHasOnlyItsChannel) {
    UVTextureSpaceView uv = ConnectNew<UVTextureSpaceView>(Global().TextureCoordinatesSource());
    const ComPtr<IVrelTextureCoordinatesSource> source = CoordinatesOf(*material, Global().TextureCoordinatesSource());
    EXPECT_EQ(source->GetChannel(), uv.Channel().GetValueAs<int32_t>());
    VariantHandle channel = VariantHandle::Create();
    channel.SetInt32(3);
    // The channel is changed through the library after the wrapper was made. Reading 3 afterwards
    // shows that the wrapper does not cache it.
    uv.Channel().SetValue(channel);
    EXPECT_EQ(source->GetChannel(), 3);

    const ParameterVariant record = FloatRecord({1.0f, 1.0f, 1.0f});
    ExpectEmptyRecord(source->GetScale());
    ExpectEmptyRecord(source->GetUp());
    ExpectEmptyRecord(source->GetOrigin());
    ExpectEmptyRecord(source->GetNormal());
    ExpectEmptyRecord(source->GetCoordinateSpace());
    // Even the kind that has a channel cannot have it set through the wrapper.
    EXPECT_EQ(source->SetChannel(1), platform::E_NOTIMPL);
    EXPECT_EQ(source->SetScale(record), platform::E_NOTIMPL);
    EXPECT_EQ(source->SetUp(record), platform::E_NOTIMPL);
    EXPECT_EQ(source->SetOrigin(record), platform::E_NOTIMPL);
    EXPECT_EQ(source->SetNormal(record), platform::E_NOTIMPL);
    EXPECT_EQ(source->SetCoordinateSpace(record), platform::E_NOTIMPL);
}

TEST_F(VrelTextureSpace2DTest, SetKindChangesNothingAndRefusesOnlyBoxOnAnotherKind) {
    GlobalTextureSpaceTransform2DView global = Global();
    // Taken while the default box is still connected. Connecting the UV source afterwards leaves
    // this wrapper with kind Box, which gives two wrappers of different kinds on one parameter.
    const ComPtr<IVrelTextureCoordinatesSource> box = CoordinatesOf(*material, global.TextureCoordinatesSource());
    ConnectNew<UVTextureSpaceView>(global.TextureCoordinatesSource());
    const ComPtr<IVrelTextureCoordinatesSource> uv = CoordinatesOf(*material, global.TextureCoordinatesSource());

    EXPECT_EQ(box->SetKind(int32_t(TextureCoordinatesKind::Box)), platform::S_OK);
    // S_OK does not mean that the kind changed: asking a box for Planar is accepted and ignored.
    // Of these four calls only UV to Box is refused.
    EXPECT_EQ(box->SetKind(int32_t(TextureCoordinatesKind::Planar)), platform::S_OK);
    EXPECT_EQ(uv->SetKind(int32_t(TextureCoordinatesKind::UV)), platform::S_OK);
    EXPECT_EQ(uv->SetKind(int32_t(TextureCoordinatesKind::Box)), platform::E_NOTIMPL);
    EXPECT_EQ(box->GetKind(), int32_t(TextureCoordinatesKind::Box));
    EXPECT_EQ(uv->GetKind(), int32_t(TextureCoordinatesKind::UV));
}

// A collection whose generator parameter is not named "Texture Coordinates Source".
namespace cabi = ov::common::abi;

// A minimal parameter collection for the test below. It supplies the change-handler interface
// itself, so it can be passed as the last argument when its parameter is added.
class GeneratorHolder final
    : public ov::common::v1_3s::ImplementWithMixins<
          GeneratorHolder,
          ov::common::detail::InterfaceList<cabi::IParameterCollection, cabi::v1_3s::IParameterChangeHandler>,
          cabi::impl_1_3s::ParameterCollectionImpl> {
public:
    static constexpr std::string_view ClassNameString = "ov::testing::GeneratorHolder";

    GeneratorHolder() {
        // The box stays in scope until AddParameter has returned, so the pointer put in the
        // variant is valid for the whole call.
        const BoxTextureSpaceView box = NewLibraryObject<BoxTextureSpaceView>();
        VariantHandle value = VariantHandle::Create();
        value.SetInterfacePointer(box.Get());
        OV_CHECK_STATUS(this->AddParameter("Generator", TYPE_VOID, ov::vrel::abi::ITextureCoordinatesGenerator::InterfaceId,
                                           value.Get(), this));
    }

    // Setting commitNow asks for the change to be committed at once instead of being left pending.
    Status OnParameterChanged(cabi::IParameterCollection*, cabi::IParameter*, bool* commitNow) noexcept override {
        *commitNow = true;
        return STATUS_OK;
    }
    Status OnParameterCommitted(cabi::IParameterCollection*, cabi::IParameter*) noexcept override {
        return STATUS_OK;
    }
};

TEST_F(VrelTextureSpace2DTest, GeneratorUnderAnotherNameGivesNoKind) {
    // Declared first and so destroyed last: the collection and parameter handles below are gone
    // before the holder's own reference is dropped.
    const InterfaceRef<GeneratorHolder> holder(new GeneratorHolder());
    const ParameterCollectionHandle collection(holder.Get(), Borrow);
    const ParameterHandle generator = collection.GetParameter("Generator");
    // Confirms that the source really is a box, so that the missing kind below can only come from
    // the parameter's name.
    ASSERT_EQ(generator.GetValueSourceTypeName(), "BoxTextureSpace");

    const ComPtr<IVrelTextureCoordinatesSource> source(new VrelTextureCoordinatesSource(generator, *material));
    EXPECT_EQ(source->GetKind(), int32_t(TextureCoordinatesKind::None));
    ExpectEmptyRecord(source->GetUp());
    // With no kind the setter answers E_NOTIMPL, the same as a kind without the slot.
    EXPECT_EQ(source->SetUp(FloatRecord({1.0f, 0.0f, 0.0f})), platform::E_NOTIMPL);
}

// The wrappers keep their material; a space wrapper also keeps the texture whose
// parameter it was made for, which the shared texture view may drop: a texture wrapper
// for another material's "Albedo" hands out the space of whatever texture is bound.
TEST_F(VrelTextureSpace2DTest, SpaceWrapperOutlivesTheTextureAndMaterialItCameFrom) {
    ConnectNew<ColorTexture2DView>(View().Albedo());
    ComPtr<IVrelTextureSpace2D> space;
    {
        // The scope ends the lives of the second material and both texture wrappers, leaving the
        // space wrapper and the shared view as the holders that matter.
        ComPtr<VrelMaterial> other = NewMaterial();
        ConnectNew<ColorTexture2DView>(other->View().Albedo());
        // This order matters: the first wrapper binds the shared view to this material's texture,
        // and the second then moves it to the other's.
        const ComPtr<IVrelTexture2D> first =
            ObjectAs<IVrelTexture2D>(GetParameterVariant(View().Albedo(), *material), IID_IVrelTexture2D);
        const ComPtr<IVrelTexture2D> second =
            ObjectAs<IVrelTexture2D>(GetParameterVariant(other->View().Albedo(), *other), IID_IVrelTexture2D);
        // Asked of the first wrapper but answered from the view bound last, so this is the space
        // of the other material's texture.
        space = ObjectAs<IVrelTextureSpace2D>(first->GetTextureSpace(), IID_IVrelTextureSpace2D);
        ASSERT_TRUE(space);
    }
    // Rebinding to this material's texture drops the other material's last holder.
    GetParameterVariant(View().Albedo(), *material);
    // The rebinding above has to come before this, since it dereferences the material. From here
    // the space wrapper must manage with what it holds itself.
    material.reset();

    EXPECT_EQ(space->GetKind(), int32_t(TextureSpaceKind::Local));
    EXPECT_EQ(space->GetOverrideGlobalTransform(), 0);
    // A write followed by a read shows that the transform is still usable, not just that the kind
    // was remembered.
    EXPECT_EQ(space->SetRotation(0.5f), platform::S_OK);
    EXPECT_EQ(space->GetRotation(), 0.5f);

    // The lambda runs at once so that the material and its transform view go out of scope before
    // the wrapper is used. It makes its own material, because the fixture's was released above.
    const ComPtr<IVrelTextureCoordinatesSource> coordinates = [&] {
        ComPtr<VrelMaterial> owner = NewMaterial();
        GlobalTextureSpaceTransform2DView global =
            owner->View().TextureSpace().GetValueAs<GlobalTextureSpaceTransform2DView>();
        ComPtr<IVrelTextureCoordinatesSource> made = CoordinatesOf(*owner, global.TextureCoordinatesSource());
        return made;
    }();
    EXPECT_EQ(coordinates->GetKind(), int32_t(TextureCoordinatesKind::Box));
    // Reading a slot goes through the parameter, so this needs the source to be alive, while the
    // kind alone could come from the wrapper.
    EXPECT_EQ(coordinates->GetUp().name, "Up");
}

}  // namespace
}  // namespace tovanel::testing
