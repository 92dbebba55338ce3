// Parameter: creation, the three values, compatibility of new values, commits through
// the change handler, and the connections to the value sources its values hold.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "ParameterTestObjects.h"
#include "VariantTestObjects.h"
#include "internal/ov/common/Parameter.h"

namespace {

using namespace ov::common;
using namespace ov::common::testing;

// A change handler that answers commit-now by its setting and counts its calls.
class RecordingHandler final
    : public ImplementInterface<RecordingHandler, ov::common::detail::InterfaceList<IParameterChangeHandler>,
                                RefCountingDisabled> {
public:
    static constexpr std::string_view ClassNameString = "ov::testing::RecordingHandler";

    // Keeps the two pointers without following them, which lets a test pass made-up addresses
    // through.
    Status OnParameterChanged(IParameterCollection* collection, IParameter* parameter,
                              bool* commitNow) noexcept override {
        ++changed;
        lastCollection = collection;
        lastParameter = parameter;
        // A failing handler leaves the caller's flag alone, so the caller has to manage with
        // whatever value it set beforehand.
        if (changedStatus == STATUS_OK && commitNow != nullptr) *commitNow = answerCommitNow;
        return changedStatus;
    }
    Status OnParameterCommitted(IParameterCollection* /*collection*/,
                                IParameter* /*parameter*/) noexcept override {
        ++committed;
        return committedStatus;
    }

    // The defaults describe a cooperative handler: commit at once, both calls succeed. Tests
    // change these settings between calls to steer the next SetValue.
    bool answerCommitNow = true;
    Status changedStatus = STATUS_OK;
    Status committedStatus = STATUS_OK;
    // Counts since the fixture was made; nothing sets them back, so a test compares running
    // totals.
    int changed = 0;
    int committed = 0;
    // Plain addresses for comparison, with no reference held.
    IParameterCollection* lastCollection = nullptr;
    IParameter* lastParameter = nullptr;
};

// Owns one parameter made by CreateParameter, as a collection would.
struct ParameterDeleter {
    // A parameter is not reference counted, so Release would not free it and Destroy has to.
    // unique_ptr skips the deleter for null, so the result of a refused creation can be held the
    // same way.
    void operator()(IParameter* parameter) const { parameter->Destroy(); }
};
using OwnedParameter = std::unique_ptr<IParameter, ParameterDeleter>;

// The collection the parameters made here name as theirs (they are not among its own).
IParameterCollection* TheCollection() {
    // Made on first use and kept until the program ends, so the collection pointer inside every
    // test parameter stays valid longer than the parameter.
    static const InterfaceRef<TestRoot> root = MakeRoot();
    return root.Get();
}

// Index 4 is an arbitrary position that PlainSlots reads back. A refused creation comes out as an
// empty pointer, which tests compare with nullptr.
OwnedParameter Create(std::string_view name, DataType type, std::optional<Uuid> valueSourceId,
                      IVariant* defaultValue, IParameterChangeHandler* handler,
                      Transient transient = Transient::No) {
    return OwnedParameter(impl::CreateParameter(name, type, valueSourceId, TheCollection(), 4, defaultValue,
                                                handler, transient));
}

// The default variant is a temporary that goes right after the call; this works because creation
// copies the value instead of keeping the variant.
OwnedParameter FloatParameter(IParameterChangeHandler* handler, float defaultValue = 0.25f) {
    return Create("Roughness", TYPE_FLOAT, std::nullopt, FloatVariant(defaultValue).Get(), handler);
}

// With TYPE_VOID the parameter takes value sources only; with another type, such as TYPE_FLOAT, it
// takes a plain value or a source. Without a default object the default is a variant holding a
// null interface, not an empty variant.
OwnedParameter SourceParameter(IParameterChangeHandler* handler, IInterface* defaultObject = nullptr,
                               DataType type = TYPE_VOID) {
    return Create("Texture", type, ITestSource::InterfaceId, InterfaceVariant(defaultObject).Get(), handler);
}

// TestSource has more than one interface base, and the address may differ from base to base.
// Values and comparisons therefore use this one face throughout.
ITestSource* Face(const InterfaceRef<TestSource>& source) { return source.Get(); }

// Whether the parameter is connected to the source under the selector: Disconnect
// succeeds only then (and the connection is restored afterwards).
bool ConnectedUnder(TestSource* source, IParameter* owner, int32_t selector) {
    // The check is not passive: a connected source is disconnected for a moment and connected
    // again under the same owner and selector. When Disconnect fails there was no such connection
    // and nothing needs restoring.
    auto* connection = static_cast<IValueSourceConnection*>(source);
    if (connection->Disconnect(owner, selector) != STATUS_OK) return false;
    EXPECT_EQ(connection->Connect(owner, selector), STATUS_OK);
    return true;
}

class ParameterTest : public ::testing::Test {
protected:
    // Runs after the test body's locals are gone, so a source still counted here is held by
    // something left behind, such as a reference not given back or two sources holding each other.
    void TearDown() override { EXPECT_EQ(TestSource::live, 0) << "a test value source was left alive"; }
    // A member of the fixture, so it outlives the parameters that point to it, which are locals of
    // the test body. Being uncounted, it can live here as a plain object.
    RecordingHandler handler;
};

TEST_F(ParameterTest, CreateParameterRefusesEmptyNameAndNullDefault) {
    auto value = FloatVariant(1.0f);
    // Refusals come back as null, not as exceptions.
    EXPECT_EQ(Create("", TYPE_FLOAT, std::nullopt, value.Get(), &handler), nullptr);
    EXPECT_EQ(Create("Name", TYPE_FLOAT, std::nullopt, nullptr, &handler), nullptr);
    EXPECT_NE(Create("Name", TYPE_FLOAT, std::nullopt, value.Get(), nullptr), nullptr)
        << "the handler may be null";
}

TEST_F(ParameterTest, CreateParameterFailsForAValueSourceOwnedElsewhere) {
    auto source = MakeSource();
    // A source has one owner but may be connected to it under several selectors; this creation
    // connects it under all three.
    auto first = SourceParameter(&handler, Face(source));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(OwnerOf(source.Get()), first.get());
    // The second parameter has to fail as a whole. The checks below look for leftovers: a changed
    // owner, or a reference not returned, which would raise the count above 4.
    EXPECT_EQ(SourceParameter(&handler, Face(source)), nullptr);
    EXPECT_EQ(OwnerOf(source.Get()), first.get()) << "the failed construction left the owner in place";
    EXPECT_EQ(source->GetRefCount(), 4u)
        << "ours and the first parameter's three values; the failed one gave its back";
}

TEST_F(ParameterTest, ConstructionCopiesTheDefaultIntoAllThreeValues) {
    auto defaultValue = FloatVariant(0.75f);
    auto parameter = Create("Metallic", TYPE_FLOAT, std::nullopt, defaultValue.Get(), &handler);
    ASSERT_NE(parameter, nullptr);
    ASSERT_EQ(defaultValue->SetFloat(9.0f), STATUS_OK);  // the caller may reuse its variant
    // Selectors 0, 1 and 2 are the current, the committed and the default value. All must still
    // read 0.75 after the caller's variant went to 9.
    for (int32_t selector : {0, 1, 2}) EXPECT_EQ(FloatOf(ValueOf(parameter.get(), selector).Get()), 0.75f);
    // Taking over the default is not a change: no flag is set and the handler is not called.
    EXPECT_FALSE(IsModified(parameter.get()));
    EXPECT_FALSE(HasChanges(parameter.get()));
    EXPECT_EQ(handler.changed, 0);

    // A default holding a value source: all three values share it, connected under each.
    auto source = MakeSource();
    auto withSource = SourceParameter(&handler, Face(source));
    for (int32_t selector : {0, 1, 2}) {
        EXPECT_EQ(ObjectOf(ValueOf(withSource.get(), selector).Get()),
                  static_cast<ITestSource*>(source.Get()));
        EXPECT_TRUE(ConnectedUnder(source.Get(), withSource.get(), selector)) << selector;
    }
}

TEST_F(ParameterTest, PlainSlots) {
    auto parameter = FloatParameter(&handler);
    IParameter* p = parameter.get();

    const char* text = nullptr;
    size_t length = 0;
    // Which outputs may be null differs by call: a name needs its text pointer but not its length,
    // and GetType accepts null for both.
    EXPECT_EQ(p->GetName(nullptr, &length), STATUS_ERROR_INVALID_ARGUMENT);
    ASSERT_EQ(p->GetName(&text, nullptr), STATUS_OK);
    ASSERT_EQ(p->GetName(&text, &length), STATUS_OK);
    EXPECT_EQ(std::string_view(text, length), "Roughness");

    // Started at a type that neither parameter reports, so every expected answer must have been
    // written by the call.
    DataType type = TYPE_STRING, sourceType = TYPE_STRING;
    EXPECT_EQ(p->GetType(nullptr, nullptr), STATUS_OK);
    ASSERT_EQ(p->GetType(&type, &sourceType), STATUS_OK);
    EXPECT_EQ(type, TYPE_FLOAT);
    EXPECT_EQ(sourceType, TYPE_VOID);
    EXPECT_EQ(p->GetValueSourceType(nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    auto withSource = SourceParameter(&handler);
    ASSERT_EQ(withSource->GetType(&type, &sourceType), STATUS_OK);
    EXPECT_EQ(type, TYPE_VOID);
    // The source type is TYPE_INTERFACE once the parameter was made with a value source id, and
    // TYPE_VOID without one, independently of the plain type.
    EXPECT_EQ(sourceType, TYPE_INTERFACE);

    IParameterCollection* collection = nullptr;
    EXPECT_EQ(p->GetCollection(nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    ASSERT_EQ(p->GetCollection(&collection), STATUS_OK);
    EXPECT_EQ(collection, TheCollection());

    uint64_t index = 0;
    EXPECT_EQ(p->GetIndex(nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    ASSERT_EQ(p->GetIndex(&index), STATUS_OK);
    EXPECT_EQ(index, 4u);

    // Filled with other values first, so that the null text and zero length below are seen to be
    // written. A parameter has no description, yet the call succeeds.
    text = "x";
    length = 9;
    EXPECT_EQ(p->GetDescription(nullptr, &length), STATUS_ERROR_INVALID_ARGUMENT);
    ASSERT_EQ(p->GetDescription(&text, &length), STATUS_OK);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(length, 0u);

    bool flag = true;
    ASSERT_EQ(p->HasRange(&flag), STATUS_OK);
    EXPECT_FALSE(flag);
    EXPECT_EQ(p->Reserved25(), STATUS_ERROR_NOT_IMPLEMENTED);
    EXPECT_EQ(p->Reserved26(), STATUS_ERROR_NOT_IMPLEMENTED);
    EXPECT_EQ(p->Reserved27(), STATUS_ERROR_NOT_IMPLEMENTED);
    // The four queries share one signature, so pointers to members can run the same null check
    // over all of them.
    for (auto slot : {&IParameter::IsModified, &IParameter::HasChanges, &IParameter::IsSetToDefaultValue,
                      &IParameter::HasRange}) {
        EXPECT_EQ((p->*slot)(nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    }
    EXPECT_EQ(p->GetValue(nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(p->SetValue(nullptr), STATUS_ERROR_INVALID_ARGUMENT);

    // Uncounted, one object behind three faces, class name and id.
    EXPECT_EQ(p->AddRef(), 2u);
    // These answers are constants, not a count: after one AddRef and one Release, GetRefCount
    // still says 2. Holding a reference therefore does not keep a parameter alive.
    EXPECT_EQ(p->Release(), 1u);
    EXPECT_EQ(p->GetRefCount(), 2u);
    const char* className = nullptr;
    ASSERT_EQ(p->GetClassNameString(&className, &length), STATUS_OK);
    EXPECT_EQ(std::string_view(className, length), "ov::common::Parameter");
    Uuid id{};
    ASSERT_EQ(p->GetClassUUID(&id), STATUS_OK);
    EXPECT_EQ(id, IParameter::InterfaceId);
    void* face = nullptr;
    // None of the faces obtained here is released, because the parameter does not count
    // references.
    ASSERT_EQ(p->QueryInterface(IInterface::InterfaceId, &face), STATUS_OK);
    EXPECT_EQ(face, p);
    ASSERT_EQ(p->QueryInterface(IParameterExt::InterfaceId, &face), STATUS_OK);
    auto* ext = static_cast<IParameterExt*>(face);
    ASSERT_EQ(p->QueryInterface(ISerializable::InterfaceId, &face), STATUS_OK);
    auto* serializable = static_cast<ISerializable*>(face);
    // Going from the extension face back to IParameter must arrive at the same address, which
    // shows that the faces belong to one object.
    ASSERT_EQ(ext->QueryInterface(IParameter::InterfaceId, &face), STATUS_OK);
    EXPECT_EQ(face, p);
    EXPECT_EQ(serializable->IsTransient(nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    ASSERT_EQ(serializable->IsTransient(&flag), STATUS_OK);
    EXPECT_FALSE(flag);
    auto transient = Create("T", TYPE_FLOAT, std::nullopt, FloatVariant(1).Get(), nullptr, Transient::Yes);
    ASSERT_EQ(transient->QueryInterface(ISerializable::InterfaceId, &face), STATUS_OK);
    ASSERT_EQ(static_cast<ISerializable*>(face)->IsTransient(&flag), STATUS_OK);
    EXPECT_TRUE(flag);
}

// Which values SetValue takes, on three kinds of parameter.
TEST_F(ParameterTest, SetValueCompatibilityTable) {
    auto source = MakeSource();
    // Stands for an interface pointer of the wrong kind: it is a valid object, but it does not
    // answer the id of the value source.
    auto unrelatedObject = NewVariant();  // an object that is not a test value source
    struct Value {
        const char* name;
        InterfaceRef<IVariant> variant;
    };
    auto intValue = NewVariant();
    ASSERT_EQ(intValue->SetInt32(1), STATUS_OK);
    auto doubleValue = NewVariant();
    ASSERT_EQ(doubleValue->SetDouble(1.0), STATUS_OK);
    const Value values[] = {
        {"float", FloatVariant(2.0f)},
        {"double", doubleValue},
        {"int32", intValue},
        {"empty", NewVariant()},
        {"null interface", InterfaceVariant(nullptr)},
        {"test source", InterfaceVariant(Face(source))},
        {"unrelated object", InterfaceVariant(unrelatedObject.Get())},
    };
    enum Kind { PlainFloat, SourceOnly, FloatOrSource };
    // The columns follow the order of values. The array takes its size from that table, so a row
    // with too many entries does not compile.
    struct Row {
        Kind kind;
        Status expected[std::extent_v<decltype(values)>];
    };
    constexpr Status OK = STATUS_OK, BAD = STATUS_ERROR_INVALID_ARGUMENT;
    // A plain type must match exactly: neither a double nor an int32 is converted to float. A
    // source slot takes a null interface or an object of the right interface. The mixed kind takes
    // what either of the others takes, and no kind takes an empty variant.
    const Row rows[] = {
        //                 float double int32 empty  null   source unrelated
        {PlainFloat, {OK, BAD, BAD, BAD, BAD, BAD, BAD}},
        {SourceOnly, {BAD, BAD, BAD, BAD, OK, OK, BAD}},
        {FloatOrSource, {OK, BAD, BAD, BAD, OK, OK, BAD}},
    };
    for (const Row& row : rows) {
        for (size_t i = 0; i < std::size(values); ++i) {
            // A new parameter for every cell. Destroying it also frees the shared test source
            // again; were the SourceOnly parameter still its owner, the FloatOrSource row would
            // fail with an invalid operation instead of succeeding.
            OwnedParameter parameter = row.kind == PlainFloat ? FloatParameter(&handler)
                                       : row.kind == SourceOnly
                                           ? SourceParameter(&handler)
                                           : SourceParameter(&handler, nullptr, TYPE_FLOAT);
            const DataType before = TypeOf(ValueOf(parameter.get(), 0).Get());
            EXPECT_EQ(parameter->SetValue(values[i].variant.Get()), row.expected[i])
                << "kind " << row.kind << ", value " << values[i].name;
            if (row.expected[i] != STATUS_OK) {
                EXPECT_EQ(TypeOf(ValueOf(parameter.get(), 0).Get()), before)
                    << "a refused value changes nothing";
                EXPECT_FALSE(IsModified(parameter.get()));
            }
        }
    }
}

TEST_F(ParameterTest, SetValueCommitsWhenTheHandlerSaysSo) {
    auto parameter = FloatParameter(&handler);
    // One call runs the whole path: the value becomes current, the handler is told and says commit
    // now, the value is copied to committed, and the handler hears of the commit. The default
    // keeps 0.25.
    ASSERT_EQ(parameter->SetValue(FloatVariant(0.5f).Get()), STATUS_OK);
    EXPECT_EQ(handler.changed, 1);
    EXPECT_EQ(handler.lastCollection, TheCollection());
    EXPECT_EQ(handler.lastParameter, parameter.get());
    EXPECT_EQ(handler.committed, 1);
    EXPECT_FALSE(IsModified(parameter.get()));
    EXPECT_EQ(FloatOf(ValueOf(parameter.get(), IParameter::COMMITTED_VALUE).Get()), 0.5f);
    EXPECT_EQ(FloatOf(ValueOf(parameter.get(), IParameter::DEFAULT_VALUE).Get()), 0.25f);
    bool isDefault = false;
    ASSERT_EQ(parameter->IsSetToDefaultValue(&isDefault), STATUS_OK);
    EXPECT_TRUE(isDefault) << "always answers true";

    // The handler's OnParameterCommitted status is the answer.
    handler.committedStatus = STATUS_ERROR_INVALID_OPERATION;
    // The status arrives after the commit is done, so an error answered here does not mean that
    // the value was refused; the parameter is no longer modified.
    EXPECT_EQ(parameter->SetValue(FloatVariant(0.6f).Get()), STATUS_ERROR_INVALID_OPERATION);
    EXPECT_FALSE(IsModified(parameter.get()));
}

TEST_F(ParameterTest, SetValueHeldBackUntilCommit) {
    // The handler now declines the commit, so the new value stays in the current slot and the
    // committed one keeps 0.25 until someone calls Commit.
    handler.answerCommitNow = false;
    auto parameter = FloatParameter(&handler);
    ASSERT_EQ(parameter->SetValue(FloatVariant(0.5f).Get()), STATUS_OK);
    EXPECT_EQ(handler.committed, 0);
    EXPECT_TRUE(IsModified(parameter.get()));
    EXPECT_TRUE(HasChanges(parameter.get()));
    EXPECT_EQ(FloatOf(ValueOf(parameter.get(), IParameter::CURRENT_VALUE).Get()), 0.5f);
    EXPECT_EQ(FloatOf(ValueOf(parameter.get(), IParameter::COMMITTED_VALUE).Get()), 0.25f);

    void* face = nullptr;
    // Commit and SetModified belong to the extension interface, so a holder of a plain IParameter
    // has to query for it first.
    ASSERT_EQ(parameter->QueryInterface(IParameterExt::InterfaceId, &face), STATUS_OK);
    auto* ext = static_cast<IParameterExt*>(face);
    ASSERT_EQ(ext->Commit(), STATUS_OK);
    EXPECT_FALSE(IsModified(parameter.get()));
    EXPECT_FALSE(HasChanges(parameter.get()));
    EXPECT_EQ(FloatOf(ValueOf(parameter.get(), IParameter::COMMITTED_VALUE).Get()), 0.5f);

    // SetModified follows its argument; Commit of an unmodified parameter copies nothing.
    ASSERT_EQ(ext->SetModified(true), STATUS_OK);
    // The flag is set although current and committed are equal, so it is a mark of its own and not
    // the result of comparing values.
    EXPECT_TRUE(IsModified(parameter.get()));
    ASSERT_EQ(ext->SetModified(false), STATUS_OK);
    EXPECT_FALSE(IsModified(parameter.get()));
}

TEST_F(ParameterTest, FailingHandlerDoesNotStopTheCommit) {
    handler.answerCommitNow = false;
    // The handler fails and so does not deliver its answer of false. The value must be committed
    // all the same, and SetValue still answers STATUS_OK: a failing change notice is ignored,
    // while a failing commit notice is passed on to the caller.
    handler.changedStatus = STATUS_ERROR;
    auto parameter = FloatParameter(&handler);
    ASSERT_EQ(parameter->SetValue(FloatVariant(0.5f).Get()), STATUS_OK);
    EXPECT_EQ(handler.committed, 1);
    EXPECT_FALSE(IsModified(parameter.get()));
    EXPECT_EQ(FloatOf(ValueOf(parameter.get(), IParameter::COMMITTED_VALUE).Get()), 0.5f);
}

TEST_F(ParameterTest, WithoutHandlerSetValueCommitsAtOnce) {
    // With nobody to ask, the value is committed directly, just as if a handler had agreed.
    auto parameter = FloatParameter(nullptr);
    ASSERT_EQ(parameter->SetValue(FloatVariant(0.5f).Get()), STATUS_OK);
    EXPECT_FALSE(IsModified(parameter.get()));
    EXPECT_EQ(FloatOf(ValueOf(parameter.get(), IParameter::COMMITTED_VALUE).Get()), 0.5f);

    void* face = nullptr;
    ASSERT_EQ(parameter->QueryInterface(IParameterExt::InterfaceId, &face), STATUS_OK);
    // Starts as false, so a call that answered commit-now by itself would be noticed.
    bool commitNow = false;
    EXPECT_EQ(static_cast<IParameterExt*>(face)->ForwardToChangeHandler(TheCollection(), parameter.get(),
                                                                        &commitNow),
              STATUS_OK);
    EXPECT_FALSE(commitNow) << "left untouched without a handler";
}

TEST_F(ParameterTest, ForwardToChangeHandlerPassesEverythingOn) {
    auto parameter = FloatParameter(&handler);
    void* face = nullptr;
    ASSERT_EQ(parameter->QueryInterface(IParameterExt::InterfaceId, &face), STATUS_OK);
    auto* ext = static_cast<IParameterExt*>(face);
    // Made-up addresses, which nothing on this path follows. They differ from the parameter's own
    // collection and address, so they show that the arguments are handed on and not replaced by
    // its own.
    auto* other = reinterpret_cast<IParameterCollection*>(0x2000);
    auto* otherParameter = reinterpret_cast<IParameter*>(0x3000);
    handler.answerCommitNow = false;
    // The opposite of the handler's answer, so the value must have come back through the
    // forwarding call.
    bool commitNow = true;
    ASSERT_EQ(ext->ForwardToChangeHandler(other, otherParameter, &commitNow), STATUS_OK);
    EXPECT_FALSE(commitNow);
    EXPECT_EQ(handler.lastCollection, other);
    EXPECT_EQ(handler.lastParameter, otherParameter);
    // Here the handler's error reaches the caller, although SetValue ignores the same error when
    // it asks the handler itself.
    handler.changedStatus = STATUS_ERROR_NOT_FOUND;
    EXPECT_EQ(ext->ForwardToChangeHandler(other, otherParameter, &commitNow), STATUS_ERROR_NOT_FOUND);
}

TEST_F(ParameterTest, HasUniformValueAndHasValueSourceBySelector) {
    auto source = MakeSource();
    auto plain = FloatParameter(&handler);
    auto sourceOnly = SourceParameter(&handler);
    auto mixed = SourceParameter(&handler, nullptr, TYPE_FLOAT);
    // The handler still commits at this point, so current and committed become the float while the
    // default stays a null interface. This must come before the next line turns commits off.
    ASSERT_EQ(mixed->SetValue(FloatVariant(1.0f).Get()),
              STATUS_OK);  // all three hold: current, committed float
    handler.answerCommitNow = false;
    // Held back on purpose: current has the source while committed and default keep the null
    // interface, so the rows can compare a real source with a null one.
    ASSERT_EQ(sourceOnly->SetValue(InterfaceVariant(Face(source)).Get()), STATUS_OK);  // current only

    struct Row {
        const char* name;
        IParameter* parameter;
        int32_t selector;
        Status uniformStatus;
        bool uniform;
        Status sourceStatus;
        bool hasSource;
    };
    // A null interface still counts as a value source, and so as not uniform. HasUniformValue
    // refuses a selector outside 0 to 2 on the parameters tried here. HasValueSource refuses it on
    // the source parameter but answers false with STATUS_OK on the plain one, which has no source
    // slot.
    const Row rows[] = {
        {"plain current", plain.get(), 0, STATUS_OK, true, STATUS_OK, false},
        {"plain default", plain.get(), 2, STATUS_OK, true, STATUS_OK, false},
        {"plain selector 3", plain.get(), 3, STATUS_ERROR_INVALID_ARGUMENT, false, STATUS_OK, false},
        {"plain selector 7", plain.get(), 7, STATUS_ERROR_INVALID_ARGUMENT, false, STATUS_OK, false},
        {"plain selector -1", plain.get(), -1, STATUS_ERROR_INVALID_ARGUMENT, false, STATUS_OK, false},
        {"source current", sourceOnly.get(), 0, STATUS_OK, false, STATUS_OK, true},
        {"null source committed", sourceOnly.get(), 1, STATUS_OK, false, STATUS_OK, true},
        {"null source default", sourceOnly.get(), 2, STATUS_OK, false, STATUS_OK, true},
        {"source selector 3", sourceOnly.get(), 3, STATUS_ERROR_INVALID_ARGUMENT, false,
         STATUS_ERROR_INVALID_ARGUMENT, false},
        {"mixed current float", mixed.get(), 0, STATUS_OK, true, STATUS_OK, false},
        {"mixed default null source", mixed.get(), 2, STATUS_OK, false, STATUS_OK, true},
    };
    for (const Row& row : rows) {
        // Starts as the opposite of the expected answer, so the check also proves that false is
        // written when the status is an error.
        bool answer = !row.uniform;
        EXPECT_EQ(row.parameter->HasUniformValue(row.selector, &answer), row.uniformStatus) << row.name;
        EXPECT_EQ(answer, row.uniform) << row.name;
        answer = !row.hasSource;
        EXPECT_EQ(row.parameter->HasValueSource(row.selector, &answer), row.sourceStatus) << row.name;
        EXPECT_EQ(answer, row.hasSource) << row.name;
    }
    EXPECT_EQ(plain->HasUniformValue(0, nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(plain->HasValueSource(0, nullptr), STATUS_ERROR_INVALID_ARGUMENT);
}

TEST_F(ParameterTest, ResetValueToDefaultSharesTheDefaultsValueSource) {
    auto first = MakeSource();
    auto second = MakeSource();
    auto parameter = SourceParameter(&handler, Face(first));
    // Committed at once, so the second source takes the current and the committed slot and the
    // first stays connected for the default alone.
    ASSERT_EQ(parameter->SetValue(InterfaceVariant(Face(second)).Get()), STATUS_OK);
    EXPECT_TRUE(ConnectedUnder(first.Get(), parameter.get(), IParameter::DEFAULT_VALUE));
    EXPECT_FALSE(ConnectedUnder(first.Get(), parameter.get(), IParameter::CURRENT_VALUE));
    EXPECT_FALSE(ConnectedUnder(first.Get(), parameter.get(), IParameter::COMMITTED_VALUE));
    EXPECT_TRUE(ConnectedUnder(second.Get(), parameter.get(), IParameter::CURRENT_VALUE));
    EXPECT_TRUE(ConnectedUnder(second.Get(), parameter.get(), IParameter::COMMITTED_VALUE));

    // The reset is a change like any other and is committed here too, so both slots go back to the
    // default's source. It is shared and not cloned, and ends up connected under all three
    // selectors.
    ASSERT_EQ(parameter->ResetValueToDefault(), STATUS_OK);
    EXPECT_EQ(ObjectOf(ValueOf(parameter.get(), IParameter::CURRENT_VALUE).Get()), Face(first));
    for (int32_t selector : {0, 1, 2}) EXPECT_TRUE(ConnectedUnder(first.Get(), parameter.get(), selector));
    EXPECT_EQ(OwnerOf(second.Get()), nullptr) << "no value holds the second source any more";
}

TEST_F(ParameterTest, SetValueOfAValueSourceOwnedElsewhere) {
    auto source = MakeSource();
    auto owner = SourceParameter(&handler, Face(source));
    // Starts with null sources in all its values, so its creation does not collide with the owner
    // of the source.
    auto other = SourceParameter(&handler);
    // The value is taken but cannot be connected: 4, the new current value stays.
    EXPECT_EQ(other->SetValue(InterfaceVariant(Face(source)).Get()), STATUS_ERROR_INVALID_OPERATION);
    EXPECT_EQ(ObjectOf(ValueOf(other.get(), IParameter::CURRENT_VALUE).Get()), Face(source));
    EXPECT_EQ(OwnerOf(source.Get()), owner.get());
    // Destroying the parameter that holds it unconnected leaves the real owner alone.
    other.reset();
    EXPECT_EQ(OwnerOf(source.Get()), owner.get());

    // A parameter left holding such a value still takes new values and commits them:
    // while the other owner holds the source, and after it let go (the source has none).
    for (const bool ownerLetGo : {false, true}) {
        SCOPED_TRACE(ownerLetGo);
        auto root = MakeRoot();
        auto taken = MakeSource();
        // The root's parameter becomes the owner of the source, so the holder's attempt below is
        // refused a connection but keeps the value.
        ASSERT_EQ(root->Source()->SetValue(InterfaceVariant(Face(taken)).Get()), STATUS_OK);
        auto holder = SourceParameter(&handler);
        ASSERT_EQ(holder->SetValue(InterfaceVariant(Face(taken)).Get()), STATUS_ERROR_INVALID_OPERATION);
        if (ownerLetGo) {
            // A null interface in the owner drops its connections, which leaves the source without
            // an owner while the holder still has it as a value.
            ASSERT_EQ(root->Source()->SetValue(InterfaceVariant(nullptr).Get()), STATUS_OK);
            ASSERT_EQ(OwnerOf(taken.Get()), nullptr);
        }
        // With commits held back, SetValue and Commit are checked as separate steps; both have to
        // cope with an old value that was never connected.
        handler.answerCommitNow = false;
        auto replacement = MakeSource();
        ASSERT_EQ(holder->SetValue(InterfaceVariant(Face(replacement)).Get()), STATUS_OK);
        EXPECT_EQ(OwnerOf(replacement.Get()), holder.get());
        // Replacing the unconnected value must not disconnect the source from somebody else: the
        // root stays its owner in the first round, and in the second there is still none.
        EXPECT_EQ(OwnerOf(taken.Get()), ownerLetGo ? nullptr : root->Source());
        void* face = nullptr;
        ASSERT_EQ(holder->QueryInterface(IParameterExt::InterfaceId, &face), STATUS_OK);
        EXPECT_EQ(static_cast<IParameterExt*>(face)->Commit(), STATUS_OK);
        EXPECT_FALSE(IsModified(holder.get()));
        EXPECT_EQ(ObjectOf(ValueOf(holder.get(), IParameter::COMMITTED_VALUE).Get()), Face(replacement));
        // Puts the handler back so that the second round starts under the same conditions as the
        // first.
        handler.answerCommitNow = true;
    }
}

TEST_F(ParameterTest, FailedCopyKeepsTheOldValueConnected) {
    // A float-or-source parameter holding a value source takes a float that cannot be
    // read: the copy fails, and the value source stays connected as current value.
    auto source = MakeSource();
    auto parameter = SourceParameter(&handler, nullptr, TYPE_FLOAT);
    ASSERT_EQ(parameter->SetValue(InterfaceVariant(Face(source)).Get()), STATUS_OK);
    // A value that says it is a float but cannot be read: copying from it fails.
    InterfaceRef<variant_test::ForeignVariant> unreadable(new variant_test::ForeignVariant);
    // The variant claims to be a float and so passes the compatibility check; its getter fails
    // later, during the copy. That is why the result is STATUS_ERROR and not an argument fault.
    unreadable->type = TYPE_FLOAT;
    unreadable->getterStatus = STATUS_ERROR;
    EXPECT_EQ(parameter->SetValue(unreadable.Get()), STATUS_ERROR);
    EXPECT_EQ(ObjectOf(ValueOf(parameter.get(), IParameter::CURRENT_VALUE).Get()), Face(source));
    // A failure halfway must leave value and connection matching: the source is still held as the
    // current value, so it must still be connected under that selector.
    EXPECT_TRUE(ConnectedUnder(source.Get(), parameter.get(), IParameter::CURRENT_VALUE));
    EXPECT_TRUE(ConnectedUnder(source.Get(), parameter.get(), IParameter::COMMITTED_VALUE));
}

TEST_F(ParameterTest, SetValueRefusesACycleOfValueSources) {
    // root.Source -> a, a.Source -> b: neither a nor b may take a or the other as value.
    auto root = MakeRoot();
    auto a = MakeSource();
    auto b = MakeSource();
    ASSERT_EQ(root->Source()->SetValue(InterfaceVariant(Face(a)).Get()), STATUS_OK);
    ASSERT_EQ(a->Source()->SetValue(InterfaceVariant(Face(b)).Get()), STATUS_OK);
    // The shortest cycle, a source inside itself. The next line closes a longer one: b would hold
    // a, which already holds b. Sources that held each other would keep their counts above zero
    // and never be freed.
    EXPECT_EQ(b->Source()->SetValue(InterfaceVariant(Face(b)).Get()), STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(b->Source()->SetValue(InterfaceVariant(Face(a)).Get()), STATUS_ERROR_INVALID_ARGUMENT);
    // This source has no owner, so the self-reference must be found without any chain of owners to
    // follow.
    auto unheld = MakeSource();
    EXPECT_EQ(unheld->Source()->SetValue(InterfaceVariant(Face(unheld)).Get()),
              STATUS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(ObjectOf(ValueOf(b->Source(), IParameter::CURRENT_VALUE).Get()), nullptr) << "nothing changed";
    // Another object further down is fine.
    auto c = MakeSource();
    // Nothing leads from c back to b, so the chain may grow at its lower end.
    EXPECT_EQ(b->Source()->SetValue(InterfaceVariant(Face(c)).Get()), STATUS_OK);
}

TEST_F(ParameterTest, SetValueRefusesACycleThroughAValueHeldWithoutConnection) {
    // c.Source holds v without being its owner (v was owned elsewhere when it was set);
    // once v is free, v.Source may not take c: c already holds v.
    auto elsewhere = MakeRoot();
    auto v = MakeSource();
    auto c = MakeSource();
    ASSERT_EQ(elsewhere->Source()->SetValue(InterfaceVariant(Face(v)).Get()), STATUS_OK);
    // The call reports an error but the value stays, so c now holds v without a connection that v
    // knows of.
    ASSERT_EQ(c->Source()->SetValue(InterfaceVariant(Face(v)).Get()), STATUS_ERROR_INVALID_OPERATION);
    ASSERT_EQ(elsewhere->Source()->SetValue(InterfaceVariant(nullptr).Get()), STATUS_OK);
    ASSERT_EQ(OwnerOf(v.Get()), nullptr);

    // v has no owner at this point, so following owners upward from v would find nothing. The
    // refusal has to come from looking at what c already holds.
    EXPECT_EQ(v->Source()->SetValue(InterfaceVariant(Face(c)).Get()), STATUS_ERROR_INVALID_ARGUMENT);
    // A refused value is not connected either, so c remains without an owner.
    EXPECT_EQ(OwnerOf(c.Get()), nullptr);
    // Break the test's own unconnected holding so that every source goes.
    ASSERT_EQ(c->Source()->SetValue(InterfaceVariant(nullptr).Get()), STATUS_OK);
}

TEST_F(ParameterTest, DestroyDisconnectsEveryValueSourceItHolds) {
    auto committedSource = MakeSource();
    auto currentSource = MakeSource();
    auto defaultSource = MakeSource();
    // Three different sources are placed one per slot, and the order matters: the default comes
    // with creation, the committed one through a SetValue that commits, and the current one
    // through a SetValue that is held back.
    auto parameter = SourceParameter(&handler, Face(defaultSource));
    ASSERT_EQ(parameter->SetValue(InterfaceVariant(Face(committedSource)).Get()), STATUS_OK);
    handler.answerCommitNow = false;
    ASSERT_EQ(parameter->SetValue(InterfaceVariant(Face(currentSource)).Get()), STATUS_OK);
    for (auto* source : {committedSource.Get(), currentSource.Get(), defaultSource.Get()})
        ASSERT_EQ(OwnerOf(source), parameter.get());

    parameter.reset();
    for (auto* source : {committedSource.Get(), currentSource.Get(), defaultSource.Get()}) {
        EXPECT_EQ(OwnerOf(source), nullptr);
        // The one reference left is the test's own, so all three values gave theirs back.
        EXPECT_EQ(source->GetRefCount(), 1u);
        // Its own changes no longer travel to the destroyed owner.
        ASSERT_EQ(source->Gain()->SetValue(FloatVariant(2.0f).Get()), STATUS_OK);
        // The handler still declines commits. Had the change been forwarded to the former owner,
        // it would have been held back and Gain would be modified; on its own the source commits
        // at once.
        EXPECT_FALSE(IsModified(source->Gain()));
    }
}

TEST_F(ParameterTest, CommitAndHasChangesReachTheHeldValueSource) {
    // The value source is held as the current value of a deferred owner, so its own
    // changes wait; the owner itself is not modified.
    auto root = MakeRoot(CommitMode::Deferred);
    auto source = MakeSource();
    ASSERT_EQ(root->Source()->SetValue(InterfaceVariant(Face(source)).Get()), STATUS_OK);
    // Clears the mark that setting the source left on the owner, so the change to Gain below is
    // the only one outstanding.
    root->Commit();
    ASSERT_EQ(source->Gain()->SetValue(FloatVariant(2.0f).Get()), STATUS_OK);
    IParameter* owner = root->Source();
    // The two queries part here: IsModified speaks of the parameter's own value, while HasChanges
    // also asks the source it holds.
    EXPECT_FALSE(IsModified(owner));
    EXPECT_TRUE(HasChanges(owner));

    void* face = nullptr;
    ASSERT_EQ(owner->QueryInterface(IParameterExt::InterfaceId, &face), STATUS_OK);
    // Commit has to go down into the held source even though the owner has nothing of its own to
    // commit; stopping at the owner's clear flag would leave Gain pending.
    ASSERT_EQ(static_cast<IParameterExt*>(face)->Commit(), STATUS_OK);
    EXPECT_FALSE(IsModified(source->Gain()));
    EXPECT_FALSE(HasChanges(owner));
}

TEST_F(ParameterTest, GetValueCopiesShallowly) {
    auto source = MakeSource();
    auto parameter = SourceParameter(&handler, Face(source));
    // The value read out is a separate variant that points to the same source, so changes made
    // through that object are seen by the parameter's holders too.
    auto value = ValueOf(parameter.get(), IParameter::CURRENT_VALUE);
    EXPECT_EQ(ObjectOf(value.Get()), Face(source)) << "the object is shared, not cloned";
    // A float value read out is a copy: changing it leaves the parameter alone.
    auto plain = FloatParameter(&handler);
    auto copy = ValueOf(plain.get(), IParameter::CURRENT_VALUE);
    // A plain value has no shared object behind it, so this write stays in the copy and the
    // parameter still reads 0.25.
    ASSERT_EQ(copy->SetFloat(8.0f), STATUS_OK);
    EXPECT_EQ(FloatOf(ValueOf(plain.get(), IParameter::CURRENT_VALUE).Get()), 0.25f);
}

}  // namespace
