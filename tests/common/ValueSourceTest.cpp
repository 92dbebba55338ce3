// Value sources: connections to their owner parameter, change notifications travelling
// up a chain of value sources and commits travelling down it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "ParameterTestObjects.h"

namespace {

using namespace ov::common;
using namespace ov::common::testing;

// gtest calls TearDown after the test body has returned, so every local reference of the body is
// already released by then. A live count other than 0 therefore means that a reference was taken
// and not given back, either by the test or by the classes it exercises.
class ValueSourceTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(TestSource::live, 0) << "a test value source was left alive"; }
};

// Two parameters of one collection act as the owners P and Q.
struct Owners {
    // root has to stay the first member, because p and q are initialised from it. Both are plain
    // pointers without a reference of their own, so they may be used only while root lives.
    InterfaceRef<TestRoot> root = MakeRoot();
    IParameter* p = root->Value();
    IParameter* q = root->Source();
};

// The table fixes the connection rules. A source has at most one owner and a set of selectors 0 to
// 2 for it. A selector is a flag, not a count, and the owner is kept until its last selector is
// cleared. Example: after Connect(P, 0) and Connect(P, 2), Disconnect(P, 0) still leaves P, and
// Disconnect(P, 2) leaves null.
TEST_F(ValueSourceTest, ConnectAndDisconnectFollowTheirStatusTable) {
    Owners owners;
    IParameter* const P = owners.p;
    IParameter* const Q = owners.q;
    enum Op { Connect, Disconnect };
    struct Step {
        Op op;
        IParameter* owner;
        int32_t selector;
        Status expected;
        // The owner is compared after refused steps too, so a refused call must leave the
        // connection exactly as it was.
        IParameter* ownerAfter;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // Which failure is answered depends on the state. Disconnect(P, 0) gives 4 while there is no
    // owner at all, but a selector that is not set, or a different owner, gives 3 once P is
    // connected. Connect gives 4 only when another owner already holds the source, even if the
    // requested selector is still free. A null owner and a selector outside 0 to 2 give 3 in both
    // operations.
    const Case cases[] = {
        {"two selectors of one owner", {{Connect, P, 0, 0, P}, {Connect, P, 1, 0, P}}},
        {"the same selector twice",
         {{Connect, P, 0, 0, P}, {Connect, P, 0, 0, P}, {Disconnect, P, 0, 0, nullptr}}},
        {"another owner is refused", {{Connect, P, 0, 0, P}, {Connect, Q, 0, 4, P}, {Connect, Q, 2, 4, P}}},
        {"the last selector forgets the owner",
         {{Connect, P, 0, 0, P},
          {Connect, P, 2, 0, P},
          {Disconnect, P, 0, 0, P},
          {Disconnect, P, 2, 0, nullptr},
          {Connect, Q, 1, 0, Q}}},
        {"a selector that is not set", {{Connect, P, 0, 0, P}, {Disconnect, P, 1, 3, P}}},
        {"another owner cannot disconnect", {{Connect, P, 0, 0, P}, {Disconnect, Q, 0, 3, P}}},
        {"disconnect while unconnected", {{Disconnect, P, 0, 4, nullptr}}},
        {"null owner",
         {{Connect, nullptr, 0, 3, nullptr}, {Connect, P, 0, 0, P}, {Disconnect, nullptr, 0, 3, P}}},
        {"bad selectors",
         {{Connect, P, 3, 3, nullptr},
          {Connect, P, -1, 3, nullptr},
          {Connect, P, 1, 0, P},
          {Disconnect, P, 3, 3, P},
          {Disconnect, P, -1, 3, P}}},
    };
    for (const Case& c : cases) {
        // Each row starts with a new, unconnected source, so the expected owners do not depend on
        // the rows before it.
        auto source = MakeSource();
        // The cast selects the connection face of the stacked object and adds no reference; source
        // keeps the object alive for the whole row.
        auto* connection = static_cast<IValueSourceConnection*>(source.Get());
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            const Status status = step.op == Connect ? connection->Connect(step.owner, step.selector)
                                                     : connection->Disconnect(step.owner, step.selector);
            EXPECT_EQ(status, step.expected) << c.name << ", step " << i;
            EXPECT_EQ(OwnerOf(source.Get()), step.ownerAfter) << c.name << ", step " << i;
        }
        // Leave the object unconnected, so no test owner outlives the table row.
        for (int32_t selector = 0; selector < 3; ++selector)
            connection->Disconnect(OwnerOf(source.Get()), selector);
    }
}

