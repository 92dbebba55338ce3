// Parameter collections: lookup by index and exact name, declaring parameters, and the
// lifetime of the parameters with their collection.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "ParameterTestObjects.h"

namespace {

using namespace ov::common;
using namespace ov::common::testing;

// Fixture that ties each test to the statics of TestSource: the list of destroyed tags is emptied
// before the test, and the count of living sources must be back at zero after it. A test may
// therefore keep its sources in locals of its body, which are gone before TearDown runs.
class ParameterCollectionTest : public ::testing::Test {
protected:
    // destroyedTags is static, so tags left by an earlier test would otherwise show up in the
    // order check of this one.
    void SetUp() override { TestSource::destroyedTags.clear(); }
    void TearDown() override { EXPECT_EQ(TestSource::live, 0) << "a test value source was left alive"; }
};

TEST_F(ParameterCollectionTest, LookupByIndex) {
    // The transient flag adds a third parameter, "Scratch", at index 2; a source made without it
    // has two, as the AddParameter test below relies on.
    auto source = MakeSource({}, /*withTransient=*/true);
    uint64_t count = 0;
    EXPECT_EQ(source->GetParameterCount(nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    ASSERT_EQ(source->GetParameterCount(&count), STATUS_OK);
    ASSERT_EQ(count, 3u);

    const char* names[] = {"Gain", "Source", "Scratch"};
    for (uint64_t i = 0; i < count; ++i) {
        IParameter* parameter = nullptr;
        ASSERT_EQ(source->GetParameter(i, &parameter), STATUS_OK);
        // 99 is not a valid index here, so the comparison with i fails if GetIndex answers OK
        // without writing.
        uint64_t index = 99;
        ASSERT_EQ(parameter->GetIndex(&index), STATUS_OK);
        EXPECT_EQ(index, i);
        const char* name = nullptr;
        size_t length = 0;
        ASSERT_EQ(parameter->GetName(&name, &length), STATUS_OK);
        EXPECT_EQ(std::string_view(name, length), names[i]);
        IParameterCollection* owner = nullptr;
        ASSERT_EQ(parameter->GetCollection(&owner), STATUS_OK);
        // Both sides are compared as the IParameterCollection face, since one object may have a
        // different address for each interface it implements.
        EXPECT_EQ(owner, static_cast<IParameterCollection*>(source.Get()));
    }

    // A non-null start value shows that the failing lookup itself writes null. The index asked for
    // is count, 3, one past the last valid index.
    IParameter* parameter = reinterpret_cast<IParameter*>(0x1);
    EXPECT_EQ(source->GetParameter(count, &parameter), STATUS_ERROR_NOT_FOUND);
    EXPECT_EQ(parameter, nullptr);
    EXPECT_EQ(source->GetParameter(uint64_t(0), nullptr), STATUS_ERROR_INVALID_ARGUMENT);
}

// A name matches when its length and all its bytes agree with the stored name: case, spaces and a
// shortened name count as differences. A null name or a zero length is an argument error instead
// of a failed search.
TEST_F(ParameterCollectionTest, LookupByNameIsExactOnBytes) {
    auto source = MakeSource();
    struct Row {
        const char* name;
        uint64_t length;
        Status expected;
    };
    // An array rather than a pointer, so that sizeof gives 5: the four letters and the terminating
    // zero. Those five bytes must not match the stored four.
    const char gainWithZero[] = "Gain";
    const Row rows[] = {
        {"Gain", 4, STATUS_OK},
        {"Source", 6, STATUS_OK},
        {"gain", 4, STATUS_ERROR_NOT_FOUND},
        {"Gai", 3, STATUS_ERROR_NOT_FOUND},
        {gainWithZero, sizeof gainWithZero, STATUS_ERROR_NOT_FOUND},  // terminating zero counted
        {" Gain", 5, STATUS_ERROR_NOT_FOUND},
        {"GainX", 4, STATUS_OK},  // the length decides
        {nullptr, 4, STATUS_ERROR_INVALID_ARGUMENT},
        {"Gain", 0, STATUS_ERROR_INVALID_ARGUMENT},
    };
    for (const Row& row : rows) {
        // Reset to a non-null value for each row, because every refused lookup, whether not found
        // or a bad argument, has to leave null in the output.
        IParameter* parameter = reinterpret_cast<IParameter*>(0x1);
        EXPECT_EQ(source->GetParameter(row.name, row.length, &parameter), row.expected)
            << (row.name ? row.name : "(null)") << " / " << row.length;
        if (row.expected != STATUS_OK) {
            EXPECT_EQ(parameter, nullptr);
        }
    }
    EXPECT_EQ(source->GetParameter("Gain", 4, nullptr), STATUS_ERROR_INVALID_ARGUMENT);

    // By name and by index give the same parameter face.
    IParameter* byIndex = nullptr;
    // Index 1 is "Source", the second parameter of a source made with the defaults.
    ASSERT_EQ(source->GetParameter(uint64_t(1), &byIndex), STATUS_OK);
    EXPECT_EQ(ParameterOf(source.Get(), "Source"), byIndex);
}

TEST_F(ParameterCollectionTest, ReservedSlotsAnswerNotImplemented) {
    auto source = MakeSource();
    EXPECT_EQ(source->Reserved9(), STATUS_ERROR_NOT_IMPLEMENTED);
    EXPECT_EQ(source->Reserved10(), STATUS_ERROR_NOT_IMPLEMENTED);
    EXPECT_EQ(source->Reserved15(), STATUS_ERROR_NOT_IMPLEMENTED);
}

// AddParameter either adds one complete parameter at the end or leaves the collection as it was.
// The test goes from refused arguments, to a parameter that fails while being made, to a
// successful call, and the final index 2 shows that none of the failures used up an index.
TEST_F(ParameterCollectionTest, AddParameterRefusesBadArgumentsAndChangesNothing) {
    auto source = MakeSource();
    auto variant = FloatVariant(2.0f);
    struct Row {
        const char* what;
        std::string_view name;
        IVariant* defaultValue;
    };
    const Row rows[] = {
        {"duplicate name", "Gain", variant.Get()},
        {"empty name", "", variant.Get()},
        {"null default", "Fresh", nullptr},
    };
    for (const Row& row : rows) {
        // The last argument is the change handler; the source plays that part for its own
        // parameters.
        EXPECT_EQ(source->AddParameter(row.name, TYPE_FLOAT, std::nullopt, row.defaultValue, source.Get()),
                  STATUS_ERROR_INVALID_ARGUMENT)
            << row.what;
        uint64_t count = 0;
        ASSERT_EQ(source->GetParameterCount(&count), STATUS_OK);
        EXPECT_EQ(count, 2u) << row.what;
    }
    // The earlier "Gain" keeps its index and its value.
    IParameter* gain = source->Gain();
    uint64_t index = 99;
    ASSERT_EQ(gain->GetIndex(&index), STATUS_OK);
    EXPECT_EQ(index, 0u);
    auto value = NewVariant();
    ASSERT_EQ(gain->GetValue(value.Get()), STATUS_OK);
    // 0.5 is the value "Gain" started with. Had the refused duplicate replaced it, this would read
    // 2.0, the default offered in that row.
    EXPECT_EQ(FloatOf(value.Get()), 0.5f);

    // A parameter that cannot be made (its value source is owned elsewhere) adds nothing.
    auto owned = MakeSource();
    auto root = MakeRoot();
    // This makes root's "Source" parameter the owner of the value source, and a value source has
    // one owner at a time, so the new parameter below cannot connect to it.
    ASSERT_EQ(root->Source()->SetValue(InterfaceVariant(static_cast<ITestSource*>(owned.Get())).Get()),
              STATUS_OK);
    // The name, type and default are all acceptable in themselves, so the answer is the general
    // STATUS_ERROR and not the invalid argument of the rows above.
    EXPECT_EQ(
        source->AddParameter("Taken", TYPE_VOID, ITestSource::InterfaceId,
                             InterfaceVariant(static_cast<ITestSource*>(owned.Get())).Get(), source.Get()),
        STATUS_ERROR);
    uint64_t count = 0;
    ASSERT_EQ(source->GetParameterCount(&count), STATUS_OK);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(OwnerOf(owned.Get()), root->Source()) << "the failed parameter left the owner alone";

    // A valid name is added at the next index; the default is copied, so reusing the
    // variant afterwards changes nothing.
    ASSERT_EQ(source->AddParameter("Fresh", TYPE_FLOAT, std::nullopt, variant.Get(), source.Get()),
              STATUS_OK);
    // The variant held 2.0 when "Fresh" was added. Changing it to 5.0 must not reach the stored
    // default, which is read back as 2.0 below.
    ASSERT_EQ(variant->SetFloat(5.0f), STATUS_OK);
    IParameter* fresh = ParameterOf(source.Get(), "Fresh");
    ASSERT_EQ(fresh->GetIndex(&index), STATUS_OK);
    EXPECT_EQ(index, 2u);
    ASSERT_EQ(fresh->GetDefaultValue(value.Get()), STATUS_OK);
    EXPECT_EQ(FloatOf(value.Get()), 2.0f);
}

// An entry bundles three interface pointers to one parameter. Each must equal what QueryInterface
// gives for the same interface, so callers can mix both ways of reaching a face. An unknown name
// throws here, whereas GetParameter returns a status.
TEST_F(ParameterCollectionTest, GetParameterEntryGivesAllFacesOrThrows) {
    auto source = MakeSource();
    const impl::ParameterEntry entry = source->GetParameterEntry("Source");
    EXPECT_EQ(entry.parameter, source->Source());
    void* face = nullptr;
    ASSERT_EQ(entry.parameter->QueryInterface(IParameterExt::InterfaceId, &face), STATUS_OK);
    EXPECT_EQ(face, entry.extension);
    ASSERT_EQ(entry.parameter->QueryInterface(ISerializable::InterfaceId, &face), STATUS_OK);
    EXPECT_EQ(face, entry.serializable);

    try {
        // Differs from "Source" in its first letter only, so this also shows that the lookup by
        // entry is case-sensitive.
        source->GetParameterEntry("source");
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.GetStatus(), STATUS_ERROR_INVALID_ARGUMENT);
        EXPECT_STREQ(e.what(), "STATUS_ERROR_INVALID_ARGUMENT");
        // The file and line are literals that must agree with what the exception reports, so a
        // change to either in the header has to be matched here.
        EXPECT_EQ(e.GetFile(), "libs/common/include/internal/ov/common/ParameterCollection.h");
        EXPECT_EQ(e.GetLine(), 200u);
    }
}

TEST_F(ParameterCollectionTest, IsModifiedAndHasChangesFollowTheParameters) {
    auto root = MakeRoot(CommitMode::Deferred);
    EXPECT_EQ(root->IsModified(nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(root->HasChanges(nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    // Starts as the opposite of the expected answer, so the call must really write it.
    bool modified = true;
    ASSERT_EQ(root->IsModified(&modified), STATUS_OK);
    EXPECT_FALSE(modified);
    EXPECT_FALSE(HasChanges(root.Get()));

    // The deferred root holds the change back, so current and committed value differ until Commit
    // is called below.
    ASSERT_EQ(root->Value()->SetValue(FloatVariant(3.0f).Get()), STATUS_OK);
    ASSERT_EQ(root->IsModified(&modified), STATUS_OK);
    EXPECT_TRUE(modified);
    EXPECT_TRUE(HasChanges(root.Get()));

    root->Commit();
    ASSERT_EQ(root->IsModified(&modified), STATUS_OK);
    EXPECT_FALSE(modified);
    EXPECT_FALSE(HasChanges(root.Get()));

    // An unheld value source commits each change at once and never reports one.
    auto source = MakeSource();
    ASSERT_EQ(source->Gain()->SetValue(FloatVariant(1.5f).Get()), STATUS_OK);
    ASSERT_EQ(source->IsModified(&modified), STATUS_OK);
    EXPECT_FALSE(modified);
}

// Two parameters that take test value sources: "First" (index 0) and "Second" (index 1).
class TwoSlots final
    : public v1_3s::ImplementWithMixins<
          TwoSlots,
          ov::common::detail::InterfaceList<IParameterCollection, ISerializable, IParameterChangeHandler>,
          impl::ParameterCollectionImpl> {
public:
    static constexpr std::string_view ClassNameString = "ov::testing::TwoSlots";

    // failAfter 1: throws after "First"; 2: after both; otherwise builds normally. The
    // default of both parameters is `held` (may be null); "Second" gets it only when
    // "First" is not given it, since one value source has one owner.
    explicit TwoSlots(int failAfter = 0, ITestSource* held = nullptr) {
        // With failAfter 1 the object goes into "First", as the constructor stops before "Second"
        // exists. In the other cases "First" gets a null interface and the variant is refilled for
        // "Second".
        auto variant = InterfaceVariant(failAfter == 1 ? held : nullptr);
        OV_CHECK_STATUS(
            this->AddParameter("First", TYPE_VOID, ITestSource::InterfaceId, variant.Get(), this));
        // The ParameterCollectionImpl base is complete at this point, so the language destroys it
        // while the exception leaves the constructor; the destructor of TwoSlots itself does not
        // run.
        if (failAfter == 1) ThrowException(STATUS_ERROR, "stop", __FILE__, __LINE__);
        // The variant can be reused because AddParameter copied the first default out of it.
        OV_CHECK_STATUS(variant->SetInterfacePointer(held));
        OV_CHECK_STATUS(
            this->AddParameter("Second", TYPE_VOID, ITestSource::InterfaceId, variant.Get(), this));
        if (failAfter == 2) ThrowException(STATUS_ERROR, "stop", __FILE__, __LINE__);
    }

    Status Serialize(IOutputArchive*) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    Status Deserialize(IInputArchive*) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    Status IsTransient(bool*) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    // Asks for an immediate commit, so after one SetValue both the current and the committed value
    // hold the new source and no earlier one lingers.
    Status OnParameterChanged(IParameterCollection*, IParameter*, bool* commitNow) noexcept override {
        if (commitNow != nullptr) *commitNow = true;
        return STATUS_OK;
    }
    Status OnParameterCommitted(IParameterCollection*, IParameter*) noexcept override { return STATUS_OK; }
};

TEST_F(ParameterCollectionTest, DestructionDestroysParametersInIndexOrder) {
    // Each parameter holds one tagged value source as its only holder, so the order in
    // which the value sources go is the order in which the parameters go.
    for (const bool swapped : {false, true}) {
        // SetUp clears the list once for the test, but this loop makes two passes, and the second
        // would see the tags of the first.
        TestSource::destroyedTags.clear();
        InterfaceRef<TwoSlots> slots(new TwoSlots);
        auto a = MakeSource("a");
        auto b = MakeSource("b");
        // The swapped pass puts "b" into "First" and expects b, a. Running both ways rules out an
        // order that comes from when the sources were created.
        ASSERT_EQ(ParameterOf(slots.Get(), "First")
                      ->SetValue(InterfaceVariant(static_cast<ITestSource*>((swapped ? b : a).Get())).Get()),
                  STATUS_OK);
        ASSERT_EQ(ParameterOf(slots.Get(), "Second")
                      ->SetValue(InterfaceVariant(static_cast<ITestSource*>((swapped ? a : b).Get())).Get()),
                  STATUS_OK);
        // The test gives up its own references, so destroying a parameter is what releases its
        // source.
        a.Reset();
        b.Reset();
        EXPECT_EQ(TestSource::live, 2);
        slots.Reset();
        EXPECT_EQ(TestSource::live, 0);
        EXPECT_EQ(TestSource::destroyedTags,
                  swapped ? (std::vector<std::string>{"b", "a"}) : (std::vector<std::string>{"a", "b"}));
    }
}

TEST_F(ParameterCollectionTest, ConstructorFailingMidwayLeaksNothing) {
    // The parameters made before the failing step are destroyed with the partly built
    // object; a value source held through a default is released and disconnected.
    auto held = MakeSource("held");
    // With 1 the held source is the default of "First", with 2 that of "Second". The second pass
    // can connect it only because the first pass left it without an owner.
    for (int failAfter : {1, 2}) {
        EXPECT_THROW(static_cast<void>(new TwoSlots(failAfter, held.Get())), Exception) << failAfter;
        // One reference is the test's own; those taken by the parameter's values have been given
        // back.
        EXPECT_EQ(held->GetRefCount(), 1u) << failAfter;
        EXPECT_EQ(OwnerOf(held.Get()), nullptr) << failAfter;
    }
    // The test value source's own constructor, failing after each of its steps.
    for (int failAfter : {1, 2}) {
        EXPECT_THROW(static_cast<void>(new TestSource("failed", false, failAfter)), Exception);
        // The one living source is held from above. A count of 2 would mean that the failed
        // constructor had counted itself without undoing it.
        EXPECT_EQ(TestSource::live, 1);
    }
}

}  // namespace
