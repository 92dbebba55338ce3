// The emission wrapper: kinds, values read from the emission the material holds at each
// call, the read-only setters, the slots that hand nothing out, and its life after the
// host released the material.
#include "VrelEmissionDistribution.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "WrapperTestSupport.h"

namespace tovanel::testing {
namespace {

using namespace ov::common;
using ov::vrel::DiffuseEmissionView;
using ov::vrel::GoniometricEmissionView;
using ::testing::IsEmpty;

// Reads the parameter as a value record and asks the record's object for the emission interface.
// An emission has to be connected first: a null result fails the check but does not stop the test,
// which would go on to use the pointer.
ComPtr<IVrelEmissionDistribution> EmissionOf(VrelMaterial& material, const ParameterHandle& parameter) {
    auto emission =
        ObjectAs<IVrelEmissionDistribution>(GetParameterVariant(parameter, material), IID_IVrelEmissionDistribution);
    EXPECT_TRUE(emission);
    return emission;
}

// The flag travels inside a library variant, while the float and string parameters in these tests
// are set directly with SetValueAs.
void SetBool(ParameterHandle& parameter, bool value) {
    VariantHandle variant = VariantHandle::Create();
    variant.SetBool(value);
    parameter.SetValue(variant);
}

// Even the text has to be empty here, unlike the record of a failed parameter lookup, whose text
// is "[UNDEFINED]".
void ExpectEmptyRecord(const ParameterVariant& record) {
    EXPECT_EQ(record.type, 0);
    EXPECT_THAT(record.name, IsEmpty());
    EXPECT_THAT(record.text, IsEmpty());
    EXPECT_EQ(record.object, nullptr);
    EXPECT_THAT(record.values, IsEmpty());
}

// Every getter answers 0 or empty.
void ExpectNothingRead(IVrelEmissionDistribution& emission) {
    // GetKind is not among these checks, because a wrapper can still answer a kind while it has
    // nothing to read.
    EXPECT_EQ(emission.GetIntensity(), 0.0f);
    EXPECT_EQ(emission.GetIntensityUnits(), 0);
    EXPECT_EQ(emission.GetColorAdapt(), 0);
    EXPECT_EQ(emission.GetNormalizeProfile(), 0);
    EXPECT_THAT(emission.GetLightProfile(), IsEmpty());
    ExpectEmptyRecord(emission.GetProfileRotation());
}

using VrelEmissionDistributionTest = WrapperTest;

TEST_F(VrelEmissionDistributionTest, DiffuseEmission) {
    DiffuseEmissionView diffuse = ConnectNew<DiffuseEmissionView>(View().EmissionIntensity());
    const ComPtr<IVrelEmissionDistribution> emission = EmissionOf(*material, View().EmissionIntensity());
    EXPECT_EQ(emission->GetKind(), int32_t(EmissionKind::Diffuse));
    // Nothing has set the intensity yet: 800 is what a newly connected emission answers.
    EXPECT_EQ(emission->GetIntensity(), 800.0f);
    EXPECT_EQ(emission->GetIntensityUnits(), 0);
    EXPECT_EQ(emission->GetColorAdapt(), 0);
    EXPECT_EQ(emission->GetNormalizeProfile(), 0);

    // Both writes go to the library's emission and not to the wrapper. The wrapper made earlier
    // must still answer 120 and 1, which shows that it keeps no copy of the values.
    diffuse.Intensity().SetValueAs(120.0f);
    SetBool(diffuse.ColorAdapt(), true);
    EXPECT_EQ(emission->GetIntensity(), 120.0f);
    EXPECT_EQ(emission->GetColorAdapt(), 1);
}

TEST_F(VrelEmissionDistributionTest, GoniometricEmissionAndTheSlotsThatHandNothingOut) {
    GoniometricEmissionView goniometric = ConnectNew<GoniometricEmissionView>(View().EmissionIntensity());
    goniometric.LightProfile().SetValueAs(std::string("lamp.ies"));
    const ComPtr<IVrelEmissionDistribution> emission = EmissionOf(*material, View().EmissionIntensity());
    EXPECT_EQ(emission->GetKind(), int32_t(EmissionKind::Goniometric));
    EXPECT_EQ(emission->GetIntensity(), 800.0f);
    // A new goniometric emission answers 1 here, where a diffuse one answers 0.
    EXPECT_EQ(emission->GetNormalizeProfile(), 1);
    SetBool(goniometric.ColorAdapt(), true);
    EXPECT_EQ(emission->GetColorAdapt(), 1);

    // The profile was set to lamp.ies above, so the empty answer comes from the slot itself and
    // not from a missing value.
    EXPECT_THAT(emission->GetLightProfile(), IsEmpty());
    ExpectEmptyRecord(emission->GetProfileRotation());
}

TEST_F(VrelEmissionDistributionTest, SettersAreNotImplemented) {
    ConnectNew<GoniometricEmissionView>(View().EmissionIntensity());
    const ComPtr<IVrelEmissionDistribution> emission = EmissionOf(*material, View().EmissionIntensity());
    EXPECT_EQ(emission->SetKind(1), platform::E_NOTIMPL);
    EXPECT_EQ(emission->SetIntensity(1.0f), platform::E_NOTIMPL);
    EXPECT_EQ(emission->SetIntensityUnits(1), platform::E_NOTIMPL);
    EXPECT_EQ(emission->SetColorAdapt(1), platform::E_NOTIMPL);
    EXPECT_EQ(emission->SetLightProfile(u"lamp.ies"), platform::E_NOTIMPL);
    EXPECT_EQ(emission->SetProfileRotation(FloatRecord({})), platform::E_NOTIMPL);
    EXPECT_EQ(emission->SetNormalizeProfile(0), platform::E_NOTIMPL);
    // SetIntensity(1.0f) was refused above, and the intensity is still 800: a refused setter
    // leaves the emission unchanged.
    EXPECT_EQ(emission->GetIntensity(), 800.0f);
}

TEST_F(VrelEmissionDistributionTest, EmissionReplacedAfterTheWrapperWasMade) {
    ConnectNew<DiffuseEmissionView>(View().EmissionIntensity());
    const ComPtr<IVrelEmissionDistribution> emission = EmissionOf(*material, View().EmissionIntensity());

    ConnectNew<GoniometricEmissionView>(View().EmissionIntensity());
    // The kind was settled when the wrapper was made. It stays Diffuse although the parameter now
    // holds a goniometric emission, and the getters then read nothing instead of the other
    // emission's values.
    EXPECT_EQ(emission->GetKind(), int32_t(EmissionKind::Diffuse));
    ExpectNothingRead(*emission);

    // Connecting a default-constructed view instead of a new emission leaves the wrapper with
    // nothing to read either.
    Connect(View().EmissionIntensity(), DiffuseEmissionView());
    ExpectNothingRead(*emission);

    // With an emission of its own kind back in place, the old wrapper reads again and answers 5:
    // it looks the emission up at each call and is not tied to the first one.
    DiffuseEmissionView again = ConnectNew<DiffuseEmissionView>(View().EmissionIntensity());
    again.Intensity().SetValueAs(5.0f);
    EXPECT_EQ(emission->GetIntensity(), 5.0f);
}

TEST_F(VrelEmissionDistributionTest, AnotherParameterGivesNoKind) {
    ConnectNew<DiffuseEmissionView>(View().EmissionIntensity());
    // Built directly on a parameter that is no emission, because the helper above would go through
    // the parameter's value. The wrapper still exists and answers None, and its setters refuse in
    // the same way.
    const ComPtr<IVrelEmissionDistribution> none(new VrelEmissionDistribution(View().TextureSpace(), *material));
    EXPECT_EQ(none->GetKind(), int32_t(EmissionKind::None));
    ExpectNothingRead(*none);
    EXPECT_EQ(none->SetIntensity(1.0f), platform::E_NOTIMPL);
}

// The wrapper keeps its material: released first by the host, the material and its
// emission stay until the wrapper goes too.
TEST_F(VrelEmissionDistributionTest, OutlivesTheMaterialItCameFrom) {
    ConnectNew<DiffuseEmissionView>(View().EmissionIntensity());
    const ComPtr<IVrelEmissionDistribution> emission = EmissionOf(*material, View().EmissionIntensity());
    // Counted while material and wrapper are both alive. An unchanged count after the reset means
    // that dropping the host's reference destroyed neither of them.
    const int32_t withBoth = LiveObjectCount;
    material.reset();
    EXPECT_EQ(LiveObjectCount, withBoth);
    EXPECT_EQ(emission->GetIntensity(), 800.0f);
}

}  // namespace
}  // namespace tovanel::testing