// Both out pointers of GetTypeName are required. The name is returned as a pointer with a length,
// so the test builds the view from both and relies on no terminator.
TEST_F(ValueSourceTest, GetOwnerAndGetTypeName) {
    auto source = MakeSource();
    EXPECT_EQ(source->GetOwner(nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(OwnerOf(source.Get()), nullptr);

    const char* name = nullptr;
    uint64_t length = 0;
    EXPECT_EQ(source->GetTypeName(nullptr, &length), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(source->GetTypeName(&name, nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    ASSERT_EQ(source->GetTypeName(&name, &length), STATUS_OK);
    EXPECT_EQ(std::string_view(name, length), "TestSource");
}

// Walks through the three answers to a change: unconnected, held without being the current value,
// and held as the current value. Before each successful call commitNow holds the opposite of the
// expected answer, so a handler that returned STATUS_OK without writing it would be caught.
TEST_F(ValueSourceTest, OnParameterChangedAnswersByConnection) {
    Owners owners;
    auto source = MakeSource();
    auto* handler = static_cast<IParameterChangeHandler*>(source.Get());
    auto* connection = static_cast<IValueSourceConnection*>(source.Get());
    IParameterCollection* collection = source.Get();
    IParameter* gain = source->Gain();
    bool commitNow = false;

    EXPECT_EQ(handler->OnParameterChanged(nullptr, gain, &commitNow), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(handler->OnParameterChanged(collection, nullptr, &commitNow), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(handler->OnParameterChanged(collection, gain, nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    // Unlike the change notice, the commit notice accepts null for both arguments, since the
    // source does nothing with them.
    EXPECT_EQ(handler->OnParameterCommitted(nullptr, nullptr), STATUS_OK);

    // Unconnected: commit at once.
    ASSERT_EQ(handler->OnParameterChanged(collection, gain, &commitNow), STATUS_OK);
    EXPECT_TRUE(commitNow);

    // Held only as a default (or committed) value: never committed at once.
    ASSERT_EQ(connection->Connect(owners.q, IParameter::DEFAULT_VALUE), STATUS_OK);
    commitNow = true;
    ASSERT_EQ(handler->OnParameterChanged(collection, gain, &commitNow), STATUS_OK);
    EXPECT_FALSE(commitNow);
    // A count of 0 shows that the source answered by itself; the owner's collection is not asked
    // unless the current value selector is set.
    EXPECT_EQ(owners.root->changes, 0);

    // Held as the current value: the owner's collection decides, with the same collection
    // and parameter passed through.
    ASSERT_EQ(connection->Connect(owners.q, IParameter::CURRENT_VALUE), STATUS_OK);
    // The source now carries both the default and the current selector, and the current one
    // decides. Immediate mode must turn the preset false into true, and Deferred must turn the
    // preset true into false.
    for (CommitMode mode : {CommitMode::Immediate, CommitMode::Deferred}) {
        owners.root->mode = mode;
        commitNow = mode != CommitMode::Immediate;
        ASSERT_EQ(handler->OnParameterChanged(collection, gain, &commitNow), STATUS_OK);
        EXPECT_EQ(commitNow, mode == CommitMode::Immediate);
        EXPECT_EQ(owners.root->lastChangedCollection, collection);
        EXPECT_EQ(owners.root->lastChangedParameter, gain);
    }
    // An error of the root's handler has to come back through the source unchanged, not be
    // replaced by a status of the source's own.
    owners.root->changeStatus = STATUS_ERROR_INVALID_OPERATION;
    EXPECT_EQ(handler->OnParameterChanged(collection, gain, &commitNow), STATUS_ERROR_INVALID_OPERATION);

    // Both selectors were connected, so both must be cleared before the source forgets Q.
    connection->Disconnect(owners.q, IParameter::CURRENT_VALUE);
    connection->Disconnect(owners.q, IParameter::DEFAULT_VALUE);
}

// Several ids share one address because they lie on the main inheritance chain behind ITestSource.
// The other three interfaces are separate bases with their own addresses, so QueryInterface has to
// adjust the pointer for them. Returning the wrong address would make a caller dispatch through
// the wrong method table.
TEST_F(ValueSourceTest, FacesOfTheStackedClass) {
    auto source = MakeSource();
    struct Row {
        Uuid id;
        void* face;
    };
    const Row rows[] = {
        {ITestSource::InterfaceId, static_cast<ITestSource*>(source.Get())},
        {ov::common::abi::IValueSource::InterfaceId, static_cast<ITestSource*>(source.Get())},
        {IParameterCollection::InterfaceId, static_cast<ITestSource*>(source.Get())},
        {IInterface::InterfaceId, static_cast<ITestSource*>(source.Get())},
        {ISerializable::InterfaceId, static_cast<ISerializable*>(source.Get())},
        {IValueSourceConnection::InterfaceId, static_cast<IValueSourceConnection*>(source.Get())},
        {IParameterChangeHandler::InterfaceId, static_cast<IParameterChangeHandler*>(source.Get())},
    };
    for (const Row& row : rows) {
        void* face = nullptr;
        ASSERT_EQ(source->QueryInterface(row.id, &face), STATUS_OK);
        EXPECT_EQ(face, row.face);
        // Gives back the reference added by QueryInterface. Going through ITestSource picks one
        // IInterface base, as the class reaches IInterface through several of its faces.
        static_cast<IInterface*>(static_cast<ITestSource*>(source.Get()))->Release();
    }
    // Seven queries and seven releases must leave just the reference held by source, so the count
    // is shared by all faces.
    EXPECT_EQ(source->GetRefCount(), 1u);
    Uuid id{};
    // The class id is asked through a secondary face on purpose: the answer is the id of the main
    // interface, not of the face used for the call.
    ASSERT_EQ(static_cast<IValueSourceConnection*>(source.Get())->GetClassUUID(&id), STATUS_OK);
    EXPECT_EQ(id, ITestSource::InterfaceId);
}

// Root "Source" holds A, A's "Source" holds B. A change of B's "Gain" travels up to the
// root's change handler; the root's Commit travels down to it.
struct Chain {
    // The chain is built from the inside out. A has no owner yet when it receives B, so that
    // change is committed at once; only when A goes into the root does the chosen mode start to
    // decide.
    explicit Chain(CommitMode mode) : root(MakeRoot(mode)), a(MakeSource("A")), b(MakeSource("B")) {
        EXPECT_EQ(a->Source()->SetValue(InterfaceVariant(static_cast<ITestSource*>(b.Get())).Get()),
                  STATUS_OK);
        EXPECT_EQ(root->Source()->SetValue(InterfaceVariant(static_cast<ITestSource*>(a.Get())).Get()),
                  STATUS_OK);
        // Only the root's parameter holds the chain from here on.
        bInner = b.Get();
        // These are plain pointers. After the two resets they stay valid only as long as the
        // root's parameter, and through it A's parameter, still holds the sources.
        aInner = a.Get();
        a.Reset();
        b.Reset();
    }
    InterfaceRef<TestRoot> root;
    // Empty once the constructor has finished. Tests reach the two sources through aInner and
    // bInner instead.
    InterfaceRef<TestSource> a, b;
    TestSource* aInner = nullptr;
    TestSource* bInner = nullptr;
};

// Follows one change of the innermost parameter in both directions: up through A to the root's
// handler, then down again when the root commits. HasChanges covers whatever lies below a
// parameter or collection, while IsModified covers just its own value.
TEST_F(ValueSourceTest, DeferredChainReportsChangesUpwardAndCommitClearsThem) {
    Chain chain(CommitMode::Deferred);
    chain.root->Commit();  // the set-up values of the chain were held back as well
    ASSERT_FALSE(HasChanges(chain.root.Get()));

    // The set-up may have raised the counter already, so the test compares against this start
    // value. The exact step of 1 shows that passing two levels does not multiply the notice.
    const int changesBefore = chain.root->changes;
    IParameter* gain = chain.bInner->Gain();
    ASSERT_EQ(gain->SetValue(FloatVariant(2.0f).Get()), STATUS_OK);
    EXPECT_EQ(chain.root->changes, changesBefore + 1);
    EXPECT_EQ(chain.root->lastChangedParameter, gain) << "the innermost parameter reaches the root's handler";
    EXPECT_EQ(chain.root->lastChangedCollection, static_cast<IParameterCollection*>(chain.bInner));

    // Held back: modified, committed value still the old one, changes seen on every level.
    EXPECT_TRUE(IsModified(gain));
    auto committed = NewVariant();
    ASSERT_EQ(gain->GetCommittedValue(committed.Get()), STATUS_OK);
    EXPECT_EQ(FloatOf(committed.Get()), 0.5f);
    EXPECT_TRUE(HasChanges(chain.bInner));
    EXPECT_TRUE(HasChanges(chain.aInner));
    // The Source parameter reports changes because of the value it holds, although its own current
    // and committed values are the same source.
    EXPECT_TRUE(HasChanges(chain.root->Source()));
    EXPECT_TRUE(HasChanges(chain.root.Get()));
    EXPECT_FALSE(IsModified(chain.root->Source())) << "the owner itself did not change";
    // Preset to true, so the expected false has to be written by the call.
    bool modified = true;
    ASSERT_EQ(chain.aInner->IsModified(&modified), STATUS_OK);
    EXPECT_FALSE(modified);

    // One call on the root is enough: it commits the value held by its Source parameter, which
    // commits A, which commits B and with it Gain. Gain's committed value goes from 0.5 to 2.
    chain.root->Commit();
    EXPECT_FALSE(IsModified(gain));
    ASSERT_EQ(gain->GetCommittedValue(committed.Get()), STATUS_OK);
    EXPECT_EQ(FloatOf(committed.Get()), 2.0f);
    EXPECT_FALSE(HasChanges(chain.bInner));
    EXPECT_FALSE(HasChanges(chain.aInner));
    EXPECT_FALSE(HasChanges(chain.root.Get()));
}

// In this mode the set-up leaves nothing pending, so no Commit is needed before the test. The
// root's answer travels back down to B as commitNow, and Gain commits itself within SetValue.
TEST_F(ValueSourceTest, ImmediateChainCommitsAtOnce) {
    Chain chain(CommitMode::Immediate);
    ASSERT_FALSE(HasChanges(chain.root.Get()));
    IParameter* gain = chain.bInner->Gain();
    const int commitsBefore = chain.root->commits;
    ASSERT_EQ(gain->SetValue(FloatVariant(3.0f).Get()), STATUS_OK);
    EXPECT_FALSE(IsModified(gain));
    auto committed = NewVariant();
    ASSERT_EQ(gain->GetCommittedValue(committed.Get()), STATUS_OK);
    EXPECT_EQ(FloatOf(committed.Get()), 3.0f);
    EXPECT_FALSE(HasChanges(chain.root.Get()));
    // The commit notice goes to the value source's own handler, which does nothing.
    EXPECT_EQ(chain.root->commits, commitsBefore);
}

// After the second SetValue, first is no longer the current value of its owner but is still
// connected through the committed selector. Its handler then answers false without asking the
// root, so a change of its Gain stays pending.
TEST_F(ValueSourceTest, ValueSourceHeldOnlyAsCommittedValueHoldsChangesBack) {
    // Deferred root: after SetValue of a new source, the old one stays the committed value.
    auto root = MakeRoot(CommitMode::Deferred);
    auto first = MakeSource();
    auto second = MakeSource();
    ASSERT_EQ(root->Source()->SetValue(InterfaceVariant(static_cast<ITestSource*>(first.Get())).Get()),
              STATUS_OK);
    root->Commit();
    ASSERT_EQ(root->Source()->SetValue(InterfaceVariant(static_cast<ITestSource*>(second.Get())).Get()),
              STATUS_OK);
    EXPECT_EQ(OwnerOf(first.Get()), root->Source()) << "still the committed value";
    ASSERT_EQ(first->Gain()->SetValue(FloatVariant(4.0f).Get()), STATUS_OK);
    EXPECT_TRUE(IsModified(first->Gain()));

    // The commit replaces first by second as the committed value, which clears the last selector
    // of first and so its owner.
    root->Commit();
    EXPECT_EQ(OwnerOf(first.Get()), nullptr) << "no value of the owner holds it any more";
    EXPECT_EQ(OwnerOf(second.Get()), root->Source());
}

// Committing runs downwards only. The source commits its own parameters, ignores the owner
// argument (null here), and leaves the parameter that holds it pending.
TEST_F(ValueSourceTest, CommitCommitsEveryOwnParameterAndIgnoresOwner) {
    auto root = MakeRoot(CommitMode::Deferred);
    auto source = MakeSource();
    ASSERT_EQ(root->Source()->SetValue(InterfaceVariant(static_cast<ITestSource*>(source.Get())).Get()),
              STATUS_OK);
    ASSERT_EQ(source->Gain()->SetValue(FloatVariant(9.0f).Get()), STATUS_OK);
    ASSERT_TRUE(IsModified(source->Gain()));
    EXPECT_EQ(static_cast<IValueSourceConnection*>(source.Get())->Commit(nullptr), STATUS_OK);
    EXPECT_FALSE(IsModified(source->Gain()));
    EXPECT_TRUE(IsModified(root->Source())) << "the owner's own value is not committed by the value source";
}

// The source outlives its owner here. Destroying the root must clear the connection, otherwise the
// next change of Gain would be reported to a destroyed parameter.
TEST_F(ValueSourceTest, OwnerDestroyedWhileValueSourceLivesOn) {
    auto source = MakeSource();
    {
        auto root = MakeRoot(CommitMode::Deferred);
        ASSERT_EQ(root->Source()->SetValue(InterfaceVariant(static_cast<ITestSource*>(source.Get())).Get()),
                  STATUS_OK);
        root->Commit();
        ASSERT_EQ(OwnerOf(source.Get()), root->Source());
    }
    // The owner and its collection are gone; the value source must not reach them.
    EXPECT_EQ(OwnerOf(source.Get()), nullptr);
    ASSERT_EQ(source->Gain()->SetValue(FloatVariant(6.0f).Get()), STATUS_OK);
    EXPECT_FALSE(IsModified(source->Gain())) << "unconnected again: committed at once";
    EXPECT_EQ(static_cast<IValueSourceConnection*>(source.Get())->Commit(nullptr), STATUS_OK);
    EXPECT_EQ(source->GetRefCount(), 1u) << "the destroyed owner gave its references back";

    // A new owner can take it.
    auto other = MakeRoot();
    // This works only if the first owner's selectors were really cleared; a leftover owner would
    // make the new connection be refused. other is declared after source, so it is destroyed first
    // and detaches it again.
    ASSERT_EQ(other->Source()->SetValue(InterfaceVariant(static_cast<ITestSource*>(source.Get())).Get()),
              STATUS_OK);
    EXPECT_EQ(OwnerOf(source.Get()), other->Source());
}

// A value source stacked from ValueSourceImpl alone, with no parameters.
class BareSource final
    : public v1_3s::ImplementWithMixins<
          BareSource,
          ov::common::detail::InterfaceList<ITestSource, ISerializable, IValueSourceConnection,
                                            IParameterChangeHandler>,
          impl::ValueSourceImpl> {
public:
    // GetTypeName answers with the part after the last "::", so this string yields "BareSource" in
    // the test below.
    static constexpr std::string_view ClassNameString = "ov::testing::BareSource";
    Status Serialize(IOutputArchive*) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    Status Deserialize(IInputArchive*) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    Status IsTransient(bool*) noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
};

// No collection is named in the mixin list, yet the collection methods must work. They behave as
// an empty collection: count 0, no parameter by index or by name, no changes, and a Commit that
// succeeds with nothing to do. count starts at 9 so that the 0 has to be written.
TEST_F(ValueSourceTest, StackedWithoutACollectionBringsItsOwn) {
    InterfaceRef<BareSource> source(new BareSource);
    uint64_t count = 9;
    ASSERT_EQ(source->GetParameterCount(&count), STATUS_OK);
    EXPECT_EQ(count, 0u);
    IParameter* parameter = nullptr;
    EXPECT_EQ(source->GetParameter(uint64_t(0), &parameter), STATUS_ERROR_NOT_FOUND);
    EXPECT_EQ(source->GetParameter("Gain", 4, &parameter), STATUS_ERROR_NOT_FOUND);
    EXPECT_FALSE(HasChanges(source.Get()));
    EXPECT_EQ(static_cast<IValueSourceConnection*>(source.Get())->Commit(nullptr), STATUS_OK);
    const char* name = nullptr;
    uint64_t length = 0;
    ASSERT_EQ(source->GetTypeName(&name, &length), STATUS_OK);
    EXPECT_EQ(std::string_view(name, length), "BareSource");
}

}  // namespace
