// The parameter wrapper: its getters, value records in and out, reset, and its life
// after the host released the material it came from.
#include "VrelParameter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "WrapperTestSupport.h"

namespace tovanel::testing {
namespace {

using namespace ov::common;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A failed lookup leaves the returned pointer null and is recorded as a failure without stopping
// the test.
ComPtr<IVrelParameter> ParameterAt(VrelMaterial& material, int32_t index) {
    ComPtr<IVrelParameter> parameter;
    EXPECT_EQ(material.GetParameterByIndex(index, parameter.put()), platform::S_OK);
    return parameter;
}

void ExpectEmpty(const ParameterVariant& record) {
    EXPECT_EQ(record.type, 0);
    EXPECT_THAT(record.name, IsEmpty());
    EXPECT_THAT(record.text, IsEmpty());
    EXPECT_EQ(record.object, nullptr);
    EXPECT_THAT(record.values, IsEmpty());
}

using VrelParameterTest = WrapperTest;

TEST_F(VrelParameterTest, GettersForwardToTheLibraryParameter) {
    // Index 16 is a float parameter that still has its default: it holds a uniform value of 1.5
    // and no value source.
    const ComPtr<IVrelParameter> ior = ParameterAt(*material, 16);
    EXPECT_TRUE(ior->IsValid());
    EXPECT_EQ(ior->GetName().View(), u"IOR");
    EXPECT_EQ(ior->GetType(), int32_t(TYPE_FLOAT));
    EXPECT_EQ(ior->GetDescription().View(), u"");
    EXPECT_EQ(ior->GetIndex(), 16u);
    EXPECT_THAT(ior->GetValue().values, ElementsAre(1.5f));
    EXPECT_FALSE(ior->HasValueSource());
    EXPECT_TRUE(ior->HasUniformValue());
    EXPECT_TRUE(ior->IsSetToDefaultValue());
    EXPECT_FALSE(ior->HasRange());
    EXPECT_FALSE(ior->IsModified());
    EXPECT_FALSE(ior->HasChanges());

    // The opposite case: on a new material this parameter has type void and already holds a value
    // source, so there is no uniform value to read.
    const ComPtr<IVrelParameter> emission = ParameterAt(*material, 23);
    EXPECT_EQ(emission->GetType(), int32_t(TYPE_VOID));
    EXPECT_TRUE(emission->HasValueSource());
    EXPECT_FALSE(emission->HasUniformValue());
}

TEST_F(VrelParameterTest, DefaultAndRangeRecordsAreAlwaysEmpty) {
    // Goes through all 32 parameters, including index 16, which reports that it is set to its
    // default and still answers an empty default record.
    for (int32_t index = 0; index < 32; ++index) {
        const ComPtr<IVrelParameter> parameter = ParameterAt(*material, index);
        ExpectEmpty(parameter->GetDefaultValue());
        ExpectEmpty(parameter->GetRangeMinimum());
        ExpectEmpty(parameter->GetRangeMaximum());
    }
}

TEST_F(VrelParameterTest, SetValueWritesACopyAndResetRestoresTheDefault) {
    const ComPtr<IVrelParameter> albedo = ParameterAt(*material, 0);
    const ParameterVariant written = FloatRecord({0.1f, 0.2f, 0.3f});
    EXPECT_EQ(albedo->SetValue(written), platform::S_OK);
    // The caller's record is unchanged after the call, and the parameter below reads back the same
    // three numbers.
    EXPECT_THAT(written.values, ElementsAre(0.1f, 0.2f, 0.3f));
    EXPECT_THAT(albedo->GetValue().values, ElementsAre(0.1f, 0.2f, 0.3f));

    // The reset does not depend on GetDefaultValue, whose record is empty: the library restores
    // its own default, 0.8 in each channel.
    EXPECT_EQ(albedo->ResetValueToDefault(), platform::S_OK);
    EXPECT_THAT(albedo->GetValue().values, ElementsAre(0.8f, 0.8f, 0.8f));
}

// The parameter keeps its material: released first by the host, the material stays
// until the parameter goes too.
TEST_F(VrelParameterTest, OutlivesTheMaterialItCameFrom) {
    const ComPtr<IVrelParameter> roughness = ParameterAt(*material, 2);
    // Taken while both objects are alive, so an equal count after the reset means the material was
    // not destroyed.
    const int32_t withBoth = LiveObjectCount;
    material.reset();
    EXPECT_EQ(LiveObjectCount, withBoth);

    EXPECT_EQ(roughness->GetName().View(), u"Roughness");
    // Writing must work too, not only reading: the value goes into the material that the parameter
    // keeps alive.
    EXPECT_EQ(roughness->SetValue(FloatRecord({0.7f})), platform::S_OK);
    EXPECT_THAT(roughness->GetValue().values, ElementsAre(0.7f));
}

}  // namespace
}  // namespace tovanel::testing
