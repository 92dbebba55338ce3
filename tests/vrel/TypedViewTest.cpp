// Typed views: handles at the index of their parameter, references through copy, move and
// destruction, all-or-nothing construction, and the client-layer operations that make
// views of values.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../common/ClientLayerTestFakes.h"
#include "VrelTestSupport.h"
#include "ov/common/api/UuidText.h"
#include "ov/vrel/api/MaterialView.h"
#include "ov/vrel/api/Views.h"

namespace {

using namespace ov::vrel;
using namespace ov::vrel::testing;
using namespace ov::vrel::abi;
using ov::common::Borrow;
using ov::common::Exception;
using ov::common::ParameterHandle;
using ov::common::STATUS_ERROR;
using ov::common::STATUS_ERROR_INVALID_OPERATION;
using ov::common::STATUS_ERROR_NOT_FOUND;
using ov::common::STATUS_ERROR_NOT_IMPLEMENTED;
using ov::common::testing::CatchException;
using ov::common::testing::FakeParameter;

// Compares the addresses of the handles, not the pointers they hold: in a default-constructed view
// there is no parameter to hold, so pointer values could not tell a swapped pair apart, while each
// handle's address is its own.
template <class View>
void ExpectAccessorOrder(View& view, const std::vector<const ParameterHandle*>& accessors) {
    // Stops here on a wrong count, before the loop could ask Parameter for an index past the end
    // of the view. It also catches a parameter added to a view but not to the list that names its
    // accessors.
    ASSERT_EQ(accessors.size(), View::ParameterCount);
    // The index is streamed into the failure, since the two addresses alone would not say which
    // accessor is out of place.
    for (size_t k = 0; k < accessors.size(); ++k) EXPECT_EQ(accessors[k], &view.Parameter(k)) << k;
}

// No object is needed: the views stay empty and only their layout is examined. Each list is in
// index order, so moving a parameter in a view means moving its accessor in the list here as well.
TEST(TypedViews, AccessorsStandAtTheIndexOfTheirParameter) {
    ColorTexture2DView c;
    ExpectAccessorOrder(c, {&c.TextureSpace(), &c.Filename(), &c.Image(), &c.FlipU(), &c.FlipV(), &c.WrapU(),
                            &c.WrapV(), &c.ColorOffset(), &c.ColorScale(), &c.ColorFilter(), &c.Gamma()});
    // The first nine accessors match the colour texture; then the order differs. Gamma is index 9
    // here but index 10 above, where ColorFilter takes 9, so an index cannot be carried over from
    // one texture view to the other.
    FloatTexture2DView f;
    ExpectAccessorOrder(f, {&f.TextureSpace(), &f.Filename(), &f.Image(), &f.FlipU(), &f.FlipV(), &f.WrapU(),
                            &f.WrapV(), &f.ColorOffset(), &f.ColorScale(), &f.Gamma(), &f.ConversionMode()});
    // Shares indices 0 to 6 with the other textures, then goes straight to Amplitude at 7.
    NormalMapTexture2DView n;
    ExpectAccessorOrder(n, {&n.TextureSpace(), &n.Filename(), &n.Image(), &n.FlipU(), &n.FlipV(), &n.WrapU(),
                            &n.WrapV(), &n.Amplitude()});
    DiffuseEmissionView d;
    ExpectAccessorOrder(d, {&d.Intensity(), &d.IntensityUnits(), &d.ColorAdapt()});
    // Indices 0 to 2 are those of the diffuse emission; the parameters a goniometric emission adds
    // start at 3.
    GoniometricEmissionView g;
    ExpectAccessorOrder(g, {&g.Intensity(), &g.IntensityUnits(), &g.ColorAdapt(), &g.LightProfile(),
                            &g.ProfileRotation(), &g.NormalizeProfile()});
    UVTextureSpaceView uv;
    ExpectAccessorOrder(uv, {&uv.Channel()});
    // Scale comes first, which shifts the rest by one against the planar, spherical and
    // cylindrical spaces: Up is 1 here and 0 there.
    BoxTextureSpaceView b;
    ExpectAccessorOrder(b, {&b.Scale(), &b.Up(), &b.Origin(), &b.Normal(), &b.CoordinateSpace()});
    PlanarTextureSpaceView p;
    ExpectAccessorOrder(p, {&p.Up(), &p.Origin(), &p.Normal(), &p.CoordinateSpace()});
    SphericalTextureSpaceView s;
    ExpectAccessorOrder(s, {&s.Up(), &s.Origin(), &s.Normal(), &s.CoordinateSpace()});
    CylindricalTextureSpaceView y;
    ExpectAccessorOrder(y, {&y.Up(), &y.Origin(), &y.Normal(), &y.CoordinateSpace()});
    GlobalTextureSpaceTransform2DView gt;
    ExpectAccessorOrder(
        gt, {&gt.Scale(), &gt.Translation(), &gt.Rotation(), &gt.Origin(), &gt.TextureCoordinatesSource()});
    // The global transform's five accessors keep their indices and OverrideGlobalTransform is
    // appended as index 5.
    LocalTextureSpaceTransform2DView lt;
    ExpectAccessorOrder(lt, {&lt.Scale(), &lt.Translation(), &lt.Rotation(), &lt.Origin(),
                             &lt.TextureCoordinatesSource(), &lt.OverrideGlobalTransform()});
    // The longest list, 32 accessors from Albedo at 0 to VDecalExtents at 31. The material view is
    // not among those tried over a new object below, because its object comes from a factory; a
    // later test covers it.
    MaterialView m;
    ExpectAccessorOrder(m, {&m.Albedo(),
                            &m.Metallic(),
                            &m.Roughness(),
                            &m.Specular(),
                            &m.SpecularTint(),
                            &m.Normal(),
                            &m.Opacity(),
                            &m.Anisotropy(),
                            &m.AnisotropyRotation(),
                            &m.Sheen(),
                            &m.SheenTint(),
                            &m.ClearCoatWeight(),
                            &m.ClearCoatRoughness(),
                            &m.ClearCoatNormal(),
                            &m.TransmissionWeight(),
                            &m.TransmissionRoughness(),
                            &m.IOR(),
                            &m.AbbeNumber(),
                            &m.SolidVolume(),
                            &m.AttenuationColor(),
                            &m.AttenuationDistance(),
                            &m.SubsurfaceScatteringDistance(),
                            &m.EmissionColor(),
                            &m.EmissionIntensity(),
                            &m.DisplacementHeight(),
                            &m.MicrosurfaceShadow(),
                            &m.RoundedCornerRadius(),
                            &m.TextureSpace(),
                            &m.ApplyAsDecal(),
                            &m.DecalPriority(),
                            &m.UDecalExtents(),
                            &m.VDecalExtents()});
}

// A view over a new object of its class takes every parameter, by index, with a
// reference of its own, and gives the reference back.
template <class View>
void ExpectViewOverEveryParameter() {
    using I = typename View::InterfaceType;
    // The helper's checks sit on the same source lines for every view class, so the interface id
    // in the trace is what tells which class failed.
    SCOPED_TRACE(ov::common::UuidToString(I::InterfaceId));
    // The object starts with one reference, held by this InterfaceRef, which also keeps it alive
    // for the count read after the view is gone.
    const auto object = NewObject<I>(I::InterfaceId);
    // Ends the helper for this class if nothing was created; the calls through the pointer below
    // would otherwise go through null.
    ASSERT_TRUE(object);
    {
        // Building from an InterfaceRef shares the object instead of adopting it. The count goes
        // from 1 to 2 however many parameters the class has: the handles inside the view add
        // nothing to the object's own count.
        const View view(object);
        EXPECT_EQ(object->GetRefCount(), 2u);
        EXPECT_EQ(view.GetParameterCount(), View::ParameterCount);
        // Compares pointers, so a handle must refer to the very parameter the object has at that
        // index, not to one that merely has the same name or type.
        for (size_t k = 0; k < View::ParameterCount; ++k)
            EXPECT_EQ(view.Parameter(k).Get(), ParameterAt(object.Get(), k));
    }
    EXPECT_EQ(object->GetRefCount(), 1u);
}

// A new value-source view class needs a line here and a list in the accessor test above: this test
// ties indices to the object's parameters, that one ties accessors to indices, and only both
// together show that an accessor reaches the right parameter.
TEST(TypedViews, EveryViewTakesEveryParameterOfItsClass) {
    ExpectViewOverEveryParameter<ColorTexture2DView>();
    ExpectViewOverEveryParameter<FloatTexture2DView>();
    ExpectViewOverEveryParameter<NormalMapTexture2DView>();
    ExpectViewOverEveryParameter<DiffuseEmissionView>();
    ExpectViewOverEveryParameter<GoniometricEmissionView>();
    ExpectViewOverEveryParameter<UVTextureSpaceView>();
    ExpectViewOverEveryParameter<BoxTextureSpaceView>();
    ExpectViewOverEveryParameter<PlanarTextureSpaceView>();
    ExpectViewOverEveryParameter<SphericalTextureSpaceView>();
    ExpectViewOverEveryParameter<CylindricalTextureSpaceView>();
    ExpectViewOverEveryParameter<GlobalTextureSpaceTransform2DView>();
    ExpectViewOverEveryParameter<LocalTextureSpaceTransform2DView>();
}

// Empty means both no object and no parameter in any handle. Checking the object pointer alone
// would miss a move that cleared the object but left handles behind. It is also called on
// moved-from views, whose empty state is part of what these tests demand.
template <class View>
void ExpectEmpty(const View& view) {
    EXPECT_EQ(view.Get(), nullptr);
    for (size_t k = 0; k < View::ParameterCount; ++k) EXPECT_EQ(view.Parameter(k).Get(), nullptr) << k;
}

// Covers the three ways in: adopting a raw pointer, referencing one through Borrow, and sharing an
// InterfaceRef. With null, each must skip the parameter lookup and give an empty view rather than
// throw.
TEST(TypedViews, NullPointersGiveEmptyViews) {
    ExpectEmpty(ColorTexture2DView(static_cast<IColorTexture2D*>(nullptr)));
    ExpectEmpty(ColorTexture2DView(static_cast<IColorTexture2D*>(nullptr), Borrow));
    ExpectEmpty(ColorTexture2DView(InterfaceRef<IColorTexture2D>()));
}

// The result carries the texture's only reference, so counts in the tests start from 1, and
// detaching it hands that one reference to whoever adopts the pointer.
InterfaceRef<IColorTexture2D> NewColorTexture() {
    return NewObject<IColorTexture2D>(IColorTexture2D::InterfaceId);
}

// The counts are traced step by step, so each expected number depends on the views still alive
// above it; inserting a view shifts the numbers that follow.
TEST(TypedViews, ReferencesFollowCopyMoveAndDestruction) {
    const auto a = NewColorTexture();
    const auto b = NewColorTexture();
    {
        // Borrow makes the view add a reference of its own, 1 to 2. Without it the view would
        // adopt the pointer, and the reference that the local a still owns would be released
        // twice.
        ColorTexture2DView view(a.Get(), Borrow);
        EXPECT_EQ(a->GetRefCount(), 2u);

        ColorTexture2DView copy(view);
        EXPECT_EQ(a->GetRefCount(), 3u);
        EXPECT_EQ(copy.Gamma().Get(), view.Gamma().Get());

        // A move hands over the reference instead of adding one, so the count stays at 3 and the
        // source must end up empty; otherwise both would release the same reference.
        ColorTexture2DView moved(std::move(copy));
        EXPECT_EQ(a->GetRefCount(), 3u);
        ExpectEmpty(copy);
        EXPECT_EQ(moved.Gamma().Get(), view.Gamma().Get());

        ColorTexture2DView other(b);
        EXPECT_EQ(b->GetRefCount(), 2u);
        other = std::move(moved);  // the target lets b go once; the source is left empty
        EXPECT_EQ(b->GetRefCount(), 1u);
        // The three holders are now the local a, view and other; copy and moved are empty.
        EXPECT_EQ(a->GetRefCount(), 3u);
        EXPECT_EQ(other.Get(), a.Get());
        ExpectEmpty(moved);

        // Moving through a second name for the same view makes source and target one object. An
        // assignment that released its target first, or cleared its source last, would leave other
        // empty and the count at 2.
        ColorTexture2DView& same = other;
        other = std::move(same);
        EXPECT_EQ(other.Get(), a.Get());
        EXPECT_EQ(other.Gamma().Get(), view.Gamma().Get());
        EXPECT_EQ(a->GetRefCount(), 3u);

        // Copy assignment does both halves: b falls from 2 to 1 as the target lets go, and a rises
        // from 3 to 4, held by a, view, other and assigned.
        ColorTexture2DView assigned(b);
        assigned = other;
        EXPECT_EQ(b->GetRefCount(), 1u);
        EXPECT_EQ(a->GetRefCount(), 4u);
        EXPECT_EQ(assigned.Gamma().Get(), view.Gamma().Get());
    }
    // The scope ended with view, other and assigned holding one reference each, so 4 falls to 1.
    // The emptied copy and moved must release nothing.
    EXPECT_EQ(a->GetRefCount(), 1u);
    EXPECT_EQ(b->GetRefCount(), 1u);
}

TEST(TypedViews, AssigningOverTheOnlyReferenceLetsTheHandlesGoBeforeTheObject) {
    // Each target adopts the only reference of its texture: the assignment destroys the
    // texture and its parameters, so its handles must be released before (AddressSanitizer
    // reports any release on a parameter that no longer exists).
    const auto source = NewColorTexture();
    {
        // Detach gives the reference up without releasing it and the constructor without Borrow
        // adopts it, so this view alone keeps the texture alive.
        ColorTexture2DView target(NewColorTexture().Detach());
        ColorTexture2DView moving(source);
        target = std::move(moving);
        EXPECT_EQ(target.Get(), source.Get());
    }
    {
        // The same situation for copy assignment, with another view class. Both views adopt, so
        // each object starts with a single reference.
        LocalTextureSpaceTransform2DView target(
            NewObject<ILocalTextureSpaceTransform2D>(ILocalTextureSpaceTransform2D::InterfaceId).Detach());
        const LocalTextureSpaceTransform2DView copied(
            NewObject<ILocalTextureSpaceTransform2D>(ILocalTextureSpaceTransform2D::InterfaceId).Detach());
        target = copied;
        EXPECT_EQ(target.Get(), copied.Get());
        // The two holders are target and copied; a copy that failed to add its reference would
        // show 1 here.
        EXPECT_EQ(copied.Get()->GetRefCount(), 2u);
    }
    // The view moved into target released its reference at the end of its block, and the emptied
    // moving released none.
    EXPECT_EQ(source->GetRefCount(), 1u);
}

TEST(TypedViews, CopiesOfAMaterialViewShareTheMaterialAndItsParameters) {
    const auto factory = NewObject<IMaterialFactory>(IMaterialFactory::InterfaceId);
    IMaterial* material = nullptr;
    // On success the caller owns the reference that comes with the pointer, which is why something
    // must adopt it below. The assertion stops the test before a null material is used.
    ASSERT_EQ(factory->CreateMaterial(nullptr, 0, nullptr, 0, &material), ov::common::STATUS_OK);
    // Adds a second reference, so the material outlives the view and its count can still be read
    // after the block. Count: one from the factory plus one for kept makes 2, and the view below
    // adopts the factory's without adding.
    const InterfaceRef<IMaterial> kept(material, Borrow);
    {
        const MaterialView view(material);  // adopts the factory's reference
        EXPECT_EQ(material->GetRefCount(), 2u);
        // Names are checked at indices 23 and 27, well into the list, where a parameter missing or
        // added earlier would have shifted the handles.
        EXPECT_EQ(view.EmissionIntensity().GetName(), "Emission Intensity");
        EXPECT_EQ(view.TextureSpace().GetName(), "Texture Space");
        {
            const MaterialView copy(view);
            EXPECT_EQ(material->GetRefCount(), 3u);
            EXPECT_EQ(copy.EmissionIntensity().Get(), view.EmissionIntensity().Get());
        }
        EXPECT_EQ(material->GetRefCount(), 2u);

        // A copy of the handle, as the view is const and the value is to be set. The copy refers
        // to the same parameter, so setting through it changes the material itself.
        ParameterHandle albedo = view.Albedo();
        // A new material's albedo is a plain value, so there is no source to view and the call
        // throws; once a texture is set below, the same call succeeds.
        EXPECT_STREQ(CatchException([&] { albedo.GetValueSource<ColorTexture2DView>(); }).what(),
                     "Parameter has uniform value.");
        const auto texture = NewColorTexture();
        albedo.SetValueAs(ColorTexture2DView(texture));
        EXPECT_EQ(albedo.GetValueSource<ColorTexture2DView>().Get(), texture.Get());
    }
    EXPECT_EQ(material->GetRefCount(), 1u);
}

// --- failing construction ---------------------------------------------------------------

// A diffuse emission stand-in over fake parameters, for views that must refuse it.
class FakeDiffuseEmission final : public ov::common::testing::FakeCollectionOf<IDiffuseEmission> {
public:
    // The named getters all refuse, so a view that took its parameters through them would fail
    // with this status instead of the ones expected below. The view has to go through the
    // collection's access by index.
    Status GetTypeName(const char**, uint64_t*) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    Status GetOwner(IParameter**) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    Status GetIntensity(IParameter**) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    Status GetIntensityUnits(IParameter**) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    Status GetColorAdapt(IParameter**) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
};

TEST(TypedViews, AFailingConstructionGivesBackEveryReferenceItTook) {
    // Each fault strikes after at least one parameter has been taken, so there is a reference to
    // give back when the constructor throws.
    enum class Fault { WrongIndex, IndexFails, TooFewParameters };
    struct Case {
        const char* name;
        Fault fault;
        Status status;
        const char* message;
    };
    // The first two cases share status and message, so only the source line in the exception can
    // separate them. The third message is the text of the failing call itself.
    const Case cases[] = {
        {"parameter 1 reports index 2", Fault::WrongIndex, STATUS_ERROR, "Invalid parameter index."},
        {"parameter 1 cannot tell its index", Fault::IndexFails, STATUS_ERROR, "Invalid parameter index."},
        {"two parameters of three", Fault::TooFewParameters, STATUS_ERROR_NOT_FOUND,
         "Interface<Derived>()->GetParameter(index, &param)"},
    };
    uint64_t wrongIndexLine = 0, indexFailsLine = 0;
    for (const Case& c : cases) {
        // Both forms must clean up: a constructor that throws never runs the view's own
        // destructor, so the object's reference has to be released by parts already built.
        for (const bool adopting : {true, false}) {
            SCOPED_TRACE(::testing::Message() << c.name << (adopting ? ", adopting" : ", referencing"));
            // Fresh fakes for each pass, so reference counts and over-release counters never carry
            // over from one case to the next.
            FakeParameter parameters[3];
            FakeDiffuseEmission emission;
            for (uint64_t k = 0; k < 3; ++k) {
                parameters[k].index = k;
                emission.parameters.push_back(&parameters[k]);
            }
            // Index 2 is valid for this collection but is not the place the parameter was fetched
            // from. A check against the range alone would accept it.
            if (c.fault == Fault::WrongIndex) parameters[1].index = 2;
            if (c.fault == Fault::IndexFails) parameters[1].indexStatus = STATUS_ERROR_INVALID_OPERATION;
            // Leaves indices 0 and 1, so the lookup of index 2 fails with not found after two
            // handles are filled.
            if (c.fault == Fault::TooFewParameters) emission.parameters.pop_back();

            const Exception e = CatchException([&] {
                if (adopting)
                    DiffuseEmissionView view(&emission);
                else
                    DiffuseEmissionView view(&emission, Borrow);
            });
            EXPECT_EQ(e.GetStatus(), c.status);
            EXPECT_STREQ(e.what(), c.message);
            if (c.fault == Fault::WrongIndex) wrongIndexLine = e.GetLine();
            if (c.fault == Fault::IndexFails) indexFailsLine = e.GetLine();
            // An adopted reference is given up with the view; a referencing view leaves
            // the caller's.
            EXPECT_EQ(emission.refCount, adopting ? 0u : 1u);
            EXPECT_EQ(emission.overReleases, 0);
            // The collection hands its parameters out without a reference, as parameters
            // count none: each of the two handed out is given back once, the third never
            // left the collection.
            for (size_t k = 0; k < 3; ++k) {
                // The bound of two fits all three faults: a bad index at parameter 1 stops before
                // parameter 2 is requested, and in the short collection parameter 2 is not there.
                // The parameter that fails its check was already handed out, so it must be
                // released too.
                EXPECT_EQ(parameters[k].refCount, k < 2 ? 0u : 1u) << k;
                EXPECT_EQ(parameters[k].overReleases, 0) << k;
            }
        }
    }
    EXPECT_NE(wrongIndexLine, indexFailsLine) << "the two index checks report different lines";
}

// --- views of values --------------------------------------------------------------------

TEST(TypedViews, AVariantGivesAViewOfItsObjectOnlyForTheViewsInterface) {
    // Held as the base interface, so the variant gets no hint of the concrete type and must find
    // the view's interface on the object.
    const auto emission = NewObject(IDiffuseEmission::InterfaceId);
    VariantHandle value = VariantHandle::Create();
    value.SetInterfacePointer(emission.Get());
    EXPECT_EQ(emission->GetRefCount(), 2u);
    // A diffuse emission is no goniometric one: the mismatch gives an empty view, not an
    // exception, and the count of 2 shows that the attempt left no reference behind.
    ExpectEmpty(value.GetInterfaceView<GoniometricEmissionView>());
    EXPECT_EQ(emission->GetRefCount(), 2u);
    {
        // The three holders are the local emission, the variant and the view; the view's goes with
        // its block.
        const auto view = value.GetInterfaceView<DiffuseEmissionView>();
        EXPECT_EQ(static_cast<IInterface*>(view.Get()), emission.Get());
        EXPECT_EQ(emission->GetRefCount(), 3u);
        EXPECT_EQ(view.Intensity().GetName(), "Intensity");
    }
    EXPECT_EQ(emission->GetRefCount(), 2u);

    // An interface value that is null still counts as an interface value and gives an empty view,
    // whereas a float is the wrong kind of value and throws. Callers must therefore handle both an
    // empty view and an exception.
    value.SetInterfacePointer(nullptr);
    ExpectEmpty(value.GetInterfaceView<DiffuseEmissionView>());
    value.SetFloat(1.0f);
    EXPECT_EQ(CatchException([&] { value.GetInterfaceView<DiffuseEmissionView>(); }).GetStatus(),
              STATUS_ERROR_INVALID_OPERATION);
}

TEST(TypedViews, AParameterGivesAViewOfTheValueSourceItHolds) {
    const auto owner = MakeOwner();
    ParameterHandle albedo(owner->Parameter("Albedo"), Borrow);
    // A uniform colour: the value-source form refuses it, the value form fails in the getter.
    const Exception uniform = CatchException([&] { albedo.GetValueSource<ColorTexture2DView>(); });
    EXPECT_EQ(uniform.GetStatus(), STATUS_ERROR_INVALID_OPERATION);
    EXPECT_STREQ(uniform.what(), "Parameter has uniform value.");
    // The two forms fail with the same status but in different places: this message is the text of
    // the variant's own getter call, so the parameter passed its float colour on without checking
    // its kind.
    const Exception getter = CatchException([&] { albedo.GetValueAs<ColorTexture2DView>(); });
    EXPECT_EQ(getter.GetStatus(), STATUS_ERROR_INVALID_OPERATION);
    EXPECT_STREQ(getter.what(), "Interface<Self>()->GetInterfacePointer(&value)");

    const auto texture = NewColorTexture();
    albedo.SetValueAs(ColorTexture2DView(texture));
    // With a source set, both forms reach the same texture; the difference between them shows only
    // for uniform values.
    EXPECT_EQ(albedo.GetValueSource<ColorTexture2DView>().Get(), texture.Get());
    EXPECT_EQ(albedo.GetValueAs<ColorTexture2DView>().Get(), texture.Get());
    // The parameter does hold a source, only of another interface, so both forms answer with an
    // empty view instead of throwing.
    ExpectEmpty(albedo.GetValueAs<FloatTexture2DView>());
    ExpectEmpty(albedo.GetValueSource<FloatTexture2DView>());

    // A parameter that holds objects only is never uniform, also when it holds none.
    ParameterHandle emission(owner->Parameter("Emission"), Borrow);
    // Unlike the albedo above, which threw before it had a source, an unset emission gives an
    // empty view in both forms.
    ExpectEmpty(emission.GetValueSource<DiffuseEmissionView>());
    ExpectEmpty(emission.GetValueAs<DiffuseEmissionView>());
}

}  // namespace
