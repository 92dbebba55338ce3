/*
 * Tests the base of the client layer: the exception type, the status-checking macro, the counted
 * interface reference and the helpers that turn handles or enums into raw values. Most ownership
 * tests put fakes on the stack and read their counters after each step, which works because a
 * fake's Release does not delete it. One heap object that destroys itself covers the cases where
 * releasing too early would end its life. Query tests set a fake's status or extra interface and
 * compare the throwing and the non-throwing variants.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "ClientLayerTestFakes.h"
#include "internal/ov/common/ImplementInterface.h"
#include "ov/common/api/IInterface.h"
#include "ov/common/api/abi/IParameterCollection.h"

namespace ov::common {
namespace {

using testing::FakeInterface;
using testing::FakeObject;

// Expected file of the exceptions thrown inside InterfaceRef, as opposed to those from the macro
// used here, which name this test's own path.
constexpr std::string_view kInterfaceHeader = "libs/common/include/ov/common/api/IInterface.h";

// Runs a callable expected to throw Exception and answers the exception.
using testing::CatchException;

// A real counted object that deletes itself, so a wrong release order shows under the
// address sanitizer.
class CountedThing final : public ImplementInterface<CountedThing, detail::InterfaceList<abi::IParameterCollection>> {
public:
    static constexpr std::string_view ClassNameString = "ov::test::CountedThing";
    // The counter belongs to the test and has to outlive the object, since the destructor writes
    // to it.
    explicit CountedThing(int* destroyed) : m_destroyed(destroyed) {}
    ~CountedThing() override { ++*m_destroyed; }

    // Reports an empty collection, in keeping with the lookups below that find nothing. The tests
    // use this class for its lifetime and not for its contents.
    Status GetParameterCount(uint64_t* out) noexcept override {
        *out = 0;
        return STATUS_OK;
    }
    Status Reserved9() noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    Status Reserved10() noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    Status GetParameter(uint64_t, abi::IParameter**) noexcept override { return STATUS_ERROR_NOT_FOUND; }
    Status GetParameter(const char*, uint64_t, abi::IParameter**) noexcept override { return STATUS_ERROR_NOT_FOUND; }
    Status IsModified(bool*) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    Status HasChanges(bool*) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    Status Reserved15() noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }

private:
    int* m_destroyed;
};

TEST(ClientLayerExceptionTest, KeepsAllFourFieldsAndCopiesThem) {
    const Exception e(STATUS_ERROR_NOT_FOUND, "some text", "a/b.h", 42);
    const Exception copy = e;
    // The same checks run on the original and on the copy, so a field lost in copying would show.
    for (const Exception* x : {&e, &copy}) {
        EXPECT_EQ(x->GetStatus(), STATUS_ERROR_NOT_FOUND);
        EXPECT_STREQ(x->what(), "some text");
        EXPECT_EQ(x->GetFile(), "a/b.h");
        EXPECT_EQ(x->GetLine(), 42u);
    }
    const ExceptionBase& base = e;
    EXPECT_EQ(base.GetStatus(), STATUS_ERROR_NOT_FOUND);
}

TEST(ClientLayerExceptionTest, WithoutMessageOrFileHasEmptyTextsAndKeepsStatusAndLine) {
    // Null texts become empty ones, so a caller can use what() and GetFile() without testing for
    // null. Status and line do not depend on them.
    const Exception e(STATUS_ERROR, nullptr, nullptr, 7);
    EXPECT_STREQ(e.what(), "");
    EXPECT_EQ(e.GetFile(), "");
    EXPECT_EQ(e.GetStatus(), STATUS_ERROR);
    EXPECT_EQ(e.GetLine(), 7u);
    const Exception bare(STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_STREQ(bare.what(), "");
    EXPECT_EQ(bare.GetLine(), 0u);
}

TEST(ClientLayerExceptionTest, ThrowExceptionThrowsTheFourValuesAsAStandardException) {
    // Caught by the standard base type on purpose: code that knows just std::runtime_error still
    // gets the text, and a dynamic_cast recovers the other fields.
    try {
        ThrowException(STATUS_ERROR_INVALID_OPERATION, std::string("text"), std::string_view("file.h"), 9);
        FAIL();
    } catch (const std::runtime_error& e) {
        const auto* ours = dynamic_cast<const Exception*>(&e);
        ASSERT_NE(ours, nullptr);
        EXPECT_EQ(ours->GetStatus(), STATUS_ERROR_INVALID_OPERATION);
        EXPECT_STREQ(e.what(), "text");
        EXPECT_EQ(ours->GetFile(), "file.h");
        EXPECT_EQ(ours->GetLine(), 9u);
    }
}

// Returns the given status. The unused second argument puts a comma inside the checked expression,
// so the test covers how spacing between arguments is rendered.
Status Answer(Status s, int) { return s; }

TEST(ClientLayerCheckStatusTest, ThrowsTheCallTextAsWrittenWithThisFileAndLine) {
    EXPECT_NO_THROW(OV_CHECK_STATUS(Answer(STATUS_OK, 1)));
    // The macro records the line it stands on, so the throwing call must stay directly below this
    // one.
    const uint64_t line = __LINE__ + 1;
    // Turning a macro argument into text shrinks a run of spaces to one, so the three spaces
    // before the 2 appear as a single space in the expected message.
    const Exception e = CatchException([] { OV_CHECK_STATUS(Answer(STATUS_ERROR_NOT_FOUND,   2)); });
    EXPECT_EQ(e.GetStatus(), STATUS_ERROR_NOT_FOUND);
    EXPECT_STREQ(e.what(), "Answer(STATUS_ERROR_NOT_FOUND, 2)");
    EXPECT_EQ(e.GetFile(), "tests/common/ClientLayerTest.cpp");
    EXPECT_EQ(e.GetLine(), line);
}

TEST(ClientLayerInterfaceRefTest, RawPointerIsAdoptedAndBorrowAddsAReference) {
    FakeObject object;
    {
        // Adoption takes over the reference the object was born with, so the count stays at 1; the
        // borrowed reference adds its own and makes it 2. Leaving the block releases both, which
        // gives 0.
        InterfaceRef<abi::IInterface> adopted(&object);
        EXPECT_EQ(object.refCount, 1u);
        InterfaceRef<abi::IInterface> borrowed(&object, Borrow);
        EXPECT_EQ(object.refCount, 2u);
        EXPECT_EQ(borrowed.Get(), &object);
    }
    EXPECT_EQ(object.refCount, 0u);
    EXPECT_EQ(object.overReleases, 0);
}

TEST(ClientLayerInterfaceRefTest, CopyAddsAndAssignmentReleasesTheOldObject) {
    FakeObject a, b;
    InterfaceRef<abi::IInterface> ra(&a);
    InterfaceRef<abi::IInterface> rb(&b);
    InterfaceRef<abi::IInterface> copy = ra;
    EXPECT_EQ(a.refCount, 2u);
    // Assignment takes a reference to the new object and drops the old one: a goes from 2 to 1 and
    // b from 1 to 2.
    copy = rb;
    EXPECT_EQ(a.refCount, 1u);
    EXPECT_EQ(b.refCount, 2u);
    // Moving hands over the pointer without touching the count, so b stays at 2 and the source is
    // left null.
    InterfaceRef<abi::IInterface> moved = std::move(copy);
    EXPECT_EQ(copy.Get(), nullptr);
    EXPECT_EQ(b.refCount, 2u);
    // The move target held b, which is released (2 to 1), while a keeps its single reference under
    // a new owner.
    moved = std::move(ra);
    EXPECT_EQ(b.refCount, 1u);
    EXPECT_EQ(a.refCount, 1u);
    EXPECT_EQ(moved.Get(), &a);
}

TEST(ClientLayerInterfaceRefTest, SelfAssignmentKeepsTheObjectAlive) {
    int destroyed = 0;
    // The object is held by exactly one reference, so an assignment that released before adding
    // would delete it and leave the pointer dangling.
    InterfaceRef<abi::IParameterCollection> ref(new CountedThing(&destroyed));
    // Going through an alias makes it a real self-assignment without naming the same variable on
    // both sides.
    InterfaceRef<abi::IParameterCollection>& alias = ref;
    ref = alias;
    EXPECT_EQ(destroyed, 0);
    ASSERT_NE(ref.Get(), nullptr);
    EXPECT_EQ(ref->GetRefCount(), 1u);
    // Self-move must not clear the reference either: the object is still held, with a count of 1,
    // until Reset.
    ref = std::move(alias);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(ref->GetRefCount(), 1u);
    ref.Reset();
    EXPECT_EQ(destroyed, 1);
}

// Records what the reference holds while the object is being released.
class ObservingObject final : public FakeInterface<abi::IInterface> {
public:
    // Looks at the reference before lowering the count, which is the moment when code run by a
    // release could reach back into its holder.
    uint32_t Release() noexcept override {
        if (observed != nullptr) seenDuringRelease = observed->Get();
        return FakeInterface::Release();
    }
    InterfaceRef<abi::IInterface>* observed = nullptr;
    // Starts as a non-null marker that is compared and not dereferenced. A null seen afterwards
    // proves that Release ran and found the member already cleared.
    abi::IInterface* seenDuringRelease = reinterpret_cast<abi::IInterface*>(1);
};

TEST(ClientLayerInterfaceRefTest, ResetAndPutClearTheMemberBeforeReleasing) {
    ObservingObject object;
    InterfaceRef<abi::IInterface> ref(&object);
    object.observed = &ref;
    ref.Reset();
    EXPECT_EQ(object.seenDuringRelease, nullptr);
    EXPECT_EQ(object.refCount, 0u);

    ObservingObject other;
    InterfaceRef<abi::IInterface> second(&other);
    other.observed = &second;
    // Put hands out the address of the member for an output call, so the old object has to be
    // released first; otherwise the write would overwrite its pointer and leak the reference.
    abi::IInterface** slot = second.Put();
    EXPECT_EQ(other.seenDuringRelease, nullptr);
    EXPECT_EQ(*slot, nullptr);
}

// Plays a call that returns an interface through an output pointer: it adds the reference that the
// receiver will own. WriteCollection does the same with the derived pointer type.
Status WriteFace(abi::IInterface* object, abi::IInterface** out) {
    object->AddRef();
    *out = object;
    return STATUS_OK;
}

Status WriteCollection(abi::IParameterCollection* object, abi::IParameterCollection** out) {
    object->AddRef();
    *out = object;
    return STATUS_OK;
}

TEST(ClientLayerInterfaceRefTest, PutInterfaceFillsTheReferenceThroughEitherPointerType) {
    FakeInterface<abi::IParameterCollection>* fake = nullptr;
    // The slots just make the class concrete; this test works with the inherited counting and not
    // with their answers.
    class Collection final : public FakeInterface<abi::IParameterCollection> {
    public:
        Status GetParameterCount(uint64_t*) noexcept override { return 0; }
        Status Reserved9() noexcept override { return 5; }
        Status Reserved10() noexcept override { return 5; }
        Status GetParameter(uint64_t, abi::IParameter**) noexcept override { return 5; }
        Status GetParameter(const char*, uint64_t, abi::IParameter**) noexcept override { return 5; }
        Status IsModified(bool*) noexcept override { return 5; }
        Status HasChanges(bool*) noexcept override { return 5; }
        Status Reserved15() noexcept override { return 5; }
    } collection;
    fake = &collection;
    InterfaceRef<abi::IParameterCollection> ref;
    // PutInterface has to convert to both IInterface** and IParameterCollection**, since output
    // parameters come in either form.
    ASSERT_EQ(WriteFace(fake, ref.PutInterface()), STATUS_OK);
    EXPECT_EQ(ref.Get(), fake);
    EXPECT_EQ(fake->refCount, 2u);
    // Filling a reference that is already in use releases the old pointer first: the count goes
    // from 2 to 1 and back to 2. Without that release it would be 3.
    ASSERT_EQ(WriteCollection(fake, ref.PutInterface()), STATUS_OK);
    EXPECT_EQ(ref.Get(), fake);
    EXPECT_EQ(fake->refCount, 2u);
    ref.Reset();
    EXPECT_EQ(fake->refCount, 1u);

    // Here the reference's own type is the base interface, so the two pointer types coincide and
    // the conversion must still compile.
    InterfaceRef<abi::IInterface> root;
    ASSERT_EQ(WriteFace(fake, root.PutInterface()), STATUS_OK);
    EXPECT_EQ(root.Get(), static_cast<abi::IInterface*>(fake));
    root.Reset();
    EXPECT_EQ(fake->refCount, 1u);
}

TEST(ClientLayerInterfaceRefTest, QueryFromMissingInterfaceGivesNullWithoutThrowing) {
    FakeObject object;
    InterfaceRef<abi::IParameter> none;
    // An object that lacks the interface is an ordinary answer and not an error: the result is
    // null, the count is unchanged and the caller has to test for null.
    EXPECT_NO_THROW(none = InterfaceRef<abi::IParameter>::QueryFrom(&object));
    EXPECT_EQ(none.Get(), nullptr);
    EXPECT_EQ(object.refCount, 1u);
    EXPECT_EQ(InterfaceRef<abi::IParameter>::QueryFrom(static_cast<abi::IInterface*>(nullptr)).Get(), nullptr);
}

TEST(ClientLayerInterfaceRefTest, QueryFromKeepsTheAnsweredReference) {
    FakeObject object;
    auto ref = InterfaceRef<abi::IInterface>::QueryFrom(&object);
    EXPECT_EQ(ref.Get(), &object);
    // The query already added a reference and the result takes it over. Adding one more would give
    // 3 and leak.
    EXPECT_EQ(object.refCount, 2u);
}

TEST(ClientLayerInterfaceRefTest, FailingQueryThrowsInterfaceQueryFailureWithItsStatus) {
    for (Status status : {STATUS_ERROR, STATUS_ERROR_INVALID_ARGUMENT, STATUS_ERROR_NOT_IMPLEMENTED}) {
        SCOPED_TRACE(status);
        FakeObject object;
        object.queryStatus = status;
        // The status of the failed query is kept while the text is fixed, so callers tell failures
        // apart by status.
        const Exception e = CatchException([&] { (void)InterfaceRef<abi::IInterface>::QueryFrom(&object); });
        EXPECT_EQ(e.GetStatus(), status);
        EXPECT_STREQ(e.what(), "Interface query failure.");
        EXPECT_EQ(e.GetFile(), kInterfaceHeader);
        EXPECT_GT(e.GetLine(), 0u);
        EXPECT_EQ(object.refCount, 1u);

        // As queries the same way; TryQueryFrom ignores the status.
        InterfaceRef<abi::IInterface> held(&object, Borrow);
        const Exception viaAs = CatchException([&] { (void)held.As<abi::IInterface>(); });
        EXPECT_EQ(viaAs.GetStatus(), status);
        EXPECT_STREQ(viaAs.what(), "Interface query failure.");
        EXPECT_EQ(InterfaceRef<abi::IInterface>::TryQueryFrom(&object).Get(), nullptr);
    }
}

TEST(ClientLayerInterfaceRefTest, TryQueryFromKeepsWhateverWasWritten) {
    FakeObject object;
    EXPECT_EQ(InterfaceRef<abi::IParameter>::TryQueryFrom(&object).Get(), nullptr);
    {
        // The argument is a temporary that borrows (count 2) and the query adds its own reference
        // (count 3). The temporary ends with the statement, which leaves 2.
        auto ref = InterfaceRef<abi::IInterface>::TryQueryFrom(InterfaceRef<abi::IInterface>(&object, Borrow));
        EXPECT_EQ(ref.Get(), &object);
        EXPECT_EQ(object.refCount, 2u);
    }
    EXPECT_EQ(object.refCount, 1u);
}

TEST(ClientLayerInterfaceRefTest, AsAnswersANonOwningPointer) {
    FakeObject object;
    InterfaceRef<abi::IInterface> ref(&object, Borrow);
    // As gives back the reference its query obtained, so the count stays at 2. The pointer is good
    // just as long as something else, here ref, holds the object.
    EXPECT_EQ(ref.As<abi::IInterface>(), &object);
    EXPECT_EQ(ref.As<abi::IParameter>(), nullptr);
    EXPECT_EQ(object.refCount, 2u);
    EXPECT_EQ(InterfaceRef<abi::IInterface>().As<abi::IInterface>(), nullptr);
}

TEST(ClientLayerInterfaceRefTest, ClassNameAndClassIdAreThrowingWrappers) {
    FakeObject object;
    InterfaceRef<abi::IInterface> ref(&object, Borrow);
    EXPECT_EQ(ref.GetClassNameString(), "ov::test::Fake");
    // The fake answers with the id of the root interface, which is enough to show that the value
    // is passed through.
    EXPECT_EQ(ref.GetClassUUID(), abi::IInterface::InterfaceId);

    // One status field makes both class queries fail; the texts and line numbers then show that
    // each wrapper checks its own call.
    object.classStatus = STATUS_ERROR_NOT_IMPLEMENTED;
    const Exception name = CatchException([&] { (void)ref.GetClassNameString(); });
    EXPECT_EQ(name.GetStatus(), STATUS_ERROR_NOT_IMPLEMENTED);
    EXPECT_STREQ(name.what(), "m_ptr->GetClassNameString(&name, &length)");
    EXPECT_EQ(name.GetFile(), kInterfaceHeader);
    const Exception id = CatchException([&] { (void)ref.GetClassUUID(); });
    EXPECT_STREQ(id.what(), "m_ptr->GetClassUUID(&uuid)");
    EXPECT_NE(id.GetLine(), name.GetLine());

    // An empty reference throws INVALID_OPERATION instead of calling through a null pointer.
    const Exception empty = CatchException([] { (void)InterfaceRef<abi::IInterface>().GetClassUUID(); });
    EXPECT_EQ(empty.GetStatus(), STATUS_ERROR_INVALID_OPERATION);
}

TEST(ClientLayerToABITest, AnswersTheHeldPointer) {
    FakeObject object;
    InterfaceRef<abi::IInterface> ref(&object, Borrow);
    // ToABI accepts a reference or a raw pointer and gives the same address, so generic code need
    // not know which of them it was handed.
    EXPECT_EQ(ToABI(ref), &object);
    EXPECT_EQ(ToABI(static_cast<abi::IInterface*>(&object)), &object);
    // Pins the numbers that cross the binary interface, where selectors travel as plain integers.
    // Reordering the enum would break callers built against these values.
    EXPECT_EQ(ToUnderlying(abi::IParameter::COMMITTED_VALUE), 1);
    EXPECT_EQ(ToUnderlying(abi::Transient::Yes), 1u);
}

// A parameter whose slots are placeholders: the extension lookup works through the interface query
// inherited from the fake base, so their answers do not matter.
class ParameterWithExt final : public FakeInterface<abi::IParameter> {
public:
    Status GetName(const char**, size_t*) noexcept override { return 5; }
    Status GetType(DataType*, DataType*) noexcept override { return 5; }
    Status GetValueSourceType(DataType*) noexcept override { return 5; }
    Status GetCollection(abi::IParameterCollection**) noexcept override { return 5; }
    Status HasUniformValue(int32_t, bool*) noexcept override { return 5; }
    Status HasValueSource(int32_t, bool*) noexcept override { return 5; }
    Status GetValue(abi::IVariant*) noexcept override { return 5; }
    Status SetValue(const abi::IVariant*) noexcept override { return 5; }
    Status GetCommittedValue(abi::IVariant*) noexcept override { return 5; }
    Status GetDefaultValue(abi::IVariant*) noexcept override { return 5; }
    Status IsSetToDefaultValue(bool*) noexcept override { return 5; }
    Status ResetValueToDefault() noexcept override { return 5; }
    Status GetIndex(uint64_t*) noexcept override { return 5; }
    Status IsModified(bool*) noexcept override { return 5; }
    Status HasChanges(bool*) noexcept override { return 5; }
    Status GetDescription(const char**, size_t*) noexcept override { return 5; }
    Status HasRange(bool*) noexcept override { return 5; }
    Status Reserved25() noexcept override { return 5; }
    Status Reserved26() noexcept override { return 5; }
    Status Reserved27() noexcept override { return 5; }
    Status Destroy() noexcept override { return 5; }
};

// A separate object standing for the extension interface, so the test can tell its address from
// that of the parameter.
class FakeExt final : public FakeInterface<abi::IParameterExt> {
public:
    Status Commit() noexcept override { return 0; }
    Status SetModified(bool) noexcept override { return 0; }
    Status ForwardToChangeHandler(abi::IParameterCollection*, abi::IParameter*, bool*) noexcept override {
        return 0;
    }
};

TEST(ClientLayerQueryParameterExtTest, AnswersTheExtensionFaceOrNull) {
    ParameterWithExt parameter;
    // No extension is registered yet, so the query finds none and the answer is null, the same as
    // for a null parameter.
    EXPECT_EQ(QueryParameterExt(&parameter), nullptr);
    EXPECT_EQ(QueryParameterExt(nullptr), nullptr);
    FakeExt ext;
    // The fake base answers a query for this id with the given pointer, so the pointer and the id
    // have to be set together.
    parameter.extraFace = &ext;
    parameter.extraFaceId = abi::IParameterExt::InterfaceId;
    EXPECT_EQ(QueryParameterExt(&parameter), &ext);
    // The extension is still registered, so null here comes from the failing query: this helper
    // hides the status instead of throwing.
    parameter.queryStatus = STATUS_ERROR;
    EXPECT_EQ(QueryParameterExt(&parameter), nullptr);
}

}  // namespace
}  // namespace ov::common
