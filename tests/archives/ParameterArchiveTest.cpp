// Parameters written into and read from the JSON archives: the Variant record under the
// parameter's name, value sources re-created from their class ids, the connections kept
// right while reading, and the nesting limit of the input archive.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "../common/ParameterTestObjects.h"
#include "internal/ov/common/ArchiveFactories.h"
#include "internal/ov/common/ValueSourceSerialization.h"

namespace {

using namespace ov::common;
using namespace ov::common::testing;
using ov::common::abi::v1_3s::IInputArchiveFactory;
using ov::common::abi::v1_3s::IObjectFactory;
using ov::common::abi::v1_3s::IOutputArchiveFactory;

// Makes test value sources by class id for the input archive.
class TestSourceFactory final
    : public ImplementInterface<TestSourceFactory, ov::common::detail::InterfaceList<IObjectFactory>> {
public:
    static constexpr std::string_view ClassNameString = "ov::testing::TestSourceFactory";

    // The class name is ignored and the class id alone decides. Any id other than ITestSource's is
    // refused, with *out already set to null. The new object goes out without a further AddRef, so
    // the caller takes over the reference it was created with.
    Status CreateObject(const char* /*className*/, size_t /*length*/, const Uuid& classId,
                        IInterface** out) noexcept override {
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        *out = nullptr;
        if (!(classId == ITestSource::InterfaceId)) return STATUS_ERROR_INTERFACE_NOT_SUPPORTED;
        *out = static_cast<ITestSource*>(new TestSource());
        return STATUS_OK;
    }
};

// Goes through the factory object as a client would, asking it for IOutputArchiveFactory and
// letting that make the archive. The numbers 12 and 11 are the lengths of the version string and
// the format name before them, so they have to change together with the literals.
InterfaceRef<IOutputArchive> NewOutputArchive() {
    InterfaceRef<IInterface> object(detail::CreateOutputArchiveFactoryObject());
    auto factory = InterfaceRef<IOutputArchiveFactory>::QueryFrom(object.Get());
    InterfaceRef<IOutputArchive> archive;
    EXPECT_EQ(factory->CreateArchive(1000, "1.3.2.160121", 12, "VrelArchive", 11, archive.Put()), STATUS_OK);
    return archive;
}

// Finalizes the archive before writing it out, so a test can add nothing more to it afterwards.
std::string TextOf(IOutputArchive* archive) {
    EXPECT_EQ(archive->Finalize(), STATUS_OK);
    auto text = NewVariant();
    // WriteToString takes the address of a variant pointer. Here that pointer already names a
    // variant, and the text is then read from this same variant.
    IVariant* out = text.Get();
    EXPECT_EQ(archive->WriteToString(nullptr, 0, &out), STATUS_OK);
    const char* data = nullptr;
    size_t length = 0;
    EXPECT_EQ(text->ViewString(&data, &length), STATUS_OK);
    // The view points into the local variant, which is gone once the function returns, so the
    // characters are copied into a string of their own.
    return std::string(data, length);
}

// An input archive over the text, with the test value sources' factory registered.
InterfaceRef<IInputArchive> OpenText(std::string_view text, uint32_t mode = 0) {
    InterfaceRef<IInterface> object(detail::CreateInputArchiveFactoryObject());
    auto factory = InterfaceRef<IInputArchiveFactory>::QueryFrom(object.Get());
    InterfaceRef<IInputArchive> archive;
    EXPECT_EQ(factory->CreateFromString(text.data(), text.size(), mode, archive.Put()), STATUS_OK) << text;
    // A failed EXPECT above does not end the function, so the archive can be null here. It is
    // returned as it is, and callers that want to stop cleanly use ASSERT_TRUE on the result.
    if (archive) {
        // This local reference ends with the block, so the archive must hold a reference of its
        // own for the reads that come after OpenText has returned.
        InterfaceRef<TestSourceFactory> sources(new TestSourceFactory);
        EXPECT_EQ(archive->RegisterObjectFactory(sources.Get()), STATUS_OK);
    }
    return archive;
}

ISerializable* SerializableOf(IParameter* parameter) {
    void* face = nullptr;
    EXPECT_EQ(parameter->QueryInterface(ISerializable::InterfaceId, &face), STATUS_OK);
    return static_cast<ISerializable*>(face);
}

// Opens the root object and stops after a comma. Whoever uses it has to append at least one member
// and then the closing brace, or the text is not valid JSON.
constexpr std::string_view kHeader = R"({"Format": "VrelArchive", "Version": 1000, "Version String": "x", )";

class ParameterArchiveTest : public ::testing::Test {
protected:
    // Runs after the locals of the test body are destroyed, so a count above zero means a
    // reference was lost or a cycle was left. The counter is static and shared by the tests, so
    // one leak also shows up in the tests that follow.
    void TearDown() override { EXPECT_EQ(TestSource::live, 0) << "a test value source was left alive"; }
};

TEST_F(ParameterArchiveTest, RoundTripAtVersion1000) {
    // root.Value = 2.5, root.Source -> a (Gain 0.75, Source -> b (Gain 0.125)).
    auto root = MakeRoot();
    {
        // The two local references end with this block. From then on only the chain of parameters
        // below the root keeps a and b alive.
        auto a = MakeSource();
        auto b = MakeSource();
        // The values 0.125, 0.75 and 2.5 are exact in binary, so they survive the way through
        // decimal text unchanged and can be compared with == below.
        ASSERT_EQ(b->Gain()->SetValue(FloatVariant(0.125f).Get()), STATUS_OK);
        ASSERT_EQ(a->Gain()->SetValue(FloatVariant(0.75f).Get()), STATUS_OK);
        ASSERT_EQ(a->Source()->SetValue(InterfaceVariant(static_cast<ITestSource*>(b.Get())).Get()),
                  STATUS_OK);
        ASSERT_EQ(root->Source()->SetValue(InterfaceVariant(static_cast<ITestSource*>(a.Get())).Get()),
                  STATUS_OK);
        ASSERT_EQ(root->Value()->SetValue(FloatVariant(2.5f).Get()), STATUS_OK);
    }
    auto output = NewOutputArchive();
    ASSERT_EQ(root->Serialize(output.Get()), STATUS_OK);
    const std::string text = TextOf(output.Get());
    // These searches include the single space that the archive writes after a colon, so they also
    // depend on the layout of the text and not just on its content.
    EXPECT_NE(text.find(R"("Value": {)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("$Class": "ov::testing::TestSource")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("Gain": {)"), std::string::npos) << text;

    // With a deferred copy the values that were read stay uncommitted, which the HasChanges and
    // Commit checks at the end of the test rely on.
    auto copy = MakeRoot(CommitMode::Deferred);
    auto input = OpenText(text);
    ASSERT_TRUE(input);
    ASSERT_EQ(copy->Deserialize(input.Get()), STATUS_OK);

    // The values arrive in the current values; committed values and flags are untouched.
    EXPECT_EQ(FloatOf(ValueOf(copy->Value()).Get()), 2.5f);
    EXPECT_FALSE(IsModified(copy->Value()));
    // The casts go back the way the object came: TestSourceFactory handed it out as ITestSource,
    // so the way down to TestSource has to pass through that same base.
    auto* a = static_cast<TestSource*>(static_cast<ITestSource*>(ObjectOf(ValueOf(copy->Source()).Get())));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(FloatOf(ValueOf(a->Gain()).Get()), 0.75f);
    auto* b = static_cast<TestSource*>(static_cast<ITestSource*>(ObjectOf(ValueOf(a->Source()).Get())));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(FloatOf(ValueOf(b->Gain()).Get()), 0.125f);
    EXPECT_EQ(TestSource::live, 4) << "two originals, two new objects";

    // The new objects are connected to their owners under the current value, so their
    // changes reach the reading root's handler.
    EXPECT_EQ(OwnerOf(a), copy->Source());
    EXPECT_EQ(OwnerOf(b), a->Source());
    // Reading may already have raised the counter, so only the difference counts. The change
    // starts two levels down and travels from b's Gain through a's Source and the copy's Source to
    // the root. Exactly one more call shows that no link is missing and none is connected twice.
    const int before = copy->changes;
    ASSERT_EQ(b->Gain()->SetValue(FloatVariant(1.0f).Get()), STATUS_OK);
    EXPECT_EQ(copy->changes, before + 1);
    EXPECT_TRUE(HasChanges(copy.Get()));
    copy->Commit();
    EXPECT_FALSE(HasChanges(copy.Get()));
}

TEST_F(ParameterArchiveTest, SerializeNeedsAnObjectScope) {
    auto root = MakeRoot();
    ISerializable* value = SerializableOf(root->Value());
    EXPECT_EQ(value->Serialize(nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    auto output = NewOutputArchive();
    // Elements of an array have no names, so a parameter cannot store its record under its own
    // name there. After EndScope the same archive accepts the parameter, which shows that the
    // refused call did not spoil it.
    ASSERT_EQ(output->BeginArrayScope("List", 4), STATUS_OK);
    EXPECT_EQ(value->Serialize(output.Get()), STATUS_ERROR_INVALID_OPERATION);
    ASSERT_EQ(output->EndScope(), STATUS_OK);
    EXPECT_EQ(value->Serialize(output.Get()), STATUS_OK);
    // A closed archive refuses the value: the failure is 1.
    ASSERT_EQ(output->Finalize(), STATUS_OK);
    EXPECT_EQ(value->Serialize(output.Get()), STATUS_ERROR);
}

TEST_F(ParameterArchiveTest, DeserializeRefusesWhatDoesNotFitAndKeepsTheValue) {
    auto root = MakeRoot();
    ASSERT_EQ(root->Value()->SetValue(FloatVariant(3.0f).Get()), STATUS_OK);
    ISerializable* value = SerializableOf(root->Value());
    EXPECT_EQ(value->Deserialize(nullptr), STATUS_ERROR_INVALID_ARGUMENT);
    struct Row {
        const char* name;
        std::string body;
        Status expected;
    };
    // The accepted row has to stay last. Each refused row is checked against the starting value
    // 3.0, and the accepted one changes the current value to 4.0 for good, because all rows share
    // one root.
    const Row rows[] = {
        {"another type", R"("Value": {"Type": "DOUBLE", "Data": 1.0})", STATUS_ERROR},
        {"an interface value on a plain parameter", R"("Value": {"Type": "INTERFACE", "Data": null})",
         STATUS_ERROR},
        {"missing", R"("Other": {"Type": "FLOAT", "Data": 1.0})", STATUS_ERROR},
        {"not a record", R"("Value": 1.0)", STATUS_ERROR},
        {"a record of the parameter's type", R"("Value": {"Type": "FLOAT", "Data": 4.0})", STATUS_OK},
    };
    for (const Row& row : rows) {
        auto input = OpenText(std::string(kHeader) + row.body + "}");
        ASSERT_TRUE(input) << row.name;
        EXPECT_EQ(value->Deserialize(input.Get()), row.expected) << row.name;
        EXPECT_EQ(FloatOf(ValueOf(root->Value()).Get()), row.expected == STATUS_OK ? 4.0f : 3.0f) << row.name;
        // Reading replaces the current value alone, so the committed value is still 3.0 even after
        // the row that was accepted.
        EXPECT_EQ(FloatOf(ValueOf(root->Value(), IParameter::COMMITTED_VALUE).Get()), 3.0f) << row.name;
    }
    // Standing in an array: 4.
    auto input = OpenText(std::string(kHeader) + R"("List": [1])" + "}");
    // Begin moves the archive's position into the array, where the parameter has no name to look
    // itself up by.
    ASSERT_EQ(input->Begin("List", 4), STATUS_OK);
    EXPECT_EQ(value->Deserialize(input.Get()), STATUS_ERROR_INVALID_OPERATION);
}

TEST_F(ParameterArchiveTest, DeserializeDisconnectsTheReplacedValueSource) {
    // The old value source is held only as the current value of a deferred owner; reading
    // replaces it, and it must not keep the owner.
    auto root = MakeRoot(CommitMode::Deferred);
    auto old = MakeSource();
    ASSERT_EQ(root->Source()->SetValue(InterfaceVariant(static_cast<ITestSource*>(old.Get())).Get()),
              STATUS_OK);
    ASSERT_EQ(OwnerOf(old.Get()), root->Source());

    // A null interface record is valid for this parameter. It replaces the value source with
    // nothing, so whatever connection is left afterwards can only come from the old one.
    const std::string record = R"("Source": {"Type": "INTERFACE", "Data": null})";
    auto input = OpenText(std::string(kHeader) + record + "}");
    ASSERT_EQ(SerializableOf(root->Source())->Deserialize(input.Get()), STATUS_OK);
    EXPECT_EQ(ObjectOf(ValueOf(root->Source()).Get()), nullptr);
    EXPECT_EQ(OwnerOf(old.Get()), nullptr) << "no stale connection to the parameter";
    EXPECT_EQ(old->GetRefCount(), 1u);
    // Its changes no longer reach the root.
    const int before = root->changes;
    ASSERT_EQ(old->Gain()->SetValue(FloatVariant(2.0f).Get()), STATUS_OK);
    EXPECT_EQ(root->changes, before);

    // Held as both current and committed value: the committed connection stays.
    root->mode = CommitMode::Immediate;
    ASSERT_EQ(root->Source()->SetValue(InterfaceVariant(static_cast<ITestSource*>(old.Get())).Get()),
              STATUS_OK);
    auto again = OpenText(std::string(kHeader) + record + "}");
    ASSERT_EQ(SerializableOf(root->Source())->Deserialize(again.Get()), STATUS_OK);
    EXPECT_EQ(OwnerOf(old.Get()), root->Source()) << "still the committed value";
    EXPECT_EQ(ObjectOf(ValueOf(root->Source(), IParameter::COMMITTED_VALUE).Get()),
              static_cast<ITestSource*>(old.Get()));
}

TEST_F(ParameterArchiveTest, TransientParametersAreNeitherWrittenNorRead) {
    auto source = MakeSource({}, /*withTransient=*/true);
    ASSERT_EQ(ParameterOf(source.Get(), "Scratch")->SetValue(FloatVariant(8.0f).Get()), STATUS_OK);
    auto output = NewOutputArchive();
    ASSERT_EQ(source->Serialize(output.Get()), STATUS_OK);
    const std::string text = TextOf(output.Get());
    EXPECT_EQ(text.find("Scratch"), std::string::npos) << text;
    EXPECT_NE(text.find("Gain"), std::string::npos) << text;

    // A stored member of the transient parameter's name is not read.
    auto copy = MakeSource({}, /*withTransient=*/true);
    // The number tells where a value came from: 7 is the default, 8 was set on the first source
    // and 9 stands in this text. Gain and Source are supplied as well, since a parameter whose
    // record is missing fails to read, as the "missing" row above shows.
    auto input =
        OpenText(std::string(kHeader) +
                 R"("Gain": {"Type": "FLOAT", "Data": 0.5}, "Source": {"Type": "INTERFACE", "Data": null},)"
                 R"( "Scratch": {"Type": "FLOAT", "Data": 9.0}})");
    ASSERT_EQ(copy->Deserialize(input.Get()), STATUS_OK);
    EXPECT_EQ(FloatOf(ValueOf(ParameterOf(copy.Get(), "Scratch")).Get()), 7.0f) << "keeps its default";
}

// A value source written by the value-source serialization mixin: "Gain" (float 0.5)
// and the transient "Scratch" (float 7).
class SerializedSource final
    : public v1_3s::ImplementWithMixins<
          SerializedSource,
          ov::common::detail::InterfaceList<ITestSource, ISerializable, IValueSourceConnection,
                                            IParameterChangeHandler>,
          impl::ParameterCollectionImpl, impl::ValueSourceImpl,
          ov::vrel::abi::impl_1_3s::ValueSourceSerializationImpl> {
public:
    static constexpr std::string_view ClassNameString = "ov::testing::SerializedSource";
    // One variant supplies both defaults in turn. It holds 0.5 while Gain is added and is then
    // overwritten with 7 for Scratch, the value that the test below expects to find untouched.
    SerializedSource() {
        auto variant = FloatVariant(0.5f);
        OV_CHECK_STATUS(this->AddParameter("Gain", TYPE_FLOAT, std::nullopt, variant.Get(), this));
        OV_CHECK_STATUS(variant->SetFloat(7.0f));
        OV_CHECK_STATUS(
            this->AddParameter("Scratch", TYPE_FLOAT, std::nullopt, variant.Get(), this, Transient::Yes));
    }
};

TEST_F(ParameterArchiveTest, TransientParametersAreLeftOutByTheValueSourceMixin) {
    InterfaceRef<SerializedSource> source(new SerializedSource);
    ASSERT_EQ(ParameterOf(source.Get(), "Gain")->SetValue(FloatVariant(0.25f).Get()), STATUS_OK);
    ASSERT_EQ(ParameterOf(source.Get(), "Scratch")->SetValue(FloatVariant(8.0f).Get()), STATUS_OK);
    auto output = NewOutputArchive();
    ASSERT_EQ(source->Serialize(output.Get()), STATUS_OK);
    const std::string text = TextOf(output.Get());
    EXPECT_EQ(text.find("Scratch"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("Gain": {)"), std::string::npos) << text;

    InterfaceRef<SerializedSource> copy(new SerializedSource);
    // The mixin keeps its parameters inside a "Parameters" object, unlike TestSource, whose
    // parameters are direct members. The text is written by hand because the mixin's own output
    // has no Scratch member that could be ignored.
    auto input = OpenText(std::string(kHeader) + R"("Parameters": {"Gain": {"Type": "FLOAT", "Data": 0.25},)"
                                                 R"( "Scratch": {"Type": "FLOAT", "Data": 9.0}}})");
    ASSERT_EQ(copy->Deserialize(input.Get()), STATUS_OK);
    EXPECT_EQ(FloatOf(ValueOf(ParameterOf(copy.Get(), "Gain")).Get()), 0.25f);
    EXPECT_EQ(FloatOf(ValueOf(ParameterOf(copy.Get(), "Scratch")).Get()), 7.0f) << "keeps its default";
}

// Builds the text of a chain of `depth` nested test value sources under the root's
// "Source" parameter.
std::string NestedChain(int depth) {
    // Each level opens two objects, the record and the "Data" object inside it, which is why close
    // grows by two braces per level. The innermost Source is a null record, so a depth of 1 gives
    // one source whose own Source is empty, and a depth of 0 gives no source at all.
    std::string open, close;
    const std::string record =
        R"({"Type": "INTERFACE", "Data": {"$Class": "ov::testing::TestSource", )"
        R"("$UUID": "0badc0de-0001-5000-8000-000000000001", "Gain": {"Type": "FLOAT", )"
        R"("Data": 0.5}, "Source": )";
    for (int i = 0; i < depth; ++i) {
        open += record;
        close += "}}";
    }
    return std::string(kHeader) + R"("Value": {"Type": "FLOAT", "Data": 1.0}, "Source": )" + open +
           R"({"Type": "INTERFACE", "Data": null})" + close + "}";
}

TEST_F(ParameterArchiveTest, NestingOfValueSourcesIsBoundedByTheArchive) {
    {
        auto root = MakeRoot();
        auto input = OpenText(NestedChain(20));
        ASSERT_EQ(root->Deserialize(input.Get()), STATUS_OK);
        EXPECT_EQ(TestSource::live, 20);
    }
    EXPECT_EQ(TestSource::live, 0);
    // Far deeper than any real document: refused with a status, no stack exhaustion, and
    // every object made on the way is released again.
    for (int depth : {1000, 20000}) {
        auto root = MakeRoot();
        auto input = OpenText(NestedChain(depth));
        // Opening succeeds even at 20000 levels. The limit takes effect in Deserialize, while the
        // value sources are being created.
        ASSERT_TRUE(input) << depth;
        EXPECT_EQ(root->Deserialize(input.Get()), STATUS_ERROR) << depth;
        EXPECT_EQ(ObjectOf(ValueOf(root->Source()).Get()), nullptr) << "the parameter keeps its value";
        // The root is still alive at this point, so the objects must have been released by the
        // failed read itself and not by the root's destruction.
        EXPECT_EQ(TestSource::live, 0) << depth;
    }
}

}  // namespace
