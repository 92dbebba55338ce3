// The texture wrapper: its kinds and slots on colour, float and normal-map textures, the
// wrapper of no texture, the rebinding of the shared texture views by parameter name,
// and its life after the host released the material.
#include "VrelTexture2D.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "ComGlobals.h"
#include "VrelTextureSpace2D.h"
#include "WrapperTestSupport.h"

namespace tovanel::testing {
namespace {

using namespace ov::common;
using ov::vrel::ColorTexture2DView;
using ov::vrel::FloatTexture2DView;
using ov::vrel::NormalMapTexture2DView;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The texture wrapper that reading the parameter gives.
ComPtr<IVrelTexture2D> TextureOf(VrelMaterial& material, const ParameterHandle& parameter) {
    // Making the wrapper is not a plain read: for some parameters it also rebinds the shared
    // texture view, so the order of calls to this helper matters in the rebinding tests. A failed
    // EXPECT does not stop the test, so a null pointer would still be returned and then
    // dereferenced by the caller.
    ComPtr<IVrelTexture2D> texture = ObjectAs<IVrelTexture2D>(GetParameterVariant(parameter, material), IID_IVrelTexture2D);
    EXPECT_TRUE(texture);
    return texture;
}

// The downcast is unchecked, so the argument has to be a VrelTexture2D, as the wrappers made in
// these tests are.
TextureKind KindOf(IVrelTexture2D& texture) { return static_cast<VrelTexture2D&>(texture).Kind(); }

// The record a getter gives for a slot the wrapper's kind does not have: type 0, no name, no
// object and no values.
void ExpectEmptyRecord(const ParameterVariant& record) {
    EXPECT_EQ(record.type, 0);
    EXPECT_THAT(record.name, IsEmpty());
    EXPECT_EQ(record.object, nullptr);
    EXPECT_THAT(record.values, IsEmpty());
}

// Connects a new colour texture to the parameter, then names its file. The returned view refers to
// the connected texture, so a test can use it to check what the wrapper wrote.
ColorTexture2DView ColorTextureWithFile(ParameterHandle& parameter, const std::string& file) {
    ColorTexture2DView texture = ConnectNew<ColorTexture2DView>(parameter);
    texture.Filename().SetValueAs(file);
    return texture;
}

using VrelTexture2DTest = WrapperTest;

// Compares the wrapper with the library's own view of the same texture, so reads and writes are
// checked from both sides.
TEST_F(VrelTexture2DTest, ColorTextureOnAlbedo) {
    ColorTexture2DView library = ColorTextureWithFile(View().Albedo(), "wood.png");
    const ComPtr<IVrelTexture2D> texture = TextureOf(*material, View().Albedo());

    EXPECT_EQ(KindOf(*texture), TextureKind::Color);
    EXPECT_EQ(texture->IsValid(), 1);
    EXPECT_EQ(texture->GetFilename(), "wood.png");
    EXPECT_EQ(texture->GetAmplitude(), 1.0f);
    EXPECT_EQ(texture->GetConversionMode(), 0);
    // Gamma is compared with the library's value instead of a fixed number, so the test does not
    // depend on the library's default.
    EXPECT_EQ(texture->GetGamma(), library.Gamma().GetValueAs<float>());

    // The interface takes UTF-16 and the library holds UTF-8: the single unit 00e9 has to arrive
    // as the two bytes c3 a9. In the expected literal the dot ends the second hex escape, since it
    // is not a hex digit.
    EXPECT_EQ(texture->SetFilename(u"stone \u00e9.png"), platform::S_OK);
    EXPECT_EQ(library.Filename().GetValueAs<std::string>(), "stone \xc3\xa9.png");
    // A null name is refused before anything is stored, so the name from the previous call is
    // still there.
    EXPECT_EQ(texture->SetFilename(nullptr), platform::E_INVALIDARG);
    EXPECT_EQ(library.Filename().GetValueAs<std::string>(), "stone \xc3\xa9.png");

    const ParameterVariant space = texture->GetTextureSpace();
    EXPECT_EQ(space.type, int32_t(TYPE_INTERFACE));
    EXPECT_EQ(space.name, "Texture Space");
    const auto spaceWrapper = ObjectAs<IVrelTextureSpace2D>(space, IID_IVrelTextureSpace2D);
    // ASSERT instead of EXPECT, because the next line dereferences the pointer.
    ASSERT_TRUE(spaceWrapper);
    EXPECT_EQ(spaceWrapper->GetKind(), int32_t(TextureSpaceKind::Local));
}

TEST_F(VrelTexture2DTest, ColorRecordsReadAndWriteTheirOwnParameters) {
    ColorTexture2DView library = ConnectNew<ColorTexture2DView>(View().Albedo());
    const ComPtr<IVrelTexture2D> texture = TextureOf(*material, View().Albedo());

    // One row for each colour slot. The name serves both as the expected record name and as the
    // key for looking up the library parameter, and the written values differ between rows so that
    // mixed-up slots show.
    struct Case {
        const char* name;
        ParameterVariant (IVrelTexture2D::*get)();
        HRESULT (IVrelTexture2D::*set)(const ParameterVariant&);
        std::vector<float> written;
    };
    const Case cases[] = {
        {"Color Scale", &IVrelTexture2D::GetColorScale, &IVrelTexture2D::SetColorScale, {0.5f, 0.25f, 0.125f}},
        {"Color Offset", &IVrelTexture2D::GetColorOffset, &IVrelTexture2D::SetColorOffset, {0.1f, 0.2f, 0.3f}},
        {"Color Filter", &IVrelTexture2D::GetColorFilter, &IVrelTexture2D::SetColorFilter, {0.9f, 0.8f, 0.7f}},
    };
    for (const Case& c : cases) {
        // The inner parentheses are needed because a call binds tighter than the member-pointer
        // operator.
        EXPECT_EQ((texture.get()->*c.set)(FloatRecord(c.written)), platform::S_OK) << c.name;
        const ParameterVariant read = (texture.get()->*c.get)();
        EXPECT_EQ(read.name, c.name);
        EXPECT_EQ(read.type, int32_t(TYPE_COLOR3_FLOAT));
        // Exact comparison is fine here: the same floats are stored and read back with no
        // arithmetic between.
        EXPECT_EQ(read.values, c.written) << c.name;
        // Reading past the wrapper catches a getter and a setter that agree with each other but
        // use the wrong parameter.
        const Color3f stored = library.GetParameter(c.name).GetValueAs<Color3f>();
        EXPECT_EQ(std::vector<float>(stored.data(), stored.data() + 3), c.written) << c.name;
    }
}

// A float texture reads its colour scale as a three-component record but refuses to write it. The
// colour filter is missing altogether, so its getter gives the empty record and its setter E_FAIL.
TEST_F(VrelTexture2DTest, FloatTextureOnRoughness) {
    FloatTexture2DView library = ConnectNew<FloatTexture2DView>(View().Roughness());
    const ComPtr<IVrelTexture2D> texture = TextureOf(*material, View().Roughness());

    EXPECT_EQ(KindOf(*texture), TextureKind::Float);
    const ParameterVariant scale = texture->GetColorScale();
    EXPECT_EQ(scale.type, int32_t(TYPE_COLOR3_FLOAT));
    EXPECT_EQ(scale.values.size(), 3u);
    EXPECT_EQ(texture->SetColorScale(FloatRecord({0.5f, 0.5f, 0.5f})), platform::E_FAIL);
    ExpectEmptyRecord(texture->GetColorFilter());
    EXPECT_EQ(texture->SetColorFilter(FloatRecord({0.5f, 0.5f, 0.5f})), platform::E_FAIL);
    EXPECT_EQ(texture->GetConversionMode(), library.ConversionMode().GetValueAs<int32_t>());
    EXPECT_EQ(texture->GetGamma(), library.Gamma().GetValueAs<float>());
    EXPECT_EQ(texture->GetAmplitude(), 1.0f);
}

// The normal map is the kind whose amplitude can be written here. Its gamma reads 1.0, and it has
// no colour scale to read or write.
TEST_F(VrelTexture2DTest, NormalMapOnNormal) {
    NormalMapTexture2DView library = ConnectNew<NormalMapTexture2DView>(View().Normal());
    const ComPtr<IVrelTexture2D> texture = TextureOf(*material, View().Normal());

    EXPECT_EQ(KindOf(*texture), TextureKind::NormalMap);
    EXPECT_EQ(texture->SetAmplitude(2.5f), platform::S_OK);
    EXPECT_EQ(texture->GetAmplitude(), 2.5f);
    EXPECT_EQ(library.Amplitude().GetValueAs<float>(), 2.5f);
    EXPECT_EQ(texture->GetGamma(), 1.0f);
    EXPECT_EQ(texture->SetColorScale(FloatRecord({0.5f, 0.5f, 0.5f})), platform::E_FAIL);
    ExpectEmptyRecord(texture->GetColorScale());
}

TEST_F(VrelTexture2DTest, EachFlagReadsAndWritesItsOwnParameter) {
    ColorTexture2DView library = ConnectNew<ColorTexture2DView>(View().Albedo());
    const ComPtr<IVrelTexture2D> texture = TextureOf(*material, View().Albedo());

    // Pairs a library parameter name with the getter and setter that must reach it.
    struct Case {
        const char* name;
        int32_t (IVrelTexture2D::*get)();
        HRESULT (IVrelTexture2D::*set)(int32_t);
    };
    const Case cases[] = {
        {"Flip U", &IVrelTexture2D::GetFlipU, &IVrelTexture2D::SetFlipU},
        {"Flip V", &IVrelTexture2D::GetFlipV, &IVrelTexture2D::SetFlipV},
        {"Wrap U", &IVrelTexture2D::GetWrapU, &IVrelTexture2D::SetWrapU},
        {"Wrap V", &IVrelTexture2D::GetWrapV, &IVrelTexture2D::SetWrapV},
    };
    for (const Case& c : cases) {
        // Starts from whatever the library holds, so the loop works for flags that begin true as
        // well as false.
        const bool before = library.GetParameter(c.name).GetValueAs<bool>();
        EXPECT_EQ((texture.get()->*c.get)(), before ? 1 : 0) << c.name;
        // Any nonzero integer counts as true. A flag that starts false is set with 2, is stored as
        // true and then reads back as 1, not 2; one that starts true is set with 0.
        EXPECT_EQ((texture.get()->*c.set)(before ? 0 : 2), platform::S_OK) << c.name;
        EXPECT_EQ(library.GetParameter(c.name).GetValueAs<bool>(), !before) << c.name;
        EXPECT_EQ((texture.get()->*c.get)(), before ? 0 : 1) << c.name;
        // Every getter reads its own flag.
        for (const Case& other : cases) {
            // Flags changed in earlier rounds stay changed, so the four values differ along the
            // way. If they all begin false, after the first round Flip U is 1 and the rest 0, and
            // a Flip V getter reading Flip U would be caught.
            EXPECT_EQ((texture.get()->*other.get)(), library.GetParameter(other.name).GetValueAs<bool>() ? 1 : 0)
                << c.name << " / " << other.name;
        }
    }
}

TEST_F(VrelTexture2DTest, WrapperOfAPlainValueHasNoKindAndTouchesNothing) {
    // Built directly, because the parameter holds a plain colour and reading it would not give a
    // texture wrapper.
    const ComPtr<IVrelTexture2D> none(new VrelTexture2D(View().Albedo(), *material));
    EXPECT_EQ(KindOf(*none), TextureKind::None);
    EXPECT_EQ(none->IsValid(), 0);
    EXPECT_EQ(none->GetFilename(), "");
    EXPECT_EQ(none->GetFlipU(), 0);
    EXPECT_EQ(none->GetWrapV(), 0);
    EXPECT_EQ(none->GetConversionMode(), 0);
    // Amplitude and gamma fall back to 1.0, while flags and conversion mode fall back to 0.
    EXPECT_EQ(none->GetAmplitude(), 1.0f);
    EXPECT_EQ(none->GetGamma(), 1.0f);
    ExpectEmptyRecord(none->GetTextureSpace());
    ExpectEmptyRecord(none->GetColorScale());
    ExpectEmptyRecord(none->GetColorOffset());
    ExpectEmptyRecord(none->GetColorFilter());
    EXPECT_EQ(none->SetFilename(u"x.png"), platform::E_FAIL);
    EXPECT_EQ(none->SetFlipU(1), platform::E_FAIL);
    EXPECT_EQ(none->SetWrapV(1), platform::E_FAIL);
    EXPECT_EQ(none->SetColorScale(FloatRecord({1, 1, 1})), platform::E_FAIL);
    EXPECT_EQ(none->SetColorOffset(FloatRecord({1, 1, 1})), platform::E_FAIL);
    EXPECT_EQ(none->SetColorFilter(FloatRecord({1, 1, 1})), platform::E_FAIL);
    EXPECT_EQ(none->SetAmplitude(2.0f), platform::E_FAIL);
    // The refused writes must not have connected a texture or otherwise replaced the plain value.
    EXPECT_TRUE(View().Albedo().HasUniformValue());
}

TEST_F(VrelTexture2DTest, TextureSpaceConversionModeAndGammaAreNotSettableForAnyKind) {
    // The textures are connected before the wrappers below are made, so that the array covers the
    // three texture kinds and, through Roughness, the wrapper of no texture.
    ConnectNew<ColorTexture2DView>(View().Albedo());
    ConnectNew<FloatTexture2DView>(View().Metallic());
    ConnectNew<NormalMapTexture2DView>(View().ClearCoatNormal());
    const ComPtr<IVrelTexture2D> textures[] = {
        ComPtr<IVrelTexture2D>(new VrelTexture2D(View().Roughness(), *material)),
        TextureOf(*material, View().Albedo()),
        TextureOf(*material, View().Metallic()),
        TextureOf(*material, View().ClearCoatNormal()),
    };
    for (const ComPtr<IVrelTexture2D>& texture : textures) {
        // These three setters answer E_NOTIMPL even with no texture, unlike the other setters,
        // which answer E_FAIL there.
        EXPECT_EQ(texture->SetTextureSpace(FloatRecord({})), platform::E_NOTIMPL);
        EXPECT_EQ(texture->SetConversionMode(1), platform::E_NOTIMPL);
        EXPECT_EQ(texture->SetGamma(2.2f), platform::E_NOTIMPL);
    }
}

TEST_F(VrelTexture2DTest, TheLastWrapperMadeForAListedParameterDecidesWhatEveryWrapperReads) {
    // A second material is needed to show that the sharing reaches across materials, not just
    // across the parameters of one.
    ComPtr<VrelMaterial> other = NewMaterial();
    ColorTextureWithFile(View().Albedo(), "a.png");
    ColorTextureWithFile(other->View().Albedo(), "b.png");
    ColorTextureWithFile(View().SpecularTint(), "tint.png");

    const ComPtr<IVrelTexture2D> first = TextureOf(*material, View().Albedo());
    EXPECT_EQ(first->GetFilename(), "a.png");
    const ComPtr<IVrelTexture2D> second = TextureOf(*other, other->View().Albedo());
    EXPECT_EQ(second->GetFilename(), "b.png");
    // Making the second wrapper moved the shared colour view to b.png, and the first wrapper reads
    // through that same view.
    EXPECT_EQ(first->GetFilename(), "b.png");

    // Not a listed parameter: reads, and writes, whatever was bound last.
    const ComPtr<IVrelTexture2D> tint = TextureOf(*material, View().SpecularTint());
    EXPECT_EQ(KindOf(*tint), TextureKind::Color);
    EXPECT_EQ(tint->GetFilename(), "b.png");
    // The write lands in the other material's Albedo texture, the one bound last, and not in the
    // texture connected to SpecularTint.
    EXPECT_EQ(tint->SetFilename(u"c.png"), platform::S_OK);
    EXPECT_EQ(other->View().Albedo().GetValueSource<ColorTexture2DView>().Filename().GetValueAs<std::string>(),
              "c.png");

    // Each listed float parameter rebinds the float view.
    ConnectNew<FloatTexture2DView>(View().Opacity()).Filename().SetValueAs(std::string("opacity.png"));
    ConnectNew<FloatTexture2DView>(View().Specular()).Filename().SetValueAs(std::string("specular.png"));
    const ComPtr<IVrelTexture2D> opacity = TextureOf(*material, View().Opacity());
    EXPECT_EQ(opacity->GetFilename(), "opacity.png");
    const ComPtr<IVrelTexture2D> specular = TextureOf(*material, View().Specular());
    // Making the Specular wrapper moved the float view, so the older Opacity wrapper now reads
    // specular.png.
    EXPECT_EQ(opacity->GetFilename(), "specular.png");
    // Compares object identity, so a second texture with the same file name would not pass.
    EXPECT_EQ(SharedFloatTexture.Get(), View().Specular().GetValueSource<FloatTexture2DView>().Get());
}

// The wrapper keeps its material: released first by the host, the material and the
// texture stay until the wrapper goes too.
TEST_F(VrelTexture2DTest, OutlivesTheMaterialItCameFrom) {
    ColorTextureWithFile(View().Albedo(), "kept.png");
    const ComPtr<IVrelTexture2D> texture = TextureOf(*material, View().Albedo());
    // Counted while both the fixture and the wrapper hold the material. An unchanged count after
    // the reset shows that releasing the fixture's reference destroyed no counted object.
    const int32_t withBoth = LiveObjectCount;
    material.reset();
    EXPECT_EQ(LiveObjectCount, withBoth);

    EXPECT_EQ(texture->GetFilename(), "kept.png");
    // Writes and newly made space records have to work too, not just reads of a name.
    EXPECT_EQ(texture->SetFlipV(1), platform::S_OK);
    EXPECT_EQ(texture->GetTextureSpace().type, int32_t(TYPE_INTERFACE));
}

}  // namespace
}  // namespace tovanel::testing
