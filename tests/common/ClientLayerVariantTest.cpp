/*
 * Checks that VariantHandle passes typed reads and writes to the right variant slots, turns
 * failing statuses into exceptions and keeps reference counts balanced. Most tests run the handle
 * against a FakeVariant, whose fields show what arrived and which can be told to fail; one uses a
 * variant from VariantHandle::Create for empty strings and sequences. A second fixture puts a
 * value source with two parameters behind the variant and reads it back as a typed view. The
 * expected counts include the reference each fake starts with.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ClientLayerTestFakes.h"
#include "ov/common/api/Variant.h"

namespace ov::common {
namespace {

using testing::FakeObject;
using testing::FakeValueSource;
using testing::FakeVariant;
using testing::TinyView;

// Compared as a whole with the file an exception reports, so it has to change if the header moves.
constexpr std::string_view kVariantHeader = "libs/common/include/ov/common/api/Variant.h";

using testing::CatchException;

class ClientLayerVariantHandleTest : public ::testing::Test {
protected:
    // Declared before the handle and therefore destroyed after it, so the handle can still release
    // its borrowed reference.
    FakeVariant variant;
    VariantHandle handle{&variant, Borrow};
};

TEST_F(ClientLayerVariantHandleTest, AdoptingAndBorrowingForms) {
    // One reference is the variant's initial one, the other was added by the borrowing handle.
    EXPECT_EQ(variant.refCount, 2u);
    {
        variant.AddRef();
        VariantHandle adopted(&variant);
        // AddRef raised the count from 2 to 3 and the adopting handle takes that reference over. A
        // form that added its own would show 4 here.
        EXPECT_EQ(variant.refCount, 3u);
    }
    EXPECT_EQ(variant.refCount, 2u);
    EXPECT_EQ(ToABI(handle), &variant);
}

TEST_F(ClientLayerVariantHandleTest, TypedSettersAndGettersReachTheirSlots) {
    handle.SetFloat(2.5f);
    EXPECT_EQ(handle.GetType(), TYPE_FLOAT);
    EXPECT_EQ(handle.GetFloat(), 2.5f);
    handle.SetInt32(-7);
    EXPECT_EQ(handle.GetInt32(), -7);
    handle.SetBool(true);
    EXPECT_TRUE(handle.GetBool());
    // 200 does not fit a signed 8-bit value; going through one would bring back -56.
    handle.SetByte(200);
    EXPECT_EQ(handle.GetByte(), 200);

    const Vec3f v{{1, 2, 3}};
    handle.SetVec3f(v);
    // Read from the fake itself, so a setter and getter that agree on a wrong slot would still be
    // caught.
    EXPECT_EQ(variant.type, TYPE_VEC3_FLOAT);
    EXPECT_EQ(handle.GetVec3f(), v);
    Matrix4d m;
    m(1, 2) = 5;
    handle.SetMatrix4d(m);
    EXPECT_EQ(handle.GetMatrix4d(), m);

    // A negative value in the middle shows that element order and sign survive both the copy and
    // the view.
    const std::vector<int64_t> values{1, -2, 3};
    handle.SetInt64Array(values);
    EXPECT_EQ(handle.GetInt64Array(), values);
    EXPECT_EQ(handle.ViewInt64Array().size(), 3u);
    EXPECT_EQ(handle.ViewInt64Array()[1], -2);

    int anchor = 0;
    handle.SetPointer(&anchor);
    EXPECT_EQ(handle.GetPointer(), &anchor);
}

TEST_F(ClientLayerVariantHandleTest, StringsCopyAndView) {
    // The length of 7 includes the NUL at position 3. Code that looked for a terminator would
    // return "abc".
    handle.SetString(std::string_view("abc\0def", 7));
    EXPECT_EQ(handle.GetElementCount(), 7u);
    EXPECT_EQ(handle.GetString(), std::string("abc\0def", 7));
    // The same address proves that the view did not copy the text.
    EXPECT_EQ(handle.ViewString().data(), variant.text.data());
    handle.SetString("");
    EXPECT_EQ(handle.GetString(), "");
}

TEST_F(ClientLayerVariantHandleTest, AGetterOfAnotherTypeThrowsWithTheGetterText) {
    handle.SetFloat(1.0f);
    // The expected text is the expression of the failing call as written in the header, so
    // rewording that call, even just a variable name, means changing it here too.
    const struct {
        std::function<void()> call;
        const char* text;
    } cases[] = {
        {[&] { (void)handle.GetInt32(); }, "Interface<Self>()->GetInt32(&value)"},
        {[&] { (void)handle.GetColor3f(); }, "Interface<Self>()->GetColor3f(value.data())"},
        {[&] { (void)handle.GetString(); }, "Interface<Self>()->GetString(value.data(), &count)"},
        {[&] { (void)handle.GetInterfacePointer(); }, "Interface<Self>()->GetInterfacePointer(&value)"},
        {[&] { (void)handle.GetFloatArray(); }, "Interface<Self>()->GetFloatArray(destination, &count)"},
    };
    for (const auto& c : cases) {
        // Names the case in any failure message, as all cases share the same checks below.
        SCOPED_TRACE(c.text);
        const Exception e = CatchException(c.call);
        EXPECT_EQ(e.GetStatus(), STATUS_ERROR_INVALID_OPERATION);
        EXPECT_STREQ(e.what(), c.text);
        EXPECT_EQ(e.GetFile(), kVariantHeader);
        // Only required to be set, so edits that shift lines in the header do not break the test.
        EXPECT_GT(e.GetLine(), 0u);
    }
}

TEST_F(ClientLayerVariantHandleTest, AFailingSetterThrowsItsStatusAndText) {
    // The fake tests failStatus before it stores anything, so each setter fails regardless of the
    // variant's type.
    variant.failStatus = STATUS_ERROR;
    const Exception e = CatchException([&] { handle.SetFloat(1.0f); });
    EXPECT_EQ(e.GetStatus(), STATUS_ERROR);
    EXPECT_STREQ(e.what(), "Interface<Self>()->SetFloat(value)");
    const Exception text = CatchException([&] { handle.SetString("x"); });
    EXPECT_STREQ(text.what(), "Interface<Self>()->SetString(value.data(), value.size())");
}

// The library's Variant refuses a null destination even for an empty value.
TEST(ClientLayerVariantHandleRealTest, EmptyStringsAndSequencesReadBackEmpty) {
    VariantHandle real = VariantHandle::Create();
    ASSERT_TRUE(real);
    real.SetString("");
    EXPECT_EQ(real.GetString(), "");
// For each sequence type, stores an empty span, whose data pointer is null, and expects the type
// to be recorded and both ways of reading to give nothing.
#define OV_EMPTY_SEQUENCE(Name, Code, Element)        \
    real.Set##Name(std::span<const Element>());       \
    EXPECT_EQ(real.GetType(), Code) << #Name;         \
    EXPECT_TRUE(real.Get##Name().empty()) << #Name;   \
    EXPECT_TRUE(real.View##Name().empty()) << #Name;
    OV_SEQUENCE_TYPES(OV_EMPTY_SEQUENCE)
#undef OV_EMPTY_SEQUENCE
    const Exception e = CatchException([&] { (void)real.GetInt32Array(); });
    // The variant still has the type of the last list entry, so this expectation needs that entry
    // to be something other than the int32 sequence.
    EXPECT_EQ(e.GetStatus(), STATUS_ERROR_INVALID_OPERATION);
}

TEST(ClientLayerVariantHandleEmptyTest, AnEmptyHandleThrowsInsteadOfCrashing) {
    const VariantHandle empty;
    const Exception e = CatchException([&] { (void)empty.GetType(); });
    EXPECT_EQ(e.GetStatus(), STATUS_ERROR_INVALID_OPERATION);
    // The exception comes from the interface header and not from Variant.h: the empty handle is
    // refused before any variant slot is called.
    EXPECT_EQ(e.GetFile(), "libs/common/include/ov/common/api/IInterface.h");
}

TEST_F(ClientLayerVariantHandleTest, InterfaceValuesAreCounted) {
    FakeObject object;
    handle.SetInterfacePointer(&object);
    // 1 from the object itself plus 1 held by the variant; the reference read in the block below
    // makes it 3 for as long as it lives.
    EXPECT_EQ(object.refCount, 2u);
    {
        const InterfaceRef<abi::IInterface> value = handle.GetInterfacePointer();
        EXPECT_EQ(value.Get(), &object);
        EXPECT_EQ(object.refCount, 3u);
    }
    EXPECT_EQ(object.refCount, 2u);
    // Also needed for lifetime: the fixture's variant outlives this local object and must no
    // longer refer to it.
    handle.SetInterfacePointer(nullptr);
    EXPECT_EQ(object.refCount, 1u);
    // Clearing the object leaves the type at TYPE_INTERFACE, so the read gives null instead of
    // throwing.
    EXPECT_EQ(handle.GetInterfacePointer().Get(), nullptr);
}

class ClientLayerInterfaceViewTest : public ClientLayerVariantHandleTest {
protected:
    void SetUp() override {
        // The numbers match the positions in `parameters`, which the view requires when it fetches
        // its handles.
        first.index = 0;
        second.index = 1;
        source.parameters = {&first, &second};
    }
    // The Variant gives its value back before the objects it may hold go.
    void TearDown() override { variant.Reset(); }
    // Members of this class are destroyed before the base fixture's variant, so the variant must
    // drop its reference while they still exist.
    testing::FakeParameter first, second;
    FakeValueSource source;
};

TEST_F(ClientLayerInterfaceViewTest, AnObjectOfTheViewsInterfaceGivesAReferencingView) {
    handle.SetInterfacePointer(&source);
    {
        const TinyView view = handle.GetInterfaceView<TinyView>();
        EXPECT_EQ(view.Get(), &source);
        EXPECT_EQ(view.first.Get(), &first);
        EXPECT_EQ(view.second.Get(), &second);
        // One reference held by the Variant, one by the view; the temporaries are gone.
        EXPECT_EQ(source.refCount, 3u);
    }
    EXPECT_EQ(source.refCount, 2u);
}

TEST_F(ClientLayerInterfaceViewTest, NullValueOrAnotherClassGivesAnEmptyView) {
    handle.SetInterfacePointer(nullptr);
    const TinyView none = handle.GetInterfaceView<TinyView>();
    EXPECT_EQ(none.Get(), nullptr);
    EXPECT_EQ(none.first.Get(), nullptr);

    FakeObject other;
    handle.SetInterfacePointer(&other);
    // The stored object does not support the view's interface; that gives an empty view just as
    // null does, not an exception.
    const TinyView wrong = handle.GetInterfaceView<TinyView>();
    EXPECT_EQ(wrong.Get(), nullptr);
    EXPECT_EQ(wrong.second.Get(), nullptr);
    // The object's own reference and the variant's remain, so the failed conversion kept nothing.
    EXPECT_EQ(other.refCount, 2u);
}

TEST_F(ClientLayerInterfaceViewTest, ACountedReferenceAsTheViewTypeTakesANewReference) {
    handle.SetInterfacePointer(&source);
    const auto ref = handle.GetInterfaceView<InterfaceRef<abi::IValueSource>>();
    EXPECT_EQ(ref.Get(), &source);
    // The source's own reference, the variant's and the one held by `ref`.
    EXPECT_EQ(source.refCount, 3u);
}

TEST_F(ClientLayerInterfaceViewTest, AViewThatFailsToFillGivesBackEveryReference) {
    // The second parameter sits at position 1 but reports 5, so filling fails after the first
    // handle has already been fetched.
    second.index = 5;
    handle.SetInterfacePointer(&source);
    const Exception e = CatchException([&] { (void)handle.GetInterfaceView<TinyView>(); });
    EXPECT_STREQ(e.what(), "Invalid parameter index.");
    EXPECT_EQ(e.GetStatus(), STATUS_ERROR);
    // Back to the source's own reference and the variant's: neither the half-built view nor the
    // read that led to it has kept one.
    EXPECT_EQ(source.refCount, 2u);
}

TEST_F(ClientLayerVariantHandleTest, ReadingAnInterfaceViewOfAnotherTypeThrowsTheReadText) {
    handle.SetFloat(1.0f);
    const Exception e = CatchException([&] { (void)handle.GetInterfaceView<TinyView>(); });
    EXPECT_EQ(e.GetStatus(), STATUS_ERROR_INVALID_OPERATION);
    // The text names the inner read, which shows that a value of another type fails before any
    // view is built.
    EXPECT_STREQ(e.what(), "Interface<Self>()->GetInterfacePointer(&value)");
}

}  // namespace
}  // namespace ov::common
