/*
 * Checks the parameter handle in two settings: thin wrappers over a fake parameter and fake
 * variant, and typed reads and writes that go through a real Variant. A typed read may first ask
 * whether the value is uniform, then copies the parameter's value into a temporary Variant and
 * converts it; a typed write goes the opposite way. The fixtures share raw pointers among their
 * members, so declaration order decides what is still alive during teardown. Failures are told
 * apart by exception text and header path, which show the step that threw.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "ClientLayerTestFakes.h"
#include "ov/common/api/Parameter.h"

namespace ov::common {
namespace {

using testing::FakeObject;
using testing::FakeParameter;
using testing::FakeValueSource;
using testing::FakeVariant;
using testing::TinyView;

// Two paths are needed because a typed read can fail in the parameter wrapper or in the Variant
// getter, and GetFile shows which of them threw.
constexpr std::string_view kParameterHeader = "libs/common/include/ov/common/api/Parameter.h";
constexpr std::string_view kVariantHeader = "libs/common/include/ov/common/api/Variant.h";

using testing::CatchException;

class ClientLayerParameterHandleTest : public ::testing::Test {
protected:
    // The parameter gets a plain pointer to the stored variant, so a test can change the value
    // from behind and see it through the handle.
    void SetUp() override { parameter.value = &stored; }
    FakeVariant stored;
    FakeParameter parameter;
    ParameterHandle handle{&parameter, Borrow};
};

TEST_F(ClientLayerParameterHandleTest, WrappersAnswerWhatTheSlotsGive) {
    parameter.name = "Albedo";
    parameter.type = TYPE_COLOR3_FLOAT;
    parameter.index = 4;
    EXPECT_EQ(handle.GetName(), "Albedo");
    EXPECT_EQ(handle.GetType(), TYPE_COLOR3_FLOAT);
    // GetType passes nullptr for the second output, so the fake has not yet been asked for a value
    // source type. The check has to stand before GetValueSourceType is called.
    EXPECT_FALSE(parameter.typeAskedForValueSourceType);
    EXPECT_EQ(handle.GetValueSourceType(), TYPE_INTERFACE);
    EXPECT_EQ(handle.GetDescription(), "");
    EXPECT_EQ(handle.GetIndex(), 4u);
    EXPECT_TRUE(handle.IsSetToDefaultValue());
    EXPECT_FALSE(handle.HasRange());
    EXPECT_TRUE(handle.IsModified());
    EXPECT_FALSE(handle.HasChanges());
    handle.ResetValueToDefault();
    EXPECT_EQ(parameter.resets, 1);
}

TEST_F(ClientLayerParameterHandleTest, SelectorDefaultsToTheCurrentValue) {
    parameter.uniform = false;
    EXPECT_FALSE(handle.HasUniformValue());
    // The fake records the selector it was given, which shows that a call without an argument
    // sends CURRENT_VALUE and that an explicit selector is passed on unchanged.
    EXPECT_EQ(parameter.lastSelector, abi::IParameter::CURRENT_VALUE);
    EXPECT_FALSE(handle.HasUniformValue(abi::IParameter::DEFAULT_VALUE));
    EXPECT_EQ(parameter.lastSelector, abi::IParameter::DEFAULT_VALUE);
    parameter.hasValueSource = true;
    EXPECT_TRUE(handle.HasValueSource(abi::IParameter::COMMITTED_VALUE));
    EXPECT_EQ(parameter.lastSelector, abi::IParameter::COMMITTED_VALUE);
}

TEST_F(ClientLayerParameterHandleTest, FailuresCarryTheCallTextAndThisHeader) {
    // Three status fields are set because the fake answers the uniformity and index queries from
    // their own fields and the other calls in the table from failStatus.
    parameter.failStatus = STATUS_ERROR_NOT_IMPLEMENTED;
    parameter.uniformStatus = STATUS_ERROR_NOT_IMPLEMENTED;
    parameter.indexStatus = STATUS_ERROR_NOT_IMPLEMENTED;
    FakeVariant target;
    const VariantHandle value(&target, Borrow);
    // The expected texts are the wrapped call expressions themselves, so renaming a local or an
    // argument inside a wrapper changes what() and breaks the matching row.
    const struct {
        std::function<void()> call;
        const char* text;
    } cases[] = {
        {[&] { (void)handle.GetName(); }, "Interface<Self>()->GetName(&name, &length)"},
        {[&] { (void)handle.GetType(); }, "Interface<Self>()->GetType(&type, nullptr)"},
        {[&] { (void)handle.GetIndex(); }, "Interface<Self>()->GetIndex(&index)"},
        {[&] { (void)handle.HasUniformValue(); },
         "Interface<Self>()->HasUniformValue(ToUnderlying(parameterValue), &hasUniform)"},
        {[&] { handle.ResetValueToDefault(); }, "Interface<Self>()->ResetValueToDefault()"},
        {[&] { handle.GetValue(value); }, "Interface<Self>()->GetValue(av.Get())"},
        {[&] { handle.SetValue(value); }, "Interface<Self>()->SetValue(av.Get())"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Exception e = CatchException(c.call);
        EXPECT_EQ(e.GetStatus(), STATUS_ERROR_NOT_IMPLEMENTED);
        EXPECT_STREQ(e.what(), c.text);
        EXPECT_EQ(e.GetFile(), kParameterHeader);
    }
    // One reference is the fake's own and one belongs to the value handle. The throwing GetValue
    // and SetValue calls must not leave another behind.
    EXPECT_EQ(target.refCount, 2u);
}

TEST_F(ClientLayerParameterHandleTest, GetValueAndSetValueCopyThroughTheGivenVariant) {
    stored.SetFloat(0.25f);
    FakeVariant target;
    const VariantHandle value(&target, Borrow);
    handle.GetValue(value);
    // The temporary handle borrows the target just for this expression and is gone before the
    // count is checked on the next line.
    EXPECT_EQ(VariantHandle(&target, Borrow).GetFloat(), 0.25f);
    EXPECT_EQ(target.refCount, 2u);  // the query's reference is given back

    // Changing the target's type as well as its value shows that SetValue copies both: the stored
    // variant goes from a float to an int32.
    target.SetInt32(3);
    handle.SetValue(value);
    EXPECT_EQ(stored.type, TYPE_INT32);
    EXPECT_EQ(target.refCount, 2u);
}

TEST_F(ClientLayerParameterHandleTest, ANullVariantIsRefusedByTheParameter) {
    // The wrapper hands the null pointer on without a check of its own, so the status comes from
    // the parameter and the text is that of the forwarded call.
    const Exception e = CatchException([&] { handle.GetValue(VariantHandle()); });
    EXPECT_EQ(e.GetStatus(), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_STREQ(e.what(), "Interface<Self>()->GetValue(av.Get())");
}

TEST(ClientLayerCheckParameterIndexTest, ANullParameterOrTheExpectedIndexPasses) {
    // Null passes whatever index is expected, which lets a view keep an empty handle for a
    // parameter that is absent.
    EXPECT_NO_THROW(ParameterHandle::CheckParameterIndex(nullptr, 3));
    FakeParameter parameter;
    parameter.index = 3;
    EXPECT_NO_THROW(ParameterHandle::CheckParameterIndex(&parameter, 3));
    EXPECT_EQ(parameter.refCount, 1u);
}

TEST(ClientLayerCheckParameterIndexTest, AnotherIndexOrAFailingQueryThrowsInvalidParameterIndex) {
    FakeParameter wrongIndex;
    wrongIndex.index = 2;
    const Exception mismatch = CatchException([&] { ParameterHandle::CheckParameterIndex(&wrongIndex, 3); });
    FakeParameter failing;
    // The query's own status is not passed on: NOT_FOUND goes in, but the check throws
    // STATUS_ERROR with the same text as for a wrong index.
    failing.indexStatus = STATUS_ERROR_NOT_FOUND;
    const Exception failed = CatchException([&] { ParameterHandle::CheckParameterIndex(&failing, 0); });
    for (const Exception* e : {&mismatch, &failed}) {
        EXPECT_EQ(e->GetStatus(), STATUS_ERROR);
        EXPECT_STREQ(e->what(), "Invalid parameter index.");
        EXPECT_EQ(e->GetFile(), kParameterHeader);
    }
    // Status, text and file are the same in both cases, so the line number is what separates the
    // mismatch from the failed query.
    EXPECT_NE(mismatch.GetLine(), failed.GetLine());
    EXPECT_EQ(wrongIndex.refCount, 1u);
    EXPECT_EQ(failing.refCount, 1u);
}

TEST_F(ClientLayerParameterHandleTest, NoValueSourceGivesAnEmptyTypeNameWithoutReadingTheValue) {
    // With no value source the name is empty straight away. The variant is primed to fail on
    // copying, so the test would notice if the value were read first.
    parameter.hasValueSource = false;
    parameter.failStatus = STATUS_OK;
    stored.copyStatus = STATUS_ERROR;  // a read would throw
    EXPECT_EQ(handle.GetValueSourceTypeName(), "");
}

// Typed access makes its temporary Variant through the common framework, so these run
// on the library's own Variant.
class ClientLayerTypedAccessTest : public ::testing::Test {
protected:
    void SetUp() override {
        current = VariantHandle::Create();
        // The remaining setup and the tests use this Variant, so a failed creation has to stop
        // here.
        ASSERT_TRUE(current) << "the common framework made no Variant";
        // The parameter holds a plain pointer; the handle in current is what keeps the Variant
        // alive for the whole test.
        parameter.value = current.Get();
        first.index = 0;
        second.index = 1;
        source.parameters = {&first, &second};
    }

    // Declared before the Variant, which may hold the source.
    FakeParameter first, second;
    FakeValueSource source;
    FakeParameter parameter;
    VariantHandle current;
    ParameterHandle handle{&parameter, Borrow};
};

TEST_F(ClientLayerTypedAccessTest, UniformReadsAnswerTheValue) {
    // Each pair writes through the Variant and reads back through the parameter, so the value
    // passes through the temporary Variant made by GetValueAs.
    current.SetFloat(0.5f);
    EXPECT_EQ(handle.GetValueAs<float>(), 0.5f);
    current.SetInt32(-3);
    EXPECT_EQ(handle.GetValueAs<int32_t>(), -3);
    current.SetString("text");
    EXPECT_EQ(handle.GetValueAs<std::string>(), "text");
    current.SetBool(true);
    EXPECT_TRUE(handle.GetValueAs<bool>());
    current.SetColor3f(Color3f{{0.1f, 0.2f, 0.3f}});
    EXPECT_EQ(handle.GetValueAs<Color3f>(), (Color3f{{0.1f, 0.2f, 0.3f}}));
    current.SetVec2f(Vec2f{{1, 2}});
    EXPECT_EQ(handle.GetValueAs<Vec2f>(), (Vec2f{{1, 2}}));
    current.SetVec3f(Vec3f{{1, 2, 3}});
    EXPECT_EQ(handle.GetValueAs<Vec3f>(), (Vec3f{{1, 2, 3}}));
    current.SetVec4f(Vec4f{{1, 2, 3, 4}});
    EXPECT_EQ(handle.GetValueAs<Vec4f>(), (Vec4f{{1, 2, 3, 4}}));
    current.SetNormal3f(Normal3f{{0, 0, 1}});
    EXPECT_EQ(handle.GetValueAs<Normal3f>(), (Normal3f{{0, 0, 1}}));
    EXPECT_EQ(parameter.lastSelector, abi::IParameter::CURRENT_VALUE);
}

TEST_F(ClientLayerTypedAccessTest, FloatInt32AndStringDemandAUniformValue) {
    current.SetInterfacePointer(&source);
    parameter.uniform = false;
    // These three types test uniformity before reading, so the message speaks of the parameter and
    // not of a failed conversion, even though the value holds an interface pointer.
    const Exception asFloat = CatchException([&] { (void)handle.GetValueAs<float>(); });
    const Exception asInt = CatchException([&] { (void)handle.GetValueAs<int32_t>(); });
    const Exception asText = CatchException([&] { (void)handle.GetValueAs<std::string>(); });
    for (const Exception* e : {&asFloat, &asInt, &asText}) {
        EXPECT_EQ(e->GetStatus(), STATUS_ERROR_INVALID_OPERATION);
        EXPECT_STREQ(e->what(), "Parameter does not have uniform value.");
        EXPECT_EQ(e->GetFile(), kParameterHeader);
    }
}

TEST_F(ClientLayerTypedAccessTest, AColourOfATexturedParameterFailsInTheGetter) {
    current.SetInterfacePointer(&source);
    parameter.uniform = false;
    // Colours skip the uniformity test: the value is copied first and the Variant's getter then
    // refuses the interface pointer. That is why the text and the file belong to the Variant
    // wrapper.
    const Exception e = CatchException([&] { (void)handle.GetValueAs<Color3f>(); });
    EXPECT_EQ(e.GetStatus(), STATUS_ERROR_INVALID_OPERATION);
    EXPECT_STREQ(e.what(), "Interface<Self>()->GetColor3f(value.data())");
    EXPECT_EQ(e.GetFile(), kVariantHeader);
}

TEST_F(ClientLayerTypedAccessTest, AFailingUniformTestThrowsItsOwnText) {
    // A query that fails is reported differently from one that answers false: the status and call
    // text of the query come through instead of the message about a missing uniform value.
    parameter.uniformStatus = STATUS_ERROR;
    const Exception e = CatchException([&] { (void)handle.GetValueAs<float>(); });
    EXPECT_EQ(e.GetStatus(), STATUS_ERROR);
    EXPECT_STREQ(e.what(), "Interface<Self>()->HasUniformValue(ToUnderlying(parameterValue), &hasUniform)");
}

TEST_F(ClientLayerTypedAccessTest, ValueSourceOfAUniformValueThrows) {
    // The opposite rule to the float read: asking for a value source while the value is uniform is
    // refused.
    current.SetFloat(1.0f);
    const Exception e = CatchException([&] { (void)handle.GetValueSource<TinyView>(); });
    EXPECT_EQ(e.GetStatus(), STATUS_ERROR_INVALID_OPERATION);
    EXPECT_STREQ(e.what(), "Parameter has uniform value.");
    EXPECT_EQ(e.GetFile(), kParameterHeader);
}

TEST_F(ClientLayerTypedAccessTest, ValueSourceAndViewReadsGiveAReferencingView) {
    current.SetInterfacePointer(&source);
    parameter.uniform = false;
    // Taken after the pointer is stored, because the Variant holds a reference to the source too.
    // The checks below then measure just what the views and references add.
    const uint32_t before = source.refCount;
    {
        const TinyView view = handle.GetValueSource<TinyView>();
        EXPECT_EQ(view.Get(), &source);
        EXPECT_EQ(view.second.Get(), &second);
        EXPECT_EQ(source.refCount, before + 1);
        const auto reference = handle.GetValueSource<InterfaceRef<abi::IValueSource>>();
        EXPECT_EQ(reference.Get(), &source);
        EXPECT_EQ(source.refCount, before + 2);
        // The view read asks nothing about uniformity.
        parameter.uniformStatus = STATUS_ERROR;
        const TinyView again = handle.GetValueAs<TinyView>();
        EXPECT_EQ(again.Get(), &source);
    }
    EXPECT_EQ(source.refCount, before);
}

TEST_F(ClientLayerTypedAccessTest, AViewOfAnotherClassIsEmpty) {
    FakeObject other;
    current.SetInterfacePointer(&other);
    EXPECT_EQ(handle.GetValueAs<TinyView>().Get(), nullptr);
    // Besides testing null, this makes the Variant drop its reference to the local object, which
    // is destroyed before the fixture's Variant is.
    current.SetInterfacePointer(nullptr);
    EXPECT_EQ(handle.GetValueAs<TinyView>().Get(), nullptr);
}

TEST_F(ClientLayerTypedAccessTest, TypedWritesSetTheParameterValue) {
    handle.SetValueAs(0.75f);
    EXPECT_EQ(current.GetFloat(), 0.75f);
    handle.SetValueAs(std::string("name"));
    EXPECT_EQ(current.GetString(), "name");
    handle.SetValueAs(std::string_view("view"));
    EXPECT_EQ(current.GetString(), "view");

    const uint32_t before = source.refCount;
    // The temporary view is gone at the end of the statement, so the one extra reference left is
    // the Variant's.
    handle.SetValueAs(TinyView(InterfaceRef<abi::IValueSource>(&source, Borrow)));
    EXPECT_EQ(current.GetInterfacePointer().Get(), static_cast<abi::IInterface*>(&source));
    EXPECT_EQ(source.refCount, before + 1);  // held by the parameter's value only
    // An empty view is written as an interface value holding null. The type stays TYPE_INTERFACE,
    // and overwriting the old pointer releases the source.
    handle.SetValueAs(TinyView());
    EXPECT_EQ(current.GetType(), TYPE_INTERFACE);
    EXPECT_EQ(current.GetInterfacePointer().Get(), nullptr);
    EXPECT_EQ(source.refCount, before);
}

TEST_F(ClientLayerTypedAccessTest, ValueSourceTypeName) {
    parameter.hasValueSource = true;
    // A value source is reported throughout, so the outcome depends on the stored value: a float,
    // a null pointer and an object of another class each give an empty name without an exception.
    current.SetFloat(1.0f);
    EXPECT_EQ(handle.GetValueSourceTypeName(), "");
    current.SetInterfacePointer(nullptr);
    EXPECT_EQ(handle.GetValueSourceTypeName(), "");
    FakeObject other;
    current.SetInterfacePointer(&other);
    EXPECT_EQ(handle.GetValueSourceTypeName(), "");
    // Replacing the pointer also releases the local object before it goes out of scope.
    current.SetInterfacePointer(&source);
    EXPECT_EQ(handle.GetValueSourceTypeName(), "BoxTextureSpace");
    // A failure while fetching the name is swallowed and looks the same to the caller as having no
    // name.
    source.typeNameStatus = STATUS_ERROR;
    EXPECT_EQ(handle.GetValueSourceTypeName(), "");
}

}  // namespace
}  // namespace ov::common
